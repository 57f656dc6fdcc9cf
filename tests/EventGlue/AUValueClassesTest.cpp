#include "EventGlue/AUAddress.h"
#include "EventGlue/AUAlias.h"
#include "EventGlue/AUBookmark.h"
#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUConversions.h"
#include "EventGlue/AUData.h"
#include "EventGlue/AUDate.h"
#include "EventGlue/AUNull.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "EventGlue/CUAdditions.h"
#include "EventGlue/CUMissingValueMarker.h"
#include "Platform/AppleEvents/AETestSupport.h"
#include "Platform/Foundation/TimeZone.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QThread>

#include <cmath>
#include <limits>
#include <thread>

using platform::AEDescriptor;
using platform::fourCC;
using platform::Value;
namespace aetype = platform::aetype;

namespace {

template <class T>
std::shared_ptr<T> wrapAs(const AEDescriptor& descriptor)
{
    auto wrapped = std::dynamic_pointer_cast<T>(AUDescriptor::descriptorWithAEDesc(descriptor));
    EXPECT_NE(wrapped, nullptr) << descriptor.print().toStdString();
    return wrapped;
}

} // namespace

TEST(AUNumberTest, FactoriesAndValueKindsChooseTheDescriptorType)
{
    struct Row {
        const char* reason;
        std::shared_ptr<AUNumber> number;
        const char* type;
        std::int64_t readBack;
    };
    const std::vector<Row> rows = {
        {"short", AUNumber::numberDescWithShort(-2), "shor", -2},
        {"int", AUNumber::numberDescWithInt(7), "long", 7},
        {"unsigned int", AUNumber::numberDescWithUnsignedInt(0xFFFFFFFF), "comp", 4294967295},
        {"long", AUNumber::numberDescWithLong(7), "comp", 7},
        {"unsigned long", AUNumber::numberDescWithUnsignedLong(1ull << 40), "comp", 1ll << 40},
        {"long long", AUNumber::numberDescWithLongLong(-(1ll << 50)), "comp", -(1ll << 50)},
        {"float", AUNumber::numberDescWithFloat(1.5f), "sing", 1},
        {"double", AUNumber::numberDescWithDouble(-2.75), "doub", -2},
        {"8-bit value", std::make_shared<AUNumber>(Value(static_cast<signed char>(-5))), "shor", -5},
        {"unsigned 8-bit value", std::make_shared<AUNumber>(Value(static_cast<unsigned char>(200))), "shor", 200},
        {"unsigned 16-bit value", std::make_shared<AUNumber>(Value(static_cast<unsigned short>(65535))), "long", 65535},
        {"unsigned 32-bit value", std::make_shared<AUNumber>(Value(4000000000u)), "comp", 4000000000},
        {"unsigned 64-bit at the signed limit",
         std::make_shared<AUNumber>(Value::unsignedInteger(std::numeric_limits<std::int64_t>::max())), "comp",
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(row.number->typeString(), row.type);
        const auto back = wrapAs<AUNumber>(row.number->descriptor());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->longLongValue(), row.readBack);
        EXPECT_TRUE(back->isEqual(*row.number));
    }
    // The bytes of -2 as a signed 16-bit integer.
    EXPECT_EQ(AUNumber::numberDescWithShort(-2)->data(), QByteArray("\xFE\xFF", 2));
}

TEST(AUNumberTest, UnsignedValuesAboveTheSignedRangeFailClearly)
{
    for (const std::uint64_t value : {std::uint64_t(1) << 63, std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(value);
        try {
            AUNumber::numberDescWithUnsignedLong(value);
            FAIL() << "made a descriptor";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.name(), platform::Exception::InvalidArgument);
            EXPECT_EQ(exception.reason(), QStringLiteral("The number %1 is too large to send in an Apple event").arg(value));
        }
        EXPECT_THROW(convertToDescriptor(Value::unsignedInteger(value)), platform::Exception);
    }
}

TEST(AUNumberTest, ReadingEachNumberType)
{
    struct Row {
        const char* reason;
        AEDescriptor descriptor;
        Value expected;  // none where nothing is read
    };
    const std::vector<Row> rows = {
        {"'shor'", aetest::scalar(aetype::SInt16, std::int16_t(-300)), Value(short(-300))},
        {"'long' 0xFFFFFFFF", aetest::scalar(aetype::SInt32, std::uint32_t(0xFFFFFFFF)), Value(-1)},
        {"'magn' 0xFFFFFFFF", aetest::scalar(aetype::UInt32, std::uint32_t(0xFFFFFFFF)), Value(4294967295u)},
        {"'comp'", aetest::scalar(aetype::SInt64, std::int64_t(-1) << 40), Value::integer(-(1ll << 40))},
        {"'sing'", aetest::scalar(aetype::Float32, 0.25f), Value(0.25f)},
        {"'doub'", aetest::scalar(aetype::Float64, 1e100), Value(1e100)},
        {"'long' of 2 bytes", aetest::scalar(aetype::SInt32, std::int16_t(1)), Value()},
        {"'bool'", aetest::scalar(aetype::Boolean, std::uint8_t(1)), Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const AUNumber number(row.descriptor);
        EXPECT_EQ(number.numberValue(), row.expected);
        EXPECT_EQ(number.numberValue().kind(), row.expected.kind());
        EXPECT_EQ(number.objectValue(), row.expected);
        if (row.expected.isNone()) {
            EXPECT_EQ(number.longValue(), 0);
            EXPECT_EQ(number.doubleValue(), 0.0);
        }
    }
    EXPECT_EQ(AUNumber(aetest::scalar(aetype::UInt32, std::uint32_t(0xFFFFFFFF))).unsignedIntValue(), 0xFFFFFFFFu);
    EXPECT_EQ(AUNumber::numberDescWithInt(7)->description(), "7 (type 3)");
    EXPECT_EQ(AUNumber::numberDescWithDouble(0.5)->description(), "0.5 (type 6)");
}

TEST(AUNumberTest, CoercionsAnswerThemselvesOrAWiderNumber)
{
    const auto long7 = AUNumber::numberDescWithInt(7);
    EXPECT_EQ(long7->coerceToLong(), long7);
    const auto double275 = AUNumber::numberDescWithDouble(2.75);
    EXPECT_EQ(double275->coerceToDouble(), double275);
    const auto asLong = std::dynamic_pointer_cast<AUNumber>(double275->coerceToLong());
    ASSERT_NE(asLong, nullptr);
    EXPECT_NE(asLong, double275);
    EXPECT_EQ(asLong->typeString(), "comp");
    EXPECT_EQ(asLong->longValue(), 2);

    struct Row {
        const char* reason;
        AUDescriptorPtr coerced;
        const char* type;
        double value;
    };
    const std::vector<Row> rows = {
        {"to short", double275->coerceToShort(), "shor", 2},
        {"to unsigned long", long7->coerceToUnsignedLong(), "comp", 7},
        {"to long long", long7->coerceToLongLong(), "comp", 7},
        {"to float", long7->coerceToFloat(), "sing", 7},
        {"to double", long7->coerceToDouble(), "doub", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto number = std::dynamic_pointer_cast<AUNumber>(row.coerced);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->typeString(), row.type);
        EXPECT_EQ(number->doubleValue(), row.value);
    }
}

TEST(AUStringTest, TextInBothEncodings)
{
    const QString accented = QStringLiteral("\u00E9t\u00E9");
    const auto string = AUString::stringDescWithString(accented);
    EXPECT_EQ(string->typeString(), "utxt");
    EXPECT_EQ(string->dataSize(), 6);
    const auto back = wrapAs<AUString>(string->descriptor());
    EXPECT_EQ(back->stringValue(), accented);
    EXPECT_TRUE(back->isEqual(*string));

    const auto roman = wrapAs<AUString>(AEDescriptor::create(aetype::Text, QByteArray("\x8E")));
    EXPECT_EQ(roman->stringValue(), QStringLiteral("\u00E9"));
    // Equal strings are equal descriptors whatever their encodings.
    EXPECT_TRUE(roman->isEqual(*AUString::stringDescWithString(QStringLiteral("\u00E9"))));

    EXPECT_EQ(AUString("caf\x8E").stringValue(), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(AUString("caf\x8E!", 4).stringValue(), QStringLiteral("caf\u00E9"));
    // An odd last byte is ignored.
    EXPECT_EQ(AUString(AEDescriptor::create(aetype::UnicodeText, QByteArray("a\0b", 3))).stringValue(), "a");
    // Other types read as nothing.
    const AUString other(aetest::scalar(aetype::SInt32, 1));
    EXPECT_TRUE(other.stringValue().isNull());
    EXPECT_TRUE(other.objectValue().isNone());

    EXPECT_EQ(string->description(), accented);
    EXPECT_EQ(string->dataDescription(), QStringLiteral("\"%1\"").arg(accented));
    EXPECT_EQ(string->POSIXPathValue(), accented);
    EXPECT_EQ(string->coerceToString(), string);
    EXPECT_FALSE(string->isEqual(*AUType::typeWithType(fourCC("abcd"))));
}

TEST(AUValueClassesTest, BooleansDataNullAndTypes)
{
    EXPECT_EQ(AUBoolean::trueBoolean(), AUBoolean::trueBoolean());
    EXPECT_TRUE(AUBoolean::trueBoolean()->boolValue());
    EXPECT_FALSE(AUBoolean::falseBoolean()->boolValue());
    EXPECT_EQ(AUBoolean(true).data(), QByteArray("\x01", 1));
    EXPECT_EQ(wrapAs<AUBoolean>(AEDescriptor::create(aetype::True, QByteArray()))->objectValue(), Value(true));
    EXPECT_EQ(wrapAs<AUBoolean>(AEDescriptor::create(aetype::False, QByteArray()))->objectValue(), Value(false));
    EXPECT_EQ(wrapAs<AUBoolean>(AEDescriptor::create(aetype::Boolean, QByteArray()))->boolValue(), false);

    const AUData data(QByteArray("bytes"));
    EXPECT_EQ(data.typeString(), "tdta");
    EXPECT_EQ(data.objectValue(), Value(QByteArray("bytes")));
    // Around any type it reads that type's bytes.
    EXPECT_EQ(AUData(aetest::scalar(aetype::SInt16, std::int16_t(1))).dataValue(), QByteArray("\x01\x00", 2));

    EXPECT_TRUE(wrapAs<AUNull>(AEDescriptor())->objectValue().isNull());

    const auto type = AUType::typeWithType(fourCC("abcd"));
    const auto enumerated = AUType::typeWithEnumeratedType(fourCC("abcd"));
    EXPECT_EQ(type->typeString(), "type");
    EXPECT_EQ(enumerated->typeString(), "enum");
    EXPECT_TRUE(type->isEqual(*enumerated));
    EXPECT_FALSE(type->isEqual(*AUType::typeWithType(fourCC("abce"))));
    EXPECT_FALSE(type->isEqual(*AUString::stringDescWithString(QStringLiteral("abcd"))));
    EXPECT_FALSE(type->isEqual(*AUDescriptor::descriptorWithType(aetype::Type, fourCC("abcd"))));
    EXPECT_EQ(AUType(QStringLiteral("prop")).type(), fourCC("prop"));
    EXPECT_EQ(AUType::typeFromString(QStringLiteral("ID")), fourCC("ID\0\0"));
    EXPECT_EQ(type->stringValue(), "abcd");
    EXPECT_EQ(type->unsignedLongValue(), fourCC("abcd").value());
    EXPECT_EQ(type->objectValue().object(), type);
    EXPECT_EQ(type->coerceToType(), type);
    EXPECT_EQ(convertToDescriptor(Value(std::static_pointer_cast<platform::Object>(type))), type);
}

TEST(AUValueClassesTest, MissingValueGoesBothWays)
{
    const auto reply = wrapAs<AUType>(aetest::scalar(aetype::Type, aetype::MissingValue.value()));
    const Value value = reply->objectValue();
    EXPECT_EQ(value.object(), CUMissingValueMarker::marker());
    const AUDescriptorPtr back = convertToDescriptor(value);
    EXPECT_EQ(back->typeString(), "type");
    EXPECT_TRUE(back->isEqual(*reply));
}

TEST(AUDateTest, DatesRoundTripAndCompareByTheirDate)
{
    const platform::TimeZone::ScopedSystemOverride pinned(*platform::TimeZone::named(QStringLiteral("Europe/Berlin")));
    // 2021-07-01 12:00 GMT, in summer time: sent and read back unchanged.
    const platform::Date summer = platform::Date::fromTimeIntervalSince1970(1625140800);
    const auto date = AUDate::dateDescWithDate(summer);
    EXPECT_EQ(date->typeString(), "ldt ");
    EXPECT_EQ(date->dataSize(), 8);
    const auto back = wrapAs<AUDate>(date->descriptor());
    EXPECT_EQ(back->dateValue().timeIntervalSince1970(), 1625140800.0);
    EXPECT_EQ(back->objectValue(), Value(summer));
    EXPECT_TRUE(back->isEqual(*date));
    EXPECT_EQ(back->coerceToDate(), back);

    // Made from a count: read as the photo application writes it.
    const AUDate carbon(std::uint64_t(0));
    EXPECT_EQ(carbon.dateValue().timeIntervalSinceReferenceDate(), carbonEpoch().timeIntervalSinceReferenceDate());
    EXPECT_FALSE(carbon.isEqual(*date));
    // A short 'ldt ' reads what is there.
    EXPECT_EQ(AUDate(aetest::scalar(aetype::LongDateTime, std::uint32_t(60))).dateValue().timeIntervalSinceReferenceDate(),
              carbonEpoch().timeIntervalSinceReferenceDate() + 60);
}

TEST(AUAddressTest, EachKindOfAddress)
{
    struct Row {
        const char* reason;
        std::shared_ptr<AUAddress> address;
        const char* type;
        AUAddress::AddressType kind;
        QString descriptionEnd;
    };
    const std::vector<Row> rows = {
        {"signature", std::make_shared<AUAddress>(fourCC("iPho")), "sign", AUAddress::SignatureAddress, ": 'iPho'"},
        {"serial number", AUAddress::addressWithPSN({0x1F, 0xABC}), "psn ", AUAddress::PSNAddress,
         ": hiLong = 1f, loLong = abc"},
        {"bundle identifier", std::make_shared<AUAddress>(QStringLiteral("com.apple.iPhoto")), "bund",
         AUAddress::BundleIdentifierAddress, ": 'com.apple.iPhoto'"},
        {"process id", std::make_shared<AUAddress>(std::int32_t(501)), "kpid", AUAddress::PidAddress, ": pid = 501"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(row.address->typeString(), row.type);
        EXPECT_EQ(row.address->addressType(), row.kind);
        EXPECT_TRUE(row.address->description().endsWith(row.descriptionEnd)) << row.address->description().toStdString();
        const auto back = wrapAs<AUAddress>(row.address->descriptor());
        EXPECT_EQ(back->addressType(), row.kind);
        EXPECT_EQ(back->bundleIdentifier(), row.address->bundleIdentifier());
        EXPECT_EQ(back->signature(), row.address->signature());
        EXPECT_EQ(back->psn(), row.address->psn());
        EXPECT_EQ(back->pid(), row.address->pid());
        EXPECT_TRUE(back->isEqual(*row.address));
    }
    EXPECT_EQ(AUAddress::addressWithPSN({1, 2})->data(), QByteArray::fromHex("0100000002000000"));

    // Another kind of target: every field zero.
    const AUAddress url(AEDescriptor::create(fourCC("aprl"), QByteArray("file:///Applications/iPhoto.app")));
    EXPECT_EQ(url.addressType(), AUAddress::SignatureAddress);
    EXPECT_EQ(url.signature(), platform::FourCharCode(0));
}

TEST(AUAddressTest, SharedAddressesPerKeyFromManyThreads)
{
    EXPECT_EQ(AUAddress::addressWithPid(501), AUAddress::addressWithPid(501));
    EXPECT_NE(AUAddress::addressWithPid(501), AUAddress::addressWithPid(502));
    EXPECT_EQ(AUAddress::addressWithSignature(fourCC("iPho")), AUAddress::addressWithSignature(fourCC("iPho")));
    EXPECT_EQ(AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto")),
              AUAddress::addressWithBundleIdentifier(QStringLiteral("com.apple.iPhoto")));
    EXPECT_NE(AUAddress::addressWithPSN({0, 1}), AUAddress::addressWithPSN({0, 1}));

    // Eight threads ask for the same new keys at once: one object per key.
    constexpr int threads = 8;
    constexpr int keys = 200;
    std::vector<std::vector<std::shared_ptr<AUAddress>>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &seen] {
            for (int k = 0; k < keys; ++k) {
                seen[t].push_back(AUAddress::addressWithBundleIdentifier(QStringLiteral("org.example.app%1").arg(k)));
                seen[t].push_back(AUAddress::addressWithPid(100000 + k));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
}

TEST(AUValueClassesTest, AliasesAndBookmarksKeepTheirBytes)
{
    const QByteArray record("\x00\x00\x01\x02alias record", 16);
    const AUAlias alias(record);
    EXPECT_EQ(alias.typeString(), "alis");
    EXPECT_EQ(alias.aliasValue(), record);
    EXPECT_EQ(wrapAs<AUAlias>(alias.descriptor())->aliasValue(), record);

    const AUBookmark bookmark(QByteArray("book"));
    EXPECT_EQ(bookmark.typeString(), "tdta");
    EXPECT_EQ(bookmark.bookmarkData(), QByteArray("book"));
    EXPECT_EQ(wrapAs<AUBookmark>(AEDescriptor::create(aetype::Bookmark, QByteArray("book")))->bookmarkData(),
              QByteArray("book"));
}

TEST(AUValueClassesTest, PlatformValuesConvertToTheirDescriptors)
{
    struct Row {
        const char* reason;
        Value value;
        const char* className;
        const char* type;
    };
    const std::vector<Row> rows = {
        {"string", Value(QStringLiteral("x")), "AUString", "utxt"},
        {"boolean", Value(true), "AUBoolean", "bool"},
        {"int", Value(3), "AUNumber", "long"},
        {"double", Value(0.5), "AUNumber", "doub"},
        {"date", Value(platform::Date(0)), "AUDate", "ldt "},
        {"data", Value(QByteArray("d")), "AUData", "tdta"},
        {"null", Value::null(), "AUDescriptor", "null"},
        {"none", Value(), "AUDescriptor", "null"},
        {"an object that has no descriptor", Value(std::make_shared<platform::Object>()), "AUDescriptor", "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const AUDescriptorPtr descriptor = convertToDescriptor(row.value);
        EXPECT_EQ(descriptor->className(), row.className);
        EXPECT_EQ(descriptor->typeString(), row.type);
    }
    EXPECT_EQ(convertToDescriptor(Value::null()), AUDescriptor::nullDescriptor());
}
