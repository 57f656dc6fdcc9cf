#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AETestSupport.h"
#include "Platform/AppleEvents/AllocatedBytes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QtEndian>

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::fourCC;
namespace aetype = platform::aetype;
namespace aestatus = platform::aestatus;

namespace {

// An event that holds every shape: scalars of several types, a list with a
// nested record, an object specifier, and attributes.
AEDescriptor sampleEvent()
{
    AEDescriptor record = AEDescriptor::createRecord();
    record.putKeyedItem(fourCC("pnam"), aetest::text(QStringLiteral("Summer \u00E9t\u00E9")));
    record.putKeyedItem(fourCC("ID  "), aetest::scalar(aetype::SInt64, std::int64_t(1) << 40));
    AEDescriptor list = AEDescriptor::createList();
    list.putItem(0, record);
    list.putItem(0, aetest::scalar(aetype::Float64, 2.5));
    list.putItem(0, AEDescriptor());
    list.putItem(0, AEDescriptor::createList());
    const AEDescriptor specifier = AEDescriptor::createObjectSpecifier(
        fourCC("ipal"), AEDescriptor(), fourCC("indx"), aetest::scalar(aetype::AbsoluteOrdinal, fourCC("firs").value()));
    AEDescriptor event = AEDescriptor::createAppleEvent(
        fourCC("core"), fourCC("setd"), AEDescriptor::create(aetype::BundleID, QByteArray("com.apple.iPhoto")), 12, 0);
    event.putKeyedItem(aetype::KeyDirectObject, specifier);
    event.putKeyedItem(fourCC("data"), list);
    event.putKeyedItem(fourCC("flag"), aetest::scalar(aetype::Boolean, std::uint8_t(1)));
    return event;
}

platform::AEStatus unflattenStatus(const QByteArray& bytes)
{
    AEDescriptor result;
    return AEDescriptor::unflatten(bytes, result);
}

QByteArray bigEndianWord(std::uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A scalar's header: type, shape, length.
QByteArray scalarHeader(FourCharCode type, std::uint32_t length)
{
    return bigEndianWord(type.value()) + char(0) + bigEndianWord(length);
}

} // namespace

TEST(AEFlatteningTest, EveryKindRoundTrips)
{
    const std::vector<std::pair<const char*, AEDescriptor>> rows = {
        {"null", AEDescriptor()},
        {"long", aetest::scalar(aetype::SInt32, -7)},
        {"text", aetest::text(QStringLiteral("caf\u00E9"))},
        {"empty text", aetest::text(QString())},
        {"data of 100 kB", AEDescriptor::create(aetype::Data, QByteArray(100000, '\x5A'))},
        {"empty list", AEDescriptor::createList()},
        {"empty record", AEDescriptor::createRecord()},
        {"object specifier", AEDescriptor::createObjectSpecifier(fourCC("ipal"), AEDescriptor(), fourCC("name"),
                                                                 aetest::text("A"))},
        {"event", sampleEvent()},
        {"bare event", AEDescriptor::create(aetype::AppleEvent, QByteArray())},
    };
    for (const auto& [reason, descriptor] : rows) {
        SCOPED_TRACE(reason);
        const QByteArray flat = descriptor.flatten();
        AEDescriptor back = aetest::scalar(fourCC("unch"), 0);
        ASSERT_EQ(AEDescriptor::unflatten(flat, back), aestatus::NoError);
        EXPECT_EQ(back, descriptor);
        EXPECT_EQ(back.print(), descriptor.print());
        EXPECT_EQ(back.flatten(), flat);
    }
}

TEST(AEFlatteningTest, InputCutAtEveryOffsetIsCorrupt)
{
    const QByteArray flat = sampleEvent().flatten();
    for (qsizetype length = 0; length < flat.size(); ++length)
        ASSERT_EQ(unflattenStatus(flat.left(length)), aestatus::CorruptData) << "cut at " << length;
    // Bytes after the descriptor are no part of it.
    EXPECT_EQ(unflattenStatus(flat + '\0'), aestatus::CorruptData);
}

// Every byte of a flattened event bent three ways: the result is either -1702
// or a descriptor that flattens back to exactly the bent bytes (a changed
// code or data byte makes another valid descriptor). Never anything else,
// and never a read outside the input (the sanitizer build checks that).
TEST(AEFlatteningTest, EveryBentByteGivesCorruptDataOrAnExactDescriptor)
{
    const QByteArray flat = sampleEvent().flatten();
    int corrupt = 0;
    for (qsizetype i = 0; i < flat.size(); ++i) {
        for (const auto bend : {+1, -1, 0x80}) {
            QByteArray bent = flat;
            bent[i] = char(bend == 0x80 ? bent[i] ^ 0x80 : bent[i] + bend);
            AEDescriptor result;
            const platform::AEStatus status = AEDescriptor::unflatten(bent, result);
            if (status == aestatus::CorruptData) {
                ++corrupt;
                continue;
            }
            ASSERT_EQ(status, aestatus::NoError) << "byte " << i;
            ASSERT_EQ(result.flatten(), bent) << "byte " << i;
        }
    }
    EXPECT_GT(corrupt, 0);
}

TEST(AEFlatteningTest, LengthsCountsAndShapesThatDoNotFitAreCorrupt)
{
    const QByteArray listOfOne = bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(1) +
                                 scalarHeader(aetype::SInt32, 4) + QByteArray(4, '\0');
    ASSERT_EQ(unflattenStatus(listOfOne), aestatus::NoError);

    struct Row {
        const char* reason;
        QByteArray bytes;
    };
    const std::vector<Row> rows = {
        {"empty input", QByteArray()},
        {"length beyond the input", scalarHeader(aetype::Data, 5) + QByteArray(4, 'x')},
        {"length of 4 GiB claimed", scalarHeader(aetype::Data, 0xFFFFFFFF) + QByteArray(16, 'x')},
        {"count of 4 billion claimed", bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(0xFFFFFFFF)},
        {"count one more than present", bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(2) +
                                            scalarHeader(aetype::SInt32, 4) + QByteArray(4, '\0')},
        {"record count larger than its bytes allow",
         bigEndianWord(aetype::Record.value()) + char(2) + bigEndianWord(1000) + QByteArray(100, '\0')},
        {"unknown shape", bigEndianWord(aetype::SInt32.value()) + char(4) + bigEndianWord(0)},
        {"a 'list' that is a scalar", scalarHeader(aetype::List, 0)},
        {"a 'reco' that is a scalar", scalarHeader(aetype::Record, 0)},
        {"an 'aevt' that is a scalar", scalarHeader(aetype::AppleEvent, 0)},
        {"a list not typed 'list'", bigEndianWord(aetype::Record.value()) + char(1) + bigEndianWord(0)},
        {"an event not typed 'aevt'", bigEndianWord(aetype::Record.value()) + char(3) + bigEndianWord(0) +
                                          bigEndianWord(0)},
        {"a record typed 'list'", bigEndianWord(aetype::List.value()) + char(2) + bigEndianWord(0)},
        {"a key twice", bigEndianWord(aetype::Record.value()) + char(2) + bigEndianWord(2) +
                            bigEndianWord(fourCC("pnam").value()) + scalarHeader(aetype::SInt32, 0) +
                            bigEndianWord(fourCC("pnam").value()) + scalarHeader(aetype::SInt32, 0)},
        {"an event whose parameters are missing", bigEndianWord(aetype::AppleEvent.value()) + char(3) +
                                                      bigEndianWord(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        AEDescriptor result = aetest::scalar(fourCC("unch"), 0);
        EXPECT_EQ(AEDescriptor::unflatten(row.bytes, result), aestatus::CorruptData);
        EXPECT_EQ(result.type(), fourCC("unch"));
    }
}

TEST(AEFlatteningTest, NestingDeeperThanTheLimitIsCorrupt)
{
    const auto nestedLists = [](int depth) {
        AEDescriptor descriptor = aetest::scalar(aetype::SInt32, 1);
        for (int i = 1; i < depth; ++i) {
            AEDescriptor list = AEDescriptor::createList();
            list.putItem(0, descriptor);
            descriptor = std::move(list);
        }
        return descriptor.flatten();
    };
    EXPECT_EQ(unflattenStatus(nestedLists(AEDescriptor::MaximumNestingDepth)), aestatus::NoError);
    EXPECT_EQ(unflattenStatus(nestedLists(AEDescriptor::MaximumNestingDepth + 1)), aestatus::CorruptData);

    // A million nested list headers: refused at the limit, without recursing
    // a million deep.
    QByteArray deep;
    const QByteArray header = bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(1);
    for (int i = 0; i < 1000000; ++i)
        deep += header;
    deep += scalarHeader(aetype::SInt32, 0);
    EXPECT_EQ(unflattenStatus(deep), aestatus::CorruptData);

    // Records and events count toward the same depth.
    AEDescriptor descriptor = AEDescriptor();
    for (int i = 1; i <= AEDescriptor::MaximumNestingDepth; ++i) {
        AEDescriptor record = AEDescriptor::createRecord();
        record.putKeyedItem(fourCC("next"), descriptor);
        descriptor = std::move(record);
    }
    EXPECT_EQ(unflattenStatus(descriptor.flatten()), aestatus::CorruptData);
}

TEST(AEFlatteningTest, NestedCountsCannotClaimTheSameBytesAgain)
{
    // 64 lists inside each other, each declaring as many items as the bytes
    // after it could hold, then empty scalars (nine zero bytes each) filling a
    // megabyte: the innermost list is whole, the others lack their items.
    constexpr qsizetype MessageSize = 1 << 20;
    QByteArray nested;
    for (int depth = 1; depth <= AEDescriptor::MaximumNestingDepth - 1; ++depth) {
        const auto after = std::uint32_t((MessageSize - nested.size() - 9) / 9);
        nested += bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(after);
    }
    nested += QByteArray(MessageSize - nested.size(), '\0');

    const std::size_t before = aetest::bytesAllocatedOnThisThread();
    EXPECT_EQ(unflattenStatus(nested), aestatus::CorruptData);
    const std::size_t claimed = aetest::bytesAllocatedOnThisThread() - before;
    // Each level used to claim room for its items anew: 63 times 40 bytes
    // per nine bytes of message.
    EXPECT_LT(claimed, std::size_t(8 * MessageSize));

    // Messages whose items take all their bytes still read: a list of 100
    // empty lists, and lists inside lists counting every item once.
    QByteArray crowded = bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(100);
    for (int i = 0; i < 100; ++i)
        crowded += bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(0);
    EXPECT_EQ(unflattenStatus(crowded), aestatus::NoError);
    QByteArray claimedTwice = bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(2);
    claimedTwice += bigEndianWord(aetype::List.value()) + char(1) + bigEndianWord(1);
    claimedTwice += scalarHeader(aetype::SInt32, 0);
    claimedTwice += scalarHeader(aetype::SInt32, 0);
    EXPECT_EQ(unflattenStatus(claimedTwice), aestatus::NoError);
}
