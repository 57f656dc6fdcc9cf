// AlbumData.xml and AlbumData2.xml as the stand-in rewrites them: the
// modification date moves with the library and only with it; the file is
// rewritten before the library closes and on the next open after a change
// it missed; rewrites are coalesced and abandoned by a change; a stream
// dropped midway leaves the old file; names XML cannot carry are escaped or
// dropped; smart-album and flagged lists follow the photos.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "StandIns/Library/AlbumDataRewriter.h"
#include "StandIns/Library/AlbumDataStream.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace standintest;
using standin::AlbumDataRewriter;
using standin::AlbumKind;
using standin::Id;
using standin::IPhoto8Library;
using standin::LibraryFormat;

namespace {

const standin::LibraryVersion RewriteIPhoto812{LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
const QDateTime LongAgo = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

class AlbumDataRewrite : public StandInLibraryTest
{
protected:
    QString albumData(const QString& library) { return library + QStringLiteral("/AlbumData.xml"); }
    // Dates the file far back, so that any rewrite shows.
    void age(const QString& file)
    {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(LongAgo, QFileDevice::FileModificationTime));
    }
    QDateTime modified(const QString& file) { return QFileInfo(file).fileTime(QFileDevice::FileModificationTime); }
    platform::Value plist(const QString& file)
    {
        platform::ErrorPtr error;
        const platform::Value value = platform::readPropertyListFile(file, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error;
        return value;
    }
    // The photo ids of an album's list in AlbumData.xml (none: no such album).
    std::optional<QStringList> albumList(const QString& file, Id album)
    {
        const platform::Value albums = plist(file).value(QStringLiteral("List of Albums"));
        for (const platform::Value& entry : albums.array()) {
            if (entry.value(QStringLiteral("AlbumId")).toInt64() != album)
                continue;
            QStringList ids;
            const platform::Value keys = entry.value(QStringLiteral("KeyList"));
            for (const platform::Value& id : keys.array())
                ids << id.toString();
            return ids;
        }
        return std::nullopt;
    }
};

} // namespace

// A no-op leaves the file and its date alone; a change rewrites it with a
// later date; a change made just before closing is in the file once the
// library is gone; a change the file missed (made while no stand-in ran) is
// in it after the next open.
TEST_F(AlbumDataRewrite, theDateMovesOnlyWhenTheLibraryChanged)
{
    auto library = newIPhoto8Library(QStringLiteral("dates"));
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({everythingFiles().mid(0, 2), QString()}, {}, &error);
    ASSERT_TRUE(imported) << error;
    const Id beach = imported->photos[0].photo;
    const auto keyword = library->findOrAddKeyword(QStringLiteral("Sea"), &error);
    ASSERT_TRUE(keyword && library->assignKeywords({*keyword}, {beach}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    const QString file = albumData(library->path());
    age(file);
    age(library->path() + QStringLiteral("/AlbumData2.xml"));

    // No-ops: the same keyword again, an assignment it has.
    ASSERT_EQ(library->findOrAddKeyword(QStringLiteral("Sea"), &error), keyword);
    ASSERT_TRUE(library->assignKeywords({*keyword}, {beach}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_EQ(modified(file), LongAgo);
    EXPECT_EQ(modified(library->path() + QStringLiteral("/AlbumData2.xml")), LongAgo);

    ASSERT_TRUE(library->changePhoto(beach, {.rating = 3, .flagged = true}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_GT(modified(file), LongAgo);
    EXPECT_EQ(plist(file).value(QStringLiteral("Master Image List")).value(QString::number(beach)).value(QStringLiteral("Rating")).toInt64(), 3);
    EXPECT_EQ(albumList(file, 999035), QStringList{QString::number(beach)});
    EXPECT_EQ(plist(library->path() + QStringLiteral("/AlbumData2.xml")).value(QStringLiteral("List of Albums")).array().size(), 2u);

    // Closed right after a change: written before the library goes.
    ASSERT_TRUE(library->changePhoto(beach, {.name = QStringLiteral("Before quitting")}, &error)) << error;
    const QString path = library->path();
    library.reset();
    EXPECT_EQ(plist(file).value(QStringLiteral("Master Image List")).value(QString::number(beach)).value(QStringLiteral("Caption")).toString(),
              QStringLiteral("Before quitting"));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".standin-new")));

    // A change the file missed, as a process killed between commit and rewrite leaves it.
    {
        platform::SqliteDatabase database(path + QStringLiteral("/iPhotoMain.db"));
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << error;
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("UPDATE SqPhotoInfo SET caption = 'Missed' WHERE primaryKey = ?"),
                                           {platform::Value(static_cast<long long>(beach))}, &error)) << error;
    }
    age(file);
    library = IPhoto8Library::open(path, RewriteIPhoto812, &error);
    ASSERT_NE(library, nullptr) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_EQ(plist(file).value(QStringLiteral("Master Image List")).value(QString::number(beach)).value(QStringLiteral("Caption")).toString(),
              QStringLiteral("Missed"));
    // Reopened without a change: the date stays.
    library.reset();
    age(file);
    library = IPhoto8Library::open(path, RewriteIPhoto812, &error);
    ASSERT_NE(library, nullptr) << error;
    library.reset();
    EXPECT_EQ(modified(file), LongAgo);
}

// Changes close together make few rewrites; a change during a rewrite
// abandons it and another follows; flush waits for the last one.
TEST_F(AlbumDataRewrite, rewritesAreCoalescedAndAbandonedByChanges)
{
    std::atomic<int> written{0};
    std::atomic<bool> holdFirst{true};
    std::atomic<bool> started{false};
    AlbumDataRewriter rewriter(
        [&](const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr*) {
            started = true;
            // The first rewrite runs until something abandons it.
            while (holdFirst && !abandoned)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (abandoned)
                return false;
            ++written;
            return true;
        },
        std::chrono::milliseconds(200));
    rewriter.changed();
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rewriter.changing();
    holdFirst = false;
    for (int i = 0; i < 50; ++i)
        rewriter.changed();
    ASSERT_TRUE(rewriter.flush());
    EXPECT_EQ(rewriter.abandonedRewrites(), 1);
    EXPECT_EQ(written.load(), 1);
    EXPECT_LE(rewriter.rewrites(), 3);
    ASSERT_TRUE(rewriter.flush());
    EXPECT_EQ(written.load(), 1);  // nothing waited
}

// A stream dropped midway leaves the old file and no temporary one; texts
// are escaped, control characters dropped; identical contents keep the file.
TEST_F(AlbumDataRewrite, streamsAreWholeOrAbsentAndCarryOnlyXml)
{
    const QString file = m_folder.filePath(QStringLiteral("stream.xml"));
    platform::ErrorPtr error;
    bool replaced = false;
    const auto write = [&](const QString& text) {
        standin::AlbumDataStream stream(file);
        EXPECT_TRUE(stream.begin(&error)) << error;
        stream.beginDict();
        stream.keyString(QStringLiteral("Name"), text);
        stream.endDict();
        EXPECT_TRUE(stream.finish(&replaced, &error)) << error;
        return stream.droppedCharacters();
    };
    EXPECT_EQ(write(QStringLiteral("A <b> & \"c\"\u0001\u0007 d\tE")), 2);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(plist(file).value(QStringLiteral("Name")).toString(), QStringLiteral("A <b> & \"c\" d\tE"));
    age(file);
    write(QStringLiteral("A <b> & \"c\" d\tE"));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(modified(file), LongAgo);
    {
        standin::AlbumDataStream stream(file);
        ASSERT_TRUE(stream.begin(&error)) << error;
        stream.beginDict();
        stream.keyString(QStringLiteral("Name"), QStringLiteral("half"));
        EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".standin-new")));
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".standin-new")));
    EXPECT_EQ(plist(file).value(QStringLiteral("Name")).toString(), QStringLiteral("A <b> & \"c\" d\tE"));
}

// A smart album's list follows its conditions, the flagged album's the
// flags, and an album whose conditions do not decode lists nothing; both
// files carry the lists, AlbumData2.xml as "KeyListString".
TEST_F(AlbumDataRewrite, smartListsFollowThePhotos)
{
    auto library = newIPhoto8Library(QStringLiteral("smart"));
    ASSERT_NE(library, nullptr);
    platform::ErrorPtr error;
    const auto imported = library->importFiles({everythingFiles().mid(0, 4), QString()}, {}, &error);
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(imported->photos.size(), 4u);
    const Id first = imported->photos[0].photo, second = imported->photos[1].photo;
    const auto rated = library->createAlbum(QStringLiteral("Rated \u0001<3>"), AlbumKind::SmartAlbum,
                                            fixtures::archivedSmartConditions({{{QStringLiteral("Type"), platform::Value(6)},
                                                                                {QStringLiteral("Operation"), platform::Value(5)},
                                                                                {QStringLiteral("IntArg1"), platform::Value(3)}}}),
                                            &error);
    const auto broken = library->createAlbum(QStringLiteral("Broken"), AlbumKind::SmartAlbum, QByteArray("\x04\x0bstreamtyped garbage"), &error);
    ASSERT_TRUE(rated && broken) << error;
    ASSERT_TRUE(library->changePhoto(second, {.rating = 4}, &error)) << error;
    ASSERT_TRUE(library->changePhoto(first, {.flagged = true}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    const QString file = albumData(library->path());
    EXPECT_EQ(albumList(file, *rated), QStringList{QString::number(second)});
    EXPECT_EQ(albumList(file, *broken), QStringList{});
    EXPECT_EQ(albumList(file, 999035), QStringList{QString::number(first)});
    EXPECT_EQ(albumList(file, 999002)->size(), 0);  // photos of 2012, more than a year ago
    const platform::Value albums = plist(file).value(QStringLiteral("List of Albums"));
    for (const platform::Value& entry : albums.array()) {
        if (entry.value(QStringLiteral("AlbumId")).toInt64() == *rated) {
            EXPECT_EQ(entry.value(QStringLiteral("AlbumName")).toString(), QStringLiteral("Rated <3>"));
        }
    }
    QStringList second2;
    const platform::Value secondAlbums = plist(library->path() + QStringLiteral("/AlbumData2.xml")).value(QStringLiteral("List of Albums"));
    for (const platform::Value& entry : secondAlbums.array())
        second2 << QStringLiteral("%1=%2").arg(entry.value(QStringLiteral("AlbumId")).toInt64()).arg(entry.value(QStringLiteral("KeyListString")).toString());
    second2.sort();
    EXPECT_EQ(second2, (QStringList{QStringLiteral("%1=%2").arg(*rated).arg(second), QStringLiteral("%1=").arg(*broken),
                                    QStringLiteral("999002="), QStringLiteral("999035=%1").arg(first)}));

    ASSERT_TRUE(library->changePhoto(second, {.rating = 1}, &error)) << error;
    ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    EXPECT_EQ(albumList(file, *rated), QStringList{});
}
