#include "Varnel/Source/Duplicates/VLDuplicateAction.h"

#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MainQueue.h"

#include <algorithm>
#include <mutex>

namespace vlduplicateaction {

const QString StringsTable = QStringLiteral("DuplicateActions");

struct Registry {
    std::mutex mutex;
    std::vector<const platform::Class*> classes;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

// The text as the table has it, without formatting: confirmation messages
// keep their placeholder for the caller.
QString lookUp(const QString& key)
{
    const auto bundle = platform::Bundle::main();
    const QString text = bundle ? bundle->localizedStringForKey(key, QString(), StringsTable) : QString();
    return text.isEmpty() ? key : text;
}

} // namespace vlduplicateaction

const platform::Class& VLDuplicateAction::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLDuplicateAction>(QStringLiteral("VLDuplicateAction"))
                                         .factory()
                                         .attribute<&VLDuplicateAction::imageName, &VLDuplicateAction::setImageName>(
                                             QStringLiteral("imageName")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateAction);

VLDuplicateAction::VLDuplicateAction() = default;
VLDuplicateAction::~VLDuplicateAction() = default;

// ---- the registry

std::vector<const platform::Class*> VLDuplicateAction::registeredActionClasses()
{
    auto& shared = vlduplicateaction::registry();
    std::lock_guard lock(shared.mutex);
    return shared.classes;
}

void VLDuplicateAction::registerActionClass(const platform::Class& actionClass)
{
    PLATFORM_ASSERT(actionClass.isSubclassOf(staticClass()) && &actionClass != &staticClass());
    auto& shared = vlduplicateaction::registry();
    std::lock_guard lock(shared.mutex);
    if (std::find(shared.classes.begin(), shared.classes.end(), &actionClass) == shared.classes.end())
        shared.classes.push_back(&actionClass);
}

// ---- texts and images

QString VLDuplicateAction::localizedStringForKey(const platform::Class& actionClass, const QString& key)
{
    return vlduplicateaction::lookUp(platform::format(QStringLiteral("%@.%@"), actionClass.name(), key));
}

QString VLDuplicateAction::localizedStringForKey(const platform::Class& actionClass, const QString& key,
                                                 unsigned count)
{
    const QString format = count == 1 ? QStringLiteral("%@.%@.singular") : QStringLiteral("%@.%@.plural");
    return vlduplicateaction::lookUp(platform::format(format, actionClass.name(), key));
}

QString VLDuplicateAction::localizedName(const platform::Class& actionClass)
{
    return localizedStringForKey(actionClass, QStringLiteral("localizedName"));
}

QString VLDuplicateAction::localizedConfirmationMessageForCount(const platform::Class& actionClass, unsigned count)
{
    return localizedStringForKey(actionClass, QStringLiteral("localizedConfirmationMessage"), count);
}

QImage VLDuplicateAction::actionImageWithName(const QString& stem, bool isLight)
{
    PLATFORM_ASSERT(platform::MainQueue::isMainThread());
    const auto bundle = platform::Bundle::main();
    if (!bundle || stem.isEmpty())
        return QImage();
    const QString name = platform::format(isLight ? QStringLiteral("%@_white") : QStringLiteral("%@_black"), stem);
    const QString path = bundle->pathForResource(name, QStringLiteral("png"));
    return path.isEmpty() ? QImage() : QImage(path);
}

// ---- the action

platform::ValueDictionary VLDuplicateAction::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("photo")] =
        m_photo ? platform::Value(m_photo->zr_debugDescription()) : platform::Value();
    return dictionary;
}

void VLDuplicateAction::setDuplicateGroup(const std::shared_ptr<VLDuplicateGroup>& duplicateGroup)
{
    m_duplicateGroup = duplicateGroup;
}

QString VLDuplicateAction::localizedName() const
{
    return localizedName(objectClass());
}

QImage VLDuplicateAction::lightImage()
{
    if (!m_lightImage)
        m_lightImage = actionImageWithName(m_imageName, true);
    return *m_lightImage;
}

QImage VLDuplicateAction::darkImage()
{
    if (!m_darkImage)
        m_darkImage = actionImageWithName(m_imageName, false);
    return *m_darkImage;
}

platform::ErrorPtr VLDuplicateAction::performAction()
{
    platform::Exception::raise(
        platform::Exception::InternalInconsistency,
        platform::format(QStringLiteral("VLDuplicateAction subclass %@ must implement the performAction method"),
                         className()));
}
