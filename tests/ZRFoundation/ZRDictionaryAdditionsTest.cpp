#include "ZRFoundation/ZRDictionaryAdditions.h"

#include "CollectionTestModel.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ErrorPtr;
using platform::PropertyListFormat;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using platform::ValueSet;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t inodeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

const ValueDictionary settings{{"name", "Varnel"}, {"nested", ValueDictionary{{"list", ValueArray{1, 2.5, true}}}}};

// ---- property-list files

class DictionaryFileTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    // A stale error, so that tests see whether it is replaced.
    ErrorPtr error = platform::Error::create("stale", 1);
};

TEST_F(DictionaryFileTest, readsADictionaryInEitherFormat)
{
    for (const PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        const QString path = folder.filePath("settings.plist");
        ASSERT_TRUE(platform::writePropertyListFile(Value(settings), path, format, nullptr));
        const auto read = dictionaryWithContentsOfFile(path, 0, &error);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, settings);
        EXPECT_FALSE(error);  // success clears the error

        error = platform::Error::create("stale", 1);
        EXPECT_EQ(dictionaryWithContentsOfURL(QUrl::fromLocalFile(path), 0, &error), settings);
        EXPECT_FALSE(error);
    }
}

TEST_F(DictionaryFileTest, rootThatIsNotADictionaryIsAnError)
{
    const QString path = folder.filePath("list.plist");
    ASSERT_TRUE(platform::writePropertyListFile(Value(ValueArray{1, 2}), path, PropertyListFormat::Xml, nullptr));
    EXPECT_FALSE(dictionaryWithContentsOfFile(path, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The contents of the file at %1 are not an NSDictionary").arg(path));
    EXPECT_EQ(error->code(), -1);
}

TEST_F(DictionaryFileTest, parseErrorCarriesTheParsersText)
{
    const QString path = folder.filePath("broken.plist");
    writeBytes(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    ErrorPtr fileLevel;
    platform::readPropertyListFile(path, nullptr, &fileLevel);
    ASSERT_TRUE(fileLevel);

    EXPECT_FALSE(dictionaryWithContentsOfFile(path, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), fileLevel->localizedFailureReason());
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}

TEST_F(DictionaryFileTest, readErrorIsThePlatformsFileError)
{
    const QString path = folder.filePath("missing.plist");
    EXPECT_FALSE(dictionaryWithContentsOfFile(path, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
    EXPECT_EQ(error->code(), platform::CocoaError::FileReadNoSuchFile);
    EXPECT_FALSE(dictionaryWithContentsOfFile(path, 0, nullptr));  // no error wanted
}

TEST_F(DictionaryFileTest, writesXmlAtomicallyOrInPlace)
{
    const QString path = folder.filePath("out.plist");
    writeBytes(path, "old");
    const ino_t before = inodeOf(path);

    ASSERT_TRUE(writeToFile(settings, path, false, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(readBytes(path).startsWith("<?xml"));
    EXPECT_EQ(inodeOf(path), before);  // the same file, rewritten
    EXPECT_EQ(dictionaryWithContentsOfFile(path, 0, nullptr), settings);

    ASSERT_TRUE(writeToFile(ValueDictionary{{"a", 1}}, path, true, &error));
    EXPECT_NE(inodeOf(path), before);  // replaced through a temporary file
    EXPECT_EQ(dictionaryWithContentsOfFile(path, 0, nullptr), (ValueDictionary{{"a", 1}}));
}

TEST_F(DictionaryFileTest, dictionaryWithoutPlistFormWritesNothing)
{
    const QString path = folder.filePath("kept.plist");
    writeBytes(path, "kept");
    for (const bool atomically : {true, false}) {
        EXPECT_FALSE(writeToFile(ValueDictionary{{"set", ValueSet{1}}}, path, atomically, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().startsWith("Could not create XML for dictionary: "))
            << error->localizedDescription().toStdString();
        EXPECT_EQ(readBytes(path), "kept");
    }
}

TEST_F(DictionaryFileTest, writeFailureIsThePlatformsFileError)
{
    for (const bool atomically : {true, false}) {
        const QString path = folder.filePath("no/such/folder/out.plist");
        EXPECT_FALSE(writeToFile(settings, path, atomically, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::CocoaErrorDomain);
        EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(path));
    }
}

// ---- building

TEST(DictionaryFromPairs, noneValuesAreLeftOutRepeatedKeysRefused)
{
    const ZRKeyValuePair pairs[] = {{"a", 1}, {"b", Value()}, {"c", 3}};
    EXPECT_EQ(ZRDictionaryFromKeyValuePairs(pairs, 3), (ValueDictionary{{"a", 1}, {"c", 3}}));
    EXPECT_EQ(ZRMutableDictionaryFromKeyValuePairs({{"x", "y"}}), (ValueDictionary{{"x", "y"}}));
    EXPECT_THROW(ZRDictionaryFromKeyValuePairs({{"a", 1}, {"a", 2}}), platform::Exception);
    EXPECT_EQ(ZRDictionaryFromKeyValuePairs({{"a", 1}, {"a", Value()}}), (ValueDictionary{{"a", 1}}));
}

TEST(DictionaryAddingObjectsAndKeys, listEndsAtTheFirstNone)
{
    const ValueDictionary base{{"a", 0}, {"z", 26}};
    EXPECT_EQ(dictionaryByAddingObjectsAndKeys(base, {1, "a", 2, "b", Value()}),
              (ValueDictionary{{"a", 1}, {"b", 2}, {"z", 26}}));
    EXPECT_EQ(dictionaryByAddingObjectsAndKeys(base, {1, "a", 2, Value()}), (ValueDictionary{{"a", 1}, {"z", 26}}));
    EXPECT_EQ(dictionaryByAddingObjectsAndKeys(base, {1, "a", 2}), (ValueDictionary{{"a", 1}, {"z", 26}}));
    EXPECT_EQ(dictionaryByAddingObjectsAndKeys(base, {Value(), "a", 2, "b"}), base);
    EXPECT_EQ(dictionaryByAddingObjectsAndKeys(base, {1, "a", 2, "a"}), (ValueDictionary{{"a", 2}, {"z", 26}}));
}

// ---- matching

TEST(DictionaryMatching, keysAndEntriesOfMatchingValues)
{
    const ValueDictionary byName{
        {"first", ValueDictionary{{"kind", "album"}}},
        {"second", ValueDictionary{{"kind", "event"}}},
        {"third", ValueDictionary{{"kind", "album"}}},
        {"plain", "no kind here"},
    };
    EXPECT_EQ(zr_keyOfObjectMatchingValue(byName, "event", "kind", "isEqual:"), "second");
    EXPECT_EQ(zr_keyOfObjectMatchingValue(byName, "ev", "kind", "hasPrefix:"), "second");
    EXPECT_TRUE(zr_keyOfObjectMatchingValue(byName, "book", "kind", "isEqual:").isNull());
    EXPECT_EQ(zr_dictionaryByMatchingValue(ValueDictionary{{"a", ValueDictionary{{"kind", 1}}}, {"b", ValueDictionary{}}},
                                           1, "kind"),
              (ValueDictionary{{"a", ValueDictionary{{"kind", 1}}}}));
    // The plain string has no key "kind": the object forms let that through.
    EXPECT_THROW(zr_objectMatchingValue(byName, "book", "kind"), platform::Exception);

    const ValueDictionary records{{"x", ValueDictionary{{"kind", "album"}}}, {"y", ValueDictionary{{"kind", "album"}}}};
    EXPECT_EQ(zr_objectMatchingValue(records, "album", "kind"), records.at("x"));
    EXPECT_EQ(zr_arrayByMatchingValue(records, "album", "kind"), (ValueArray{records.at("x"), records.at("y")}));
    EXPECT_EQ(zr_setByMatchingValue(records, "album", "kind").size(), 1u);  // equal values held once
    EXPECT_EQ(zr_sortedArrayUsingKeyPath(ValueDictionary{{"a", 3}, {"b", 1}, {"c", 2}}, "self"), (ValueArray{1, 2, 3}));
}

// ---- reading

TEST(DictionaryReading, typedValues)
{
    const ValueDictionary d{{"yes", true},          {"text", "12abc"},     {"wide", std::int64_t(0x100000005)},
                            {"minus", -1},          {"real", 2.75},        {"word", "YES"}};
    EXPECT_TRUE(boolForKey(d, "yes"));
    EXPECT_TRUE(boolForKey(d, "word"));
    EXPECT_FALSE(boolForKey(d, "missing"));
    EXPECT_EQ(integerForKey(d, "text"), 12);
    EXPECT_EQ(integerForKey(d, "wide"), 5);  // 32-bit, as intValue truncates
    EXPECT_EQ(integerForKey(d, "real"), 2);
    EXPECT_EQ(integerForKey(d, "missing"), 0);
    EXPECT_EQ(longForKey(d, "wide"), 0x100000005);
    EXPECT_EQ(unsignedIntForKey(d, "minus"), 4294967295u);
    EXPECT_EQ(doubleForKey(d, "real"), 2.75);
    EXPECT_EQ(doubleForKey(d, "missing"), 0.0);
}

TEST(DictionaryReading, inverseContainsAndAllObjects)
{
    EXPECT_EQ(inverseDictionary(ValueDictionary{{"a", "x"}, {"b", 2}}), (ValueDictionary{{"x", "a"}, {"2", "b"}}));
    EXPECT_THROW(inverseDictionary(ValueDictionary{{"a", ValueArray{}}}), platform::Exception);
    EXPECT_TRUE(containsObject(ValueDictionary{{"a", 1}}, 1.0));
    EXPECT_FALSE(containsObject(ValueDictionary{{"a", 1}}, "a"));
    EXPECT_EQ(allObjects(ValueDictionary{{"b", 2}, {"a", 1}}), (ValueArray{1, 2}));
}

// ---- changing dictionaries

TEST(DictionaryChanges, mergeReplacesOrRemovesSharedKeysOnly)
{
    ValueDictionary mine{{"a", ValueDictionary{{"x", 1}}}, {"b", ValueDictionary{{"y", 2}}}, {"c", 3}};
    mergeWithDictionary(mine, {{"a", "x"}, {"b", "nothing"}, {"d", "new"}}, "objectForKey:");
    EXPECT_EQ(mine, (ValueDictionary{{"a", 1}, {"c", 3}}));

    // A selector that answers nothing removes every shared key and adds nothing.
    ValueDictionary nodes{{"n", Value(ctest::Node::make(""))}, {"m", Value(ctest::Node::make(""))}, {"k", 1}};
    mergeWithDictionary(nodes, {{"n", "!"}, {"m", "?"}, {"q", 1}}, "nameWithSuffix:");
    EXPECT_EQ(nodes, (ValueDictionary{{"k", 1}}));
}

TEST(DictionaryChanges, removeObjectAndSetInteger)
{
    ValueDictionary d{{"a", 1}, {"b", 2}, {"c", 1.0}};
    removeObject(d, 1);
    EXPECT_EQ(d, (ValueDictionary{{"b", 2}}));
    setInteger(d, -7, "n");
    EXPECT_EQ(d.at("n"), Value(-7));
    EXPECT_EQ(d.at("n").integerKind(), platform::IntegerKind::Int32);
}

TEST(DictionaryChanges, creationBlockRunsOnceForAMissingKey)
{
    ValueDictionary cache{{"present", "here"}};
    int calls = 0;
    const auto make = [&] {
        ++calls;
        return Value("made");
    };
    EXPECT_EQ(objectForKey(cache, "present", make), Value("here"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(objectForKey(cache, "missing", make), Value("made"));
    EXPECT_EQ(objectForKey(cache, "missing", make), Value("made"));
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(objectForKey(cache, "none", [] { return Value(); }).isNone());
    EXPECT_TRUE(objectForKey(cache, "absent", nullptr).isNone());
    EXPECT_EQ(cache.count("none") + cache.count("absent"), 0u);
}

} // namespace
