#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AETestSupport.h"
#include "Platform/AppleEvents/MacRoman.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::fourCC;
namespace aetype = platform::aetype;
namespace aestatus = platform::aestatus;

namespace {

template <class T>
T scalarOf(const AEDescriptor& descriptor)
{
    T value{};
    EXPECT_EQ(descriptor.dataSize(), sizeof(T)) << descriptor.print().toStdString();
    descriptor.getData(&value, sizeof value);
    return value;
}

QString textOf(const AEDescriptor& descriptor)
{
    const QByteArray bytes = descriptor.data();
    if (descriptor.type() == aetype::Text)
        return platform::decodeMacRoman(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

} // namespace

TEST(AEDescriptorTest, ListsCountGetPutInsertAndDeleteByOneBasedIndex)
{
    AEDescriptor list = AEDescriptor::createList();
    for (std::int32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(list.putItem(0, aetest::scalar(aetype::SInt32, i * 10)), aestatus::NoError);
    std::int32_t count = 0;
    ASSERT_EQ(list.count(count), aestatus::NoError);
    EXPECT_EQ(count, 3);

    ASSERT_EQ(list.insertItem(1, aetest::scalar(aetype::SInt32, 5)), aestatus::NoError);
    ASSERT_EQ(list.putItem(3, aetest::scalar(aetype::SInt32, 99)), aestatus::NoError);  // replaces 20
    ASSERT_EQ(list.deleteItem(4), aestatus::NoError);                                      // removes 30
    AEDescriptor item;
    FourCharCode key = fourCC("xxxx");
    std::vector<std::int32_t> values;
    list.count(count);
    for (std::int32_t i = 1; i <= count; ++i) {
        ASSERT_EQ(list.nthItem(i, aetype::Wildcard, item, &key), aestatus::NoError);
        EXPECT_EQ(key, FourCharCode(0));
        values.push_back(scalarOf<std::int32_t>(item));
    }
    EXPECT_EQ(values, (std::vector<std::int32_t>{5, 10, 99}));

    // Indexes outside the items, and operations that do not fit the shape.
    EXPECT_EQ(list.nthItem(0, aetype::Wildcard, item), aestatus::BadListItem);
    EXPECT_EQ(list.nthItem(4, aetype::Wildcard, item), aestatus::BadListItem);
    EXPECT_EQ(list.insertItem(5, item), aestatus::BadListItem);
    EXPECT_EQ(list.deleteItem(-1), aestatus::BadListItem);
    EXPECT_EQ(list.putKeyedItem(fourCC("abcd"), item), aestatus::WrongDataType);
    AEDescriptor scalar = aetest::scalar(aetype::SInt32, 1);
    EXPECT_EQ(scalar.count(count), aestatus::WrongDataType);
    EXPECT_EQ(scalar.putItem(0, item), aestatus::WrongDataType);
}

TEST(AEDescriptorTest, CopiesDoNotSeeLaterChanges)
{
    AEDescriptor list = AEDescriptor::createList();
    list.putItem(0, aetest::scalar(aetype::SInt32, 1));
    const AEDescriptor copy = list;
    list.putItem(0, aetest::scalar(aetype::SInt32, 2));
    std::int32_t listCount = 0, copyCount = 0;
    list.count(listCount);
    copy.count(copyCount);
    EXPECT_EQ(listCount, 2);
    EXPECT_EQ(copyCount, 1);
    EXPECT_NE(list, copy);
}

TEST(AEDescriptorTest, RecordsKeepOneItemPerKeyInInsertionOrder)
{
    AEDescriptor record = AEDescriptor::createRecord();
    record.putKeyedItem(fourCC("bbbb"), aetest::scalar(aetype::SInt32, 1));
    record.putKeyedItem(fourCC("aaaa"), aetest::scalar(aetype::SInt32, 2));
    record.putKeyedItem(fourCC("bbbb"), aetest::scalar(aetype::SInt32, 3));  // replaces in place
    std::int32_t count = 0;
    record.count(count);
    EXPECT_EQ(count, 2);
    AEDescriptor item;
    FourCharCode key;
    ASSERT_EQ(record.nthItem(1, aetype::Wildcard, item, &key), aestatus::NoError);
    EXPECT_EQ(key, fourCC("bbbb"));
    EXPECT_EQ(scalarOf<std::int32_t>(item), 3);

    EXPECT_EQ(record.keyedItem(fourCC("none"), aetype::Wildcard, item), aestatus::DescriptorNotFound);
    // A read with a desired type coerces.
    ASSERT_EQ(record.keyedItem(fourCC("aaaa"), aetype::UnicodeText, item), aestatus::NoError);
    EXPECT_EQ(textOf(item), "2");
    EXPECT_EQ(record.keyedItem(fourCC("aaaa"), aetype::Type, item), aestatus::CoercionFailed);

    EXPECT_EQ(record.deleteKeyedItem(fourCC("bbbb")), aestatus::NoError);
    EXPECT_EQ(record.deleteKeyedItem(fourCC("bbbb")), aestatus::DescriptorNotFound);
    record.count(count);
    EXPECT_EQ(count, 1);
}

TEST(AEDescriptorTest, AppleEventsKeepAttributesApartFromParameters)
{
    const AEDescriptor target = AEDescriptor::create(aetype::BundleID, QByteArray("com.apple.iPhoto"));
    AEDescriptor event = AEDescriptor::createAppleEvent(fourCC("core"), fourCC("getd"), target, 7, 0);
    ASSERT_TRUE(event.isAppleEvent());
    EXPECT_EQ(event.type(), aetype::AppleEvent);

    AEDescriptor item;
    ASSERT_EQ(event.attribute(aetype::KeyReturnID, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item.type(), aetype::SInt16);
    EXPECT_EQ(scalarOf<std::int16_t>(item), 7);
    ASSERT_EQ(event.attribute(aetype::KeyAddress, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item, target);
    ASSERT_EQ(event.attribute(aetype::KeyEventClass, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(scalarOf<std::uint32_t>(item), fourCC("core").value());

    EXPECT_EQ(event.keyedItem(aetype::KeyDirectObject, aetype::Wildcard, item), aestatus::DescriptorNotFound);
    ASSERT_EQ(event.putKeyedItem(aetype::KeyDirectObject, aetest::text("x")), aestatus::NoError);
    std::int32_t parameters = 0, attributes = 0;
    event.count(parameters);
    event.countAttributes(attributes);
    EXPECT_EQ(parameters, 1);
    EXPECT_EQ(attributes, 5);
    EXPECT_EQ(event.attribute(aetype::KeyDirectObject, aetype::Wildcard, item), aestatus::DescriptorNotFound);

    EXPECT_EQ(event.print(), "'core'\\'getd'{'----':\"x\"; &'evcl':'type'('core'), &'evid':'type'('getd'), "
                             "&'addr':'bund'(\"com.apple.iPhoto\"), &'rtid':'shor'(7), &'tran':0}");
}

TEST(AEDescriptorTest, ObjectSpecifiersComparisonsAndLogicalRecordsAreRecordsOfTheirType)
{
    const AEDescriptor name = aetest::text("Summer");
    const AEDescriptor specifier =
        AEDescriptor::createObjectSpecifier(fourCC("ipal"), AEDescriptor(), fourCC("name"), name);
    EXPECT_EQ(specifier.type(), aetype::ObjectSpecifier);
    EXPECT_TRUE(specifier.isRecord());
    AEDescriptor item;
    ASSERT_EQ(specifier.keyedItem(aetype::KeyForm, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item.type(), aetype::Enumerated);
    EXPECT_EQ(scalarOf<std::uint32_t>(item), fourCC("name").value());
    ASSERT_EQ(specifier.keyedItem(aetype::KeyContainer, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item.type(), aetype::Null);

    // The record view and back.
    AEDescriptor record;
    ASSERT_EQ(specifier.coerce(aetype::Record, record), aestatus::NoError);
    EXPECT_EQ(record.type(), aetype::Record);
    ASSERT_EQ(record.keyedItem(aetype::KeyData, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item, name);
    AEDescriptor back;
    ASSERT_EQ(record.coerce(aetype::ObjectSpecifier, back), aestatus::NoError);
    EXPECT_EQ(back, specifier);

    const AEDescriptor comparison = AEDescriptor::createComparison(fourCC("=   "), specifier, name);
    EXPECT_EQ(comparison.type(), aetype::CompDescriptor);
    ASSERT_EQ(comparison.coerce(aetype::Record, record), aestatus::NoError);

    AEDescriptor terms = AEDescriptor::createList();
    terms.putItem(0, comparison);
    AEDescriptor logical;
    EXPECT_EQ(AEDescriptor::createLogical(fourCC("OR  "), name, logical), aestatus::WrongDataType);
    ASSERT_EQ(AEDescriptor::createLogical(fourCC("OR  "), terms, logical), aestatus::NoError);
    EXPECT_EQ(logical.type(), aetype::LogicalDescriptor);
    ASSERT_EQ(logical.keyedItem(aetype::KeyLogicalTerms, aetype::Wildcard, item), aestatus::NoError);
    EXPECT_EQ(item, terms);
}

// Each row: a descriptor, the type asked for, and the expected result (its
// print form), or an empty text where the coercion must fail with -1700.
struct CoercionRow {
    const char* reason;
    AEDescriptor from;
    FourCharCode to;
    QString expected;
};

TEST(AEDescriptorTest, CoercionsBetweenTheTypesTheLayerUses)
{
    const std::vector<CoercionRow> rows = {
        {"itself, as a copy", aetest::scalar(aetype::SInt32, 42), aetype::SInt32, "42"},
        {"'long' to 'shor' in range", aetest::scalar(aetype::SInt32, -2), aetype::SInt16, "'shor'(-2)"},
        {"'long' to 'shor' out of range", aetest::scalar(aetype::SInt32, 40000), aetype::SInt16, ""},
        {"'long' to 'magn' negative", aetest::scalar(aetype::SInt32, -1), aetype::UInt32, ""},
        {"'magn' to 'comp'", aetest::scalar(aetype::UInt32, 0xFFFFFFFFu), aetype::SInt64, "'comp'(4294967295)"},
        {"'magn' to 'long' out of range", aetest::scalar(aetype::UInt32, 0xFFFFFFFFu), aetype::SInt32, ""},
        {"'comp' to 'magn' in range", aetest::scalar(aetype::SInt64, std::int64_t(0xFFFFFFFF)), aetype::UInt32,
         "'magn'(4294967295)"},
        {"'doub' to 'long' rounds", aetest::scalar(aetype::Float64, 2.5), aetype::SInt32, "3"},
        {"'doub' NaN to 'long'", aetest::scalar(aetype::Float64, std::nan("")), aetype::SInt32, ""},
        {"'doub' 1e300 to 'comp'", aetest::scalar(aetype::Float64, 1e300), aetype::SInt64, ""},
        {"'doub' 1e300 to 'sing'", aetest::scalar(aetype::Float64, 1e300), aetype::Float32, ""},
        {"'long' to 'doub'", aetest::scalar(aetype::SInt32, 7), aetype::Float64, "7"},
        {"'sing' to 'doub'", aetest::scalar(aetype::Float32, 0.5f), aetype::Float64, "0.5"},
        {"'long' to text", aetest::scalar(aetype::SInt32, -12), aetype::UnicodeText, "\"-12\""},
        {"'doub' to text", aetest::scalar(aetype::Float64, 2.75), aetype::UnicodeText, "\"2.75\""},
        {"'comp' to 'TEXT'", aetest::scalar(aetype::SInt64, std::int64_t(1) << 40), aetype::Text,
         "'TEXT'(\"1099511627776\")"},
        {"text to 'long'", aetest::text(" 12 "), aetype::SInt32, "12"},
        {"text to 'doub'", aetest::text("2.5"), aetype::Float64, "2.5"},
        {"text that is no number", aetest::text("twelve"), aetype::SInt32, ""},
        {"empty text to 'long'", aetest::text(""), aetype::SInt32, ""},
        {"'utxt' to 'TEXT'", aetest::text(QStringLiteral("caf\u00E9")), aetype::Text, "'TEXT'(\"caf\u00E9\")"},
        {"'utxt' without a Mac OS Roman form", aetest::text(QStringLiteral("\u4E2D")), aetype::Text, ""},
        {"'TEXT' to 'utxt'", AEDescriptor::create(aetype::Text, QByteArray("\x8E")), aetype::UnicodeText,
         "\"\u00E9\""},
        {"'bool' to text", aetest::scalar(aetype::Boolean, std::uint8_t(1)), aetype::UnicodeText, "\"true\""},
        {"'bool' to 'long'", aetest::scalar(aetype::Boolean, std::uint8_t(0)), aetype::SInt32, "0"},
        {"'true' to 'bool'", AEDescriptor::create(aetype::True, QByteArray()), aetype::Boolean, "'bool'(true)"},
        {"'fals' to 'bool'", AEDescriptor::create(aetype::False, QByteArray()), aetype::Boolean, "'bool'(false)"},
        {"'long' 1 to 'bool'", aetest::scalar(aetype::SInt32, 1), aetype::Boolean, "'bool'(true)"},
        {"'long' 2 to 'bool'", aetest::scalar(aetype::SInt32, 2), aetype::Boolean, ""},
        {"text \"FALSE\" to 'bool'", aetest::text("FALSE"), aetype::Boolean, "'bool'(false)"},
        {"'bool' with a byte of 2", aetest::scalar(aetype::Boolean, std::uint8_t(2)), aetype::SInt32, ""},
        {"'enum' to 'type'", aetest::scalar(aetype::Enumerated, fourCC("firs").value()), aetype::Type,
         "'type'('firs')"},
        {"'type' to 'enum'", aetest::scalar(aetype::Type, fourCC("prop").value()), aetype::Enumerated,
         "'enum'('prop')"},
        {"'type' to 'long'", aetest::scalar(aetype::Type, fourCC("prop").value()), aetype::SInt32, ""},
        {"'sign' to 'type'", aetest::scalar(aetype::Signature, fourCC("iPho").value()), aetype::Type,
         "'type'('iPho')"},
        {"'kpid' to 'long'", aetest::scalar(aetype::ProcessID, std::int32_t(501)), aetype::SInt32, "501"},
        {"'bund' to text", AEDescriptor::create(aetype::BundleID, QByteArray("com.apple.iPhoto")),
         aetype::UnicodeText, "\"com.apple.iPhoto\""},
        {"text to 'bund'", aetest::text("com.apple.Aperture"), aetype::BundleID, "'bund'(\"com.apple.Aperture\")"},
        {"'psn ' to text", aetest::scalar(aetype::ProcessSerialNumber, std::uint64_t(5)), aetype::UnicodeText, ""},
        {"'ldt ' to 'tdta'", aetest::scalar(aetype::LongDateTime, std::uint64_t(1)), aetype::Data,
         "'tdta'($0100000000000000$)"},
        {"'ldt ' to text", aetest::scalar(aetype::LongDateTime, std::uint64_t(1)), aetype::UnicodeText, ""},
        {"'tdta' to 'long'", AEDescriptor::create(aetype::Data, QByteArray(4, '\0')), aetype::SInt32, ""},
        {"'msng' to 'null'", aetest::scalar(aetype::Type, aetype::MissingValue.value()), aetype::Null, "'null'()"},
        {"'null' to 'list'", AEDescriptor(), aetype::List, "[]"},
        {"'null' to 'reco'", AEDescriptor(), aetype::Record, "{}"},
        {"'null' to text", AEDescriptor(), aetype::UnicodeText, ""},
        {"a value to a one-item list", aetest::scalar(aetype::SInt32, 3), aetype::List, "[3]"},
        {"'obj ' to 'reco'", AEDescriptor::createObjectSpecifier(fourCC("ipal"), AEDescriptor(), fourCC("ID  "),
                                                               aetest::scalar(aetype::SInt32, 9)),
         aetype::Record, "{'want':'type'('ipal'), 'from':'null'(), 'form':'enum'('ID  '), 'seld':9}"},
        {"'obj ' to 'cmpd'", AEDescriptor::createRecord(aetype::ObjectSpecifier), aetype::CompDescriptor, ""},
        {"'reco' to text", AEDescriptor::createRecord(), aetype::UnicodeText, ""},
        {"an event to a record", AEDescriptor::create(aetype::AppleEvent, QByteArray()), aetype::Record, ""},
    };
    for (const CoercionRow& row : rows) {
        SCOPED_TRACE(row.reason);
        AEDescriptor result = aetest::scalar(fourCC("unch"), 0);
        const platform::AEStatus status = row.from.coerce(row.to, result);
        if (row.expected.isEmpty()) {
            EXPECT_EQ(status, aestatus::CoercionFailed);
            EXPECT_EQ(result.type(), fourCC("unch"));  // left as it was
        } else {
            ASSERT_EQ(status, aestatus::NoError);
            EXPECT_EQ(result.type(), row.to == aetype::Wildcard ? row.from.type() : row.to);
            EXPECT_EQ(result.print(), row.expected);
        }
    }
}

TEST(AEDescriptorTest, OneItemListsCoerceAsTheirItem)
{
    AEDescriptor list = AEDescriptor::createList();
    list.putItem(0, aetest::text("42"));
    AEDescriptor result;
    ASSERT_EQ(list.coerce(aetype::SInt32, result), aestatus::NoError);
    EXPECT_EQ(scalarOf<std::int32_t>(result), 42);
    list.putItem(0, aetest::text("43"));
    EXPECT_EQ(list.coerce(aetype::SInt32, result), aestatus::CoercionFailed);
}

TEST(AEDescriptorTest, PrintedFormsForLogs)
{
    AEDescriptor list = AEDescriptor::createList();
    list.putItem(0, aetest::scalar(aetype::SInt32, 1));
    list.putItem(0, aetest::text("a \"b\""));
    list.putItem(0, AEDescriptor::create(fourCC("abc\x01"), QByteArray("\x0A\x0B", 2)));
    EXPECT_EQ(list.print(), "[1, \"a \\\"b\\\"\", '0x61626301'($0A0B$)]");
    EXPECT_EQ(AEDescriptor().print(), "'null'()");
    EXPECT_EQ(aetest::scalar(aetype::Float64, 0.1).print(), "0.1");
}
