#include "Varnel/Source/Duplicates/VLDuplicateRule.h"

#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicatesLogging.h"
#include "Varnel/Source/Duplicates/VLPhotoSet.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace vlduplicaterule {

const QString NameKey = QStringLiteral("name");
const QString EnabledKey = QStringLiteral("enabled");
const QString DontApplyWithMultiplePhotosKey = QStringLiteral("dontApplyWithMultiplePhotos");
const QString DontApplyWithZeroPhotosKey = QStringLiteral("dontApplyWithZeroPhotos");
const QString ChooseSinglePhotoKey = QStringLiteral("chooseSinglePhoto");
const QString DuplicateCriteriaKey = QStringLiteral("duplicateCriteria");
const QString ActionSpecsKey = QStringLiteral("actionSpecs");
const QString PropertiesKey = QStringLiteral("properties");

platform::Value valueOf(const platform::ValueDictionary& dictionary, const QString& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? platform::Value() : found->second;
}

// The current image paths of the photos, joined by ", ".
QString imagePaths(const VLPhotoSet& photos)
{
    QStringList paths;
    for (VLPhoto* photo : photos) {
        const VLImageFile* image = photo->image();
        const QString path = image ? image->path() : QString();
        paths << (path.isNull() ? QStringLiteral("(null)") : path);
    }
    return paths.join(QStringLiteral(", "));
}

} // namespace vlduplicaterule

const platform::Class& VLDuplicateRule::staticClass()
{
    // Literal keys: the table may be built before this file's constants exist.
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateRule>(QStringLiteral("VLDuplicateRule"))
            .factory()
            .attribute<&VLDuplicateRule::name, &VLDuplicateRule::setName>(QStringLiteral("name"))
            .attribute<&VLDuplicateRule::enabled, &VLDuplicateRule::setEnabled>(QStringLiteral("enabled"))
            .attribute<&VLDuplicateRule::dontApplyWithMultiplePhotos, &VLDuplicateRule::setDontApplyWithMultiplePhotos>(
                QStringLiteral("dontApplyWithMultiplePhotos"))
            .attribute<&VLDuplicateRule::dontApplyWithZeroPhotos, &VLDuplicateRule::setDontApplyWithZeroPhotos>(
                QStringLiteral("dontApplyWithZeroPhotos"))
            .attribute<&VLDuplicateRule::chooseSinglePhoto, &VLDuplicateRule::setChooseSinglePhoto>(
                QStringLiteral("chooseSinglePhoto"))
            .orderedToMany<&VLDuplicateRule::duplicateCriteria, &VLDuplicateRule::setDuplicateCriteria>(
                QStringLiteral("duplicateCriteria"))
            .arrayAccessors<&VLDuplicateRule::countOfDuplicateCriteria, &VLDuplicateRule::objectInDuplicateCriteriaAtIndex,
                            &VLDuplicateRule::insertObjectInDuplicateCriteriaAtIndex,
                            &VLDuplicateRule::removeObjectFromDuplicateCriteriaAtIndex>()
            .orderedToMany<&VLDuplicateRule::actionSpecs, &VLDuplicateRule::setActionSpecs>(QStringLiteral("actionSpecs"))
            .arrayAccessors<&VLDuplicateRule::countOfActionSpecs, &VLDuplicateRule::objectInActionSpecsAtIndex,
                            &VLDuplicateRule::insertObjectInActionSpecsAtIndex,
                            &VLDuplicateRule::removeObjectFromActionSpecsAtIndex>()
            .manualNotification(QStringLiteral("duplicateCriteria"))
            .manualNotification(QStringLiteral("actionSpecs"))
            .method(ZRInfoDictionaryCoding::storableSelector(), &ZRInfoDictionaryCoding::performInfoDictionary));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateRule);

VLDuplicateRule::VLDuplicateRule()
{
    setEnabled(true);
}

VLDuplicateRule::~VLDuplicateRule() = default;

std::shared_ptr<VLDuplicateRule> VLDuplicateRule::makeWithDefaultSettings()
{
    auto rule = std::make_shared<VLDuplicateRule>();
    const auto& prototypes = VLDuplicateCriterion::criterionPrototypes();
    if (!prototypes.empty())
        rule->setDuplicateCriteria({prototypes.front()->copyWithZone()});
    const auto actionClasses = VLDuplicateAction::registeredActionClasses();
    if (!actionClasses.empty())
        rule->setActionSpecs({VLActionSpec::specWithClass(actionClasses.front(), 0)});
    rule->setName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRule.defaultName"),
                                                    QStringLiteral("New Rule")));
    rule->setEnabled(true);
    return rule;
}

// ---- stored form

QStringList VLDuplicateRule::propertiesToSave()
{
    using namespace vlduplicaterule;
    return {NameKey, EnabledKey, DontApplyWithMultiplePhotosKey, DontApplyWithZeroPhotosKey, ChooseSinglePhotoKey};
}

bool VLDuplicateRule::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    using namespace vlduplicaterule;
    if (!ZRInfoDictionaryCoding::initWithInfoDictionary(info))
        return false;

    // Every stored criterion or no rule: one left out would choose other photos.
    const platform::Value stored = valueOf(info, DuplicateCriteriaKey);
    if (stored.hasValue() && !stored.isArray()) {
        qCWarning(lcVLDuplicateRules).noquote()
            << platform::format(QStringLiteral("Duplicate rule %@ has unreadable criteria %@; rule not read"), m_name,
                                stored);
        return false;
    }
    CriterionList criteria;
    for (const platform::Value& spec : stored.array()) {
        auto criterion = spec.isDictionary() ? VLDuplicateCriterion::criterionWithSpecDictionary(spec.dictionary())
                                             : nullptr;
        if (!criterion) {
            const platform::Value identifier = spec.isDictionary() ? spec.value(QStringLiteral("identifier")) : spec;
            qCWarning(lcVLDuplicateRules).noquote() << platform::format(
                QStringLiteral("Could not find duplicate criterion prototype for identifier %@; rule %@ not read"),
                identifier, m_name);
            return false;
        }
        criteria.push_back(std::move(criterion));
    }
    m_duplicateCriteria = std::move(criteria);

    setActionSpecs(objectsFromInfoDictionaries<VLActionSpec>(valueOf(info, ActionSpecsKey)));
    return true;
}

platform::ValueDictionary VLDuplicateRule::infoDictionary() const
{
    using namespace vlduplicaterule;
    platform::ValueDictionary info = ZRInfoDictionaryCoding::infoDictionary();
    platform::ValueDictionary properties{
        {EnabledKey, platform::Value(m_enabled)},
        {DontApplyWithMultiplePhotosKey, platform::Value(m_dontApplyWithMultiplePhotos)},
        {DontApplyWithZeroPhotosKey, platform::Value(m_dontApplyWithZeroPhotos)},
        {ChooseSinglePhotoKey, platform::Value(m_chooseSinglePhoto)},
    };
    // A rule without name stores none, and reads back without one.
    if (!m_name.isNull())
        properties[NameKey] = platform::Value(m_name);
    info[PropertiesKey] = platform::Value(std::move(properties));
    platform::ValueArray criteria;
    for (const auto& criterion : m_duplicateCriteria)
        criteria.emplace_back(criterion->specDictionary());
    info[DuplicateCriteriaKey] = platform::Value(std::move(criteria));
    platform::ValueArray specs;
    for (const auto& spec : m_actionSpecs)
        specs.emplace_back(spec->infoDictionary());
    info[ActionSpecsKey] = platform::Value(std::move(specs));
    return info;
}

std::shared_ptr<VLDuplicateRule> VLDuplicateRule::copyWithZone() const
{
    auto copy = std::make_shared<VLDuplicateRule>();
    CriterionList criteria;
    for (const auto& criterion : m_duplicateCriteria)
        criteria.push_back(criterion->copyWithZone());
    copy->setDuplicateCriteria(criteria);
    SpecList specs;
    for (const auto& spec : m_actionSpecs)
        specs.push_back(spec->copyWithZone());
    copy->setActionSpecs(specs);
    copy->setName(m_name);
    copy->setEnabled(m_enabled);
    copy->setDontApplyWithMultiplePhotos(m_dontApplyWithMultiplePhotos);
    copy->setDontApplyWithZeroPhotos(m_dontApplyWithZeroPhotos);
    copy->setChooseSinglePhoto(m_chooseSinglePhoto);
    return copy;
}

QString VLDuplicateRule::descriptionWithLocale(const QLocale*, unsigned) const
{
    QStringList criteria;
    for (const auto& criterion : m_duplicateCriteria)
        criteria << criterion->description();
    QStringList specs;
    for (const auto& spec : m_actionSpecs)
        specs << spec->description();
    QString options;
    if (m_dontApplyWithZeroPhotos) {
        options = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRule.description.dontApplyWithZeroPhotos"),
                                                    QStringLiteral(", don't apply with zero photos"));
    }
    if (m_dontApplyWithMultiplePhotos) {
        options += ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLDuplicateRule.description.dontApplyWithMultiplePhotos"),
            QStringLiteral(", don't apply with multiple photos"));
    }
    const QString none = QStringLiteral("none");
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLDuplicateRule.description.formatString"), QStringLiteral("%@: criteria (%@), actions (%@)%@"),
        m_name,
        criteria.isEmpty()
            ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRule.description.noCriteria"), none)
            : criteria.join(QStringLiteral(", ")),
        specs.isEmpty() ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRule.description.noActions"), none)
                        : specs.join(QStringLiteral(", ")),
        options);
}

platform::ValueDictionary VLDuplicateRule::debugDictionary() const
{
    using namespace vlduplicaterule;
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[NameKey] = platform::Value(m_name);
    dictionary[EnabledKey] = platform::Value(m_enabled);
    dictionary[DontApplyWithMultiplePhotosKey] = platform::Value(m_dontApplyWithMultiplePhotos);
    dictionary[DontApplyWithZeroPhotosKey] = platform::Value(m_dontApplyWithZeroPhotos);
    dictionary[ChooseSinglePhotoKey] = platform::Value(m_chooseSinglePhoto);
    platform::ValueArray criteria;
    for (const auto& criterion : m_duplicateCriteria)
        criteria.emplace_back(criterion->debugDictionary());
    dictionary[DuplicateCriteriaKey] = platform::Value(std::move(criteria));
    platform::ValueArray specs;
    for (const auto& spec : m_actionSpecs)
        specs.emplace_back(spec->debugDictionary());
    dictionary[ActionSpecsKey] = platform::Value(std::move(specs));
    return dictionary;
}

void VLDuplicateRule::replacePlaceholdersWithLibraryManager(VLLibraryManager& manager)
{
    for (const auto& criterion : m_duplicateCriteria)
        criterion->replacePlaceholdersWithLibraryManager(manager);
}

// ---- applying

void VLDuplicateRule::applyToDuplicateGroup(VLDuplicateGroup& group)
{
    applyToDuplicateGroupLogger(group, nullptr);
}

void VLDuplicateRule::applyToDuplicateGroupLogger(VLDuplicateGroup& group, const std::shared_ptr<ZRLogger>& logger)
{
    VLPhotoSet chosen(group.duplicatePhotos());
    for (const auto& criterion : m_duplicateCriteria) {
        VLPhotoSet result = criterion->choosePhotosFromSet(chosen);
        bool lastCriterion = false;
        if (m_chooseSinglePhoto) {
            if (!result.empty()) {
                lastCriterion = result.size() == 1;
                chosen = std::move(result);
            }
        } else {
            chosen = std::move(result);
        }
        if (logger) {
            logger->logDebugBlock([&] {
                return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRule.debugLog.chosePhotos"),
                                                         QStringLiteral("Criterion %@ chose %ld photos (%@)"),
                                                         criterion->description(), static_cast<long>(chosen.size()),
                                                         vlduplicaterule::imagePaths(chosen));
            });
        }
        if (lastCriterion || chosen.empty())
            break;
    }
    if (m_dontApplyWithMultiplePhotos && chosen.size() > 1)
        return;
    if (m_dontApplyWithZeroPhotos && chosen.empty())
        return;
    for (VLPhoto* photo : chosen) {
        for (const auto& spec : m_actionSpecs)
            spec->applyToDuplicateGroupChosenPhoto(group, photo, chosen);
    }
}

// ---- criteria

std::shared_ptr<VLDuplicateCriterion> VLDuplicateRule::objectInDuplicateCriteriaAtIndex(std::size_t index) const
{
    PLATFORM_ASSERT(index < m_duplicateCriteria.size());
    return m_duplicateCriteria[index];
}

void VLDuplicateRule::setDuplicateCriteria(const CriterionList& criteria)
{
    willChangeValueForKey(vlduplicaterule::DuplicateCriteriaKey);
    m_duplicateCriteria = criteria;
    didChangeValueForKey(vlduplicaterule::DuplicateCriteriaKey);
    postDidChange();
}

void VLDuplicateRule::insertObjectInDuplicateCriteriaAtIndex(const std::shared_ptr<VLDuplicateCriterion>& criterion,
                                                             std::size_t index)
{
    PLATFORM_ASSERT(criterion && index <= m_duplicateCriteria.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicaterule::DuplicateCriteriaKey);
    m_duplicateCriteria.insert(m_duplicateCriteria.begin() + static_cast<std::ptrdiff_t>(index), criterion);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicaterule::DuplicateCriteriaKey);
    postDidChange();
}

void VLDuplicateRule::removeObjectFromDuplicateCriteriaAtIndex(std::size_t index)
{
    PLATFORM_ASSERT(index < m_duplicateCriteria.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicaterule::DuplicateCriteriaKey);
    m_duplicateCriteria.erase(m_duplicateCriteria.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicaterule::DuplicateCriteriaKey);
    postDidChange();
}

// ---- action entries

std::shared_ptr<VLActionSpec> VLDuplicateRule::objectInActionSpecsAtIndex(std::size_t index) const
{
    PLATFORM_ASSERT(index < m_actionSpecs.size());
    return m_actionSpecs[index];
}

void VLDuplicateRule::setActionSpecs(const SpecList& specs)
{
    willChangeValueForKey(vlduplicaterule::ActionSpecsKey);
    m_actionSpecs = specs;
    didChangeValueForKey(vlduplicaterule::ActionSpecsKey);
    postDidChange();
}

void VLDuplicateRule::insertObjectInActionSpecsAtIndex(const std::shared_ptr<VLActionSpec>& spec, std::size_t index)
{
    PLATFORM_ASSERT(spec && index <= m_actionSpecs.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicaterule::ActionSpecsKey);
    m_actionSpecs.insert(m_actionSpecs.begin() + static_cast<std::ptrdiff_t>(index), spec);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vlduplicaterule::ActionSpecsKey);
    postDidChange();
}

void VLDuplicateRule::removeObjectFromActionSpecsAtIndex(std::size_t index)
{
    PLATFORM_ASSERT(index < m_actionSpecs.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicaterule::ActionSpecsKey);
    m_actionSpecs.erase(m_actionSpecs.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(platform::KeyValueChangeKind::Removal, indexes, vlduplicaterule::ActionSpecsKey);
    postDidChange();
}

// ---- properties

void VLDuplicateRule::setName(const QString& name)
{
    assignObserved(m_name, name, vlduplicaterule::NameKey);
    postDidChange();
}

void VLDuplicateRule::setEnabled(bool enabled)
{
    assignObserved(m_enabled, enabled, vlduplicaterule::EnabledKey);
    postDidChange();
}

void VLDuplicateRule::setDontApplyWithZeroPhotos(bool dontApply)
{
    assignObserved(m_dontApplyWithZeroPhotos, dontApply, vlduplicaterule::DontApplyWithZeroPhotosKey);
}

void VLDuplicateRule::setDontApplyWithMultiplePhotos(bool dontApply)
{
    assignObserved(m_dontApplyWithMultiplePhotos, dontApply, vlduplicaterule::DontApplyWithMultiplePhotosKey);
}

void VLDuplicateRule::setChooseSinglePhoto(bool chooseSingle)
{
    assignObserved(m_chooseSinglePhoto, chooseSingle, vlduplicaterule::ChooseSinglePhotoKey);
}

void VLDuplicateRule::postDidChange()
{
    platform::NotificationCenter::defaultCenter()->postNotification(VLDuplicateRuleDidChangeNotification, this);
}
