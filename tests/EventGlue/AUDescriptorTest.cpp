#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUDescriptor.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AURecord.h"
#include "EventGlue/AUString.h"
#include "EventGlue/AUType.h"
#include "Platform/AppleEvents/AETestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

using platform::AEDescriptor;
using platform::fourCC;
namespace aetype = platform::aetype;

TEST(AUDescriptorTest, TheRegistryResourceLiesBesideTheTestsAndNamesEveryValueType)
{
    EXPECT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/AUClasses.plist")));
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"shor", "AUNumber"}, {"long", "AUNumber"},  {"magn", "AUNumber"},   {"comp", "AUNumber"},
        {"sing", "AUNumber"}, {"doub", "AUNumber"},  {"utxt", "AUString"},   {"TEXT", "AUString"},
        {"bool", "AUBoolean"}, {"true", "AUBoolean"}, {"fals", "AUBoolean"}, {"ldt ", "AUDate"},
        {"type", "AUType"},   {"enum", "AUType"},    {"tdta", "AUData"},     {"null", "AUNull"},
        {"sign", "AUAddress"}, {"psn ", "AUAddress"}, {"bund", "AUAddress"}, {"kpid", "AUAddress"},
        {"alis", "AUAlias"},  {"bmrk", "AUBookmark"}, {"list", "AUList"},    {"reco", "AURecord"},
    };
    for (const auto& [type, className] : rows) {
        SCOPED_TRACE(type);
        const auto code = platform::FourCharCode::fromString(QString::fromLatin1(type));
        const AUDescriptorClass* cls = AUDescriptor::classForDescriptorType(*code);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->name(), className);
        const AUDescriptorPtr wrapped = AUDescriptor::descriptorWithAEDesc(AEDescriptor::create(*code, QByteArray()));
        EXPECT_EQ(wrapped->className(), className);
    }
}

TEST(AUDescriptorTest, UnknownTypesWrapInTheClassAskedAndGiveTheirData)
{
    const AUDescriptorPtr wrapped =
        AUDescriptor::descriptorWithAEDesc(AEDescriptor::create(fourCC("zzzz"), QByteArray("\x01\x02", 2)));
    EXPECT_EQ(wrapped->className(), "AUDescriptor");
    EXPECT_EQ(wrapped->objectValue(), platform::Value(QByteArray("\x01\x02", 2)));
    EXPECT_EQ(wrapped->typeString(), "zzzz");

    // Asked of a subclass, a registered type still goes to its own class.
    const auto& stringClass = AUString::staticClass();
    EXPECT_EQ(stringClass.descriptorWithAEDesc(AEDescriptor::create(fourCC("zzzz"), QByteArray()))->className(),
              "AUString");
    EXPECT_EQ(stringClass.descriptorWithAEDesc(aetest::scalar(aetype::SInt32, 1))->className(), "AUNumber");
}

namespace audescriptortest {

class Probe : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(Probe, AUDescriptor, AUDescriptorClass)
public:
    explicit Probe(AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}
};

const AUDescriptorClass& Probe::staticClass()
{
    static const AUDescriptorClassFor<Probe> cls(platform::ClassBuilder<Probe>(QStringLiteral("AUDescriptorTestProbe")));
    return cls;
}

} // namespace audescriptortest

TEST(AUDescriptorTest, RegisteringAClassReplacesTheOneForItsType)
{
    AUDescriptor::registerClass(audescriptortest::Probe::staticClass(), fourCC("prb1"));
    EXPECT_EQ(AUDescriptor::classForDescriptorType(fourCC("prb1")), &audescriptortest::Probe::staticClass());
    EXPECT_EQ(AUDescriptor::descriptorWithAEDesc(AEDescriptor::create(fourCC("prb1"), QByteArray()))->className(),
              "AUDescriptorTestProbe");
    AUDescriptor::registerClass(AUString::staticClass(), fourCC("prb1"));
    EXPECT_EQ(AUDescriptor::classForDescriptorType(fourCC("prb1")), &AUString::staticClass());
    EXPECT_EQ(AUDescriptor::classForDescriptorType(fourCC("prb2")), nullptr);
}

TEST(AUDescriptorTest, TheSharedNullDescriptorAndMadeDescriptors)
{
    const AUDescriptorPtr null = AUDescriptor::nullDescriptor();
    EXPECT_EQ(null, AUDescriptor::nullDescriptor());
    EXPECT_EQ(null->descriptorType(), aetype::Null);
    EXPECT_TRUE(null->data().isNull());
    EXPECT_EQ(null->dataSize(), 0);
    EXPECT_EQ(null->dataDescription(), "0 bytes of data");
    EXPECT_TRUE(null->objectValue().isNone());

    const AUDescriptorPtr prop = AUDescriptor::descriptorWithType(aetype::Type, fourCC("prop"));
    EXPECT_EQ(prop->typeString(), "type");
    EXPECT_EQ(prop->dataSize(), 4);
    std::uint32_t code = 0;
    prop->getBytes(&code);
    EXPECT_EQ(code, fourCC("prop").value());

    const char bytes[] = "abcdef";
    const AUDescriptorPtr made = AUDescriptor::descriptorWithType(fourCC("zzzz"), bytes, 6);
    char buffer[4] = {};
    made->getBytes(buffer, 3);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("abc\0", 4));
    EXPECT_EQ(made->dataDescription(), "6 bytes of data");
    EXPECT_EQ(made->description(), "'zzzz'($616263646566$)");
}

TEST(AUDescriptorTest, CoercionThroughTheRawDescriptorsWrapsTheResult)
{
    const auto number = AUNumber::numberDescWithInt(42);
    const AUDescriptorPtr text = number->coerceToString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->className(), "AUString");
    EXPECT_EQ(std::static_pointer_cast<AUString>(text)->stringValue(), "42");

    EXPECT_EQ(AUString::stringDescWithString(QStringLiteral("no number"))->coerceToLong(), nullptr);
    const AUDescriptorPtr parsed = AUString::stringDescWithString(QStringLiteral("17"))->coerceToLong();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(std::static_pointer_cast<AUNumber>(parsed)->longValue(), 17);

    const AUDescriptorPtr enumerated = AUType::typeWithEnumeratedType(fourCC("firs"))->coerceToDescriptorType(aetype::Type);
    ASSERT_NE(enumerated, nullptr);
    EXPECT_EQ(enumerated->descriptorType(), aetype::Type);

    // Answer themselves.
    const auto list = std::make_shared<AUList>();
    EXPECT_EQ(list->coerceToList(), list);
    const auto record = std::make_shared<AURecord>();
    EXPECT_EQ(record->coerceToRecord(), record);
    const auto boolean = AUBoolean::trueBoolean();
    EXPECT_EQ(boolean->coerceToBoolean(), boolean);
}

TEST(AUDescriptorTest, BaseEqualityComparesTypeAndData)
{
    const auto long42 = AUDescriptor::descriptorWithAEDesc(aetest::scalar(aetype::SInt32, std::int32_t(42)));
    const auto otherLong42 = AUNumber::numberDescWithInt(42);
    const auto short42 = AUNumber::numberDescWithShort(42);
    EXPECT_TRUE(long42->isEqual(*otherLong42));
    EXPECT_FALSE(long42->isEqual(*short42));
    const auto plain = std::make_shared<AUDescriptor>(aetype::SInt32, QByteArray("\x2A\0\0\0", 4));
    EXPECT_TRUE(plain->isEqual(*long42));
    EXPECT_FALSE(plain->isEqual(*AUDescriptor::nullDescriptor()));
    EXPECT_TRUE(AUDescriptor::nullDescriptor()->isEqual(*std::make_shared<AUDescriptor>(AEDescriptor())));
}

TEST(AUDescriptorTest, FailingCallsNameTheCallAndStatus)
{
    // A record item read as a list through the raw layer: the count of a
    // scalar fails with -1703.
    try {
        AUList list{aetest::scalar(aetype::SInt32, 1)};
        FAIL() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(exception.reason(), "AECountItems failed with status -1703");
    }
}
