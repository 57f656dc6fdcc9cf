#pragma once

// Chooses the photos that a predicate over VLPhoto accepts (operator 0, none
// or any value but 1) or rejects (operator 1). The predicate may use $VALUE
// for the user value, which is substituted as a value, never spliced into
// the format. A predicate that uses $VALUE while there is no user value, or
// that cannot be parsed or evaluated, chooses no photo, so a rule built on
// it assigns nothing. The prototype's info dictionary holds the format under
// the top-level key "predicateFormat".

#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"

#include "Platform/Foundation/Predicate.h"

#include <QtCore/QString>

class VLPredicateCriterion : public VLDuplicateCriterion
{
    PLATFORM_OBJECT(VLPredicateCriterion, VLDuplicateCriterion)

public:
    VLPredicateCriterion();
    ~VLPredicateCriterion() override;

    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;
    platform::ValueDictionary infoDictionary() const override;
    std::shared_ptr<VLDuplicateCriterion> copyWithZone() const override;
    // The base entries plus "predicate" and "allowableValues".
    platform::ValueDictionary debugDictionary() const override;
    VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const override;

    // The operator as an integer; 0 when there is none.
    int predicateOperator() const;
    void setPredicateOperator(int predicateOperator);

    const platform::PredicatePtr& predicate() const { return m_predicate; }
    void setPredicate(const platform::PredicatePtr& predicate) { m_predicate = predicate; }
    // Parses the format; a malformed one leaves no predicate (and is logged).
    void setPredicateFormat(const QString& format);

private:
    platform::PredicatePtr m_predicate;
};
