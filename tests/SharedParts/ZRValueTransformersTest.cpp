#include "SharedParts/ValueTransformers/ZRCompoundValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRConstantValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRDictionaryValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRMathValueTransformer.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "ZRFoundation/ZRValueTransformerAdditions.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// A kind that counts how often it is built, slowly, so that concurrent
// requests for one name overlap.
class TestCountedValueTransformer;

class TestCountedValueTransformerClass : public ZRValueTransformerClass
{
public:
    using ZRValueTransformerClass::ZRValueTransformerClass;
    std::shared_ptr<platform::ValueTransformer> zr_valueTransformerWithComponents(const QStringList&) const override;
    static std::atomic<int> builds;
};
std::atomic<int> TestCountedValueTransformerClass::builds{0};

class TestCountedValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(TestCountedValueTransformer, platform::ValueTransformer, TestCountedValueTransformerClass)

public:
    Value transformedValue(const Value& value) const override { return value; }
};

const TestCountedValueTransformerClass& TestCountedValueTransformer::staticClass()
{
    static const TestCountedValueTransformerClass cls(
        platform::ClassBuilder<TestCountedValueTransformer>(QStringLiteral("TestCountedValueTransformer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(TestCountedValueTransformer);

std::shared_ptr<platform::ValueTransformer> TestCountedValueTransformerClass::zr_valueTransformerWithComponents(
    const QStringList&) const
{
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<TestCountedValueTransformer>();
}

class ValueTransformersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ZRRegisterValueTransformerClasses(); }

    static std::shared_ptr<const platform::ValueTransformer> named(const QString& name)
    {
        return zr_valueTransformerWithDynamicName(name);
    }

    static QString reasonOfBuilding(const QString& name)
    {
        try {
            named(name);
        } catch (const platform::Exception& e) {
            return e.name() + QStringLiteral(": ") + e.reason();
        }
        return QStringLiteral("no exception");
    }
};

TEST_F(ValueTransformersTest, MathTransformsAndReversesByTheOperatorTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        Value input;
        double forward;
        double reverse;  // of the same input, by the reverse operator
    };
    const Row rows[] = {
        {"ZRMath-multiply-100", 0.25, 25.0, 0.0025},
        {"ZRMath-multiply-100", 25.0, 2500.0, 0.25},
        {"ZRMath-divide-4", 8, 2.0, 32.0},
        {"ZRMath-add-5", 1, 6.0, -4.0},
        {"ZRMath-subtract-2", 5, 3.0, 7.0},
        {"ZRMath-add-1.5", QStringLiteral("2.5"), 4.0, 1.0},
        {"ZRMath-greater-0", 3, 1.0, 0.0},
        {"ZRMath-greater-0", -1, 0.0, 1.0},
        {"ZRMath-greater-0", 0, 0.0, 1.0},
        {"ZRMath-greaterorequal-2", 2, 1.0, 0.0},
        {"ZRMath-less-2", 1, 1.0, 0.0},
        {"ZRMath-less-2", 2, 0.0, 1.0},
        {"ZRMath-lessorequal-2", 2, 1.0, 0.0},
        {"ZRMath-equals-2", 2, 1.0, 1.0},
        {"ZRMath-equals-2", 3, 0.0, 0.0},
        {"ZRMath-notequal-2", 2, 0.0, 0.0},
        {"ZRMath-notequal-2", 3, 1.0, 1.0},
        // Not a number: only notequal holds.
        {"ZRMath-equals-0", nan, 0.0, 0.0},
        {"ZRMath-notequal-0", nan, 1.0, 1.0},
        {"ZRMath-greater-0", nan, 0.0, 0.0},
        {"ZRMath-lessorequal-0", nan, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " of " + row.input.description().toStdString());
        const auto transformer = named(QString::fromLatin1(row.name));
        ASSERT_TRUE(transformer);
        ASSERT_TRUE(transformer->allowsReverseTransformation());
        const Value forward = transformer->transformedValue(row.input);
        const Value reverse = transformer->reverseTransformedValue(row.input);
        EXPECT_EQ(forward.kind(), Value::Kind::Double);
        EXPECT_DOUBLE_EQ(forward.toDouble(), row.forward);
        EXPECT_DOUBLE_EQ(reverse.toDouble(), row.reverse);
    }

    const auto multiply = named(QStringLiteral("ZRMath-multiply-100"));
    EXPECT_TRUE(multiply->transformedValue(Value()).isNone());
    EXPECT_TRUE(multiply->reverseTransformedValue(Value::null()).isNone());
}

TEST_F(ValueTransformersTest, MathComponentsMustBeAnOperatorAndAnOperand)
{
    // A negative operand needs a third component, which the kind refuses.
    EXPECT_FALSE(named(QStringLiteral("ZRMath-add--5")));
    EXPECT_FALSE(named(QStringLiteral("ZRMath-add")));
    EXPECT_FALSE(named(QStringLiteral("ZRMath")));
    EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("ZRMath-add--5")));
    EXPECT_EQ(reasonOfBuilding(QStringLiteral("ZRMath-power-2")),
              "NSInvalidArgumentException: ZRMathValueTransformer invalid operator \"power\"");
    EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("ZRMath-power-2")));
}

TEST_F(ValueTransformersTest, ConstantGivesTheValueItsComponentsWrite)
{
    struct Row {
        const char* name;
        Value constant;
    };
    const Row rows[] = {
        {"ZRConstant-int-7", Value(7)},
        {"ZRConstant-int--3", Value(-3)},
        {"ZRConstant-float-0.5", Value(0.5f)},
        {"ZRConstant-float--2.5", Value(-2.5f)},
        {"ZRConstant-bool-YES", Value(true)},
        {"ZRConstant-bool-0", Value(false)},
        {"ZRConstant-string-a-b", Value(QStringLiteral("a-b"))},
        {"ZRConstant-string-", Value(QString(""))},
        {"ZRConstant-date-2001", Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto transformer = named(QString::fromLatin1(row.name));
        ASSERT_TRUE(transformer);
        const Value result = transformer->transformedValue(Value(QStringLiteral("anything")));
        EXPECT_EQ(result, row.constant);
        EXPECT_EQ(result.kind(), row.constant.kind());
        EXPECT_FALSE(transformer->allowsReverseTransformation());
    }
    EXPECT_TRUE(reasonOfBuilding(QStringLiteral("ZRConstant-float"))
                    .startsWith("NSInternalInconsistencyException: Tried to initialize ZRConstantValueTransformer with "
                                "fewer than 2 components ("));
}

TEST_F(ValueTransformersTest, KeyPathAndSelectorReachIntoTheValue)
{
    const Value city(ValueDictionary{{"name", QStringLiteral("Lisbon")}, {"photos", ValueArray{1, 2, 3}}});

    EXPECT_EQ(named(QStringLiteral("ZRKeyPath-name.length"))->transformedValue(city).toInt(), 6);
    EXPECT_EQ(named(QStringLiteral("ZRKeyPath-name"))->transformedValue(city), Value("Lisbon"));
    EXPECT_EQ(named(QStringLiteral("ZRKeyPath-photos.@count"))->transformedValue(city).toInt(), 3);
    EXPECT_TRUE(named(QStringLiteral("ZRKeyPath-missing"))->transformedValue(city).isNone());
    EXPECT_EQ(reasonOfBuilding(QStringLiteral("ZRKeyPath-a-b")),
              "NSInternalInconsistencyException: Tried to init key path transformer with 2 components instead of 1");

    const auto uppercase = named(QStringLiteral("ZRSelector-uppercaseString"));
    EXPECT_EQ(uppercase->transformedValue(Value("abc")), Value("ABC"));
    EXPECT_TRUE(uppercase->transformedValue(Value(3)).isNone());
    EXPECT_TRUE(uppercase->transformedValue(Value()).isNone());
    EXPECT_EQ(named(QStringLiteral("ZRSelector-stringValue-ignored"))->transformedValue(Value(12)), Value("12"));
    EXPECT_FALSE(named(QStringLiteral("ZRSelector")));
}

TEST_F(ValueTransformersTest, DictionaryLooksValuesUpByTheirText)
{
    const ValueDictionary table{
        {"1", QStringLiteral("One")},
        {"3", QStringLiteral("__null__")},
        {"", QStringLiteral("Default")},
        {"__null__", QStringLiteral("Nothing")},
    };
    ZRDictionaryValueTransformer withDefault(table);
    ZRDictionaryValueTransformer passing(table);
    passing.setPassThroughMissingKeys(true);
    ValueDictionary noDefaultTable = table;
    noDefaultTable.erase(QString());
    ZRDictionaryValueTransformer noDefault(noDefaultTable);

    struct Row {
        Value input;
        Value withDefault;
        Value passing;
        Value noDefault;
    };
    const Row rows[] = {
        {Value(1), Value("One"), Value("One"), Value("One")},
        {Value("1"), Value("One"), Value("One"), Value("One")},
        {Value(2), Value("Default"), Value(2), Value()},
        {Value(3), Value(), Value(), Value()},
        {Value(), Value("Nothing"), Value("Nothing"), Value("Nothing")},
        // No text to look up: not the key "__null__".
        {Value::null(), Value("Default"), Value::null(), Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.description().toStdString());
        EXPECT_EQ(withDefault.transformedValue(row.input), row.withDefault);
        EXPECT_EQ(passing.transformedValue(row.input), row.passing);
        EXPECT_EQ(noDefault.transformedValue(row.input), row.noDefault);
    }
    // The passed-through value is the value itself, not its text.
    EXPECT_EQ(passing.transformedValue(Value(2)).kind(), Value::Kind::Integer);

    // The program's resource has no such table.
    EXPECT_FALSE(named(QStringLiteral("ZRDictionary-noSuchTable")));
    EXPECT_FALSE(named(QStringLiteral("ZRDictionary")));
}

TEST_F(ValueTransformersTest, UnarchiveFromDataReadsNonKeyedArchives)
{
    const auto unarchive = named(QStringLiteral("ZRUnarchiveFromData"));
    ASSERT_TRUE(unarchive);
    const Value root(ValueDictionary{{"rating", 3}, {"name", QStringLiteral("Trip")}});
    platform::ErrorPtr error;
    const QByteArray data = platform::TypedStreamArchiver::archivedData(root, &error);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(unarchive->transformedValue(Value(data)), root);
    EXPECT_TRUE(unarchive->transformedValue(Value(data.left(data.size() / 2))).isNone());
    EXPECT_TRUE(unarchive->transformedValue(Value(QByteArray("not an archive"))).isNone());
    EXPECT_TRUE(unarchive->transformedValue(Value("text")).isNone());
}

TEST_F(ValueTransformersTest, ChainsApplyTheirPartsInOrder)
{
    const Value city(ValueDictionary{{"name", QStringLiteral("Lisbon")}});

    const auto chain = named(QStringLiteral("ZRKeyPath-name->ZRSelector-uppercaseString"));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->transformedValue(city), Value("LISBON"));

    // A part that names no class is left out.
    const auto gappy = named(QStringLiteral("ZRKeyPath-name->NoSuchKind-1->ZRSelector-length"));
    ASSERT_TRUE(gappy);
    EXPECT_EQ(std::dynamic_pointer_cast<const ZRCompoundValueTransformer>(gappy)->subTransformers().size(), 2u);
    EXPECT_EQ(gappy->transformedValue(city).toInt(), 6);

    // Order matters: 2 * 10 + 1 against (2 + 1) * 10.
    EXPECT_DOUBLE_EQ(named(QStringLiteral("ZRMath-multiply-10->ZRMath-add-1"))->transformedValue(2).toDouble(), 21.0);
    EXPECT_DOUBLE_EQ(named(QStringLiteral("ZRMath-add-1->ZRMath-multiply-10"))->transformedValue(2).toDouble(), 30.0);

    // A part may be a registered name, itself a chain.
    platform::ValueTransformer::setValueTransformer(
        std::make_shared<ZRConstantValueTransformer>(Value(QStringLiteral("fixed"))), QStringLiteral("TestFixed"));
    EXPECT_EQ(named(QStringLiteral("ZRKeyPath-name->TestFixed"))->transformedValue(city), Value("fixed"));

    const auto empty = named(QStringLiteral("ZRCompound"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->transformedValue(city), city);
}

TEST_F(ValueTransformersTest, NamesAreBuiltOnceAndRegistered)
{
    const auto first = named(QStringLiteral("ZRMath-multiply-7"));
    EXPECT_EQ(named(QStringLiteral("ZRMath-multiply-7")), first);
    EXPECT_EQ(platform::ValueTransformer::valueTransformerForName(QStringLiteral("ZRMath-multiply-7")), first);

    // A part alone is built anew and not registered.
    const auto part = zr_valueTransformerWithComponentsString(QStringLiteral("ZRMath-multiply-8"));
    ASSERT_TRUE(part);
    EXPECT_NE(zr_valueTransformerWithComponentsString(QStringLiteral("ZRMath-multiply-8")), part);
    EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("ZRMath-multiply-8")));

    EXPECT_FALSE(named(QStringLiteral("NoSuchKind-1")));
    EXPECT_FALSE(named(QString()));
    EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName(QStringLiteral("NoSuchKind-1")));
}

TEST_F(ValueTransformersTest, ConcurrentRequestsBuildANameOnce)
{
    const QString name = QStringLiteral("TestCounted-once");
    TestCountedValueTransformerClass::builds = 0;
    constexpr int threadCount = 8;
    std::vector<std::shared_ptr<const platform::ValueTransformer>> results(threadCount);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            results[i] = zr_valueTransformerWithDynamicName(name);
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(TestCountedValueTransformerClass::builds, 1);
    ASSERT_TRUE(results.front());
    for (const auto& result : results)
        EXPECT_EQ(result, results.front());
}

TEST_F(ValueTransformersTest, LoadingRegistersTheNamesOfTheResource)
{
    ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/ValueTransformerInfo.plist")));
    const Value info = zr_valueTransformerInfo();
    ASSERT_TRUE(info.isDictionary());
    zr_loadTransformers();
    const QStringList registered = platform::ValueTransformer::valueTransformerNames();
    for (const Value& name : info.value(QStringLiteral("dynamicValueTransformerNames")).array())
        EXPECT_TRUE(registered.contains(name.toString())) << name.toString().toStdString();
    // The program's own classes (VL...) live in libraries this suite does not
    // link; their suites check them.
    for (const Value& className : info.value(QStringLiteral("transformerClasses")).array()) {
        if (className.toString().startsWith(QStringLiteral("ZR"))) {
            EXPECT_TRUE(platform::Class::named(className.toString())) << className.toString().toStdString();
        }
    }
    // Loading again changes nothing.
    zr_loadTransformers();
    EXPECT_EQ(platform::ValueTransformer::valueTransformerNames(), registered);
}

} // namespace
