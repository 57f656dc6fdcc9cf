#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "support/TestSupport.h"

#include "ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <random>

using platform::ErrorPtr;
using platform::TypedStreamUnarchiver;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace typedstreamunarchivertest {

// Streams are written out byte by byte below; in the comments, "obj n" and
// "str n" are the reference numbers the definitions take (0x92 is the first).
using archivetest::hex;
using archivetest::text;

const QByteArray header = hex("04 0B") + text("streamtyped") + hex("81 E8 03");

// An array of a string, an integer 300, an array holding {"k": 0.5}, and the
// first string again (a reference).
QByteArray nestedCollections()
{
    return header + hex("84 01 40")                                          // str0 "@"
           + hex("84 84 84 07") + text("NSArray") + hex("00")               // obj0, class obj1, str1
           + hex("84 84 08") + text("NSObject") + hex("00 85")              // obj2, str2; end of chain
           + hex("84 01 69 04")                                              // str3 "i": 4 elements
           + hex("92 84 84 84 08") + text("NSString") + hex("01 94")        // obj3, class obj4, str4
           + hex("84 01 2B 06") + text("Fesker") + hex("86")                // str5 "+"
           + hex("92 84 84 84 08") + text("NSNumber") + hex("00")           // obj5, class obj6, str6
           + hex("84 84 07") + text("NSValue") + hex("00 94")               // obj7, str7
           + hex("84 01 2A 84 95")                                           // str8 "*", C string obj8 "i"
           + hex("95 81 2C 01 86")                                           // "i" 300
           + hex("92 84 93 95 01")                                           // obj9: an array of 1
           + hex("92 84 84 84 0C") + text("NSDictionary") + hex("00 94")    // obj10, class obj11, str9
           + hex("95 01")                                                    // 1 entry
           + hex("92 84 96 97 01") + text("k") + hex("86")                  // obj12
           + hex("92 84 98 9A 84 84 01 64")                                  // obj13, C string obj14 "d" (str10)
           + hex("9C 83 00 00 00 00 00 00 E0 3F 86")                         // "d" 0.5
           + hex("86 86")                                                    // end of dictionary, inner array
           + hex("92 95")                                                    // obj3 again
           + hex("86");
}

// iPhoto 8's conditions: an array of two "Filter" objects, each coding one
// dictionary; the second's "Arg" is a "KeyMgr" coding {"KeyList": data}.
QByteArray filterArray()
{
    return header + hex("84 01 40")                                            // str0 "@"
           + hex("84 84 84 07") + text("NSArray") + hex("00")                 // obj0, obj1, str1
           + hex("84 84 08") + text("NSObject") + hex("00 85")                // obj2, str2
           + hex("84 01 69 02")                                                // str3 "i": 2
           + hex("92 84 84 84 06") + text("Filter") + hex("00 94")            // obj3, class obj4, str4
           + hex("92 84 84 84 0C") + text("NSDictionary") + hex("00 94")      // obj5, class obj6, str5
           + hex("95 01")                                                      // 1 entry
           + hex("92 84 84 84 08") + text("NSString") + hex("01 94")          // obj7, class obj8, str6
           + hex("84 01 2B 04") + text("Type") + hex("86")                    // str7 "+"
           + hex("92 84 84 84 08") + text("NSNumber") + hex("00")             // obj9, class obj10, str8
           + hex("84 84 07") + text("NSValue") + hex("00 94")                 // obj11, str9
           + hex("84 01 2A 84 95 95 09 86")                                    // str10 "*", obj12 "i"; 9
           + hex("86 86")                                                      // end of dictionary, Filter
           + hex("92 84 96")                                                   // obj13: a Filter
           + hex("92 84 98 95 02")                                             // obj14: dictionary of 2
           + hex("92 84 9A 99 04") + text("Type") + hex("86")                  // obj15
           + hex("92 84 9C 9C 84 95 95 11 86")                                 // obj16, C string obj17; 17
           + hex("92 84 9A 99 03") + text("Arg") + hex("86")                   // obj18
           + hex("92 84 84 84 06") + text("KeyMgr") + hex("00 94")            // obj19, class obj20, str11
           + hex("92 84 98 95 01")                                             // obj21: dictionary of 1
           + hex("92 84 9A 99 07") + text("KeyList") + hex("86")              // obj22
           + hex("92 84 84 84 06") + text("NSData") + hex("00 94")            // obj23, class obj24, str12
           + hex("95 08 84 04") + text("[8c]") + hex("00 00 00 01 00 00 00 07") // str13
           + hex("86 86 86")                                                   // data, dictionary, KeyMgr
           + hex("86 86")                                                      // dictionary, Filter
           + hex("86");
}

// A set of `levels` arrays, each holding the next one twice (the second time
// as a reference), the last one empty: each array is defined once and reached
// along 2^n paths.
QByteArray setOfArraysHoldingTheNextTwice(int levels)
{
    // Table: 0 the set, 1 its class, 2 NSObject, 3 the first array, 4 NSArray,
    // then the other arrays; a reference to entry n is the byte 0x92 + n.
    const auto arrayEntry = [](int level) { return level == 0 ? 3 : level + 4; };
    const auto reference = [](int entry) { return QByteArray(1, static_cast<char>(0x92 + entry)); };
    QByteArray arrays;
    for (int level = levels - 1; level >= 0; --level) {
        const QByteArray start = level == 0 ? hex("84 84 84 07") + text("NSArray") + hex("00 94 95") : hex("84 96 95");
        if (level == levels - 1)
            arrays = start + hex("00 86");
        else
            arrays = start + hex("02 92") + arrays + hex("92") + reference(arrayEntry(level + 1)) + hex("86");
    }
    QByteArray stream = header + hex("84 01 40")                                    // str0 "@"
                        + hex("84 84 84 05") + text("NSSet") + hex("00")           // obj0, class obj1, str1
                        + hex("84 84 08") + text("NSObject") + hex("00 85")        // obj2, str2
                        + hex("84 01 69") + QByteArray(1, static_cast<char>(levels))  // str3 "i"
                        + hex("92") + arrays;
    for (int level = 1; level < levels; ++level)
        stream += hex("92") + reference(arrayEntry(level));
    return stream + hex("86");
}

TEST(TypedStreamUnarchiverTest, SharedObjectsInASetDecodeOnceEach)
{
    // Hashing each member as a tree would take 2^40 steps.
    ErrorPtr error;
    const Value root = TypedStreamUnarchiver::unarchiveObject(setOfArraysHoldingTheNextTwice(40), &error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
    ASSERT_TRUE(root.isSet());
    ASSERT_EQ(root.count(), 40u);
    Value innermost = root.at(0);
    for (int i = 1; i < 40; ++i) {
        ASSERT_EQ(innermost.count(), 2u) << i;
        innermost = innermost.at(1);
    }
    EXPECT_EQ(innermost, Value(ValueArray{}));
    // A second decoding shares nothing with the first and compares equal.
    EXPECT_EQ(TypedStreamUnarchiver::unarchiveObject(setOfArraysHoldingTheNextTwice(40), &error), root);
}

void substituteConditionClasses(TypedStreamUnarchiver& unarchiver)
{
    unarchiver.setClass(QStringLiteral("Filter"), archivetest::Condition::staticClass());
    unarchiver.setClass(QStringLiteral("KeyMgr"), archivetest::KeyList::staticClass());
}

TEST(TypedStreamUnarchiverTest, NestedCollectionsDecodeToValuesAndReferencesResolve)
{
    ErrorPtr error;
    const Value root = TypedStreamUnarchiver::unarchiveObject(nestedCollections(), &error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();

    ValueDictionary inner;
    inner[QStringLiteral("k")] = Value(0.5);
    const Value expected(ValueArray{Value("Fesker"), Value(300), Value(ValueArray{Value(inner)}), Value("Fesker")});
    EXPECT_EQ(root, expected);
    EXPECT_EQ(root.at(1).integerKind(), platform::IntegerKind::Int32);
    EXPECT_EQ(root.at(2).at(0).value(QStringLiteral("k")).kind(), Value::Kind::Double);
}

TEST(TypedStreamUnarchiverTest, SubstitutedClassesDecodeWithTheContextOfTheDecoder)
{
    auto context = std::make_shared<archivetest::ConditionContext>();
    TypedStreamUnarchiver unarchiver(filterArray());
    substituteConditionClasses(unarchiver);
    unarchiver.setContext(archivetest::ConditionContextKey, Value::fromObject(context.get()));
    ErrorPtr error;
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();

    ASSERT_EQ(root.count(), 2u);
    const auto first = root.at(0).objectAs<archivetest::Condition>();
    const auto second = root.at(1).objectAs<archivetest::Condition>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->context(), context.get());
    EXPECT_EQ(context->made.size(), 2u);
    EXPECT_EQ(first->dictionary().value(QStringLiteral("Type")), Value(9));
    EXPECT_EQ(second->dictionary().value(QStringLiteral("Type")), Value(17));
    const auto keys = second->dictionary().value(QStringLiteral("Arg")).objectAs<archivetest::KeyList>();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keyList(), hex("00 00 00 01 00 00 00 07"));
    EXPECT_EQ(unarchiver.versionForClassName(QStringLiteral("NSString")), 1);
    EXPECT_EQ(unarchiver.versionForClassName(QStringLiteral("Unknown")), -1);
}

TEST(TypedStreamUnarchiverTest, ClassLookupFailuresAreErrors)
{
    struct Case {
        const char* name;
        std::function<void(TypedStreamUnarchiver&)> configure;
        const char* reasonPart;
    };
    auto context = std::make_shared<archivetest::ConditionContext>();
    const Value contextValue = Value::fromObject(context.get());
    const std::vector<Case> cases = {
        {"unknown class without substitution",
         [&](TypedStreamUnarchiver& u) { u.setContext(archivetest::ConditionContextKey, contextValue); },
         "cannot decode object of class (Filter)"},
        {"strict mode without the key-list class",
         [&](TypedStreamUnarchiver& u) {
             substituteConditionClasses(u);
             u.setContext(archivetest::ConditionContextKey, contextValue);
             u.setAllowedClasses({&archivetest::Condition::staticClass()});
         },
         "(KeyMgr) is not among the allowed classes"},
        {"the class's own exception (no context)", [](TypedStreamUnarchiver& u) { substituteConditionClasses(u); },
         "No context found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedStreamUnarchiver unarchiver(filterArray());
        c.configure(unarchiver);
        ErrorPtr error;
        const Value result = unarchiver.decodeRootObject(&error);
        archivetest::expectDecodingFailed(unarchiver, result, error, c.reasonPart);
    }

    // Listing every class the archive needs is enough.
    TypedStreamUnarchiver strict(filterArray());
    substituteConditionClasses(strict);
    strict.setContext(archivetest::ConditionContextKey, contextValue);
    strict.setAllowedClasses({&archivetest::Condition::staticClass(), &archivetest::KeyList::staticClass()});
    ErrorPtr error;
    EXPECT_EQ(strict.decodeRootObject(&error).count(), 2u);
    EXPECT_EQ(error, nullptr);
}

TEST(TypedStreamUnarchiverTest, ColoursDecode)
{
    const QByteArray stream = header + hex("84 01 40 84 84 84 07") + text("NSColor") + hex("00 84 84 08")
                              + text("NSObject") + hex("00 85 84 01 63 01 84 04") + text("ffff")
                              + hex("83 CD CC CC 3E 83 CD CC CC 3E 83 CD CC CC 3E 01 86");
    ErrorPtr error;
    const auto color = TypedStreamUnarchiver::unarchiveObject(stream, &error).objectAs<platform::Color>();
    ASSERT_TRUE(color);
    const double component = 0.4f;
    EXPECT_TRUE(color->isEqual(*platform::Color::calibratedRGB(component, component, component, 1.0)));
}

TEST(TypedStreamUnarchiverTest, MalformedStreamsEndInErrors)
{
    const QByteArray arrayStart = header + hex("84 01 40 84 84 84 07") + text("NSArray") + hex("00 84 84 08")
                                  + text("NSObject") + hex("00 85 84 01 69");
    struct Case {
        const char* name;
        QByteArray stream;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "ends early"},
        {"other signature", hex("04 0B") + text("streamtypee") + hex("81 E8 03 85"), "not a typed stream"},
        {"other version", hex("05 0B") + text("streamtyped") + hex("81 E8 03 85"), "version 4"},
        {"an array that holds itself", arrayStart + hex("01 92 92 86"), "refers to itself"},
        {"a count beyond the data", arrayStart + hex("82 FF FF FF 7F 92 85 86"), "does not fit"},
        {"a negative count", arrayStart + hex("FF 86"), "does not fit"},
        {"a string longer than the data", header + hex("84 82 FF FF FF 7F 40"), "does not fit"},
        {"a reference to an undefined object", header + hex("84 01 40 A0"), "undefined object"},
        {"a reference to an undefined string", header + hex("A0"), "undefined string"},
        {"a tag where an integer belongs", arrayStart + hex("86"), "unexpected tag"},
        {"a type other than the one expected", header + hex("84 01 69 05"), "where \"@\" was expected"},
        {"a char array larger than the data",
         header + hex("84 01 40 84 84 84 06") + text("NSData") + hex("00 85 84 01 69 82 FF FF FF 7F 84 0D")
             + text("[2147483647c]"),
         "does not fit"},
        {"a type nested too deep",
         header + hex("84 46") + QByteArray(34, '[') + text("1i") + QByteArray(34, ']') + hex("01"),
         "malformed type encoding"},
        {"a dictionary key that is not a string",
         header + hex("84 01 40 84 84 84 0C") + text("NSDictionary")
             + hex("00 85 84 01 69 01 92 84 84 84 06") + text("NSNull") + hex("00 85 86 92 85 86"),
         "key that is not a string"},
        {"a class without a name", header + hex("84 01 40 84 84 85 00 85"), "without a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedStreamUnarchiver unarchiver(c.stream);
        ErrorPtr error;
        EXPECT_FALSE(unarchiver.decodeRootObject(&error).hasValue());
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(unarchiver.failureReason().contains(QLatin1String(c.reasonPart)))
            << unarchiver.failureReason().toStdString();
    }
}

TEST(TypedStreamUnarchiverTest, EveryTruncationIsAnError)
{
    const QByteArray stream = filterArray();
    auto context = std::make_shared<archivetest::ConditionContext>();
    for (qsizetype length = 0; length < stream.size(); ++length) {
        TypedStreamUnarchiver unarchiver(stream.left(length));
        substituteConditionClasses(unarchiver);
        unarchiver.setContext(archivetest::ConditionContextKey, Value::fromObject(context.get()));
        ErrorPtr error;
        EXPECT_FALSE(unarchiver.decodeRootObject(&error).hasValue()) << length;
        EXPECT_NE(error, nullptr) << length;
    }
}

TEST(TypedStreamUnarchiverTest, NestingIsLimited)
{
    // Arrays of one element inside each other, the innermost holding nil.
    const auto nested = [](int levels) {
        QByteArray stream = header + hex("84 01 40 84 84 84 07") + text("NSArray") + hex("00 84 84 08")
                            + text("NSObject") + hex("00 85 84 01 69 01");
        for (int i = 1; i < levels; ++i)
            stream += hex("92 84 93 95 01");
        stream += hex("92 85");
        for (int i = 0; i < levels; ++i)
            stream += hex("86");
        return stream;
    };
    ErrorPtr error;
    EXPECT_TRUE(TypedStreamUnarchiver::unarchiveObject(nested(150), &error).isArray());
    EXPECT_EQ(error, nullptr);

    TypedStreamUnarchiver deep(nested(100000));
    EXPECT_FALSE(deep.decodeRootObject(&error).hasValue());
    EXPECT_TRUE(deep.failureReason().contains(QLatin1String("nested deeper than 200")));

    TypedStreamUnarchiver limited(nested(20));
    limited.setLimits({.maximumDepth = 10});
    EXPECT_FALSE(limited.decodeRootObject(&error).hasValue());
    EXPECT_TRUE(limited.failureReason().contains(QLatin1String("nested deeper than 10")));
}

TEST(TypedStreamUnarchiverTest, ObjectAndElementCountsAreLimited)
{
    ErrorPtr error;
    TypedStreamUnarchiver objects(nestedCollections());
    objects.setLimits({.maximumObjects = 10});
    EXPECT_FALSE(objects.decodeRootObject(&error).hasValue());
    EXPECT_TRUE(objects.failureReason().contains(QLatin1String("more than 10 objects")));

    TypedStreamUnarchiver elements(nestedCollections());
    elements.setLimits({.maximumElements = 5});
    EXPECT_FALSE(elements.decodeRootObject(&error).hasValue());
    EXPECT_TRUE(elements.failureReason().contains(QLatin1String("more than 5 elements")));
}

// An empty array followed by values its class leaves unread (so the reader
// makes them while skipping): one of the given type (and bytes), then 200 raw
// bytes, so that counts up to 200 fit what follows.
QByteArray emptyArrayThenUnreadValueOfType(const QByteArray& type, const QByteArray& bytes = {})
{
    return header + hex("84 01 40 84 84 84 07") + text("NSArray") + hex("00 84 84 08") + text("NSObject")
           + hex("00 85 84 01 69 00")                                      // obj0, obj1, obj2; no elements
           + hex("84") + QByteArray(1, static_cast<char>(type.size())) + type + bytes  // the unread group
           + hex("84 01 2B 81 C8 00") + QByteArray(200, 'x')               // "+": 200 bytes
           + hex("86");
}

TEST(TypedStreamUnarchiverTest, ElementsThatReadNothingAreCounted)
{
    // Such elements pass the check that each element takes a byte: a few
    // bytes of type encoding would make a million values.
    struct Case {
        const char* type;
        platform::ArchiveLimits limits;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"[100[100[100{}]]]", {}, "more than 10000 array elements that read nothing"},
        {"[100[100[100{pt=}]]]", {}, "more than 10000 array elements that read nothing"},
        {"[100[100[100[0c]]]]", {}, "more than 10000 array elements that read nothing"},
        {"[100[100{pt=[0i]{}}]]", {}, "more than 10000 array elements that read nothing"},
        {"[5{}]", {.maximumEmptyElements = 4}, "more than 4 array elements that read nothing"},
        // Past that count, all values together are limited as in a property list.
        {"[100[100[100{}]]]", {.maximumEmptyElements = 100'000'000}, "more than 1000000 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TypedStreamUnarchiver unarchiver(emptyArrayThenUnreadValueOfType(c.type));
        unarchiver.setLimits(c.limits);
        ErrorPtr error;
        const Value result = unarchiver.decodeRootObject(&error);
        archivetest::expectDecodingFailed(unarchiver, result, error, c.reasonPart);
    }

    // Within the limits they read as arrays; elements that read bytes are not counted.
    const std::vector<std::pair<QByteArray, QByteArray>> readable = {
        {"[5{}]", {}}, {"[100[100c]]", QByteArray(10000, 'x')}, {"[3{pt=[0i]i}]", hex("01 02 03")}};
    for (const auto& [type, bytes] : readable) {
        SCOPED_TRACE(type.toStdString());
        const QByteArray stream = emptyArrayThenUnreadValueOfType(type, bytes);
        TypedStreamUnarchiver unarchiver(stream);
        unarchiver.setLimits({.maximumEmptyElements = 5});
        ErrorPtr error;
        EXPECT_EQ(unarchiver.decodeRootObject(&error), Value(ValueArray{}));
        EXPECT_EQ(error, nullptr) << unarchiver.failureReason().toStdString();
    }
}

// A value of `type` alone after the header: the type as a new shared string
// with a 4-byte length, then `bytes`.
QByteArray valueOfLongType(const QByteArray& type, const QByteArray& bytes)
{
    QByteArray length(4, '\0');
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<char>((type.size() >> (8 * i)) & 0xFF);
    return header + hex("84 82") + length + type + bytes;
}

// A long structure type as the element type of a large array is parsed once
// for the stream, not again for every element: 100,000 elements of a type of
// a million characters read at once, where re-scanning the type for each
// element would take hours. Each element is the structure's two fields.
TEST(TypedStreamUnarchiverTest, ALongElementTypeIsParsedOncePerStream)
{
    const int elements = 100'000;
    const QByteArray type =
        "[" + QByteArray::number(elements) + "{x=c[0{y=" + QByteArray(1'000'000, 'c') + "}]}]";
    QByteArray bytes(elements, '\0');
    for (int i = 0; i < elements; ++i)
        bytes[i] = static_cast<char>(i % 100);
    TypedStreamUnarchiver unarchiver(valueOfLongType(type, bytes));
    const Value array = unarchiver.decodeValueOfObjCType(type);
    ASSERT_FALSE(unarchiver.hasFailed()) << unarchiver.failureReason().toStdString();
    ASSERT_TRUE(array.isArray());
    ASSERT_EQ(array.array().size(), std::size_t(elements));
    for (const int at : {0, 1, 99, elements - 1}) {
        SCOPED_TRACE(at);
        const Value element = array.array()[std::size_t(at)];
        EXPECT_EQ(element, Value(ValueArray{Value::integer(std::int8_t(at % 100), platform::IntegerKind::Int8),
                                            Value(ValueArray{})}));
    }

    // The same type cut short, or nested too deep, is still malformed.
    for (const QByteArray& malformed : {type.chopped(1), QByteArray("[1").repeated(40) + "c" + QByteArray(40, ']')}) {
        TypedStreamUnarchiver refused(valueOfLongType(malformed, bytes));
        EXPECT_FALSE(refused.decodeValueOfObjCType(malformed).hasValue());
        EXPECT_TRUE(refused.failureReason().contains(QLatin1String("malformed type encoding")));
    }
}

TEST(TypedStreamUnarchiverTest, MutatedStreamsNeverCrash)
{
    // A fixed seed, so that a failure can be replayed.
    std::mt19937 random(20261214);
    const std::vector<QByteArray> seeds = {nestedCollections(), filterArray()};
    auto context = std::make_shared<archivetest::ConditionContext>();
    for (int round = 0; round < 3000; ++round) {
        const QByteArray stream =
            archivetest::mutatedArchive(seeds[static_cast<std::size_t>(round) % seeds.size()], random);
        TypedStreamUnarchiver unarchiver(stream);
        substituteConditionClasses(unarchiver);
        unarchiver.setContext(archivetest::ConditionContextKey, Value::fromObject(context.get()));
        ErrorPtr error;
        const Value root = unarchiver.decodeRootObject(&error);
        EXPECT_EQ(error != nullptr, unarchiver.hasFailed()) << round;
        if (error) {
            EXPECT_FALSE(root.hasValue()) << round;
        }
    }
}

TEST(TypedStreamUnarchiverTest, ValuesAClassLeavesUnreadAreSkipped)
{
    // A "Filter" coding its dictionary, then an "i" and an "ii" group that the
    // class does not read.
    const QByteArray stream = header + hex("84 01 40 84 84 84 06") + text("Filter") + hex("00 84 84 08")
                              + text("NSObject") + hex("00 85")                                 // obj0, obj1, obj2
                              + hex("92 84 84 84 0C") + text("NSDictionary") + hex("00 94")   // obj3, obj4
                              + hex("84 01 69 00 86")                                           // str4 "i": empty
                              + hex("96 05 84 02 69 69 01 02")                                  // unread
                              + hex("86");
    auto context = std::make_shared<archivetest::ConditionContext>();
    TypedStreamUnarchiver unarchiver(stream);
    substituteConditionClasses(unarchiver);
    unarchiver.setContext(archivetest::ConditionContextKey, Value::fromObject(context.get()));
    ErrorPtr error;
    const auto condition = unarchiver.decodeRootObject(&error).objectAs<archivetest::Condition>();
    ASSERT_TRUE(condition) << error->localizedDescription().toStdString();
    EXPECT_EQ(condition->dictionary(), Value(ValueDictionary{}));

    // A class that reads by key cannot be read from a typed stream.
    TypedStreamUnarchiver keyed(stream);
    keyed.setClass(QStringLiteral("Filter"), archivetest::IDList::staticClass());
    EXPECT_FALSE(keyed.decodeRootObject(&error).hasValue());
    EXPECT_TRUE(keyed.failureReason().contains(QLatin1String("no value for key IDs")));
}

} // namespace typedstreamunarchivertest
