#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListReader.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using platform::ErrorPtr;
using platform::PropertyListFormat;
using platform::PropertyListReader;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;
using Kind = PropertyListReader::Kind;

namespace {

// A library-like file: photos keyed by id, with lists around them.
Value sampleList()
{
    ValueDictionary photos;
    for (int id = 1; id <= 3; ++id) {
        photos[QString::number(id)] = Value(ValueDictionary{
            {QStringLiteral("Caption"), Value(QStringLiteral("IMG_%1").arg(id))},
            {QStringLiteral("DateAsTimerInterval"), Value(300000000.0 + id)},
            {QStringLiteral("Keywords"), Value(ValueArray{Value(QStringLiteral("%1").arg(id * 2))})},
        });
    }
    return Value(ValueDictionary{
        {QStringLiteral("Application Version"), Value(QStringLiteral("9.4"))},
        {QStringLiteral("List of Albums"),
         Value(ValueArray{Value(ValueDictionary{{QStringLiteral("AlbumId"), Value(7)},
                                                {QStringLiteral("KeyList"), Value(ValueArray{})}})})},
        {QStringLiteral("Master Image List"), Value(std::move(photos))},
        {QStringLiteral("Nothing"), Value(ValueDictionary{})},
    });
}

class PropertyListReaderFormats : public ::testing::TestWithParam<PropertyListFormat>
{
};

INSTANTIATE_TEST_SUITE_P(PropertyListReader, PropertyListReaderFormats,
                         ::testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) { return info.param == PropertyListFormat::Xml ? "Xml" : "Binary"; });

// Reads the photos one by one and skips everything else: what the
// streaming album-data reader does.
TEST_P(PropertyListReaderFormats, HandsOutItemsOneByOneAndSkipsSubtrees)
{
    const QByteArray data = platform::dataFromPropertyList(sampleList(), GetParam(), nullptr);
    ASSERT_FALSE(data.isEmpty());
    PropertyListReader reader;
    reader.openData(data);
    EXPECT_EQ(reader.isBinary(), GetParam() == PropertyListFormat::Binary);
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    std::vector<std::string> seen;
    while (reader.next() != Kind::End) {
        const QString key = reader.key();
        seen.push_back(key.toStdString());
        if (key != u"Master Image List") {
            reader.skip();
            continue;
        }
        ASSERT_EQ(reader.depth(), 1);
        while (reader.next() != Kind::End) {
            ASSERT_EQ(reader.depth(), 2);
            const QString id = reader.key();
            const Value photo = reader.value();
            ASSERT_TRUE(photo.isDictionary()) << id.toStdString();
            EXPECT_EQ(photo.value(QStringLiteral("Caption")), Value(QStringLiteral("IMG_") + id));
            EXPECT_EQ(photo.value(QStringLiteral("Keywords")).at(0), Value(QString::number(id.toInt() * 2)));
            seen.push_back("photo " + id.toStdString());
        }
        EXPECT_EQ(reader.depth(), 1);
    }
    EXPECT_TRUE(reader.finish()) << reader.error()->localizedDescription().toStdString();
    const std::vector<std::string> expected{"Application Version", "List of Albums", "Master Image List", "photo 1",
                                            "photo 2", "photo 3", "Nothing"};
    EXPECT_EQ(seen, expected);
}

TEST_P(PropertyListReaderFormats, WalksEveryKindInOrder)
{
    const QByteArray data = platform::dataFromPropertyList(sampleList(), GetParam(), nullptr);
    PropertyListReader reader;
    reader.openData(data);
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    std::vector<std::pair<std::string, Kind>> items;
    ValueDictionary rebuilt;
    while (reader.next() != Kind::End) {
        const QString key = reader.key();
        items.emplace_back(key.toStdString(), Kind::End);
        if (key == u"List of Albums") {
            items.back().second = Kind::Array;
            reader.skip();
            continue;
        }
        rebuilt[key] = reader.value();
    }
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_TRUE(reader.finish()) << reader.error()->localizedDescription().toStdString();
    const std::vector<std::string> keys{"Application Version", "List of Albums", "Master Image List", "Nothing"};
    ASSERT_EQ(items.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(items[i].first, keys[i]);
    ValueDictionary expected = sampleList().dictionary();
    expected.erase(QStringLiteral("List of Albums"));
    EXPECT_EQ(Value(rebuilt), Value(expected));
    // After the end, nothing more.
    EXPECT_EQ(reader.next(), Kind::End);
}

TEST(PropertyListReaderTest, ScalarsArriveWithTheirKinds)
{
    PropertyListReader reader;
    reader.openData("<plist><array><string>a</string><integer>-3</integer><real>2.5</real><true/>"
                    "<date>2010-01-01T00:00:00Z</date><data>AAE=</data><dict/><array/></array></plist>");
    ASSERT_EQ(reader.next(), Kind::Array);
    const Kind kinds[] = {Kind::String, Kind::Integer, Kind::Real,       Kind::Boolean,
                          Kind::Date,   Kind::Data,    Kind::Dictionary, Kind::Array};
    for (Kind kind : kinds) {
        ASSERT_EQ(reader.next(), kind);
        if (kind == Kind::Dictionary || kind == Kind::Array)
            EXPECT_EQ(reader.next(), Kind::End) << "an empty container ends at once";
        else
            EXPECT_TRUE(reader.value().hasValue());
    }
    EXPECT_EQ(reader.next(), Kind::End);
    EXPECT_TRUE(reader.finish());
}

// Keys beyond those the reader shares, repeated keys, and strings asked for
// or passed over: each item reads as it was written, whichever came before.
TEST(PropertyListReaderTest, KeysAndStringsReadTheSameWhetherAskedForOrPassedOver)
{
    ValueDictionary photos;
    for (int id = 1; id <= 5000; ++id) {
        photos[QStringLiteral("%1").arg(id * 7)] = Value(ValueDictionary{
            {QStringLiteral("Caption"), Value(QStringLiteral("Caption with é %1").arg(id))},
            {QStringLiteral("Comment"), Value(QString())},
            {QStringLiteral("Rating"), Value(id % 6)},
        });
    }
    const QByteArray data =
        platform::dataFromPropertyList(Value(std::move(photos)), PropertyListFormat::Xml, nullptr);
    const ValueDictionary expected =
        platform::propertyListFromData(data, nullptr, nullptr).dictionary();
    ASSERT_EQ(expected.size(), 5000u);
    PropertyListReader reader;
    reader.openData(data);
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    int photo = 0;
    while (reader.next() != Kind::End) {
        const QString id = reader.key();
        ASSERT_EQ(reader.depth(), 1);
        const auto entry = expected.find(id);
        ASSERT_NE(entry, expected.end()) << id.toStdString();
        const ValueDictionary& written = entry->second.dictionary();
        ++photo;
        // Every third photo whole; the others item by item, some values passed over.
        if (photo % 3 == 0) {
            EXPECT_EQ(reader.value(), entry->second) << id.toStdString();
            continue;
        }
        int item = 0;
        while (reader.next() != Kind::End) {
            ++item;
            const QString key = reader.key();
            ASSERT_TRUE(written.count(key)) << key.toStdString();
            if ((photo + item) % 2 == 0) {
                EXPECT_EQ(reader.value(), written.at(key)) << id.toStdString() << " " << key.toStdString();
            }
        }
    }
    EXPECT_EQ(photo, 5000);
    EXPECT_TRUE(reader.finish());
}

// Skipping reads the markup, not the values: a value this reader would refuse
// passes unseen, but broken markup and entities are refused inside too.
TEST(PropertyListReaderTest, SkippingFollowsTheMarkupOnly)
{
    const auto skipFirst = [](const QByteArray& body) {
        PropertyListReader reader;
        reader.openData("<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist><dict><key>skipped</key>"
                        + body + "<key>read</key><integer>5</integer></dict></plist>");
        // A small document is parsed ahead: its markup errors may show at any step.
        bool read = reader.next() == Kind::Dictionary && reader.next() == Kind::Array;
        reader.skip();
        read = read && reader.next() == Kind::Integer && reader.value() == Value::integer(5)
            && reader.next() == Kind::End && reader.finish();
        return std::make_pair(read, reader.error());
    };
    EXPECT_TRUE(skipFirst("<array><integer>not a number</integer><array><date>x</date></array></array>").first);
    EXPECT_TRUE(skipFirst("<array/>").first);
    for (const QByteArray& broken : {QByteArray("<array><integer>1</array>"), QByteArray("<array>&xxe;</array>")}) {
        SCOPED_TRACE(broken.toStdString());
        const auto [read, error] = skipFirst(broken);
        EXPECT_FALSE(read);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), platform::CocoaError::PropertyListReadCorrupt);
    }
}

TEST(PropertyListReaderTest, AFailureEndsTheWalkWithItsLine)
{
    PropertyListReader reader;
    reader.openData("<plist>\n<array>\n<integer>1</integer>\n<integer>12abc</integer>\n<integer>3</integer>\n"
                    "</array>\n</plist>\n");
    ASSERT_EQ(reader.next(), Kind::Array);
    ASSERT_EQ(reader.next(), Kind::Integer);
    EXPECT_EQ(reader.next(), Kind::End);
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_EQ(reader.next(), Kind::End);
    EXPECT_TRUE(reader.value().isNone());
    EXPECT_FALSE(reader.finish());
    const ErrorPtr error = reader.error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::PropertyListReadCorrupt);
    EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("invalid integer \"12abc\" at line 4"));
}

TEST(PropertyListReaderTest, DepthIsLimitedWhileWalking)
{
    const auto walk = [](int levels) {
        PropertyListReader reader;
        reader.openData("<plist>" + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels)
                        + "</plist>");
        int entered = 0;
        while (reader.next() == Kind::Array)
            ++entered;
        return std::make_pair(entered, reader.hasFailed());
    };
    EXPECT_EQ(walk(512), std::make_pair(512, false));
    EXPECT_EQ(walk(513), std::make_pair(512, true));
}

TEST(PropertyListReaderTest, FinishRefusesWhatFollowsTheRoot)
{
    PropertyListReader reader;
    reader.openData("<plist><array/></plist><extra/>");
    // Parsed ahead, the error may show before the root's end.
    const bool read = reader.next() == Kind::Array && reader.value().isArray() && reader.finish();
    EXPECT_FALSE(read);
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(reader.error()->code(), platform::CocoaError::PropertyListReadCorrupt);
}

TEST(PropertyListReaderTest, FilesGiveTheFileErrors)
{
    QTemporaryDir folder;
    PropertyListReader reader;
    ErrorPtr error;
    const QString missing = folder.filePath(QStringLiteral("missing.plist"));
    EXPECT_FALSE(reader.openFile(missing, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::FileReadNoSuchFile);
    EXPECT_EQ(error->userInfo().at(platform::FilePathErrorKey), Value(missing));

    const QString broken = folder.filePath(QStringLiteral("broken.plist"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>a</key><integer>1</integer><key>b</key></dict></plist>");
    file.close();
    error.reset();
    ASSERT_TRUE(reader.openFile(broken, &error));
    EXPECT_FALSE(error);
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    ASSERT_EQ(reader.next(), Kind::Integer);
    EXPECT_EQ(reader.key(), QStringLiteral("a"));
    EXPECT_EQ(reader.next(), Kind::End);
    ASSERT_TRUE(reader.hasFailed());
    const ErrorPtr parseError = reader.error();
    EXPECT_EQ(parseError->code(), platform::CocoaError::PropertyListReadCorrupt);
    EXPECT_EQ(parseError->userInfo().at(platform::FilePathErrorKey), Value(broken));
    EXPECT_TRUE(parseError->localizedDescription().contains(QStringLiteral("broken.plist")));
    EXPECT_TRUE(parseError->localizedFailureReason().contains(QStringLiteral("without a value")))
        << parseError->localizedFailureReason().toStdString();

    // A binary file reads the same way, whole.
    const QString binary = folder.filePath(QStringLiteral("binary.plist"));
    ASSERT_TRUE(platform::writePropertyListFile(sampleList(), binary, PropertyListFormat::Binary, nullptr));
    ASSERT_TRUE(reader.openFile(binary, nullptr));
    EXPECT_TRUE(reader.isBinary());
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    EXPECT_EQ(reader.value(), sampleList());
    EXPECT_TRUE(reader.finish());
}

} // namespace

// A source handing out a few bytes at a time reads as the same data does;
// a source that fails fails the read with the file's error.
TEST(PropertyListReaderTest, ASourceReadsAsItsDataAndItsFailureFailsTheRead)
{
    const QByteArray data = platform::dataFromPropertyList(sampleList(), PropertyListFormat::Xml, nullptr);
    ASSERT_FALSE(data.isEmpty());
    qsizetype at = 0;
    PropertyListReader reader;
    reader.openSource(
        [&](char* buffer, qint64 size) {
            const qint64 take = std::min<qint64>({size, 7, data.size() - at});
            std::memcpy(buffer, data.constData() + at, std::size_t(take));
            at += take;
            return take;
        },
        QStringLiteral("/nowhere/AlbumData.xml"));
    ASSERT_EQ(reader.next(), Kind::Dictionary);
    EXPECT_EQ(reader.value(), sampleList());
    EXPECT_TRUE(reader.finish());

    at = 0;
    PropertyListReader failing;
    failing.openSource(
        [&](char* buffer, qint64 size) -> qint64 {
            if (at > 40)
                return -1;
            const qint64 take = std::min<qint64>({size, 7, data.size() - at});
            std::memcpy(buffer, data.constData() + at, std::size_t(take));
            at += take;
            return take;
        },
        QStringLiteral("/nowhere/AlbumData.xml"));
    if (failing.next() == Kind::Dictionary)
        (void)failing.value();
    EXPECT_FALSE(failing.finish());
    ASSERT_TRUE(failing.error());
    EXPECT_EQ(failing.error()->code(), platform::CocoaError::PropertyListReadCorrupt);
    EXPECT_EQ(failing.error()->userInfo().count(platform::FilePathErrorKey), 1u);
}
