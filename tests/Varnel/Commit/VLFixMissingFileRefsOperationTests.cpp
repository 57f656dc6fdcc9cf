// Relinking the originals of an iPhoto 9 library whose master records lost
// their image paths: the dated import folder first, then the event's folder
// of the import year, a record looked for under its name, names that would
// lead out of Masters, files of no known type, with the iPhoto stand-in
// holding the library when the repair starts; the desktop debug log back in
// its former state; a database the query cannot run on.

#include "Varnel/Commit/PlaceTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLFixMissingFileRefsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "support/StandIns/StandInHarness.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vlfixmissingfilerefsoperationtests {

using namespace placetest;
using fixtures::ImageFile;
using fixtures::Photo;
using platform::Value;

constexpr std::uint32_t JpegType = 0x4A504547;  // 'JPEG'
const QString DatedFolder = QStringLiteral("2011/05/12/20110512-101500");

// A master record without image path, imported on 2011-05-12 at 10:15:00
// into event `event`, whose original (when `file` is set) lies at that path
// below the library.
Photo unlinked(fixtures::Id id, const QString& name, fixtures::Id event, const std::optional<QString>& file,
               bool present = true)
{
    Photo photo{.id = id, .name = name, .date = fixtures::utcDate(2011, 5, 12, 9), .event = event};
    if (file) {
        ImageFile original = ImageFile::original(*file);
        original.present = present;
        photo.files = {original};
    }
    photo.version9.importDate = fixtures::utcDate(2011, 5, 12, 10, 15, 0);
    photo.version9.imagePathRecorded = false;
    return photo;
}

// Each record one case of the repair.
fixtures::LibraryDescription unlinkedLibrary()
{
    fixtures::LibraryDescription library;
    library.kind = fixtures::LibraryKind::IPhoto9;
    library.version = QStringLiteral("9.4.3");
    library.extension = QStringLiteral("photolibrary");
    library.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12)},
                      {.id = 2, .name = QStringLiteral(".."), .date = fixtures::utcDate(2011, 5, 13)}};
    library.photos = {
        unlinked(101, QStringLiteral("Dated"), 1, QStringLiteral("Masters/") + DatedFolder + QStringLiteral("/dated.jpg")),
        unlinked(102, QStringLiteral("Event"), 1, QStringLiteral("Masters/2011/Trip/event.jpg")),
        unlinked(103, QStringLiteral("Gone"), 1, QStringLiteral("Masters/") + DatedFolder + QStringLiteral("/gone.jpg"), false),
        // No original recorded: looked for under its name.
        unlinked(104, QStringLiteral("Named.jpg"), 1, std::nullopt),
        // The event's folder would be Masters itself.
        unlinked(105, QStringLiteral("Up"), 2, QStringLiteral("Masters/up.jpg")),
        unlinked(106, QStringLiteral("Strange"), 1, QStringLiteral("Masters/") + DatedFolder + QStringLiteral("/strange.xyzzy")),
    };
    library.photos[5].files[0].content.kind = fixtures::ContentKind::Placeholder;
    // A name that differs in case on disk, as a copy from a Mac disk leaves it.
    library.photos.push_back(unlinked(107, QStringLiteral("Cased"), 1, QStringLiteral("Masters/") + DatedFolder + QStringLiteral("/cased.jpg")));
    library.photos.back().files[0].nameOnDisk = fixtures::NameOnDisk::OtherCase;
    library.looseFiles = {{.relativePath = QStringLiteral("Masters/") + DatedFolder + QStringLiteral("/Named.jpg")}};
    return library;
}

class VLFixMissingFileRefsOperationTest : public PlaceTest
{
protected:
    // The library catalogued as the repair command finds it, with its display snapshot.
    std::shared_ptr<VLLibrary> library(const fixtures::LibraryDescription& description)
    {
        const auto made = VLLibrary::create(build(description));
        EXPECT_TRUE(made);
        return made;
    }

    std::shared_ptr<VLFixMissingFileRefsOperation> repair(const std::shared_ptr<VLLibrary>& library)
    {
        auto task = std::make_shared<VLFixMissingFileRefsOperation>(library);
        task->setLogger(readertest::recordingLogger(m_log));
        EXPECT_TRUE(runToEnd(task));
        EXPECT_TRUE(displaySnapshotReadAgain(*library));
        return task;
    }

    // Waits for the read of the display snapshot that the repair asks for as
    // it ends (on the main queue, before it finishes), not for an earlier
    // read: a read still running when the test ends would finish on a
    // process without its application object.
    static bool displaySnapshotReadAgain(const VLLibrary& library)
    {
        const auto archive = library.displayArchive();
        if (!archive)
            return false;
        // Main-queue blocks run in the order they were put.
        const auto asked = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([asked] { *asked = true; });
        return platform::runMainLoopUntil(
            [&] { return *asked && !archive->isLoading() && (archive->isLoaded() || archive->loadError()); }, Patience);
    }

    static std::map<std::int64_t, platform::ValueDictionary> masters(const VLLibrary& library)
    {
        std::map<std::int64_t, platform::ValueDictionary> rows;
        for (auto& row : rowsOf(library.currentIPhoto9LibraryDatabasePath(),
                                QStringLiteral("SELECT modelId, imagePath, fileName, originalFileName, imageFormat FROM RKMaster")))
            rows[row.at("modelId").toInt64()] = row;
        return rows;
    }

    // The task log's lines that contain `text` among those of the record's
    // attempts (from its "Attempting fix" line to the next record's).
    int linesFor(std::int64_t master, const QString& text) const
    {
        int count = 0;
        bool inRecord = false;
        for (const QString& line : m_log->lines()) {
            if (line.contains(QStringLiteral("Attempting fix for movie ID ")))
                inRecord = line.contains(QStringLiteral("Attempting fix for movie ID %1 ").arg(master));
            else if (inRecord && line.contains(text))
                ++count;
        }
        return count;
    }
};

// With iPhoto running on the library, the repair quits it first, then links
// each record whose original it finds: in the dated import folder, in the
// event's folder, under its name; the others stay as they were.
TEST_F(VLFixMissingFileRefsOperationTest, theRepairQuitsIPhotoAndLinksTheOriginalsItFinds)
{
    const auto target = library(unlinkedLibrary());
    ASSERT_TRUE(target);
    fixtures::writeUserPreferences({{QStringLiteral("com.apple.iPhoto"), fixtures::PlistForm::Xml,
                                     {{QStringLiteral("RootDirectory"), Value(target->path())}}}},
                                   m_folder.filePath(QStringLiteral("user")));
    standinharness::InstalledStandIn iPhoto(QStringLiteral("iPhoto"), QStringLiteral("9.4.3"));
    ASSERT_EQ(iPhoto.start(), QString());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return target->isInUse(); }, Patience));

    const auto task = repair(target);
    EXPECT_EQ(task->operationError(), nullptr) << task->operationError()->description().toStdString();
    EXPECT_TRUE(iPhoto.run().waitForExit(20000)) << "iPhoto was quit";

    const auto rows = masters(*target);
    const struct
    {
        std::int64_t master;
        Value imagePath;
        Value fileName;
        int notFoundLines;
    } expected[] = {
        {101, Value(DatedFolder + QStringLiteral("/dated.jpg")), Value(QStringLiteral("dated.jpg")), 0},
        {102, Value(QStringLiteral("2011/Trip/event.jpg")), Value(QStringLiteral("event.jpg")), 1},
        {103, Value::null(), Value(QStringLiteral("gone.jpg")), 2},
        {104, Value(DatedFolder + QStringLiteral("/Named.jpg")), Value(QStringLiteral("Named.jpg")), 0},
        {107, Value(DatedFolder + QStringLiteral("/CASED.JPG")), Value(QStringLiteral("CASED.JPG")), 0},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.master);
        const platform::ValueDictionary& master = rows.at(row.master);
        EXPECT_EQ(master.at("imagePath"), row.imagePath);
        EXPECT_EQ(master.at("originalFileName"), row.fileName);
        if (!row.imagePath.isNull()) {
            EXPECT_EQ(master.at("fileName"), row.fileName);
            EXPECT_EQ(master.at("imageFormat"), Value(static_cast<long long>(JpegType)));
        }
        EXPECT_EQ(linesFor(row.master, QStringLiteral("No file found at path")), row.notFoundLines);
        EXPECT_EQ(linesFor(row.master, QStringLiteral("Update successful")), row.imagePath.isNull() ? 0 : 1);
    }
    EXPECT_EQ(logLines(QStringLiteral("Attempting fix for movie ID 101 in ") + DatedFolder + QStringLiteral(" with filename dated.jpg")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Attempting fix for movie ID 101 ")).size(), 1) << "the event's folder is not tried";
}

// A cancel ends the repair before the next record; what was repaired stays.
TEST_F(VLFixMissingFileRefsOperationTest, aCancelEndsTheRepairAtTheNextRecord)
{
    const auto target = library(unlinkedLibrary());
    ASSERT_TRUE(target);
    auto task = std::make_shared<VLFixMissingFileRefsOperation>(target);
    task->setLogger(readertest::recordingLogger(m_log));
    std::weak_ptr<VLFixMissingFileRefsOperation> running = task;
    m_log->hook = [&](const QString& line) {
        if (line.contains(QStringLiteral("Update successful")))
            if (const auto repairing = running.lock())
                repairing->cancel();
    };
    EXPECT_TRUE(runToEnd(task));
    m_log->hook = nullptr;
    EXPECT_TRUE(displaySnapshotReadAgain(*target));
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(isUserCancelledError(task->operationError())) << task->operationError()->description().toStdString();
    const auto rows = masters(*target);
    EXPECT_EQ(rows.at(101).at("imagePath"), Value(DatedFolder + QStringLiteral("/dated.jpg")));
    EXPECT_EQ(rows.at(102).at("imagePath"), Value::null());
    EXPECT_TRUE(logLines(QStringLiteral("Attempting fix for movie ID 102 ")).isEmpty());
}

// Records that must not be linked: an event named ".." (its folder would be
// Masters itself, where a file of that name lies) and a file whose
// extension names no type. Both stay without path and say why.
TEST_F(VLFixMissingFileRefsOperationTest, namesThatLeaveTheFolderAndFilesOfNoTypeAreNotLinked)
{
    const auto target = library(unlinkedLibrary());
    ASSERT_TRUE(target);
    const auto task = repair(target);
    EXPECT_EQ(task->operationError(), nullptr);
    const auto rows = masters(*target);
    EXPECT_EQ(rows.at(105).at("imagePath"), Value::null());
    EXPECT_EQ(rows.at(106).at("imagePath"), Value::null());
    EXPECT_EQ(rows.at(106).at("imageFormat"), Value(static_cast<long long>(JpegType))) << "left as it was";
    EXPECT_EQ(logLines(QStringLiteral("Not looking for movie ID 105 in 2011/..: the path component “..” is not a name")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("No file type is known for “strange.xyzzy”; movie ID 106 is not linked to it")).size(), 1);
    // The ones it could link it did.
    EXPECT_EQ(rows.at(101).at("imagePath"), Value(DatedFolder + QStringLiteral("/dated.jpg")));
}

// The desktop debug log is on while the repair runs and back in its former
// state afterwards; an empty query result changes nothing.
TEST_F(VLFixMissingFileRefsOperationTest, theDebugLogIsOnForTheRunAndRestoredAfter)
{
    fixtures::LibraryDescription linked = fixtures::sampleVersion9Library();
    const auto target = library(linked);
    ASSERT_TRUE(target);
    const auto debug = ZRLogManager::defaultManager()->debugLogWriter();
    ASSERT_TRUE(debug);
    // iPhoto makes the lock file when it first opens a library; so does the write lock.
    if (!QFileInfo::exists(target->libraryLockPath()))
        testsupport::writeFile(target->libraryLockPath(), QByteArray());
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on before" : "off before");
        debug->setWritingEnabled(before);
        const readertest::LibraryFingerprint untouched = readertest::LibraryFingerprint::of(target->path());
        std::atomic<int> onDuringRun{0};
        m_log->hook = [&](const QString& line) {
            if (line.contains(QStringLiteral("executing query")) && debug->writingEnabled())
                ++onDuringRun;
        };
        const auto task = repair(target);
        m_log->hook = nullptr;
        EXPECT_EQ(task->operationError(), nullptr);
        EXPECT_EQ(onDuringRun.load(), 1);
        EXPECT_EQ(debug->writingEnabled(), before);
        const readertest::LibraryFingerprint after = readertest::LibraryFingerprint::of(target->path());
        EXPECT_TRUE(after == untouched) << after.differencesFrom(untouched).toStdString();
    }
    debug->setWritingEnabled(false);
}

// A Library.apdb the query cannot run on (its import groups lack a column):
// the error of the query, nothing changed, the snapshot still read again.
TEST_F(VLFixMissingFileRefsOperationTest, aDatabaseTheQueryCannotRunOnEndsWithItsError)
{
    fixtures::LibraryDescription broken = unlinkedLibrary();
    broken.iPhoto9.leftOutColumns = {{QStringLiteral("RKImportGroup"), {QStringLiteral("importTime")}}};
    const auto target = library(broken);
    ASSERT_TRUE(target);
    const auto task = repair(target);
    ASSERT_TRUE(task->operationError());
    EXPECT_TRUE(task->operationError()->localizedDescription().contains(QStringLiteral("importTime")))
        << task->operationError()->localizedDescription().toStdString();
    for (const auto& [id, row] : masters(*target))
        EXPECT_EQ(row.at("imagePath"), Value::null()) << id;
}

} // namespace vlfixmissingfilerefsoperationtests
