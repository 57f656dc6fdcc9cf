#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicatesLogging.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyList.h"

#include <cmath>
#include <optional>

namespace vlactionspec {

const QString ActionClassKey = QStringLiteral("actionClass");
const QString ActionScopeKey = QStringLiteral("actionScope");
const QString PropertiesKey = QStringLiteral("properties");

// The stored scope when it is a whole number, else none.
std::optional<std::int64_t> storedScope(const platform::Value& value)
{
    if (value.kind() == platform::Value::Kind::Integer)
        return value.toInt64();
    if (value.isReal()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e9)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

bool isValidScope(std::int64_t scope)
{
    return scope >= 0 && scope <= 2;
}

} // namespace vlactionspec

const platform::Class& VLActionSpec::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLActionSpec>(QStringLiteral("VLActionSpec"))
            .factory()
            .attribute<&VLActionSpec::actionScope, &VLActionSpec::setActionScope>(QStringLiteral("actionScope"))
            .method(ZRInfoDictionaryCoding::storableSelector(), &ZRInfoDictionaryCoding::performInfoDictionary));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLActionSpec);

VLActionSpec::VLActionSpec() = default;
VLActionSpec::~VLActionSpec() = default;

std::shared_ptr<VLActionSpec> VLActionSpec::specWithClass(const platform::Class* actionClass, std::int32_t scope)
{
    auto entry = std::make_shared<VLActionSpec>();
    entry->setActionClass(actionClass);
    entry->setActionScope(scope);
    return entry;
}

std::vector<std::shared_ptr<VLActionSpec>> VLActionSpec::prototypesFromFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    return objectsFromInfoDictionaries<VLActionSpec>(platform::readPropertyListFile(path, nullptr, nullptr));
}

const std::vector<std::shared_ptr<VLActionSpec>>& VLActionSpec::actionSpecPrototypes()
{
    // A function-local static: read once, whichever thread comes first.
    static const std::vector<std::shared_ptr<VLActionSpec>> prototypes = [] {
        const auto bundle = platform::Bundle::main();
        return prototypesFromFile(bundle ? bundle->pathForResource(QStringLiteral("DuplicateActionPrototypes"),
                                                                   QStringLiteral("plist"))
                                         : QString());
    }();
    return prototypes;
}

QString VLActionSpec::localizedNameForActionScope(std::int32_t scope)
{
    const QString key = platform::format(QStringLiteral("%d"), scope);
    const auto bundle = platform::Bundle::main();
    const QString name = bundle ? bundle->localizedStringForKey(key, QString(), QStringLiteral("ActionScopes")) : QString();
    return name.isEmpty() ? key : name;
}

// ---- stored form

bool VLActionSpec::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    using namespace vlactionspec;
    if (!ZRInfoDictionaryCoding::initWithInfoDictionary(info))
        return false;

    // A scope that is there must be one of the three: key-value coding would
    // read a string or a wrong number as some scope, perhaps the chosen photo.
    const platform::Value properties = info.count(PropertiesKey) ? info.at(PropertiesKey) : platform::Value();
    const platform::Value scope = properties.isDictionary() ? properties.value(ActionScopeKey) : platform::Value();
    if (scope.hasValue()) {
        const std::optional<std::int64_t> number = storedScope(scope);
        if (!number || !isValidScope(*number)) {
            qCWarning(lcVLDuplicateRules).noquote()
                << platform::format(QStringLiteral("Action entry with unknown scope %@ left out"), scope);
            return false;
        }
        setActionScope(static_cast<std::int32_t>(*number));
    }

    const platform::Value name = info.count(ActionClassKey) ? info.at(ActionClassKey) : platform::Value();
    const platform::Class* named = name.isString() ? platform::Class::named(name.string()) : nullptr;
    if (!named || !named->isSubclassOf(VLDuplicateAction::staticClass())
        || named == &VLDuplicateAction::staticClass()) {
        qCWarning(lcVLDuplicateRules).noquote()
            << platform::format(QStringLiteral("Action entry with unknown action class %@ left out"), name);
        return false;
    }
    setActionClass(named);
    return true;
}

platform::ValueDictionary VLActionSpec::infoDictionary() const
{
    using namespace vlactionspec;
    platform::ValueDictionary info = ZRInfoDictionaryCoding::infoDictionary();
    info[PropertiesKey] =
        platform::Value(platform::ValueDictionary{{ActionScopeKey, platform::Value(static_cast<std::int64_t>(m_actionScope))}});
    if (m_actionClass)
        info[ActionClassKey] = platform::Value(m_actionClass->name());
    return info;
}

std::shared_ptr<VLActionSpec> VLActionSpec::copyWithZone() const
{
    return specWithClass(m_actionClass, m_actionScope);
}

QString VLActionSpec::descriptionWithLocale(const QLocale*, unsigned) const
{
    return platform::format(QStringLiteral("%@ %@"),
                            m_actionClass ? VLDuplicateAction::localizedName(*m_actionClass) : QString(),
                            lowercaseFirst(localizedNameForActionScope(m_actionScope)));
}

platform::ValueDictionary VLActionSpec::debugDictionary() const
{
    using namespace vlactionspec;
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[ActionClassKey] = m_actionClass ? platform::Value(m_actionClass->name()) : platform::Value();
    dictionary[ActionScopeKey] = platform::Value(static_cast<std::int64_t>(m_actionScope));
    return dictionary;
}

// ---- applying

void VLActionSpec::applyToDuplicateGroupChosenPhoto(VLDuplicateGroup& group, VLPhoto* chosenPhoto) const
{
    applyToDuplicateGroupChosenPhoto(group, chosenPhoto, VLPhotoSet({chosenPhoto}));
}

void VLActionSpec::applyToDuplicateGroupChosenPhoto(VLDuplicateGroup& group, VLPhoto* chosenPhoto,
                                                    const VLPhotoSet& chosenPhotos) const
{
    if (!chosenPhoto || !group.containsPhoto(chosenPhoto)) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply action spec to duplicate group %@ which does not contain photo %@"),
                             group.name(), chosenPhoto ? chosenPhoto->zr_debugDescription() : QString()));
    }
    if (!m_actionClass) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to apply action spec without action class"));
    }

    std::vector<VLPhoto*> targets;
    switch (m_actionScope) {
    case 0:
        targets = {chosenPhoto};
        break;
    case 1:
        // The photos the rule did not choose, in group order.
        for (VLPhoto* photo : group.orderedPhotos()) {
            if (photo != chosenPhoto && !chosenPhotos.contains(photo))
                targets.push_back(photo);
        }
        break;
    case 2:
        targets = group.orderedPhotos();
        break;
    default:
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to apply action spec with unknown scope %d"), m_actionScope));
    }

    for (VLPhoto* photo : targets) {
        if (group.duplicateActionOfClass(*m_actionClass, photo))
            continue;
        auto action = std::dynamic_pointer_cast<VLDuplicateAction>(m_actionClass->createInstance());
        PLATFORM_ASSERT(action != nullptr);
        group.addDuplicateAction(action, photo);
    }
}
