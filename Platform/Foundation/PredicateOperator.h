#pragma once

// The comparison code of the predicate language: what a comparison predicate
// answers for two values. In-memory evaluation calls it, and the object store
// registers it as SQL functions on its connections, so that a predicate gives
// the same rows whichever side evaluates it.
//
// Rules (lhs is the value of the left expression, rhs of the right):
//   - None and null are the same "no value". ==: true when both have none, false
//     when one has; != is its negation (nil != 5 is true). Every other operator
//     is false when either side has no value, except IN/CONTAINS, which look
//     for a null element of the collection.
//   - == and != compare strings as text (see options), other values by
//     Value equality (numbers by numeric value across kinds: 1 == 1.0 == YES).
//   - <, <=, >, >= order numbers with numbers, strings with strings (by UTF-16
//     units of their comparison keys) and dates with dates; any other pair is
//     false.
//   - BETWEEN takes a two-element array {low, high}: low <= lhs <= high.
//   - IN: lhs equals some element of the rhs array, set or dictionary values;
//     with a string rhs, lhs is a substring of it.
//   - CONTAINS: rhs equals some element of a collection lhs; for strings, rhs
//     is a substring of lhs.
//   - BEGINSWITH, ENDSWITH, CONTAINS on strings: an empty rhs never matches.
//   - LIKE matches the whole string; * stands for any run, ? for one
//     character, \ escapes the next pattern character.
//   - MATCHES matches the whole string with an ICU regular expression; a
//     pattern that does not compile matches nothing.
//   - Operators on strings applied to other kinds answer false, never throw.
//
// Text options: without options strings compare unit by unit (as SQL's = and
// an index do). [c] compares case-folded text (ICU full case folding, so
// "STRASSE" ==[c] "straße"), [d] ignores non-spacing marks ("cafe" ==[d]
// "Café"); with either, canonically equivalent spellings (a precomposed and
// a decomposed "é") compare equal. Text with only ASCII characters takes a
// path without allocation.
//
// Any thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QFlags>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace platform {

// The operator of a comparison, numbered as the platform numbered them.
enum class PredicateOperatorType : std::uint8_t {
    LessThan = 0,
    LessThanOrEqualTo = 1,
    GreaterThan = 2,
    GreaterThanOrEqualTo = 3,
    EqualTo = 4,
    NotEqualTo = 5,
    Matches = 6,
    Like = 7,
    BeginsWith = 8,
    EndsWith = 9,
    In = 10,
    Contains = 99,
    Between = 100,
};

// How the left value is taken: as it is, or element by element of a to-many
// value (ALL: every element, ANY: some element). NONE is NOT (ANY ...).
enum class ComparisonModifier : std::uint8_t { Direct = 0, All = 1, Any = 2 };

enum class ComparisonOption : std::uint8_t { CaseInsensitive = 1, DiacriticInsensitive = 2 };
Q_DECLARE_FLAGS(ComparisonOptions, ComparisonOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ComparisonOptions)

// "==", "BEGINSWITH", ...; as the format writes them.
QString predicateOperatorName(PredicateOperatorType type);
// "", "[c]", "[d]" or "[cd]".
QString comparisonOptionsSuffix(ComparisonOptions options);
// Whether the operator compares text (and so takes options).
bool isTextPredicateOperator(PredicateOperatorType type);

// The form a string compares in under the options: itself without options,
// else its canonical decomposition with marks removed ([d]) and case folded
// ([c]), recomposed. Two strings are equal under the options exactly when
// their keys are equal.
QString predicateComparisonKey(const QString& text, ComparisonOptions options);

// One comparison of a direct (unmodified) left value with a right value.
bool evaluatePredicateComparison(PredicateOperatorType type, ComparisonOptions options, const Value& lhs,
                                 const Value& rhs);

// The same with a right value known in advance (a constant): its comparison
// key, LIKE pattern or regular expression is made once. Immutable after
// construction; share it between threads freely.
class PredicateComparison
{
public:
    PredicateComparison(PredicateOperatorType type, ComparisonOptions options, Value rhs);
    ~PredicateComparison();
    PredicateComparison(const PredicateComparison&) = delete;
    PredicateComparison& operator=(const PredicateComparison&) = delete;

    PredicateOperatorType type() const { return m_type; }
    ComparisonOptions options() const { return m_options; }
    const Value& rhs() const { return m_rhs; }

    // For MATCHES: whether the pattern compiled, and ICU's message when not.
    bool isValid() const { return m_valid; }
    const QString& errorMessage() const { return m_errorMessage; }

    // Whether `lhs` compares as the operator says with the right value.
    bool matches(const Value& lhs) const;
    // The same for the elements of a to-many value; a value that is not an
    // array or set counts as one element, and no value as none.
    bool matches(const Value& lhs, ComparisonModifier modifier) const;

private:
    struct Prepared;

    bool textMatches(const QString& text) const;

    PredicateOperatorType m_type;
    ComparisonOptions m_options;
    Value m_rhs;
    QString m_rhsKey;   // the string right value's key, for text operators and ==/!=
    bool m_rhsIsText = false;
    bool m_valid = true;
    QString m_errorMessage;
    std::unique_ptr<Prepared> m_prepared;  // compiled MATCHES or LIKE pattern
};

} // namespace platform
