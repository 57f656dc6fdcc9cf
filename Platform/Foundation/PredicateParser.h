#pragma once

// Predicates from format strings:
//
//     auto p = platform::predicateWithFormat(u"ANY albums.type == %d"_s, FourCharCode("albm"));
//     auto q = platform::PredicateParser::parse(text, {Value(u"name"_s), Value(u"x"_s)}, &error);
//
// The language:
//   predicate   := predicate OR predicate | predicate AND predicate
//                | NOT predicate | ( predicate ) | TRUEPREDICATE | FALSEPREDICATE
//                | [ANY | SOME | ALL | NONE] expression operator[options] expression
//   operator    := == = != <> < <= =< > >= => IN CONTAINS BEGINSWITH ENDSWITH
//                  LIKE MATCHES BETWEEN          options := [c] [d] [cd]
//   expression  := key.path | #reserved.word | SELF | $VARIABLE | number | -number
//                | "string" | 'string' | YES NO TRUE FALSE NULL nil
//                | CAST(seconds, "NSDate") | { expression, ... }
//                | %@ | %K | %d %i %ld %lld %u %lu %llu %hd | %f %lf %g
//                | expression[SIZE] | expression[FIRST] | expression[LAST] | expression[n]
//   && || ! stand for AND OR NOT; words are matched in any case; NOT binds
//   tighter than AND, AND tighter than OR; NONE p is NOT (ANY p).
//
// Arguments, in order: %@ takes any value (None and null are nil; arrays and
// sets are constant collections), %K a string holding a key path, the
// integer and real conversions a number. Strings escape \" \' \\ \n \r \t
// and \uXXXX.
//
// Malformed input gives no predicate and an error of PredicateErrorDomain
// saying where (the offset in the format, also under PredicateErrorOffsetKey)
// and what was expected. Any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <concepts>
#include <type_traits>
#include <utility>

namespace platform {

class Object;

extern const QString PredicateErrorDomain;     // "PlatformPredicateErrorDomain"
extern const QString PredicateFormatErrorKey;  // "PredicateFormat": the format string
extern const QString PredicateErrorOffsetKey;  // "PredicateErrorOffset": where it went wrong

enum class PredicateErrorCode : int {
    Syntax = 1,                // a token where another was expected, unbalanced parentheses,
                               // nesting deeper than 256 levels
    UnknownOperator = 2,       // a word where an operator belongs, an unknown [option]
    TooFewArguments = 3,
    TooManyArguments = 4,
    ArgumentType = 5,          // %K without a key path string, %d without a number
    UndefinedVariable = 6,     // substitution without a value for $NAME
    InvalidKeyPath = 7,        // %K with text that is not a key path
    InvalidRegularExpression = 8,
    InvalidOperand = 9,        // BETWEEN without two values, IN without a collection
    UnknownFormatSpecifier = 10,
};

class PredicateParser
{
public:
    // The predicate of `format` with `arguments`; null and *error when the
    // format is malformed or the arguments do not fit it.
    static PredicatePtr parse(const QString& format, const ValueArray& arguments, ErrorPtr* error);

    // The error of a substitution that found no value for a variable.
    static ErrorPtr undefinedVariableError(const QString& variable, const QString& predicateFormat);
};

// The same, throwing an invalid-argument exception with the error's text:
// for formats written into the program, where a malformed one is a bug.
PredicatePtr predicateWithFormatArguments(const QString& format, const ValueArray& arguments);

// Arguments of predicateWithFormat(): anything a Value holds, nullptr (nil),
// FourCharCode (a number), string lists and object pointers (not owned).
namespace predicateformat {
inline Value argument(const Value& value) { return value; }
inline Value argument(std::nullptr_t) { return Value::null(); }
inline Value argument(FourCharCode code) { return Value::unsignedInteger(code.value(), IntegerKind::UInt32); }
inline Value argument(const char* text) { return Value(text); }
Value argument(const QStringList& strings);
template <class T>
    requires std::is_base_of_v<Object, T>
Value argument(T* object)
{
    return Value::fromObject(const_cast<std::remove_const_t<T>*>(object));
}
template <class T>
    requires(std::is_constructible_v<Value, T> && !std::is_pointer_v<std::remove_cvref_t<T>>
             && !std::same_as<std::remove_cvref_t<T>, Value> && !std::same_as<std::remove_cvref_t<T>, FourCharCode>)
Value argument(T&& value)
{
    return Value(std::forward<T>(value));
}
} // namespace predicateformat

template <class... A>
PredicatePtr predicateWithFormat(const QString& format, A&&... arguments)
{
    return predicateWithFormatArguments(format, ValueArray{predicateformat::argument(std::forward<A>(arguments))...});
}

} // namespace platform
