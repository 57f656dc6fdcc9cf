#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PredicateParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace platform;

namespace {

PredicatePtr parsePredicateOrFail(const QString& format, const ValueArray& arguments = {})
{
    ErrorPtr error;
    PredicatePtr p = PredicateParser::parse(format, arguments, &error);
    EXPECT_TRUE(p) << format.toStdString() << ": " << (error ? error->localizedDescription().toStdString() : "");
    return p;
}

} // namespace

// Each format prints in its canonical form, and the canonical form parses back
// to an equal predicate that prints the same.
TEST(PredicateParserTest, ParsePrintParseRoundTrips)
{
    struct Row {
        const char* format;
        const char* printed;
    };
    const Row rows[] = {
        // Formats the program writes.
        {"showInLibrary == YES", "showInLibrary == YES"},
        {"hasUnnamedFace == NO", "hasUnnamedFace == NO"},
        {"inLibrary != nil", "inLibrary != nil"},
        {"name == 'x' AND parentAlbum == nil", "name == \"x\" AND parentAlbum == nil"},
        {"NOT (ANY keywords.name ==[c] 'duplicate')", "NOT (ANY keywords.name ==[c] \"duplicate\")"},
        {"photosWithAction[SIZE] == 0", "photosWithAction[SIZE] == 0"},
        {"photosWithAction[SIZE] > 1", "photosWithAction[SIZE] > 1"},
        // Every operator and option.
        {"a < 1 AND a <= 2 AND a > 3 AND a >= 4", "a < 1 AND a <= 2 AND a > 3 AND a >= 4"},
        {"a =< 1 OR a => 2 OR a <> 3 OR a = 4", "a <= 1 OR a >= 2 OR a != 3 OR a == 4"},
        {"name ==[cd] \"Café\"", "name ==[cd] \"Café\""},
        {"name beginswith[c] 'a' or name endswith[d] 'b'", "name BEGINSWITH[c] \"a\" OR name ENDSWITH[d] \"b\""},
        {"name CONTAINS[dc] 'x'", "name CONTAINS[cd] \"x\""},
        {"name LIKE[c] 'IMG_*.JPG'", "name LIKE[c] \"IMG_*.JPG\""},
        {"name MATCHES '^[a-z]+\\\\d$'", "name MATCHES \"^[a-z]+\\\\d$\""},
        {"id IN {1, 2, 3}", "id IN {1, 2, 3}"},
        {"id IN {}", "id IN {}"},
        {"SELF IN {'a', \"b\"}", "SELF IN {\"a\", \"b\"}"},
        {"date BETWEEN {CAST(1.5, \"NSDate\"), CAST(-2, 'NSDate')}",
         "date BETWEEN {CAST(1.5, \"NSDate\"), CAST(-2.0, \"NSDate\")}"},
        {"x BETWEEN {$LOW, $HIGH}", "x BETWEEN {$LOW, $HIGH}"},
        {"rating >= 3.5 AND x < -2 AND y == 1e3", "rating >= 3.5 AND x < -2 AND y == 1000.0"},
        // Modifiers, grouping and precedence.
        {"ALL items.size > 2", "ALL items.size > 2"},
        {"SOME tags == 'x'", "ANY tags == \"x\""},
        {"NONE tags == 'x'", "NOT (ANY tags == \"x\")"},
        {"a == 1 OR b == 2 AND c == 3", "a == 1 OR (b == 2 AND c == 3)"},
        {"(a == 1 OR b == 2) AND c == 3", "(a == 1 OR b == 2) AND c == 3"},
        {"a = 1 && b <> 2 || !(c =< 3)", "(a == 1 AND b != 2) OR NOT (c <= 3)"},
        {"NOT a == 1 AND b == 2", "NOT (a == 1) AND b == 2"},
        {"TRUEPREDICATE", "TRUEPREDICATE"},
        {"not falsepredicate", "NOT FALSEPREDICATE"},
        // Expressions.
        {"$VALUE == library.guid", "$VALUE == library.guid"},
        {"SELF.name == 'x'", "name == \"x\""},
        {"#in == 1 AND a.in == 2", "#in == 1 AND a.in == 2"},
        {"items[FIRST] == 1 AND items[LAST] == 2 AND items[3] == 4",
         "items[FIRST] == 1 AND items[LAST] == 2 AND items[3] == 4"},
        {"photos.@count > 0 AND photos.@sum.size < 10", "photos.@count > 0 AND photos.@sum.size < 10"},
        {"text == 'q\"uote \\\\ \\n\\t'", "text == \"q\\\"uote \\\\ \\n\\t\""},
        {"x == \"\\u0001\"", "x == \"\\u0001\""},
        {"flag == TRUE AND other == false AND z == NULL", "flag == YES AND other == NO AND z == nil"},
        {"x == 0x1F", "x == 31"},
        {"big == 18446744073709551615", "big == 18446744073709551615"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const PredicatePtr first = parsePredicateOrFail(QString::fromUtf8(row.format));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->predicateFormat(), QString::fromUtf8(row.printed));
        const PredicatePtr second = parsePredicateOrFail(first->predicateFormat());
        ASSERT_TRUE(second);
        EXPECT_TRUE(first->isEqual(*second));
        EXPECT_EQ(first->hash(), second->hash());
        EXPECT_EQ(second->predicateFormat(), first->predicateFormat());
    }
}

// The ends of every integer width print as integers and read back as the
// same integer, not as a real that happens to be equal.
TEST(PredicateParserTest, IntegerExtremesReadBackAsTheSameIntegers)
{
    using Kind = IntegerKind;
    const Value values[] = {
        Value::integer(std::numeric_limits<std::int8_t>::min(), Kind::Int8),
        Value::integer(std::numeric_limits<std::int8_t>::max(), Kind::Int8),
        Value::unsignedInteger(std::numeric_limits<std::uint8_t>::max(), Kind::UInt8),
        Value::integer(std::numeric_limits<std::int16_t>::min(), Kind::Int16),
        Value::integer(std::numeric_limits<std::int16_t>::max(), Kind::Int16),
        Value::unsignedInteger(std::numeric_limits<std::uint16_t>::max(), Kind::UInt16),
        Value::integer(std::numeric_limits<std::int32_t>::min(), Kind::Int32),
        Value::integer(std::numeric_limits<std::int32_t>::max(), Kind::Int32),
        Value::unsignedInteger(std::numeric_limits<std::uint32_t>::max(), Kind::UInt32),
        Value::integer(std::numeric_limits<std::int64_t>::min(), Kind::Int64),
        Value::integer(std::numeric_limits<std::int64_t>::min() + 1, Kind::Int64),
        Value::integer(std::numeric_limits<std::int64_t>::max(), Kind::Int64),
        Value::unsignedInteger(std::uint64_t(1) << 63, Kind::UInt64),
        Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max(), Kind::UInt64),
        Value::unsignedInteger(0, Kind::UInt64),
    };
    for (const Value& value : values) {
        SCOPED_TRACE(value.description().toStdString());
        const PredicatePtr written = parsePredicateOrFail(QStringLiteral("x == %@"), {value});
        ASSERT_TRUE(written);
        const QString format = written->predicateFormat();
        EXPECT_EQ(format, QStringLiteral("x == ") + value.description());
        const PredicatePtr read = parsePredicateOrFail(format);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->predicateKind(), PredicateKind::Comparison);
        const Value back = static_cast<const ComparisonPredicate&>(*read).rightExpression().constantValue();
        EXPECT_EQ(back.kind(), Value::Kind::Integer);
        EXPECT_EQ(back, value);
        EXPECT_EQ(back.description(), value.description());
        EXPECT_EQ(read->predicateFormat(), format);
    }
    // A magnitude beyond every integer stays a real.
    const PredicatePtr beyond = parsePredicateOrFail(QStringLiteral("x == -9223372036854775809"));
    ASSERT_TRUE(beyond);
    EXPECT_EQ(static_cast<const ComparisonPredicate&>(*beyond).rightExpression().constantValue().kind(),
              Value::Kind::Double);
}

TEST(PredicateParserTest, ArgumentsFillTheirSpecifiers)
{
    struct Row {
        const char* format;
        ValueArray arguments;
        const char* printed;
    };
    const Row rows[] = {
        {"ANY albums.type == %d", {predicateformat::argument(FourCharCode("albm"))}, "ANY albums.type == 1634493037"},
        {"id IN %@", {Value(ValueArray{Value(1), Value(2)})}, "id IN {1, 2}"},
        {"id IN %@", {Value(ValueSet{Value(7)})}, "id IN {7}"},
        {"%K == %@", {Value("name"), Value("O'Brien \"Bob\"")}, "name == \"O'Brien \\\"Bob\\\"\""},
        {"%K.name ==[c] %@", {Value("keywords"), Value("x")}, "keywords.name ==[c] \"x\""},
        {"name == %@", {Value()}, "name == nil"},
        {"n == %i AND m == %ld AND k == %lld AND u == %u", {Value(-1), Value(2L), Value(3LL), Value(4)},
         "n == -1 AND m == 2 AND k == 3 AND u == 4"},
        {"x > %f", {Value(2)}, "x > 2.0"},
        {"x > %lf", {Value(0.25)}, "x > 0.25"},
        {"flag == %d", {Value(true)}, "flag == YES"},
        {"x == %@", {Value(Date(10.5))}, "x == CAST(10.5, \"NSDate\")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const PredicatePtr p = parsePredicateOrFail(QString::fromUtf8(row.format), row.arguments);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->predicateFormat(), QString::fromUtf8(row.printed));
    }

    // The variadic form converts C++ values.
    const PredicatePtr p = predicateWithFormat(QStringLiteral("%K == %@ AND n == %d AND t == %@"), "name",
                                               QStringLiteral("x"), 5, nullptr);
    EXPECT_EQ(p->predicateFormat(), QStringLiteral("name == \"x\" AND n == 5 AND t == nil"));
    const PredicatePtr list = predicateWithFormat(QStringLiteral("name IN %@"), QStringList{"a", "b"});
    EXPECT_EQ(list->predicateFormat(), QStringLiteral("name IN {\"a\", \"b\"}"));
}

// Malformed input gives an error that says where and what, and no predicate.
TEST(PredicateParserTest, RefusesMalformedFormatsWithAClearError)
{
    struct Row {
        const char* format;
        ValueArray arguments;
        PredicateErrorCode code;
        qsizetype offset;
        const char* message;
    };
    using C = PredicateErrorCode;
    const Row rows[] = {
        {"", {}, C::Syntax, 0, "expected an expression, found the end of the format"},
        {"name == ", {}, C::Syntax, 8, "expected an expression, found the end of the format"},
        {"(name == 1", {}, C::Syntax, 10, "expected \")\" to close the \"(\" at offset 0"},
        {"((a == 1) OR (b == 2)", {}, C::Syntax, 21, "to close the \"(\" at offset 0"},
        {"name == 1)", {}, C::Syntax, 9, "unbalanced \")\""},
        {"a == 1 b == 2", {}, C::Syntax, 7, "expected AND, OR or the end of the format"},
        {"a == 1 AND", {}, C::Syntax, 10, "expected an expression, found the end of the format"},
        {"AND == 1", {}, C::Syntax, 0, "expected an expression, found \"AND\""},
        {"name === 1", {}, C::Syntax, 7, "expected an expression, found \"=\""},
        {"name", {}, C::Syntax, 4, "expected a comparison operator, found the end of the format"},
        {"name FOO 1", {}, C::UnknownOperator, 5, "unknown operator \"FOO\""},
        {"name ==[x] 1", {}, C::UnknownOperator, 8, "unknown comparison option \"x\""},
        {"name ==[c 1", {}, C::Syntax, 10, "expected \"]\" after the comparison options"},
        {"name == 1 ^ 2", {}, C::Syntax, 10, "unexpected character \"^\""},
        {"name == 'abc", {}, C::Syntax, 8, "unterminated string"},
        {"name == 'a\\qb'", {}, C::Syntax, 10, "unknown escape \"\\q\""},
        {"name == $", {}, C::Syntax, 8, "expected a variable name"},
        {"name == %s", {Value("x")}, C::UnknownFormatSpecifier, 8, "unknown format specifier \"%s\""},
        {"name == %@", {}, C::TooFewArguments, 8, "too few arguments: %@ needs argument 1, 0 were given"},
        {"%K == %@", {Value("a")}, C::TooFewArguments, 6, "%@ needs argument 2, 1 were given"},
        {"name == %@", {Value("a"), Value("b")}, C::TooManyArguments, 10, "too many arguments: the format takes 1, 2 were given"},
        {"%K == 1", {Value(5)}, C::ArgumentType, 0, "argument 1 for %K is a"},
        {"%K == 1", {Value("first name")}, C::InvalidKeyPath, 0, "\"first name\", is not a key path"},
        {"%K == 1", {Value("id; DROP TABLE x")}, C::InvalidKeyPath, 0, "is not a key path"},
        {"%K == 1", {Value("")}, C::InvalidKeyPath, 0, "is not a key path"},
        {"rating > %d", {Value("three")}, C::ArgumentType, 9, "not a number"},
        {"date BETWEEN 5", {}, C::InvalidOperand, 13, "BETWEEN needs two values {low, high}"},
        {"date BETWEEN {1, 2, 3}", {}, C::InvalidOperand, 13, "BETWEEN needs two values"},
        {"date BETWEEN %@", {Value(ValueArray{Value(1)})}, C::InvalidOperand, 13, "BETWEEN needs two values"},
        {"id IN 5", {}, C::InvalidOperand, 6, "IN needs a collection or a string"},
        {"name MATCHES '('", {}, C::InvalidRegularExpression, 13, "invalid regular expression"},
        {"a[SIZ] == 1", {}, C::Syntax, 2, "expected SIZE, FIRST, LAST or an index"},
        {"{1, 2 == 1", {}, C::Syntax, 6, "expected \",\" or \"}\" to close the \"{\" at offset 0"},
        {"CAST(1, 'NSString') == 1", {}, C::Syntax, 0, "CAST only makes dates"},
        {"a.== 1", {}, C::Syntax, 2, "expected a key after \".\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        ErrorPtr error;
        const QString format = QString::fromUtf8(row.format);
        EXPECT_FALSE(PredicateParser::parse(format, row.arguments, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), PredicateErrorDomain);
        EXPECT_EQ(error->code(), static_cast<int>(row.code)) << error->localizedDescription().toStdString();
        EXPECT_EQ(error->userInfo().at(PredicateErrorOffsetKey), Value::integer(row.offset))
            << error->localizedDescription().toStdString();
        EXPECT_EQ(error->userInfo().at(PredicateFormatErrorKey), Value(format));
        EXPECT_TRUE(error->localizedDescription().contains(QString::fromUtf8(row.message)))
            << error->localizedDescription().toStdString();
        EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Unable to parse the format string")));
    }

    // Without an error pointer the answer is still null.
    EXPECT_FALSE(PredicateParser::parse(QStringLiteral("a =="), {}, nullptr));
    // The throwing form says the same in its exception.
    try {
        predicateWithFormat(QStringLiteral("name FOO 1"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), Exception::InvalidArgument);
        EXPECT_TRUE(e.reason().contains(QStringLiteral("unknown operator \"FOO\"")));
    }
}

TEST(PredicateParserTest, BuildsTheStructureTheTranslationWalks)
{
    const PredicatePtr p = predicateWithFormat(
        QStringLiteral("ANY keywords.name ==[cd] %@ AND NOT (rating BETWEEN {1, 3}) OR TRUEPREDICATE"), "x");
    ASSERT_EQ(p->predicateKind(), PredicateKind::Compound);
    const auto& orPredicate = static_cast<const CompoundPredicate&>(*p);
    EXPECT_EQ(orPredicate.compoundPredicateType(), CompoundPredicateType::Or);
    ASSERT_EQ(orPredicate.subpredicates().size(), 2u);
    EXPECT_EQ(orPredicate.subpredicates()[1]->predicateKind(), PredicateKind::Constant);

    const auto& andPredicate = static_cast<const CompoundPredicate&>(*orPredicate.subpredicates()[0]);
    EXPECT_EQ(andPredicate.compoundPredicateType(), CompoundPredicateType::And);
    ASSERT_EQ(andPredicate.subpredicates().size(), 2u);

    const auto& any = static_cast<const ComparisonPredicate&>(*andPredicate.subpredicates()[0]);
    EXPECT_EQ(any.comparisonPredicateModifier(), ComparisonModifier::Any);
    EXPECT_EQ(any.predicateOperatorType(), PredicateOperatorType::EqualTo);
    EXPECT_EQ(any.options(), ComparisonOption::CaseInsensitive | ComparisonOption::DiacriticInsensitive);
    EXPECT_EQ(any.leftExpression().type(), Expression::Type::KeyPath);
    EXPECT_EQ(any.leftExpression().keyPathComponents(), (QStringList{"keywords", "name"}));
    EXPECT_EQ(any.rightExpression().type(), Expression::Type::ConstantValue);
    EXPECT_EQ(any.rightExpression().constantValue(), Value("x"));

    const auto& notPredicate = static_cast<const CompoundPredicate&>(*andPredicate.subpredicates()[1]);
    EXPECT_EQ(notPredicate.compoundPredicateType(), CompoundPredicateType::Not);
    const auto& between = static_cast<const ComparisonPredicate&>(*notPredicate.subpredicates().front());
    EXPECT_EQ(between.predicateOperatorType(), PredicateOperatorType::Between);
    EXPECT_EQ(between.rightExpression().constantValue(), Value(ValueArray{Value(1), Value(3)}));

    // An aggregate with a non-constant element stays an aggregate.
    const auto agg = std::static_pointer_cast<const ComparisonPredicate>(
        predicateWithFormat(QStringLiteral("x BETWEEN {low, 5}")));
    EXPECT_EQ(agg->rightExpression().type(), Expression::Type::Aggregate);
    EXPECT_EQ(agg->rightExpression().arguments().size(), 2u);
}

TEST(PredicateParserTest, EqualPredicatesHashEquallyAndCollapseInASet)
{
    struct Row {
        const char* a;
        ValueArray aArguments;
        const char* b;
        ValueArray bArguments;
        bool equal;
    };
    const Row rows[] = {
        {"a == 1", {}, "a = 1", {}, true},
        {"a == 1", {}, "a == 1.0", {}, true},
        {"a == 1", {}, "A == 1", {}, false},
        {"a == 1", {}, "a == 2", {}, false},
        {"a == 1", {}, "a != 1", {}, false},
        {"a ==[c] 'x'", {}, "a == 'x'", {}, false},
        {"a ==[c] 'x'", {}, "a ==[d] 'x'", {}, false},
        {"ANY a == 1", {}, "a == 1", {}, false},
        {"ANY a == 1", {}, "ALL a == 1", {}, false},
        {"x == nil", {}, "x == NULL", {}, true},
        {"x == nil", {}, "x == %@", {Value::null()}, true},
        {"a == 1 AND b == 2", {}, "a == 1 && b == 2", {}, true},
        {"a == 1 AND b == 2", {}, "b == 2 AND a == 1", {}, false},
        {"a == 1 AND b == 2", {}, "a == 1 OR b == 2", {}, false},
        {"NONE a == 1", {}, "NOT ANY a == 1", {}, true},
        {"id IN %@", {Value(ValueArray{Value(1), Value(2)})}, "id IN {1, 2}", {}, true},
        {"id IN %@", {Value(ValueSet{Value(1), Value(2)})}, "id IN %@", {Value(ValueSet{Value(2), Value(1)})}, true},
        {"id IN %@", {Value(ValueSet{Value(1), Value(2)})}, "id IN {1, 2}", {}, false},
        {"%K == %@", {Value("name"), Value("x")}, "name == 'x'", {}, true},
        {"$V == x", {}, "$W == x", {}, false},
        {"SELF == x", {}, "x == SELF", {}, false},
        {"TRUEPREDICATE", {}, "TRUEPREDICATE", {}, true},
        {"TRUEPREDICATE", {}, "FALSEPREDICATE", {}, false},
        {"n[SIZE] == 1", {}, "n[FIRST] == 1", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        const PredicatePtr a = parsePredicateOrFail(QString::fromUtf8(row.a), row.aArguments);
        const PredicatePtr b = parsePredicateOrFail(QString::fromUtf8(row.b), row.bArguments);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->isEqual(*b), row.equal);
        EXPECT_EQ(b->isEqual(*a), row.equal);
        if (row.equal) {
            EXPECT_EQ(a->hash(), b->hash());
        }
        std::unordered_set<PredicatePtr, PredicateHash, PredicateEqual> set{a, b};
        EXPECT_EQ(set.size(), row.equal ? 1u : 2u);
    }

    // Block predicates are equal only to themselves.
    const PredicatePtr block = std::make_shared<const CompoundPredicate>(
        CompoundPredicateType::Not, std::vector<PredicatePtr>{ConstantPredicate::truePredicate()});
    EXPECT_TRUE(predicatesEqual(nullptr, nullptr));
    EXPECT_FALSE(predicatesEqual(block, nullptr));
}

// Whatever the text, the parser answers a predicate or an error: deep nesting
// and damaged formats never crash it or escape as an exception.
TEST(PredicateParserTest, SurvivesDeepNestingAndDamagedFormats)
{
    struct Row {
        QString format;
        bool parses;
    };
    const Row nesting[] = {
        {QString(200, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(200, QLatin1Char(')')), true},
        {QString(100000, QLatin1Char('(')) + QStringLiteral("a == 1") + QString(100000, QLatin1Char(')')), false},
        {QString(100000, QLatin1Char('!')) + QStringLiteral("a == 1"), false},
        {QStringLiteral("a IN ") + QString(100000, QLatin1Char('{')), false},
    };
    for (const Row& row : nesting) {
        ErrorPtr error;
        EXPECT_EQ(bool(PredicateParser::parse(row.format, {}, &error)), row.parses) << row.format.left(40).toStdString();
        if (!row.parses) {
            EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("nested more than 256 levels")));
        }
    }

    // Every cut of the program's formats and every single-character damage.
    const QString formats[] = {
        QStringLiteral("NOT (ANY keywords.name ==[cd] 'dupl\\u00e9cate') AND rating BETWEEN {1, $MAX}"),
        QStringLiteral("%K IN %@ OR date > CAST(12.5, \"NSDate\") && photos[SIZE] >= -0x10"),
    };
    const ValueArray arguments{Value("id"), Value(ValueArray{Value(1)})};
    const QString damage = QStringLiteral("()[]{}'\"\\%$#@.,!=<>-x9 ");
    for (const QString& format : formats) {
        for (qsizetype cut = 0; cut <= format.size(); ++cut) {
            ErrorPtr error;
            const PredicatePtr p = PredicateParser::parse(format.left(cut), arguments, &error);
            EXPECT_TRUE(bool(p) != bool(error)) << format.left(cut).toStdString();
            for (const QChar c : damage) {
                QString damaged = format;
                if (cut < damaged.size())
                    damaged[cut] = c;
                error.reset();
                const PredicatePtr q = PredicateParser::parse(damaged, arguments, &error);
                EXPECT_TRUE(bool(q) != bool(error)) << damaged.toStdString();
                if (q) {
                    const PredicatePtr again = PredicateParser::parse(q->predicateFormat(), {}, nullptr);
                    EXPECT_TRUE(again && again->isEqual(*q)) << q->predicateFormat().toStdString();
                }
            }
        }
    }
}
