#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"

#include "Varnel/Source/Duplicates/VLLibraryCriterion.h"
#include "Varnel/Source/Duplicates/VLPredicateCriterion.h"
#include "Varnel/Source/Duplicates/VLRandomCriterion.h"
#include "Varnel/Source/Duplicates/VLSortCriterion.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QHash>

namespace vlduplicatecriterion {

const QString IdentifierKey = QStringLiteral("identifier");
const QString UserValueKey = QStringLiteral("userValue");
const QString OperatorKey = QStringLiteral("operator");
const QString NameKey = QStringLiteral("name");
const QString ValueKey = QStringLiteral("value");
const QString OperatorDictsKey = QStringLiteral("operatorDicts");
const QString AllowableValuesKey = QStringLiteral("allowableValues");
const QString PropertiesKey = QStringLiteral("properties");

platform::Value valueOf(const platform::ValueDictionary& dictionary, const QString& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? platform::Value() : found->second;
}

} // namespace vlduplicatecriterion

const platform::Class& VLDuplicateCriterion::staticClass()
{
    // Literal keys: subclasses build this table before main(), perhaps before this file's constants exist.
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateCriterion>(QStringLiteral("VLDuplicateCriterion"))
            .factory()
            .attribute<&VLDuplicateCriterion::name, &VLDuplicateCriterion::setName>(QStringLiteral("name"))
            .attribute<&VLDuplicateCriterion::identifier, &VLDuplicateCriterion::setIdentifier>(
                QStringLiteral("identifier"))
            .attribute<&VLDuplicateCriterion::userValue, &VLDuplicateCriterion::setUserValue>(
                QStringLiteral("userValue"))
            .attribute<&VLDuplicateCriterion::operatorDicts, &VLDuplicateCriterion::setOperatorDicts>(
                QStringLiteral("operatorDicts"))
            .attribute<&VLDuplicateCriterion::allowableValues, &VLDuplicateCriterion::setAllowableValues>(
                QStringLiteral("allowableValues"))
            .attribute<&VLDuplicateCriterion::operatorNumber, &VLDuplicateCriterion::setOperator>(
                QStringLiteral("operator"))
            .method(ZRInfoDictionaryCoding::storableSelector(), &ZRInfoDictionaryCoding::performInfoDictionary));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateCriterion);

void registerDuplicateCriterionClasses()
{
    (void)VLDuplicateCriterion::staticClass();
    (void)VLSortCriterion::staticClass();
    (void)VLPredicateCriterion::staticClass();
    (void)VLLibraryCriterion::staticClass();
    (void)VLRandomCriterion::staticClass();
}

VLDuplicateCriterion::VLDuplicateCriterion() = default;

VLDuplicateCriterion::~VLDuplicateCriterion() = default;

// ---- prototypes

std::vector<std::shared_ptr<VLDuplicateCriterion>> VLDuplicateCriterion::prototypesFromFile(const QString& path)
{
    registerDuplicateCriterionClasses();
    if (path.isEmpty())
        return {};
    const platform::Value list = platform::readPropertyListFile(path, nullptr, nullptr);
    std::vector<std::shared_ptr<VLDuplicateCriterion>> prototypes;
    for (auto& prototype : objectsFromInfoDictionaries<VLDuplicateCriterion>(list)) {
        // An entry without a kind of criterion of its own could choose nothing but raise.
        if (&prototype->objectClass() != &VLDuplicateCriterion::staticClass())
            prototypes.push_back(std::move(prototype));
    }
    return prototypes;
}

const std::vector<std::shared_ptr<VLDuplicateCriterion>>& VLDuplicateCriterion::criterionPrototypes()
{
    static const std::vector<std::shared_ptr<VLDuplicateCriterion>> prototypes = [] {
        const auto bundle = platform::Bundle::main();
        return prototypesFromFile(
            bundle ? bundle->pathForResource(QStringLiteral("DuplicateCriteriaPrototypes"), QStringLiteral("plist"))
                   : QString());
    }();
    return prototypes;
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateCriterion::criterionPrototypeWithIdentifier(const QString& identifier)
{
    return criterionPrototypeWithIdentifier(identifier, criterionPrototypes());
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateCriterion::criterionPrototypeWithIdentifier(
    const QString& identifier, const std::vector<std::shared_ptr<VLDuplicateCriterion>>& prototypes)
{
    for (const auto& prototype : prototypes) {
        if (prototype->identifier() == identifier)
            return prototype;
    }
    return nullptr;
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateCriterion::criterionWithSpecDictionary(
    const platform::ValueDictionary& stored)
{
    return criterionWithSpecDictionary(stored, criterionPrototypes());
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateCriterion::criterionWithSpecDictionary(
    const platform::ValueDictionary& stored, const std::vector<std::shared_ptr<VLDuplicateCriterion>>& prototypes)
{
    using namespace vlduplicatecriterion;
    const platform::Value identifier = valueOf(stored, IdentifierKey);
    if (!identifier.isString())
        return nullptr;
    const auto prototype = criterionPrototypeWithIdentifier(identifier.string(), prototypes);
    if (!prototype)
        return nullptr;
    auto criterion = prototype->copyWithZone();
    criterion->setUserValue(valueOf(stored, UserValueKey));
    // Always set, so that a rule that keeps no operator sorts ascending whatever the prototype says.
    criterion->setOperator(valueOf(stored, OperatorKey));
    return criterion;
}

// ---- the criterion

platform::ValueDictionary VLDuplicateCriterion::specDictionary() const
{
    using namespace vlduplicatecriterion;
    platform::ValueDictionary stored{{IdentifierKey, platform::Value(m_identifier)}};
    if (m_userValue.hasValue())
        stored[UserValueKey] = m_userValue;
    if (m_operator.hasValue())
        stored[OperatorKey] = m_operator;
    return stored;
}

VLPhotoSet VLDuplicateCriterion::choosePhotosFromSet(const VLPhotoSet&) const
{
    platform::Exception::raise(
        platform::Exception::InternalInconsistency,
        platform::format(QStringLiteral("VLDuplicateRule subclass %@ must implement the -choosePhotosFromSet: method"),
                         className()));
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateCriterion::copyWithZone() const
{
    auto copy = std::dynamic_pointer_cast<VLDuplicateCriterion>(objectClass().createInstance());
    PLATFORM_ASSERT(copy != nullptr);
    copy->setName(m_name);
    copy->setLibraries(m_libraries);
    copy->setIdentifier(m_identifier);
    copy->setUserValue(m_userValue);
    copy->setOperator(m_operator);
    copy->setOperatorDicts(m_operatorDicts);
    copy->setAllowableValues(m_allowableValues);
    return copy;
}

void VLDuplicateCriterion::replacePlaceholdersWithLibraryManager(VLLibraryManager&)
{
}

platform::ValueArray VLDuplicateCriterion::allowableValuesForLibraries(
    const std::vector<std::shared_ptr<VLLibrary>>&) const
{
    return m_allowableValues;
}

void VLDuplicateCriterion::setValuesFromCriteria(const platform::ValueArray& items)
{
    using namespace vlduplicatecriterion;
    setOperator(items.size() >= 2 ? platform::valueForKey(items[1], ValueKey) : platform::Value());
    setUserValue(items.size() >= 3 ? platform::valueForKey(items[2], ValueKey) : platform::Value());
}

QString VLDuplicateCriterion::localizedOperatorName() const
{
    using namespace vlduplicatecriterion;
    if (!m_operator.isNumber())
        return QString();
    const std::int64_t position = m_operator.toInt64();
    if (position < 0 || static_cast<std::uint64_t>(position) >= m_operatorDicts.size())
        return QString();
    const platform::Value name = m_operatorDicts[static_cast<std::size_t>(position)].value(NameKey);
    return name.isString() ? name.string() : QString();
}

QString VLDuplicateCriterion::localizedUserValue() const
{
    using namespace vlduplicatecriterion;
    if (!m_userValue.hasValue())
        return QString();
    for (const platform::Value& allowed : m_allowableValues) {
        if (allowed.value(ValueKey) == m_userValue) {
            const platform::Value name = allowed.value(NameKey);
            return name.isString() ? name.string() : QString();
        }
    }
    return QString();
}

bool VLDuplicateCriterion::isEqual(const platform::Object& other) const
{
    if (this == &other)
        return true;
    if (!other.isKindOfClass(objectClass()))
        return false;
    const auto* criterion = dynamic_cast<const VLDuplicateCriterion*>(&other);
    // A null and an empty identifier both mean none.
    return criterion && (criterion->m_identifier.isEmpty() ? m_identifier.isEmpty()
                                                           : criterion->m_identifier == m_identifier);
}

std::size_t VLDuplicateCriterion::hash() const
{
    return m_identifier.isEmpty() ? 0 : qHash(m_identifier);
}

QString VLDuplicateCriterion::descriptionWithLocale(const QLocale*, unsigned) const
{
    QStringList parts{m_name};
    const QString operatorName = localizedOperatorName();
    if (!operatorName.isNull())
        parts << operatorName;
    const QString userValueName = localizedUserValue();
    if (!userValueName.isNull())
        parts << userValueName;
    return parts.join(QLatin1Char(' '));
}

platform::ValueDictionary VLDuplicateCriterion::debugDictionary() const
{
    using namespace vlduplicatecriterion;
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[NameKey] = platform::Value(m_name);
    dictionary[IdentifierKey] = platform::Value(m_identifier);
    dictionary[UserValueKey] = m_userValue;
    dictionary[OperatorKey] = m_operator;
    dictionary[OperatorDictsKey] = platform::Value(m_operatorDicts);
    return dictionary;
}

platform::ValueDictionary VLDuplicateCriterion::infoDictionary() const
{
    using namespace vlduplicatecriterion;
    platform::ValueDictionary info = ZRInfoDictionaryCoding::infoDictionary();
    platform::ValueDictionary properties{{NameKey, platform::Value(m_name)},
                                         {IdentifierKey, platform::Value(m_identifier)},
                                         {OperatorDictsKey, platform::Value(m_operatorDicts)},
                                         {AllowableValuesKey, platform::Value(m_allowableValues)}};
    if (m_userValue.hasValue())
        properties[UserValueKey] = m_userValue;
    if (m_operator.hasValue())
        properties[OperatorKey] = m_operator;
    info[PropertiesKey] = convertToInfoDictionary(platform::Value(std::move(properties)));
    return info;
}

void VLDuplicateCriterion::setOperator(const platform::Value& operatorNumber)
{
    m_operator = operatorNumber.isNumber() ? operatorNumber : platform::Value();
}
