// The rebuild's reader chain: the library's default reader, then the
// damaged-library reader on the same store (load mode 2). On iPhoto 8 and
// iPhoto 9 fixture libraries with a few orphaned image files, with their
// data deleted, and in mock mode with the image files gone but their
// checksum records kept.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Readers/ScavengerTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLScavengeLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/ChecksumDatabaseWriter.h"
#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace readertest;
namespace rebuildchaintests {

using scavengertest::eventOutline;
using scavengertest::jpeg;

enum class Kind { IPhoto8, IPhoto9 };

struct Layout
{
    QString originals;
    QString modified;
    QString eventFolder;  // a folder of library photos, below both
};

Layout layoutOf(Kind kind)
{
    if (kind == Kind::IPhoto8)
        return {QStringLiteral("Originals"), QStringLiteral("Modified"), QStringLiteral("2011/Coast")};
    return {QStringLiteral("Masters"), QStringLiteral("Previews"), QStringLiteral("2011/05/12/20110512-100000")};
}

// The sample library of the kind with orphans: an edited pair in the folder
// of the library's "Coast" photos (after its files in path order) and an
// original in a folder of its own.
fixtures::LibraryDescription libraryWithOrphans(Kind kind)
{
    fixtures::LibraryDescription library =
        kind == Kind::IPhoto8 ? fixtures::sampleIPhoto8Library() : fixtures::sampleVersion9Library();
    const Layout layout = layoutOf(kind);
    const platform::Date date = fixtures::utcDate(2011, 5, 12, 15);
    library.looseFiles = {
        jpeg(layout.originals + "/" + layout.eventFolder + "/Orphan_0101.JPG", date, 11),
        jpeg(layout.modified + "/" + layout.eventFolder + "/Orphan_0101.jpg", date, 12),
        jpeg(layout.originals + "/2011/06/01/20110601-120000/Lost.JPG", fixtures::utcDate(2011, 6, 1, 12), 13),
    };
    return library;
}

struct Read
{
    std::shared_ptr<VLArchive> archive;
    platform::ErrorPtr error;
};

class RebuildChainTest : public ReaderTest
{
protected:
    fixtures::BuiltLibrary build(fixtures::LibraryDescription library)
    {
        library.name = QStringLiteral("Rebuilt %1").arg(++m_count);
        return buildLibrary(library);
    }

    // The library's default reader alone, as the snapshot would read it.
    Read readAlone(const QString& path)
    {
        Read read;
        read.archive = makeArchive(makeLibrary(path));
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(read.archive);
        EXPECT_TRUE(reader);
        reader->setLogger(recordingLogger(m_log));
        read.archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        read.error = reader->operationError();
        return read;
    }

    // The rebuild's chain: the default reader (told to read unedited
    // previews too), then the scavenger, in load mode 2.
    Read rebuild(const QString& path, bool mock)
    {
        const LibraryFingerprint before = LibraryFingerprint::of(path);
        Read read;
        read.archive = makeArchive(makeLibrary(path));
        auto chain = std::make_shared<VLMultiLoadOperation>();
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(read.archive);
        EXPECT_TRUE(reader);
        reader->setLoadUneditedPreviews(true);
        if (const auto inner = std::dynamic_pointer_cast<VLMultiLoadOperation>(reader)) {
            for (const auto& member : inner->loadOperations())
                member->setLoadUneditedPreviews(true);
        }
        chain->addLoadOperation(reader);
        chain->addLoadOperation(std::make_shared<VLScavengeLoadOperation>());
        EXPECT_EQ(chain->loadMode(), 2);
        chain->setShouldUseMockFilesystem(mock);
        chain->setLogger(recordingLogger(m_log));
        read.archive->loadWithOperation(chain, nullptr, 0.0f, false, false, true);
        read.error = chain->operationError();
        const LibraryFingerprint after = LibraryFingerprint::of(path);
        EXPECT_TRUE(after == before) << "the rebuild changed the library:\n" << after.differencesFrom(before).toStdString();
        return read;
    }

    // Records every file and folder of the built library in its checksum
    // database, then removes the image folders from the disk.
    void keepOnlyRecords(const fixtures::BuiltLibrary& built, Kind kind)
    {
        fixtures::ChecksumDatabase database;
        for (QString entry : built.files) {
            if (entry.startsWith(QLatin1String(fixtures::ChecksumDatabaseName)))
                continue;
            const bool folder = entry.endsWith(QLatin1Char('/'));
            if (folder)
                entry.chop(1);
            fixtures::ChecksumRecord record{.filePath = entry, .modDate = 0.0};
            record.fileType = folder ? 2 : 1;
            if (!folder)
                record.fileSize = QFileInfo(built.filePath(entry)).size();
            database.records.push_back(record);
        }
        QFile::remove(built.filePath(QLatin1String(fixtures::ChecksumDatabaseName)));
        fixtures::writeChecksumDatabase(database, built.filePath(QLatin1String(fixtures::ChecksumDatabaseName)));
        const Layout layout = layoutOf(kind);
        for (const QString& folder : {layout.originals, layout.modified})
            ASSERT_TRUE(QDir(built.filePath(folder)).removeRecursively());
    }

    // Deletes every database and album-data file; the image folders stay.
    static void deleteLibraryData(const QString& path, Kind kind)
    {
        const Layout layout = layoutOf(kind);
        const QStringList keep = {layout.originals, layout.modified, QStringLiteral("Data"), QStringLiteral("Thumbnails"),
                                  QLatin1String(fixtures::ChecksumDatabaseName)};
        for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (keep.contains(entry.fileName()))
                continue;
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    // The image files the scavenger scans, library-relative.
    static QStringList imageFilesBelow(const QString& path, Kind kind)
    {
        QStringList files;
        const Layout layout = layoutOf(kind);
        for (const QString& folder : {layout.originals, layout.modified}) {
            QDirIterator it(path + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next().mid(path.size() + 1));
        }
        files.sort();
        return files;
    }

    std::shared_ptr<LineRecorder> m_log = std::make_shared<LineRecorder>();
    int m_count = 0;
};

std::vector<std::int64_t> sortedIDs(const std::vector<VLPhoto*>& photos, bool scavenged)
{
    std::vector<std::int64_t> ids;
    for (VLPhoto* photo : photos) {
        if (photo->isScavengedValue() == scavenged)
            ids.push_back(photo->idValue());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(RebuildChainTest, OnlyOrphanedFilesBecomeScavengedPhotos)
{
    for (const Kind kind : {Kind::IPhoto8, Kind::IPhoto9}) {
        SCOPED_TRACE(kind == Kind::IPhoto8 ? "iPhoto 8" : "iPhoto 9");
        const Layout layout = layoutOf(kind);
        const fixtures::BuiltLibrary built = build(libraryWithOrphans(kind));
        const Read alone = readAlone(built.path);
        ASSERT_FALSE(alone.error);

        for (const bool mock : {false, true}) {
            SCOPED_TRACE(mock ? "mock mode" : "on disk");
            QString path = built.path;
            if (mock) {
                const fixtures::BuiltLibrary copy = build(libraryWithOrphans(kind));
                keepOnlyRecords(copy, kind);
                path = copy.path;
            }
            m_log->clear();
            const Read r = rebuild(path, mock);
            ASSERT_FALSE(r.error);
            const std::vector<VLPhoto*> photos = r.archive->photos().value_or(std::vector<VLPhoto*>{});
            EXPECT_EQ(sortedIDs(photos, false), sortedIDs(*alone.archive->photos(), false))
                << "the library's photos, none of them scavenged";

            QStringList scavenged;
            VLPhoto* orphan = nullptr;
            for (VLPhoto* photo : photos) {
                if (!photo->isScavengedValue())
                    continue;
                scavenged.append(scavengertest::photoText(*photo, path));
                EXPECT_LT(photo->idValue(), 0);
                if (photo->name() == QLatin1String("Orphan_0101"))
                    orphan = photo;
            }
            scavenged.sort();
            QStringList expectedScavenged{layout.originals + "/2011/06/01/20110601-120000/Lost.JPG",
                                          layout.modified + "/" + layout.eventFolder + "/Orphan_0101.jpg < "
                                              + layout.originals + "/" + layout.eventFolder + "/Orphan_0101.JPG"};
            expectedScavenged.sort();
            EXPECT_EQ(scavenged, expectedScavenged);

            // The orphan joins the event of the library photos of its folder.
            ASSERT_TRUE(orphan);
            VLPhoto* cliffs = r.archive->photoWithID(1);
            ASSERT_TRUE(cliffs);
            EXPECT_EQ(orphan->eventIDValue(), cliffs->eventIDValue());
            VLEvent* coast = r.archive->eventWithID(cliffs->eventIDValue());
            ASSERT_TRUE(coast);
            EXPECT_EQ(coast->photoIDList()->ids().back(), orphan->idValue());
            EXPECT_EQ(m_log->linesContaining(QStringLiteral("Scavenged photo with images (")).size(), 1);
            EXPECT_EQ(m_log->linesContaining(QStringLiteral("Scavenged photo at ")).size(), 1);

            // "Scavenged Photos" follows the folders and smart albums of group 4.
            QStringList expected;
            bool inserted = false;
            for (VLAlbumGroup* group : alone.archive->albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
                if (group->idValue() != 4)
                    continue;
                for (VLContainer* member : group->orderedAlbums()) {
                    const auto type = member->containerType();
                    if (!inserted && type != platform::FourCharCode("fldr") && type != platform::FourCharCode("smrt")) {
                        expected.append(QStringLiteral("Scavenged Photos"));
                        inserted = true;
                    }
                    expected.append(member->valueForKey(QStringLiteral("name")).toString());
                }
            }
            if (!inserted)
                expected.append(QStringLiteral("Scavenged Photos"));
            EXPECT_EQ(scavengertest::groupNames(*r.archive, 4), expected);

            // The library album ends with the scavenged photos.
            VLAlbum* library = r.archive->libraryAlbum();
            ASSERT_TRUE(library);
            const std::vector<std::int64_t> ids = library->photoIDList()->ids();
            ASSERT_GE(ids.size(), 2u);
            std::vector<std::int64_t> last(ids.end() - 2, ids.end());
            std::sort(last.begin(), last.end());
            EXPECT_EQ(last, sortedIDs(photos, true));
        }
    }
}

TEST_F(RebuildChainTest, AFileNamedOnDiskInAnotherCaseIsNoOrphan)
{
    // Names from Mac disks: the library data records "IMG_0002.JPG", the disk
    // holds "img_0002.jpg".
    fixtures::LibraryDescription library = fixtures::sampleIPhoto8Library();
    library.photos[1].files[0].nameOnDisk = fixtures::NameOnDisk::OtherCase;
    const fixtures::BuiltLibrary built = build(library);
    const Read r = rebuild(built.path, false);
    ASSERT_FALSE(r.error);
    EXPECT_TRUE(sortedIDs(r.archive->photos().value_or(std::vector<VLPhoto*>{}), true).empty());
    EXPECT_EQ(scavengertest::groupNames(*r.archive, 4).count(QStringLiteral("Scavenged Photos")), 0);
}

TEST_F(RebuildChainTest, WithoutLibraryDataEveryImageFileIsRecovered)
{
    for (const Kind kind : {Kind::IPhoto8, Kind::IPhoto9}) {
        SCOPED_TRACE(kind == Kind::IPhoto8 ? "iPhoto 8" : "iPhoto 9");
        const fixtures::BuiltLibrary built = build(libraryWithOrphans(kind));
        deleteLibraryData(built.path, kind);
        const QStringList imageFiles = imageFilesBelow(built.path, kind);
        m_log->clear();
        const Read onDisk = rebuild(built.path, false);
        ASSERT_FALSE(onDisk.error);
        EXPECT_EQ(m_log->linesContaining(QStringLiteral("An error occurred")).size(), 1) << "the default reader's failure";
        EXPECT_EQ(scavengertest::recoveryProblems(*onDisk.archive, built.path, imageFiles), QString());
        const std::vector<VLPhoto*> photos = onDisk.archive->photos().value_or(std::vector<VLPhoto*>{});
        EXPECT_TRUE(sortedIDs(photos, false).empty()) << "every photo is scavenged";
        EXPECT_EQ(scavengertest::groupNames(*onDisk.archive, 4), QStringList{QStringLiteral("Scavenged Photos")});
        ASSERT_TRUE(onDisk.archive->libraryAlbum());
        EXPECT_EQ(onDisk.archive->libraryAlbum()->photoIDList()->count(), photos.size());
        // Events from the folders: a folder name, or the day a dated folder names.
        for (const QString& line : eventOutline(*onDisk.archive, built.path)) {
            const QString label = line.section(QStringLiteral(": "), 0, 0);
            EXPECT_TRUE(label == QLatin1String("Coast") || label == QLatin1String("Dec 24, 2011") || label.startsWith('@'))
                << line.toStdString();
        }

        // The same from the checksum records alone.
        const fixtures::BuiltLibrary copy = build(libraryWithOrphans(kind));
        deleteLibraryData(copy.path, kind);
        keepOnlyRecords(copy, kind);
        const Read mocked = rebuild(copy.path, true);
        ASSERT_FALSE(mocked.error);
        QStringList diskOutline = eventOutline(*onDisk.archive, built.path);
        QStringList mockOutline = eventOutline(*mocked.archive, copy.path);
        EXPECT_EQ(mockOutline, diskOutline);
        EXPECT_EQ(scavengertest::groupNames(*mocked.archive, 4), QStringList{QStringLiteral("Scavenged Photos")});
    }
}

} // namespace rebuildchaintests
