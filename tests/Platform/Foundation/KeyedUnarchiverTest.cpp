#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <random>

using platform::ErrorPtr;
using platform::KeyedUnarchiver;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace keyedunarchivertest {

// Archives are built here as property lists, independently of the writer.
Value uid(int index)
{
    return Value(ValueDictionary{{"CF$UID", Value(index)}});
}

Value uids(std::initializer_list<int> indexes)
{
    ValueArray references;
    for (int index : indexes)
        references.push_back(uid(index));
    return Value(std::move(references));
}

Value classDescription(const QStringList& chain)
{
    ValueArray names;
    for (const QString& name : chain)
        names.push_back(Value(name));
    return Value(ValueDictionary{{"$classname", Value(chain.first())}, {"$classes", Value(std::move(names))}});
}

Value record(int classIndex, ValueDictionary fields)
{
    fields["$class"] = uid(classIndex);
    return Value(std::move(fields));
}

QByteArray archive(ValueArray objects, int root = 1)
{
    objects.insert(objects.begin(), Value("$null"));
    const Value plist(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                      {"$version", 100000},
                                      {"$top", Value(ValueDictionary{{"root", uid(root)}})},
                                      {"$objects", Value(std::move(objects))}});
    ErrorPtr error;
    const QByteArray bytes = platform::dataFromPropertyList(plist, platform::PropertyListFormat::Binary, &error);
    EXPECT_EQ(error, nullptr);
    return bytes;
}

const QByteArray idBytes = QByteArray::fromHex("0100000000000000 FFFFFFFFFFFFFFFF 0A0B0C");

// An array of an identifier list ("IDs" bytes), a key list (one unkeyed
// dictionary, "$0") and a row-id list ("data", a reference to data).
QByteArray codedObjects()
{
    return archive({
        record(2, {{"NS.objects", uids({3, 5, 10})}}),                            // 1
        classDescription({"NSArray", "NSObject"}),                                 // 2
        record(4, {{"IDs", Value(idBytes)}}),                                      // 3
        classDescription({"VLIDList", "NSObject"}),                                // 4
        record(6, {{"$0", uid(7)}}),                                               // 5
        classDescription({"KeyMgr", "NSObject"}),                                  // 6
        record(11, {{"NS.keys", uids({8})}, {"NS.objects", uids({9})}}),          // 7
        Value("KeyList"),                                                          // 8
        Value(QByteArray::fromHex("0000000100000007")),                           // 9
        record(12, {{"data", uid(13)}}),                                           // 10
        classDescription({"NSDictionary", "NSObject"}),                            // 11
        classDescription({"HgRidList", "NSObject"}),                               // 12
        Value(QByteArray::fromHex("0000008008018104")),                           // 13
    });
}

void substituteCodedClasses(platform::Decoder& decoder)
{
    decoder.setClass(QStringLiteral("VLIDList"), archivetest::IDList::staticClass());
    decoder.setClass(QStringLiteral("KeyMgr"), archivetest::KeyList::staticClass());
    decoder.setClass(QStringLiteral("HgRidList"), archivetest::RowIdList::staticClass());
}

// Arrays of one element inside each other, `levels` deep.
QByteArray nestedArrays(int levels)
{
    ValueArray objects;
    for (int i = 1; i <= levels; ++i)
        objects.push_back(record(levels + 1, {{"NS.objects", i < levels ? uids({i + 1}) : uids({})}}));
    objects.push_back(classDescription({"NSArray", "NSObject"}));
    return archive(std::move(objects));
}

// A set (root) of `chains` chains of `levels` arrays each, every array holding
// the next one of its chain twice, the last one empty: each array is archived
// once and reached along 2^n paths.
QByteArray setOfArraysHoldingTheNextTwice(int levels, int chains = 1)
{
    const int arrayClass = 2 + chains * levels;
    const int setClass = arrayClass + 1;
    ValueArray members;
    ValueArray objects{Value()};  // the set, filled in below
    for (int chain = 0; chain < chains; ++chain) {
        const int first = 2 + chain * levels;
        for (int i = 0; i < levels; ++i) {
            const int next = first + i + 1;
            objects.push_back(
                record(arrayClass, {{"NS.objects", i + 1 < levels ? uids({next, next}) : uids({})}}));
            if (chain == 0)
                members.push_back(uid(first + i));
        }
        if (chain > 0)
            members.push_back(uid(first));
    }
    objects[0] = record(setClass, {{"NS.objects", Value(std::move(members))}});
    objects.push_back(classDescription({"NSArray", "NSObject"}));
    objects.push_back(classDescription({"HgLockedSet", "NSMutableSet", "NSSet", "NSObject"}));
    return archive(std::move(objects));
}

TEST(KeyedUnarchiverTest, SharedObjectsInASetDecodeOnceEach)
{
    // Hashing each member as a tree would take 2^40 steps.
    KeyedUnarchiver unarchiver(setOfArraysHoldingTheNextTwice(40));
    unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    ErrorPtr error;
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr);
    ASSERT_TRUE(root.isSet());
    ASSERT_EQ(root.count(), 40u);
    Value innermost = root.at(0);
    for (int i = 1; i < 40; ++i) {
        ASSERT_EQ(innermost.count(), 2u) << i;
        innermost = innermost.at(0);
    }
    EXPECT_EQ(innermost, Value(ValueArray{}));
    EXPECT_TRUE(root.set().contains(root.at(39)));

    // Two chains that are equal but share nothing are one member: the set
    // compares them pair of arrays by pair of arrays.
    KeyedUnarchiver twoChains(setOfArraysHoldingTheNextTwice(40, 2));
    twoChains.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    const Value collapsed = twoChains.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(collapsed.count(), 40u);
    EXPECT_EQ(collapsed, root);
}

TEST(KeyedUnarchiverTest, CodedClassesDecodeByKeyAndInOrder)
{
    KeyedUnarchiver unarchiver(codedObjects());
    substituteCodedClasses(unarchiver);
    ErrorPtr error;
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    ASSERT_EQ(root.count(), 3u);

    const auto ids = root.at(0).objectAs<archivetest::IDList>();
    ASSERT_TRUE(ids);
    // Trailing bytes short of a whole identifier are ignored by the class.
    EXPECT_EQ(ids->ids(), (std::vector<std::int64_t>{1, -1}));
    const auto keys = root.at(1).objectAs<archivetest::KeyList>();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keyList(), QByteArray::fromHex("0000000100000007"));
    const auto rows = root.at(2).objectAs<archivetest::RowIdList>();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->data(), QByteArray::fromHex("0000008008018104"));
}

TEST(KeyedUnarchiverTest, ClassNamesCanStandForPropertyListKinds)
{
    const QByteArray bytes = archive({
        record(2, {{"NS.keys", uids({3})}, {"NS.objects", uids({4})}}),
        classDescription({"HgLockedDictionary", "NSMutableDictionary", "NSDictionary", "NSObject"}),
        Value("items"),
        record(5, {{"NS.objects", uids({6, 7, 8})}}),
        classDescription({"HgLockedSet", "NSMutableSet", "NSSet", "NSObject"}),
        Value(1),
        record(9, {{"NS.string", "two"}}),
        record(10, {}),
        classDescription({"NSMutableString", "NSString", "NSObject"}),
        classDescription({"NSNull", "NSObject"}),
    });
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.setClassName(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
    unarchiver.setClassName(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    unarchiver.setAllowedClasses({});  // strict: property-list kinds need no listing
    ErrorPtr error;
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    const Value expected(ValueDictionary{{"items", Value(platform::ValueSet{Value(1), Value("two"), Value::null()})}});
    EXPECT_EQ(root, expected);

    ErrorPtr unsubstituted;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(bytes, &unsubstituted).hasValue());
    ASSERT_NE(unsubstituted, nullptr);
    EXPECT_TRUE(unsubstituted->localizedDescription().contains(QLatin1String("(HgLockedDictionary)")));
}

TEST(KeyedUnarchiverTest, StrictModeMakesOnlyListedClasses)
{
    struct Case {
        const char* name;
        QList<const platform::Class*> allowed;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"nothing listed", {}, false},
        {"one of three listed", {&archivetest::IDList::staticClass()}, false},
        {"all listed",
         {&archivetest::IDList::staticClass(), &archivetest::KeyList::staticClass(), &archivetest::RowIdList::staticClass()},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedUnarchiver unarchiver(codedObjects());
        substituteCodedClasses(unarchiver);
        unarchiver.setAllowedClasses(c.allowed);
        ErrorPtr error;
        EXPECT_EQ(unarchiver.decodeRootObject(&error).hasValue(), c.succeeds);
        EXPECT_EQ(error == nullptr, c.succeeds);
        if (!c.succeeds) {
            EXPECT_TRUE(unarchiver.failureReason().contains(QLatin1String("not among the allowed classes")));
        }
    }
}

TEST(KeyedUnarchiverTest, MalformedArchivesEndInErrors)
{
    const Value arrayClass = classDescription({"NSArray", "NSObject"});
    const Value dictionaryClass = classDescription({"NSDictionary", "NSObject"});
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"not a property list", QByteArray("bplist00 and then nothing"), "not a property list"},
        {"a property list that is no archive",
         platform::dataFromPropertyList(Value(ValueDictionary{{"$top", Value(ValueDictionary{})}}),
                                        platform::PropertyListFormat::Binary, nullptr),
         "not a keyed archive"},
        {"a reference beyond the objects", archive({record(2, {{"NS.objects", uids({9})}}), arrayClass}),
         "reference to object 9 of 3"},
        {"an array holding itself", archive({record(2, {{"NS.objects", uids({1})}}), arrayClass}),
         "refers to itself"},
        {"an object without a class", archive({Value(ValueDictionary{{"NS.objects", uids({})}})}), "without a class"},
        {"a class without a name", archive({record(2, {}), Value(ValueDictionary{})}), "class without a name"},
        {"more keys than values",
         archive({record(2, {{"NS.keys", uids({3})}, {"NS.objects", uids({})}}), dictionaryClass, Value("k")}),
         "1 keys and 0 values"},
        {"a key that is not a string",
         archive({record(2, {{"NS.keys", uids({3})}, {"NS.objects", uids({3})}}), dictionaryClass, Value(5)}),
         "key that is not a string"},
        {"an element that is not a reference", archive({record(2, {{"NS.objects", Value(ValueArray{Value(3)})}}), arrayClass}),
         "not a reference"},
        {"elements that are not an array", archive({record(2, {{"NS.objects", Value("x")}}), arrayClass}),
         "without its elements"},
        {"a number archived as an object", archive({record(2, {}), classDescription({"NSNumber", "NSObject"})}),
         "number archived as an object"},
        {"an object's key holding a value, not a reference",
         archive({record(2, {{"data", Value(QByteArray("x"))}}), classDescription({"HgRidList", "NSObject"})}),
         "not an object"},
        {"an archive with another top-level key",
         platform::dataFromPropertyList(
             Value(ValueDictionary{{"$top", Value(ValueDictionary{{"other", uid(0)}})}, {"$objects", Value(ValueArray{})}}),
             platform::PropertyListFormat::Binary, nullptr),
         "no top-level object \"root\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedUnarchiver unarchiver(c.bytes);
        substituteCodedClasses(unarchiver);
        ErrorPtr error;
        const Value result = unarchiver.decodeRootObject(&error);
        archivetest::expectDecodingFailed(unarchiver, result, error, c.reasonPart);
    }
}

TEST(KeyedUnarchiverTest, LimitsEndTheDecoding)
{
    ErrorPtr error;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(nestedArrays(150), &error).isArray());
    EXPECT_EQ(error, nullptr);

    struct Case {
        const char* name;
        QByteArray bytes;
        platform::ArchiveLimits limits;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"nesting beyond the default", nestedArrays(400), {}, "nested deeper than 200"},
        {"nesting beyond a limit of 10", nestedArrays(11), {.maximumDepth = 10}, "nested deeper than 10"},
        {"more objects than allowed", codedObjects(), {.maximumObjects = 5}, "more than 5 objects"},
        {"more elements than allowed", codedObjects(), {.maximumElements = 2}, "more than 2 elements"},
        {"a larger archive than allowed", codedObjects(), {.maximumBytes = 100}, "larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedUnarchiver unarchiver(c.bytes);
        substituteCodedClasses(unarchiver);
        unarchiver.setLimits(c.limits);
        EXPECT_FALSE(unarchiver.decodeRootObject(&error).hasValue());
        EXPECT_TRUE(unarchiver.failureReason().contains(QLatin1String(c.reasonPart)))
            << unarchiver.failureReason().toStdString();
    }
}

TEST(KeyedUnarchiverTest, MutatedArchivesNeverCrash)
{
    // A fixed seed, so that a failure can be replayed.
    std::mt19937 random(1214);
    const QByteArray seed = codedObjects();
    for (int round = 0; round < 3000; ++round) {
        const QByteArray bytes = archivetest::mutatedArchive(seed, random);
        KeyedUnarchiver unarchiver(bytes);
        substituteCodedClasses(unarchiver);
        ErrorPtr error;
        const Value root = unarchiver.decodeRootObject(&error);
        EXPECT_EQ(error != nullptr, unarchiver.hasFailed()) << round;
        if (error) {
            EXPECT_FALSE(root.hasValue()) << round;
        }
    }
}

} // namespace keyedunarchivertest
