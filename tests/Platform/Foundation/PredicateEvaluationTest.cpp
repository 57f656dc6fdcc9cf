#include "Platform/Foundation/BlockPredicate.h"
#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/PredicateParser.h"

#include "KeyValueTestModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace platform;

namespace {

struct PredicateOperatorRow {
    const char* op;  // operator with its options, as written
    const char* lhs;
    Value rhs;
    bool expected;
};

// The same comparison three ways: with a constant right side (prepared once),
// with the right side read from the object (prepared per evaluation), and
// through the comparison function the store registers for SQL. All three
// must agree with the expected answer.
void expectPredicateComparison(const PredicateOperatorRow& row)
{
    const QString op = QString::fromUtf8(row.op);
    const Value lhs = QString::fromUtf8(row.lhs);
    SCOPED_TRACE(QStringLiteral("\"%1\" %2 %3").arg(lhs.string(), op, row.rhs.description()).toStdString());
    const Value object = ValueDictionary{{"s", lhs}, {"t", row.rhs}};

    const PredicatePtr constant = predicateWithFormat(QStringLiteral("s %1 %@").arg(op), row.rhs);
    EXPECT_EQ(constant->evaluateWithObject(object), row.expected) << constant->predicateFormat().toStdString();

    const PredicatePtr keyPath = predicateWithFormat(QStringLiteral("s %1 t").arg(op));
    EXPECT_EQ(keyPath->evaluateWithObject(object), row.expected);

    const auto& comparison = static_cast<const ComparisonPredicate&>(*constant);
    EXPECT_EQ(evaluatePredicateComparison(comparison.predicateOperatorType(), comparison.options(), lhs, row.rhs),
              row.expected);
}

Value predicatePair(const Value& a, const Value& b)
{
    return Value(ValueArray{a, b});
}

bool evaluateFormat(const char* format, const Value& object, const ValueArray& arguments = {})
{
    return predicateWithFormatArguments(QString::fromUtf8(format), arguments)->evaluateWithObject(object);
}

} // namespace

TEST(PredicateEvaluationTest, EveryOperatorWithEveryOptionOnAccentedAndCasedText)
{
    const QString decomposedCafe = QStringLiteral("Cafe\u0301");
    const PredicateOperatorRow rows[] = {
        // == compares unit by unit without options, as SQL's = does.
        {"==", "Café", Value("Café"), true},
        {"==", "Café", Value("café"), false},
        {"==", "Café", Value("Cafe"), false},
        {"==", "Café", Value(decomposedCafe), false},
        {"==[c]", "CAFÉ", Value("café"), true},
        {"==[c]", "Café", Value("cafe"), false},
        {"==[c]", "STRASSE", Value("straße"), true},
        {"==[c]", "Café", Value(decomposedCafe), true},
        {"==[d]", "Café", Value("Cafe"), true},
        {"==[d]", "Café", Value("cafe"), false},
        {"==[cd]", "CAFÉ", Value("cafe"), true},
        {"==[cd]", "Crème", Value("CREME"), true},
        {"==[cd]", "Crème", Value("Creme "), false},
        {"==[cd]", "", Value(""), true},
        {"!=", "a", Value("A"), true},
        {"!=[c]", "a", Value("A"), false},
        {"!=[cd]", "Å", Value("a"), false},
        // Orderings compare UTF-16 units of the comparison keys.
        {"<", "apple", Value("Banana"), false},
        {"<[c]", "apple", Value("Banana"), true},
        {">", "é", Value("f"), true},
        {">[d]", "é", Value("f"), false},
        {"<=[cd]", "É", Value("e"), true},
        {">=", "b", Value("b"), true},
        {"BETWEEN", "m", predicatePair(Value("a"), Value("z")), true},
        {"BETWEEN", "M", predicatePair(Value("a"), Value("z")), false},
        {"BETWEEN[c]", "M", predicatePair(Value("a"), Value("z")), true},
        {"BETWEEN[d]", "é", predicatePair(Value("a"), Value("f")), true},
        {"BETWEEN", "é", predicatePair(Value("a"), Value("f")), false},
        // Prefixes, suffixes and substrings; an empty one never matches.
        {"BEGINSWITH", "Élan vital", Value("El"), false},
        {"BEGINSWITH[d]", "Élan vital", Value("El"), true},
        {"BEGINSWITH[c]", "élan", Value("ÉL"), true},
        {"BEGINSWITH[cd]", "ÉLAN", Value("el"), true},
        {"BEGINSWITH", "abc", Value(""), false},
        {"ENDSWITH", "Résumé", Value("me"), false},
        {"ENDSWITH[d]", "Résumé", Value("me"), true},
        {"ENDSWITH[cd]", "RÉSUMÉ", Value("mé"), true},
        {"ENDSWITH[c]", "RÉSUMÉ", Value("me"), false},
        {"CONTAINS", "Crème brûlée", Value("brul"), false},
        {"CONTAINS[d]", "Crème brûlée", Value("brul"), true},
        {"CONTAINS[c]", "CRÈME", Value("crè"), true},
        {"CONTAINS[cd]", "CRÈME BRÛLÉE", Value("brulee"), true},
        {"CONTAINS", "abc", Value(""), false},
        {"CONTAINS", "50% off_sale", Value("% off_"), true},
        // LIKE: * any run, ? one character, \ escapes; the whole string.
        {"LIKE", "IMG_0001.JPG", Value("IMG_*.JPG"), true},
        {"LIKE", "IMG_0001.JPG", Value("img_*.jpg"), false},
        {"LIKE[c]", "IMG_0001.JPG", Value("img_*.jpg"), true},
        {"LIKE", "IMG_0001.JPG", Value("IMG_*"), true},
        {"LIKE", "IMG_0001.JPG", Value("*0001"), false},
        {"LIKE", "Café", Value("Caf?"), true},
        {"LIKE", "Café", Value("Cafe"), false},
        {"LIKE[d]", "Café", Value("Cafe"), true},
        {"LIKE[cd]", "CAFÉ", Value("c?fe"), true},
        {"LIKE", "a*b", Value("a\\*b"), true},
        {"LIKE", "axb", Value("a\\*b"), false},
        {"LIKE", "a?b", Value("a\\?b"), true},
        {"LIKE", "Photo 10", Value("Photo ??"), true},
        {"LIKE", "Photo 1", Value("Photo ??"), false},
        {"LIKE", "", Value("*"), true},
        {"LIKE", "100%", Value("100%"), true},
        {"LIKE", "a_c", Value("abc"), false},
        {"LIKE", "aaab", Value("*a*b"), true},
        // MATCHES: an ICU expression over the whole string.
        {"MATCHES", "IMG_0001", Value("IMG_[0-9]+"), true},
        {"MATCHES", "img_0001", Value("IMG_[0-9]+"), false},
        {"MATCHES[c]", "img_0001", Value("IMG_[0-9]+"), true},
        {"MATCHES", "x IMG_1", Value("IMG_[0-9]+"), false},
        {"MATCHES", "Café", Value("Cafe"), false},
        {"MATCHES[d]", "Café", Value("Cafe"), true},
        {"MATCHES[cd]", "CAFÉ", Value("cafe"), true},
        {"MATCHES", "Café", Value("Caf\\w"), true},
        // IN: membership, or a substring of a string.
        {"IN", "Café", Value(ValueArray{Value("cafe"), Value("x")}), false},
        {"IN[cd]", "Café", Value(ValueArray{Value("cafe"), Value("x")}), true},
        {"IN[c]", "CAFÉ", Value(ValueSet{Value("café")}), true},
        {"IN", "Café", Value(ValueSet{Value("Café")}), true},
        {"IN", "a", Value(ValueArray{}), false},
        {"IN", "b", Value("abc"), true},
        {"IN[c]", "B", Value("abc"), true},
        {"IN", "x", Value(ValueDictionary{{"k", Value("x")}}), true},
    };
    for (const PredicateOperatorRow& row : rows)
        expectPredicateComparison(row);
}

// nil is a value of its own: equal only to nil, unequal to everything else,
// and neither smaller nor larger than anything.
TEST(PredicateEvaluationTest, FollowsTheNullRules)
{
    const Value empty = ValueDictionary{};
    const Value nullX = ValueDictionary{{"x", Value::null()}};
    const Value five = ValueDictionary{{"x", Value(5)}};
    const Value text = ValueDictionary{{"x", Value("5")}};
    struct Row {
        const char* format;
        Value object;
        bool expected;
    };
    const Row rows[] = {
        {"x != 5", empty, true},
        {"x == 5", empty, false},
        {"x == nil", empty, true},
        {"x == nil", nullX, true},
        {"x != nil", empty, false},
        {"x != nil", five, true},
        {"nil == nil", empty, true},
        {"x < 5", empty, false},
        {"x <= 5", nullX, false},
        {"x > 5", empty, false},
        {"x >= 5", empty, false},
        {"x BETWEEN {1, 9}", empty, false},
        {"x BEGINSWITH 'a'", empty, false},
        {"x CONTAINS 'a'", nullX, false},
        {"x LIKE '*'", empty, false},
        {"x MATCHES '.*'", empty, false},
        {"x IN {1, 2}", empty, false},
        {"x IN {1, nil}", empty, true},
        {"x IN {}", empty, false},
        {"x IN %@", empty, false},
        {"x ==[cd] nil", empty, true},
        {"NOT (x == 5)", empty, true},
        // Kinds are not converted into each other, and nothing throws.
        {"x == 5", text, false},
        {"x == '5'", five, false},
        {"x < 'b'", five, false},
        {"x == YES", ValueDictionary{{"x", Value(1)}}, true},
        {"x == 1.0", ValueDictionary{{"x", Value(1)}}, true},
        {"x CONTAINS 'a'", five, false},
        {"x MATCHES 'a'", five, false},
        {"x LIKE 5", text, false},
        {"x BETWEEN {'a', 'z'}", five, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const ValueArray arguments = QString::fromUtf8(row.format).contains(QLatin1Char('%'))
            ? ValueArray{Value::null()}
            : ValueArray{};
        EXPECT_EQ(evaluateFormat(row.format, row.object, arguments), row.expected);
    }
}

TEST(PredicateEvaluationTest, ComparesNumbersAndDates)
{
    const Value photo = ValueDictionary{{"rating", Value(3)}, {"size", Value(2.5)}, {"date", Value(Date(100.0))}};
    struct Row {
        const char* format;
        ValueArray arguments;
        bool expected;
    };
    const Row rows[] = {
        {"rating >= 3", {}, true},
        {"rating > 3", {}, false},
        {"rating < 3.5", {}, true},
        {"rating BETWEEN {3, 3}", {}, true},
        {"rating BETWEEN {4, 2}", {}, false},
        {"size == 2.5", {}, true},
        {"size IN {1, 2.5}", {}, true},
        {"date > %@", {Value(Date(99.5))}, true},
        {"date == CAST(100, 'NSDate')", {}, true},
        {"date BETWEEN %@", {predicatePair(Value(Date(50)), Value(Date(100)))}, true},
        {"date BETWEEN %@", {predicatePair(Value(Date(101)), Value(Date(200)))}, false},
        {"date > 5", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(evaluateFormat(row.format, photo, row.arguments), row.expected);
    }
}

TEST(PredicateEvaluationTest, AppliesToManyModifiersToObjectsAndDictionaries)
{
    kvtest::Item cafe(QStringLiteral("Café"), 2);
    kvtest::Item tea(QStringLiteral("Tea"), 3);
    kvtest::Item small(QStringLiteral("Bun"), 1);
    auto person = std::make_shared<kvtest::Person>(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    person->insertObjectInItemsAtIndex(&cafe, 0);
    person->insertObjectInItemsAtIndex(&tea, 1);
    person->setTags({Value("Holiday"), Value("work")});
    person->addNickname(QStringLiteral("Bob"));
    auto department = std::make_shared<kvtest::Department>(QStringLiteral("R&D"));
    person->setDepartment(department);
    auto nobody = std::make_shared<kvtest::Person>();
    const Value ada = Value(person);
    const Value empty = Value(nobody);

    struct Row {
        const char* format;
        Value object;
        bool expected;
    };
    const Row rows[] = {
        {"ANY items.name ==[cd] 'cafe'", ada, true},
        {"ANY items.name == 'cafe'", ada, false},
        {"ALL items.size > 1", ada, true},
        {"ALL items.size > 2", ada, false},
        {"ALL items.size > 100", empty, true},
        {"ANY items.size > 0", empty, false},
        {"NONE items.name == 'Tea'", ada, false},
        {"NONE items.name == 'Milk'", ada, true},
        {"NONE items.name == 'Milk'", empty, true},
        {"ANY tags BEGINSWITH[c] 'ho'", ada, true},
        {"ALL tags MATCHES '[a-zA-Z]+'", ada, true},
        {"tags CONTAINS 'work'", ada, true},
        {"tags CONTAINS[c] 'WORK'", ada, true},
        {"nicknames CONTAINS 'Bob'", ada, true},
        {"'Bob' IN nicknames", ada, true},
        {"'bob' IN[c] nicknames", ada, true},
        {"items[SIZE] == 2", ada, true},
        {"items.@count == 2", ada, true},
        {"items[SIZE] == 0", empty, true},
        {"tags[FIRST] == 'Holiday' AND tags[LAST] == 'work'", ada, true},
        {"tags[1] == 'work' AND tags[2] == nil", ada, true},
        {"items.@sum.size == 5", ada, true},
        {"items.@max.size BETWEEN {3, 3}", ada, true},
        {"department.name == 'R&D'", ada, true},
        {"boss.firstName == nil", ada, true},
        {"firstName ==[c] 'ADA' AND SELF.lastName BEGINSWITH 'Love'", ada, true},
        // A direct comparison of a to-many value does not look inside it.
        {"items.name == 'Tea'", ada, false},
        {"ANY firstName == 'Ada'", ada, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(evaluateFormat(row.format, row.object), row.expected);
    }

    // The smart-album form, over dictionaries standing for photos.
    const Value inAlbum = ValueDictionary{
        {"albums", Value(ValueSet{Value(ValueDictionary{{"type", Value(FourCharCode("fold").value())}}),
                                  Value(ValueDictionary{{"type", Value(FourCharCode("albm").value())}})})}};
    const Value onlyInFolder = ValueDictionary{
        {"albums", Value(ValueSet{Value(ValueDictionary{{"type", Value(FourCharCode("fold").value())}})})}};
    const PredicatePtr anyAlbum = predicateWithFormat(QStringLiteral("ANY albums.type == %d"), FourCharCode("albm"));
    EXPECT_TRUE(anyAlbum->evaluateWithObject(inAlbum));
    EXPECT_FALSE(anyAlbum->evaluateWithObject(onlyInFolder));
    EXPECT_FALSE(anyAlbum->evaluateWithObject(ValueDictionary{}));
    const Value keywords = ValueDictionary{
        {"keywords", Value(ValueArray{Value(ValueDictionary{{"name", Value("Été")}}),
                                      Value(ValueDictionary{{"name", Value("x")}})})}};
    EXPECT_TRUE(evaluateFormat("ANY keywords.name ==[cd] 'ete'", keywords));
    EXPECT_FALSE(evaluateFormat("NOT (ANY keywords.name ==[c] 'x')", keywords));

    // An object's unknown key is a programming error, as in key-value coding.
    EXPECT_THROW(evaluateFormat("noSuchKey == 1", ada), Exception);
}

TEST(PredicateEvaluationTest, SubstitutesVariables)
{
    const Value photo = ValueDictionary{{"name", Value("Sunset")}, {"rating", Value(4)}};
    const PredicatePtr p = predicateWithFormat(QStringLiteral("name ==[c] $NAME AND rating BETWEEN {$LOW, 5}"));

    // Substituted into a new predicate.
    ErrorPtr error;
    const PredicatePtr bound = p->predicateWithSubstitutionVariables(
        {{"NAME", Value("SUNSET")}, {"LOW", Value(3)}, {"UNUSED", Value(1)}}, &error);
    ASSERT_TRUE(bound) << error->localizedDescription().toStdString();
    EXPECT_EQ(bound->predicateFormat(), QStringLiteral("name ==[c] \"SUNSET\" AND rating BETWEEN {3, 5}"));
    EXPECT_TRUE(bound->evaluateWithObject(photo));
    EXPECT_TRUE(bound->isEqual(*predicateWithFormat(QStringLiteral("name ==[c] 'SUNSET' AND rating BETWEEN {3, 5}"))));
    // Or given at evaluation.
    EXPECT_TRUE(p->evaluateWithObject(photo, {{"NAME", Value("sunset")}, {"LOW", Value(4)}}));
    EXPECT_FALSE(p->evaluateWithObject(photo, {{"NAME", Value("sunset")}, {"LOW", Value(5)}}));

    // A null value stands for nil.
    const PredicatePtr nilName = predicateWithFormat(QStringLiteral("missing == $V"))
                                     ->predicateWithSubstitutionVariables({{"V", Value::null()}});
    ASSERT_TRUE(nilName);
    EXPECT_EQ(nilName->predicateFormat(), QStringLiteral("missing == nil"));
    EXPECT_TRUE(nilName->evaluateWithObject(photo));

    // A variable with no value is refused, never guessed.
    error.reset();
    EXPECT_FALSE(p->predicateWithSubstitutionVariables({{"NAME", Value("x")}}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), PredicateErrorDomain);
    EXPECT_EQ(error->code(), static_cast<int>(PredicateErrorCode::UndefinedVariable));
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("no value for the variable $LOW")));
    EXPECT_THROW(p->evaluateWithObject(photo), Exception);
    EXPECT_THROW(p->evaluateWithObject(photo, {{"NAME", Value("sunset")}}), Exception);

    // Predicates without variables answer themselves.
    const PredicatePtr plain = predicateWithFormat(QStringLiteral("a == 1 OR b == 2"));
    EXPECT_EQ(plain->predicateWithSubstitutionVariables({}), plain);
    const PredicatePtr block = BlockPredicate::create([](const Value&) { return true; });
    EXPECT_EQ(block->predicateWithSubstitutionVariables({}), block);
}

TEST(PredicateEvaluationTest, CompoundsShortCircuitInOrder)
{
    std::vector<QString> calls;
    const auto recorder = [&](const QString& name, bool answer) {
        return BlockPredicate::create([&calls, name, answer](const Value&) {
            calls.push_back(name);
            return answer;
        });
    };
    const Value object = ValueDictionary{};
    struct Row {
        PredicatePtr predicate;
        bool expected;
        std::vector<QString> calls;
    };
    const Row rows[] = {
        {CompoundPredicate::andPredicate({recorder("a", true), recorder("b", false), recorder("c", true)}), false,
         {"a", "b"}},
        {CompoundPredicate::orPredicate({recorder("a", false), recorder("b", true), recorder("c", true)}), true,
         {"a", "b"}},
        {CompoundPredicate::notPredicate(recorder("a", false)), true, {"a"}},
        {CompoundPredicate::andPredicate({}), true, {}},
        {CompoundPredicate::orPredicate({}), false, {}},
        {CompoundPredicate::andPredicate({ConstantPredicate::truePredicate(), recorder("a", true)}), true, {"a"}},
        {CompoundPredicate::orPredicate({ConstantPredicate::falsePredicate()}), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.predicate->predicateFormat().toStdString());
        calls.clear();
        EXPECT_EQ(row.predicate->evaluateWithObject(object), row.expected);
        EXPECT_EQ(calls, row.calls);
    }

    EXPECT_EQ(CompoundPredicate::andPredicate({})->predicateFormat(), QStringLiteral("TRUEPREDICATE"));
    EXPECT_EQ(CompoundPredicate::orPredicate({})->predicateFormat(), QStringLiteral("FALSEPREDICATE"));
    EXPECT_THROW(CompoundPredicate::create(CompoundPredicateType::Not, {}), Exception);
    EXPECT_THROW(CompoundPredicate::andPredicate({nullptr}), Exception);
}

TEST(PredicateEvaluationTest, ExposesComparisonKeysForTheStore)
{
    struct Row {
        QString text;
        ComparisonOptions options;
        QString key;
    };
    const Row rows[] = {
        {QStringLiteral("Café"), {}, QStringLiteral("Café")},
        {QStringLiteral("Café"), ComparisonOption::CaseInsensitive, QStringLiteral("café")},
        {QStringLiteral("Cafe\u0301"), ComparisonOption::CaseInsensitive, QStringLiteral("café")},
        {QStringLiteral("Café"), ComparisonOption::DiacriticInsensitive, QStringLiteral("Cafe")},
        {QStringLiteral("ÇA VA"), ComparisonOption::CaseInsensitive | ComparisonOption::DiacriticInsensitive,
         QStringLiteral("ca va")},
        {QStringLiteral("Straße"), ComparisonOption::CaseInsensitive, QStringLiteral("strasse")},
        {QStringLiteral("ABC"), ComparisonOption::CaseInsensitive, QStringLiteral("abc")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(predicateComparisonKey(row.text, row.options), row.key) << row.text.toStdString();

    // A pattern that does not compile matches nothing, and says why.
    const PredicateComparison broken(PredicateOperatorType::Matches, {}, Value("(["));
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.errorMessage().isEmpty());
    EXPECT_FALSE(broken.matches(Value("([")));
}

// One predicate is shared by searches on several threads: its prepared
// pattern and keys must serve them all at once.
TEST(PredicateEvaluationTest, OnePredicateServesSeveralThreadsAtOnce)
{
    const PredicatePtr p = predicateWithFormat(
        QStringLiteral("name MATCHES[cd] 'ca(f|v)e.*' OR name LIKE[c] 'NOËL*' OR ANY tags ==[cd] 'ete'"));
    const Value objects[] = {
        ValueDictionary{{"name", Value("Café noir")}},
        ValueDictionary{{"name", Value("noël 2009")}},
        ValueDictionary{{"name", Value("x")}, {"tags", Value(ValueArray{Value("Été")})}},
        ValueDictionary{{"name", Value("tea")}},
    };
    const bool expected[] = {true, true, true, false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                for (std::size_t k = 0; k < std::size(objects); ++k) {
                    if (p->evaluateWithObject(objects[k]) != expected[k])
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
