#include "Varnel/Source/Duplicates/VLPredicateCriterion.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PredicateParser.h"

#include <exception>

namespace vlpredicatecriterion {

const QString PredicateFormatKey = QStringLiteral("predicateFormat");
const QString ValueVariable = QStringLiteral("VALUE");

void logPredicateProblem(const QString& format, const QString& identifier, const QString& detail)
{
    if (const auto log = ZRLogManager::defaultManager()->debugLogger())
        log->logInfo(format, identifier, detail);
}

// Values compare with values of their own sort: numbers (booleans among
// them), strings, dates, data.
int valueSort(const platform::Value& value)
{
    if (value.isNumber())
        return 1;
    if (value.isString())
        return 2;
    if (value.isDate())
        return 3;
    if (value.isData())
        return 4;
    return 5 + static_cast<int>(value.kind());
}

// Whether the user value is of a sort the criterion offers. Criteria that
// offer no values take any.
bool isOfferedSort(const platform::Value& userValue, const platform::ValueArray& allowableValues)
{
    if (allowableValues.empty())
        return true;
    for (const platform::Value& entry : allowableValues) {
        const platform::Value offered = entry.isDictionary() ? entry.value(QStringLiteral("value")) : entry;
        if (offered.hasValue() && valueSort(offered) == valueSort(userValue))
            return true;
    }
    return false;
}

} // namespace vlpredicatecriterion

const platform::Class& VLPredicateCriterion::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPredicateCriterion>(QStringLiteral("VLPredicateCriterion")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPredicateCriterion);

VLPredicateCriterion::VLPredicateCriterion() = default;

VLPredicateCriterion::~VLPredicateCriterion() = default;

bool VLPredicateCriterion::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    if (!VLDuplicateCriterion::initWithInfoDictionary(info))
        return false;
    const auto found = info.find(vlpredicatecriterion::PredicateFormatKey);
    if (found != info.end() && found->second.isString())
        setPredicateFormat(found->second.string());
    return true;
}

platform::ValueDictionary VLPredicateCriterion::infoDictionary() const
{
    platform::ValueDictionary info = VLDuplicateCriterion::infoDictionary();
    if (m_predicate)
        info[vlpredicatecriterion::PredicateFormatKey] = platform::Value(m_predicate->predicateFormat());
    return info;
}

std::shared_ptr<VLDuplicateCriterion> VLPredicateCriterion::copyWithZone() const
{
    auto copy = VLDuplicateCriterion::copyWithZone();
    static_cast<VLPredicateCriterion&>(*copy).setPredicate(m_predicate);
    return copy;
}

platform::ValueDictionary VLPredicateCriterion::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLDuplicateCriterion::debugDictionary();
    dictionary[QStringLiteral("predicate")] = m_predicate ? platform::Value(m_predicate->predicateFormat()) : platform::Value();
    dictionary[QStringLiteral("allowableValues")] = platform::Value(allowableValues());
    return dictionary;
}

int VLPredicateCriterion::predicateOperator() const
{
    const platform::Value number = operatorNumber();
    return number.isNumber() ? number.toInt() : 0;
}

void VLPredicateCriterion::setPredicateOperator(int predicateOperator)
{
    setOperator(platform::Value(predicateOperator));
}

void VLPredicateCriterion::setPredicateFormat(const QString& format)
{
    platform::ErrorPtr error;
    m_predicate = platform::PredicateParser::parse(format, {}, &error);
    if (!m_predicate)
        vlpredicatecriterion::logPredicateProblem(QStringLiteral("Criterion %@ has a malformed predicate: %@"),
                                                  identifier(), error ? error->localizedDescription() : format);
}

VLPhotoSet VLPredicateCriterion::choosePhotosFromSet(const VLPhotoSet& photos) const
{
    using namespace vlpredicatecriterion;
    if (photos.empty() || !m_predicate)
        return {};
    platform::ValueDictionary variables;
    if (userValue().hasValue())
        variables[ValueVariable] = userValue();
    platform::ErrorPtr error;
    platform::PredicatePtr predicate = m_predicate->predicateWithSubstitutionVariables(variables, &error);
    if (!predicate || error) {
        // $VALUE without a user value: choosing nothing keeps a rule from acting on every photo.
        logPredicateProblem(QStringLiteral("Criterion %@ chooses nothing: %@"), identifier(),
                            error ? error->localizedDescription() : m_predicate->predicateFormat());
        return {};
    }
    if (userValue().hasValue() && !isOfferedSort(userValue(), allowableValues())) {
        // A stored value of the wrong sort ("five" for a rating) matches no
        // photo, so its negation would choose every one: choose none instead.
        logPredicateProblem(QStringLiteral("Criterion %@ chooses nothing: its value %@ is not of the sort it offers"),
                            identifier(), userValue().description());
        return {};
    }
    if (predicateOperator() == 1)
        predicate = platform::CompoundPredicate::notPredicate(predicate);
    try {
        VLPhotoSet chosen;
        for (VLPhoto* photo : photos) {
            if (predicate->evaluateWithObject(platform::Value::fromObject(photo)))
                chosen.insert(photo);
        }
        return chosen;
    } catch (const std::exception& exception) {
        // A user value of a type the predicate cannot compare: nothing is chosen.
        logPredicateProblem(QStringLiteral("Criterion %@ could not be evaluated: %@"), identifier(),
                            QString::fromUtf8(exception.what()));
        return {};
    }
}
