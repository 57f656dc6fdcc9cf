#pragma once

// One side of a comparison predicate: a constant, the evaluated object
// (SELF), a key path, a $variable, an aggregate {a, b} of expressions, or an
// element function of a to-many value (x[SIZE], x[FIRST], x[LAST], x[n]).
// A small immutable value; copy it freely; any thread.
//
// Evaluating:
//   - a key path takes the object's value at it by key-value coding
//     (KeyValueCoding.h: objects, dictionaries, arrays and sets; a missing
//     dictionary entry is no value, an object's unknown key throws);
//   - a variable takes its value from the variables given, and throws an
//     invalid-argument exception when they lack it;
//   - an aggregate gives the array of its elements' values;
//   - SIZE gives the number of elements of an array, set or dictionary (0 for
//     no value), FIRST, LAST and [n] the element (none when out of range).
//
// An aggregate whose elements are all constants is one constant array (also
// after substitution), so {1, 2} prints and parses back to the same expression.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class Expression
{
public:
    enum class Type : std::uint8_t {
        ConstantValue = 0,
        EvaluatedObject = 1,
        Variable = 2,
        KeyPath = 3,
        Function = 4,
        Aggregate = 14,
    };

    // Element functions of a to-many operand.
    enum class Function : std::uint8_t { Count, First, Last, Index };

    Expression() = default;  // the constant nil

    static Expression constant(Value value);
    static Expression evaluatedObject();
    static Expression variable(QString name);
    // A key path such as "keywords.name" or "photos.@count"; the caller
    // checks it with isValidKeyPath() when it comes from outside.
    static Expression keyPath(QString keyPath);
    // Elements that are all constants make one constant array instead.
    static Expression aggregate(std::vector<Expression> elements);
    // Count, First and Last of `operand`; Index takes the element at `index`.
    static Expression function(Function function, Expression operand, std::int64_t index = 0);

    Type type() const { return m_type; }
    // ConstantValue: the value (None stands for nil).
    const Value& constantValue() const { return m_value; }
    // KeyPath: the whole key path and its components ("keywords", "name").
    const QString& keyPath() const { return m_text; }
    const QStringList& keyPathComponents() const { return m_components; }
    // Variable: the name without "$".
    const QString& variable() const { return m_text; }
    // Aggregate: the elements. Function: the operand alone.
    const std::vector<Expression>& arguments() const { return m_arguments; }
    Function function() const { return m_function; }
    std::int64_t functionIndex() const { return m_index; }

    // Whether a variable appears anywhere in the expression.
    bool hasVariables() const;
    // The expression with its variables replaced by constants; false (and the
    // missing name) when the dictionary lacks one.
    bool substituted(const ValueDictionary& variables, Expression& result, QString* missing) const;

    // The value for `object`; `variables` may be null (then a variable throws).
    Value evaluate(const Value& object, const ValueDictionary* variables) const;

    // The expression as a format writes it: "nil", "YES", 42, 3.5, "text",
    // CAST(123.5, "NSDate"), {1, 2}, SELF, $NAME, keywords.name, photos[SIZE].
    // Data, dictionaries and object references print their description,
    // which does not parse back.
    QString format() const;
    // A constant as a format writes it.
    static QString formatConstant(const Value& value);

    bool operator==(const Expression& other) const;
    bool operator!=(const Expression& other) const { return !(*this == other); }
    std::size_t hash() const;

    // "a", "a.b", "photos.@count", "@sum.size": identifiers (letters, digits,
    // "_"; not starting with a digit), the later ones possibly "@"
    // operators, joined by dots.
    static bool isValidKeyPath(const QString& keyPath);
    // The language's reserved words (AND, ANY, IN, YES, ...), in any case:
    // a key path component spelling one is written "#word".
    static bool isReservedWord(QStringView word);

private:
    Type m_type = Type::ConstantValue;
    Function m_function = Function::Count;
    std::int64_t m_index = 0;
    Value m_value;
    QString m_text;
    QStringList m_components;
    std::vector<Expression> m_arguments;
};

} // namespace platform
