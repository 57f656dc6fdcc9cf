#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace vlduplicategroup {

const QString DuplicateActionsKey = QStringLiteral("duplicateActions");

// The path of the library whose snapshot holds the photo; null without one.
QString libraryPathOfPhoto(const VLPhoto* photo)
{
    const auto archive = photo->archive();
    if (!archive)
        return QString();
    const auto library = archive->library();
    return library ? library->path() : QString();
}

} // namespace vlduplicategroup

const platform::Class& VLDuplicateGroup::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateGroup>(QStringLiteral("VLDuplicateGroup"))
            .factory()
            .orderedToMany<&VLDuplicateGroup::duplicatePhotos>(QStringLiteral("duplicatePhotos"))
            .orderedToMany<&VLDuplicateGroup::duplicateActions, &VLDuplicateGroup::setDuplicateActions>(
                vlduplicategroup::DuplicateActionsKey)
            .attribute<&VLDuplicateGroup::name, &VLDuplicateGroup::setName>(QStringLiteral("name"))
            .attribute<&VLDuplicateGroup::hasMarkedPhoto>(QStringLiteral("hasMarkedPhoto"))
            .dependentKey(QStringLiteral("hasMarkedPhoto"), {vlduplicategroup::DuplicateActionsKey})
            .unorderedToMany<&VLDuplicateGroup::photosWithActionList>(QStringLiteral("photosWithAction"))
            .dependentKey(QStringLiteral("photosWithAction"), {vlduplicategroup::DuplicateActionsKey})
            .manualNotification(vlduplicategroup::DuplicateActionsKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateGroup);

VLDuplicateGroup::VLDuplicateGroup() = default;
VLDuplicateGroup::~VLDuplicateGroup() = default;

platform::ValueDictionary VLDuplicateGroup::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueArray actions;
    actions.reserve(m_actions.size());
    for (const auto& action : m_actions)
        actions.emplace_back(std::static_pointer_cast<platform::Object>(action));
    dictionary[QStringLiteral("duplicateActions")] = platform::Value(std::move(actions));
    platform::ValueArray photos;
    photos.reserve(m_photos.size());
    for (const VLPhoto* photo : m_photos)
        photos.emplace_back(photo->zr_debugDescription());
    dictionary[QStringLiteral("duplicatePhotos")] = platform::Value(std::move(photos));
    return dictionary;
}

QString VLDuplicateGroup::descriptionWithLocale(const QLocale* locale, unsigned indent) const
{
    platform::ValueArray entries;
    entries.reserve(m_photos.size());
    for (VLPhoto* photo : m_photos) {
        const VLImageFile* image = photo->image();
        QString entry = image ? image->path() : QString();
        if (entry.isNull())
            entry = QStringLiteral("(null)");
        const ActionList actions = duplicateActionsForPhoto(photo);
        if (!actions.empty()) {
            QStringList names;
            for (const auto& action : actions)
                names << action->localizedName();
            entry += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        entries.emplace_back(entry);
    }
    return platform::Value(std::move(entries)).description(indent, locale);
}

void VLDuplicateGroup::recalculateName()
{
    if (!m_name.isNull())
        return;
    QString found;
    for (const VLPhoto* photo : m_photos) {
        const QString name = photo->name();
        if (!name.isEmpty()) {
            found = name;
            break;
        }
    }
    if (found.isEmpty()) {
        for (const VLPhoto* photo : m_photos) {
            const QString filename = photo->filename();
            if (!filename.isEmpty()) {
                found = filename;
                break;
            }
        }
    }
    if (!found.isEmpty())
        setName(found);
}

void VLDuplicateGroup::setDuplicatePhotos(const std::vector<VLPhoto*>& photos)
{
    VLPhotoSet distinct(photos);
    // Each photo's path once, then a stable sort: equal paths keep the given order.
    std::vector<std::pair<QString, VLPhoto*>> keyed;
    keyed.reserve(distinct.size());
    for (VLPhoto* photo : distinct)
        keyed.emplace_back(vlduplicategroup::libraryPathOfPhoto(photo), photo);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
    m_photos.clear();
    m_photos.reserve(keyed.size());
    for (const auto& entry : keyed)
        m_photos.push_back(entry.second);
    m_photoSet = std::move(distinct);
    setName(QString());
    recalculateName();
}

std::shared_ptr<VLDuplicateGroup> VLDuplicateGroup::copyOfPhotos() const
{
    auto copy = std::make_shared<VLDuplicateGroup>();
    // The list is in library-path order already (invariant 2), which a
    // stable sort of it keeps.
    copy->m_photos = m_photos;
    copy->m_photoSet = m_photoSet;
    copy->recalculateName();
    return copy;
}

void VLDuplicateGroup::addDuplicatePhotos(const std::vector<VLPhoto*>& photos)
{
    for (VLPhoto* photo : photos) {
        if (!photo || m_photoSet.contains(photo))
            continue;
        const QString path = vlduplicategroup::libraryPathOfPhoto(photo);
        const auto place = std::lower_bound(m_photos.begin(), m_photos.end(), path, [](VLPhoto* listed, const QString& p) {
            return QString::compare(vlduplicategroup::libraryPathOfPhoto(listed), p) < 0;
        });
        m_photos.insert(place, photo);
        m_photoSet.insert(photo);
    }
    recalculateName();
}

void VLDuplicateGroup::setDuplicateActions(const ActionList& actions)
{
    willChangeValueForKey(vlduplicategroup::DuplicateActionsKey);
    m_actions = actions;
    didChangeValueForKey(vlduplicategroup::DuplicateActionsKey);
}

void VLDuplicateGroup::addDuplicateAction(const std::shared_ptr<VLDuplicateAction>& action, VLPhoto* photo)
{
    PLATFORM_ASSERT(action);
    action->setDuplicateGroup(std::static_pointer_cast<VLDuplicateGroup>(weak_from_this().lock()));
    action->setPhoto(photo);
    const std::vector<std::size_t> indexes{m_actions.size()};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicategroup::DuplicateActionsKey);
    m_actions.push_back(action);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicategroup::DuplicateActionsKey);
}

void VLDuplicateGroup::removeDuplicateAction(const std::shared_ptr<VLDuplicateAction>& action)
{
    const auto found = std::find(m_actions.begin(), m_actions.end(), action);
    if (found == m_actions.end()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Duplicate group %@ tried to remove action %@ that it doesn't contain"),
                             m_name, action ? action->className() : QString()));
    }
    action->setDuplicateGroup(nullptr);
    action->setPhoto(nullptr);
    const std::vector<std::size_t> indexes{static_cast<std::size_t>(found - m_actions.begin())};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicategroup::DuplicateActionsKey);
    m_actions.erase(m_actions.begin() + static_cast<std::ptrdiff_t>(indexes.front()));
    didChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicategroup::DuplicateActionsKey);
}

VLDuplicateGroup::ActionList VLDuplicateGroup::duplicateActionsForPhoto(VLPhoto* photo) const
{
    ActionList actions;
    for (const auto& action : m_actions) {
        if (action->photo() == photo)
            actions.push_back(action);
    }
    return actions;
}

std::shared_ptr<VLDuplicateAction> VLDuplicateGroup::duplicateActionOfClass(const platform::Class& actionClass,
                                                                            VLPhoto* photo) const
{
    for (const auto& action : m_actions) {
        if (action->photo() == photo && action->isKindOfClass(actionClass))
            return action;
    }
    return nullptr;
}

VLPhotoSet VLDuplicateGroup::photosWithAction() const
{
    VLPhotoSet photos;
    for (const auto& action : m_actions)
        photos.insert(action->photo());
    return photos;
}

VLPhotoSet VLDuplicateGroup::photosWithNoAction() const
{
    const VLPhotoSet withAction = photosWithAction();
    VLPhotoSet photos;
    for (VLPhoto* photo : m_photos) {
        if (!withAction.contains(photo))
            photos.insert(photo);
    }
    return photos;
}

bool VLDuplicateGroup::hasMarkedPhoto() const
{
    const platform::Class& markClass = VLMarkPhotoDuplicateAction::staticClass();
    return std::any_of(m_actions.begin(), m_actions.end(),
                       [&markClass](const auto& action) { return action->isKindOfClass(markClass); });
}

std::optional<platform::Date> VLDuplicateGroup::date() const
{
    if (m_photos.empty())
        return std::nullopt;
    return m_photos.front()->date();
}

platform::Value VLDuplicateGroup::id() const
{
    return platform::Value();
}

void VLDuplicateGroup::setName(const QString& name)
{
    assignObserved(m_name, name, QStringLiteral("name"));
}
