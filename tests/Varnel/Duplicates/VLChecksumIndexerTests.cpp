// The checksum indexer over fixture libraries read by the registry's readers,
// with real files of chosen contents and their checksum databases. Every
// case runs with the files hashed on the worker thread and read ahead on a
// pool; a counting indexer records each file opened for its digest (for its
// first piece, and again to hash it whole).

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLChecksumIndexer.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace duplicatetest;

namespace checksumindexertest {

// A file that counts the bytes read from it; with `failAfter` set, a read
// that would go past that many bytes of this opening fails, as a bad disk
// sector would.
class CountingFile : public QFile
{
public:
    CountingFile(const QString& path, std::atomic<qint64>* bytesRead, qint64 failAfter = -1)
        : QFile(path), m_bytesRead(bytesRead), m_failAfter(failAfter)
    {
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_failAfter >= 0 && m_readHere + maxSize > m_failAfter) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 count = QFile::readData(data, maxSize);
        if (count > 0) {
            *m_bytesRead += count;
            m_readHere += count;
        }
        return count;
    }

private:
    std::atomic<qint64>* m_bytesRead;
    qint64 m_failAfter;
    qint64 m_readHere = 0;
};

class CountingChecksumIndexer : public VLChecksumIndexer
{
public:
    // File names opened for digests, in no particular order.
    QStringList openedNames() const
    {
        std::lock_guard lock(m_mutex);
        QStringList names = m_opened;
        names.sort();
        return names;
    }

    bool cancelOnFirstOpen = false;
    // Reads of this file fail past this many bytes of an opening.
    QString failingName;
    qint64 failAfter = -1;
    // Pauses the search at this open (the first is 1); 0 never.
    int pauseAtOpen = 0;
    std::atomic<qint64> bytesRead{0};
    // What was read when pause() returned (pauseAtOpen).
    std::atomic<qint64> bytesReadWhenPaused{-1};

protected:
    std::shared_ptr<QIODevice> openFileForDigest(const QString& path, platform::ErrorPtr* error) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_opened << QFileInfo(path).fileName();
        }
        auto file = std::make_shared<CountingFile>(path, &const_cast<CountingChecksumIndexer*>(this)->bytesRead,
                                                   QFileInfo(path).fileName() == failingName ? failAfter : -1);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            if (error)
                *error = POSIXError(EACCES, file->errorString());
            return nullptr;
        }
        if (cancelOnFirstOpen)
            const_cast<CountingChecksumIndexer*>(this)->cancel();
        if (m_opens.fetch_add(1) + 1 == pauseAtOpen) {
            auto* self = const_cast<CountingChecksumIndexer*>(this);
            self->pause();
            // Other threads may have read on until the pause reached them.
            self->bytesReadWhenPaused = self->bytesRead.load();
        }
        return file;
    }

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_opened;
    mutable std::atomic<int> m_opens{0};
};

// One image file of a photo: its kind (1 original, 6 current), name and bytes.
struct FileRow
{
    int type;
    QString name;
    QByteArray bytes;
};

struct PhotoRow
{
    int id;
    std::vector<FileRow> files;
    int editState = 0;
};

QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

class ChecksumIndexerTest : public DuplicateTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        setDefaults(true, false);
    }

    void TearDown() override
    {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(QStringLiteral("useChecksumCache"));
        defaults->removeObjectForKey(QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
        DuplicateTest::TearDown();
    }

    static void setDefaults(bool cache, bool existingOnly)
    {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBool(cache, QStringLiteral("useChecksumCache"));
        defaults->setBool(existingOnly, QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
    }

    // An iPhoto 8 library "T" with the photos' files in one event folder.
    static fixtures::LibraryDescription library(const std::vector<PhotoRow>& rows)
    {
        using namespace fixtures;
        LibraryDescription description = plainLibrary(QStringLiteral("T"), 0);
        for (const PhotoRow& row : rows) {
            Photo photo{.id = row.id, .name = QStringLiteral("P%1").arg(row.id),
                        .date = utcDate(2012, 3, 4, 10, row.id), .editState = row.editState, .event = 1};
            for (const FileRow& file : row.files) {
                ImageFile image = ImageFile::withType(file.type, QStringLiteral("Originals/2012/Roll/") + file.name);
                image.content.kind = ContentKind::Text;
                image.content.text = QString::fromLatin1(file.bytes);
                photo.files.push_back(image);
            }
            description.photos.push_back(photo);
            description.albums.front().photos.push_back(row.id);
        }
        return description;
    }

    // Each library in a folder of its own, all named "T".
    std::shared_ptr<VLArchive> loadLibrary(fixtures::LibraryDescription description)
    {
        description.name = QStringLiteral("T%1").arg(++m_libraryCount);
        const fixtures::BuiltLibrary built = buildLibrary(description);
        return loadSnapshot(makeLibrary(built.path, QStringLiteral("T")));
    }

    QString libraryPath() const { return m_snapshot->library()->path(); }
    QString filePath(const QString& name) const { return libraryPath() + QStringLiteral("/Originals/2012/Roll/") + name; }

    std::shared_ptr<VLChecksumRecord> storedRecord(const QString& name) const
    {
        auto database = VLChecksumDatabase::create(libraryPath());
        if (!QFileInfo::exists(database->databasePath()) || database->openDatabaseForReading())
            return nullptr;
        platform::ErrorPtr error;
        return database->checksumRecordForFilePath(filePath(name), &error);
    }

    struct Outcome
    {
        platform::ErrorPtr error;
        QStringList groups;
        QStringList opened;
        qint64 bytesRead = 0;
    };

    // A fresh snapshot of the library and one run of a counting indexer over it.
    Outcome runOnce(bool analyzeOriginals, bool cancelOnFirstOpen = false)
    {
        auto snapshot = loadSnapshot(m_snapshot->library());
        auto indexer = std::make_shared<CountingChecksumIndexer>();
        indexer->setHashingThreadCount(GetParam());
        indexer->setAnalyzeOriginals(analyzeOriginals);
        indexer->cancelOnFirstOpen = cancelOnFirstOpen;
        indexer->setLogger(readertest::recordingLogger(m_lines));
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setPhotosToSearch(allPhotos({snapshot}));
        Outcome outcome;
        outcome.error = run(indexer, analysis);
        outcome.groups = groupLabels(*analysis);
        outcome.opened = indexer->openedNames();
        outcome.bytesRead = indexer->bytesRead.load();
        return outcome;
    }

    std::shared_ptr<VLArchive> m_snapshot;
    int m_libraryCount = 0;
    std::shared_ptr<readertest::LineRecorder> m_lines = std::make_shared<readertest::LineRecorder>();
};

} // namespace checksumindexertest

using namespace checksumindexertest;

TEST_P(ChecksumIndexerTest, EdgeCases)
{
    const QByteArray copy = "the same bytes, twice";
    const QByteArray other = "other bytes, same size";
    ASSERT_EQ(other.size(), copy.size() + 1);
    const QByteArray sameSize = "THE SAME BYTES, TWICE";
    // More than one piece read for a digest, alike but for the last byte.
    QByteArray long1;
    for (int line = 0; long1.size() < 1100000; ++line)
        long1 += QByteArray::number(line) + " of a long text, alike but for the last byte\n";
    QByteArray long2 = long1;
    long2[long2.size() - 1] = '!';
    const PhotoRow a{1, {{6, QStringLiteral("a.jpg"), copy}}};
    const PhotoRow b{2, {{6, QStringLiteral("b.jpg"), copy}}};
    const PhotoRow c{3, {{6, QStringLiteral("c.jpg"), sameSize}}};
    const PhotoRow d{4, {{6, QStringLiteral("d.jpg"), other}}};

    struct Run
    {
        std::function<void()> before;  // between the runs
        QStringList groups;
        QStringList opened;
    };
    struct Row
    {
        const char* what;
        std::vector<PhotoRow> photos;
        std::vector<Run> runs;
        bool cache = true;
        bool existingOnly = false;
        std::function<void()> check = {};
    };
    const QString ab = QStringLiteral("T:1 T:2");
    const QStringList none;
    const QString databaseFile = QStringLiteral("com.quillfen.varn.checksums.db");
    const auto databasePath = [&] { return libraryPath() + QLatin1Char('/') + databaseFile; };

    const Row rows[] = {
        {"files of different sizes are never read", {a, d}, {{{}, none, none}}},
        {"equal size, different first bytes: each read once, no group, no digest stored",
         {a, c},
         {{{}, none, {QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}}},
         true,
         false,
         [&] {
             EXPECT_FALSE(storedRecord(QStringLiteral("a.jpg")));
             EXPECT_FALSE(storedRecord(QStringLiteral("c.jpg")));
             EXPECT_TRUE(m_lines->linesContaining(QStringLiteral("Checksumming file")).isEmpty());
         }},
        {"equal size, same first piece, different last byte: both hashed whole and stored",
         {{7, {{6, QStringLiteral("g.jpg"), long1}}}, {8, {{6, QStringLiteral("h.jpg"), long2}}}},
         {{{}, none, {QStringLiteral("g.jpg"), QStringLiteral("g.jpg"), QStringLiteral("h.jpg"), QStringLiteral("h.jpg")}},
          {{}, none, none}},
         true,
         false,
         [&] {
             const auto recordG = storedRecord(QStringLiteral("g.jpg"));
             const auto recordH = storedRecord(QStringLiteral("h.jpg"));
             ASSERT_TRUE(recordG && recordH);
             EXPECT_EQ(recordG->checksum(), md5(long1));
             EXPECT_EQ(recordH->checksum(), md5(long2));
             EXPECT_EQ(recordG->fileSize(), long1.size());
         }},
        {"copies of several pieces beside a file differing in its last byte: the copies grouped, every digest stored",
         {{7, {{6, QStringLiteral("g.jpg"), long1}}},
          {8, {{6, QStringLiteral("h.jpg"), long2}}},
          {9, {{6, QStringLiteral("i.jpg"), long1}}},
          {10, {{6, QStringLiteral("j.jpg"), long1}}}},
         {{{},
           {QStringLiteral("T:7 T:9 T:10")},
           {QStringLiteral("g.jpg"), QStringLiteral("g.jpg"), QStringLiteral("h.jpg"), QStringLiteral("h.jpg"),
            QStringLiteral("i.jpg"), QStringLiteral("i.jpg"), QStringLiteral("j.jpg"), QStringLiteral("j.jpg")}},
          {{}, {QStringLiteral("T:7 T:9 T:10")}, none}},
         true,
         false,
         [&] {
             for (const QString& name : {QStringLiteral("g.jpg"), QStringLiteral("i.jpg"), QStringLiteral("j.jpg")}) {
                 const auto record = storedRecord(name);
                 ASSERT_TRUE(record) << name.toStdString();
                 EXPECT_EQ(record->checksum(), md5(long1)) << name.toStdString();
             }
             const auto record = storedRecord(QStringLiteral("h.jpg"));
             ASSERT_TRUE(record);
             EXPECT_EQ(record->checksum(), md5(long2));
         }},
        {"a second search over unchanged files reads no file",
         {a, b, d},
         {{{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}, {{}, {ab}, none}}},
        {"a changed file is hashed again and its record replaced",
         {a, b},
         {{{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}},
          {[&] {
               QFile file(filePath(QStringLiteral("b.jpg")));
               ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
               file.write(sameSize);
               file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
           },
           none,
           {QStringLiteral("b.jpg")}}},
         true,
         false,
         [&] {
             const auto record = storedRecord(QStringLiteral("b.jpg"));
             ASSERT_TRUE(record);
             EXPECT_EQ(record->checksum(), md5(sameSize));
         }},
        {"with the cache off nothing is looked up or stored",
         {a, b},
         {{{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}},
          {{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}},
         false,
         false,
         [&] { EXPECT_FALSE(storedRecord(QStringLiteral("a.jpg"))); }},
        {"with the cache off no database is made",
         {a, b},
         {{[&] { ASSERT_TRUE(QFile::remove(databasePath())); }, {ab},
           {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}},
         false,
         false,
         [&] { EXPECT_FALSE(QFileInfo::exists(databasePath())); }},
        {"existing checksums only: hashed, not stored",
         {a, b},
         {{{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}},
          {{}, {ab}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}},
         true,
         true,
         [&] { EXPECT_FALSE(storedRecord(QStringLiteral("a.jpg"))); }},
        {"a database that cannot be opened: logged once, hashed without cache",
         {a, b},
         {{[&] { ASSERT_TRUE(QFile::remove(databasePath()) && QDir().mkdir(databasePath())); }, {ab},
           {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}},
         true,
         false,
         [&] {
             EXPECT_EQ(m_lines->linesContaining(QStringLiteral("Could not open checksum database for library at "))
                           .size(),
                       1);
         }},
        {"a database that can be read but not written: logged once, grouped, nothing stored",
         {a, b},
         {{[&] {
               platform::SqliteDatabase sqlite(databasePath());
               ASSERT_TRUE(sqlite.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
               // A writable opening takes a new generation: refused, as a read-only volume would.
               ASSERT_TRUE(sqlite.executeScript(
                   QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON version "
                                  "BEGIN SELECT RAISE(FAIL, 'attempt to write a readonly database'); END;"),
                   nullptr));
           },
           {ab},
           {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}},
         true,
         false,
         [&] {
             EXPECT_EQ(m_lines->linesContaining(QStringLiteral("Could not open checksum database for library at "))
                           .size(),
                       1)
                 << m_lines->lines().join(QLatin1Char('\n')).toStdString();
             EXPECT_FALSE(storedRecord(QStringLiteral("a.jpg")));
         }},
        {"a database the file manager holds read-only still gets new records",
         {a, b},
         {{[&] {
               // The database an earlier listing of the library left.
               ASSERT_TRUE(QFileInfo::exists(databasePath()));
               platform::ErrorPtr error;
               ASSERT_TRUE(VLFileManager::currentThreadFileManager().checksumDatabaseForLibraryAtPath(libraryPath(),
                                                                                                      &error));
           },
           {ab},
           {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}},
          {{}, {ab}, none}}},
        {"a record that cannot be stored keeps the photo grouped, logged once",
         {a, b, {5, {{6, QStringLiteral("e.jpg"), copy}}}},
         {{[&] {
               platform::SqliteDatabase sqlite(databasePath());
               ASSERT_TRUE(sqlite.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr));
               // As a full disk would answer every store.
               ASSERT_TRUE(sqlite.executeScript(
                   QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON checksum_records "
                                  "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;"),
                   nullptr));
           },
           {QStringLiteral("T:1 T:2 T:5")},
           {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("e.jpg")}}},
         true,
         false,
         [&] {
             EXPECT_EQ(m_lines->linesContaining(QStringLiteral("could not be stored")).size(), 1)
                 << m_lines->lines().join(QLatin1Char('\n')).toStdString();
             EXPECT_TRUE(m_lines->linesContaining(QStringLiteral("could not be checksummed")).isEmpty());
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_lines->clear();
        m_snapshot = loadLibrary(library(row.photos));
        setDefaults(row.cache, row.existingOnly);
        int number = 0;
        for (const Run& step : row.runs) {
            SCOPED_TRACE(++number);
            if (step.before)
                step.before();
            const Outcome outcome = runOnce(false);
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.groups, step.groups);
            EXPECT_EQ(outcome.opened, step.opened);
        }
        if (row.check)
            row.check();
    }
}

TEST_P(ChecksumIndexerTest, TheFileThatStandsForAPhoto)
{
    // R: an unedited RAW photo; P: a plain photo whose current image holds the
    // RAW's bytes; Q: a photo with a current image only; E: an edited photo.
    const QByteArray raw = "raw bytes of one shot";
    const QByteArray jpeg = "jpeg bytes of the shot";
    const QByteArray edit = "an edit of the shot!!";
    const QByteArray other = "an original elsewhere";
    const std::vector<PhotoRow> photos = {
        {1, {{1, QStringLiteral("R.CR2"), raw}, {6, QStringLiteral("R.jpg"), jpeg}}},
        {2, {{1, QStringLiteral("P.jpg"), other}, {6, QStringLiteral("P-edit.jpg"), raw}}, 1},
        {3, {{6, QStringLiteral("Q.jpg"), raw}}},
        {4, {{1, QStringLiteral("E.jpg"), raw}, {6, QStringLiteral("E-edit.jpg"), edit}}, 1},
    };
    ASSERT_EQ(raw.size(), edit.size());
    ASSERT_EQ(raw.size(), other.size());
    m_snapshot = loadLibrary(library(photos));
    const struct
    {
        bool analyzeOriginals;
        QStringList groups;
    } rows[] = {
        // Current images, except the unedited RAW photo's original.
        {false, {QStringLiteral("T:1 T:2 T:3")}},
        // Originals, and the current image of a photo without one.
        {true, {QStringLiteral("T:1 T:3 T:4")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.analyzeOriginals);
        const Outcome outcome = runOnce(row.analyzeOriginals);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.groups, row.groups);
    }
}

TEST_P(ChecksumIndexerTest, CancellingWhileHashingEndsTheRunWithinOnePiece)
{
    // Three copies of 2 MiB, four pieces each.
    QByteArray big(2 * 1024 * 1024, 'x');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    m_snapshot = loadLibrary(library({{1, {{6, QStringLiteral("a.jpg"), big}}},
                                       {2, {{6, QStringLiteral("b.jpg"), big}}},
                                       {3, {{6, QStringLiteral("c.jpg"), big}}}}));
    const Outcome outcome = runOnce(false, true);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), ZRErrorDomain);
    EXPECT_EQ(outcome.error->code(), ZRUserCancelledErrorCode);
    EXPECT_TRUE(outcome.groups.isEmpty());
    // Each file read ahead stops within a piece; on one thread only one file is opened.
    EXPECT_LE(outcome.bytesRead, static_cast<qint64>(GetParam()) * 524288);
    if (GetParam() == 1) {
        EXPECT_EQ(outcome.opened.size(), 1);
    }
    EXPECT_TRUE(m_lines->linesContaining(QStringLiteral("could not be checksummed")).isEmpty());
}

TEST_P(ChecksumIndexerTest, APauseWhileHashingHoldsEveryFileWithinOnePieceUntilUnpaused)
{
    // Three different files of 2 MiB, four pieces each, and a copy of the
    // first: one first piece, so that every file is hashed whole.
    const auto bytesOf = [](char fill) {
        QByteArray bytes(2 * 1024 * 1024, fill);
        bytes.replace(0, VLChecksumIndexer::FirstPieceSize, QByteArray(VLChecksumIndexer::FirstPieceSize, 'z'));
        return bytes;
    };
    std::vector<PhotoRow> photos;
    for (int id = 1; id <= 3; ++id)
        photos.push_back({id, {{6, QStringLiteral("%1.jpg").arg(id), bytesOf(char('a' + id))}}});
    photos.push_back({4, {{6, QStringLiteral("4.jpg"), bytesOf('b')}}});
    m_snapshot = loadLibrary(library(photos));
    auto snapshot = loadSnapshot(m_snapshot->library());
    auto indexer = std::make_shared<CountingChecksumIndexer>();
    indexer->setHashingThreadCount(GetParam());
    // Once the four first pieces are read: the first open for a whole digest,
    // on a hashing thread of the pool, or on the search's own with one thread.
    indexer->pauseAtOpen = 5;
    indexer->setLogger(readertest::recordingLogger(m_lines));
    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    analysis->setPhotosToSearch(allPhotos({snapshot}));
    indexer->setDuplicateAnalysis(analysis);
    // The indexer runs on a thread of its own, as in the program.
    snapshot->managedObjectContext()->processPendingChanges();
    snapshot->managedObjectContext()->releaseFromThread();
    std::thread running([&] {
        indexer->start();
        snapshot->managedObjectContext()->releaseFromThread();
    });
    const bool paused = testsupport::waitUntil([&] { return indexer->isPaused() || indexer->isFinished(); });
    if (!paused || !indexer->isPaused()) {
        running.join();
        FAIL() << "the indexer never paused";
    }
    if (!testsupport::waitUntil([&] { return indexer->bytesReadWhenPaused.load() >= 0; })) {
        indexer->unpause();
        running.join();
        FAIL() << "pause() never returned";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Once paused, at most the piece under way of each file being read; what
    // the other threads read before the pause reached them is theirs to read.
    const qint64 whenPaused = indexer->bytesReadWhenPaused.load();
    EXPECT_LE(indexer->bytesRead.load() - whenPaused, static_cast<qint64>(GetParam()) * 524288);
    EXPECT_FALSE(indexer->isFinished());
    indexer->unpause();
    running.join();
    pump();
    EXPECT_FALSE(indexer->operationError());
    EXPECT_EQ(groupLabels(*analysis), QStringList{QStringLiteral("T:1 T:4")});
}

TEST_P(ChecksumIndexerTest, MissingAndUnreadableFilesAreLoggedAndLeftOut)
{
    const QByteArray copy = "the same bytes, three";
    m_snapshot = loadLibrary(library({{1, {{6, QStringLiteral("a.jpg"), copy}}},
                                       {2, {{6, QStringLiteral("b.jpg"), copy}}},
                                       {3, {{6, QStringLiteral("c.jpg"), copy}}},
                                       {4, {{6, QStringLiteral("gone.jpg"), copy}}},
                                       {5, {{6, QStringLiteral("locked.jpg"), copy}}}}));
    // The snapshot is read first: one file goes between listing and reading,
    // another becomes a dangling symbolic link.
    auto snapshot = loadSnapshot(m_snapshot->library());
    ASSERT_TRUE(QFile::remove(filePath(QStringLiteral("gone.jpg"))));
    ASSERT_TRUE(QFile::remove(filePath(QStringLiteral("c.jpg"))));
    ASSERT_TRUE(QFile::link(filePath(QStringLiteral("nowhere.jpg")), filePath(QStringLiteral("c.jpg"))));
    auto indexer = std::make_shared<CountingChecksumIndexer>();
    indexer->setHashingThreadCount(GetParam());
    indexer->setLogger(readertest::recordingLogger(m_lines));
    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    analysis->setPhotosToSearch(allPhotos({snapshot}));
    // Unreadable to anyone but root, which reads it all the same.
    const bool locked = ::geteuid() != 0 && QFile::setPermissions(filePath(QStringLiteral("locked.jpg")), {});
    EXPECT_FALSE(run(indexer, analysis));
    EXPECT_EQ(groupLabels(*analysis), QStringList{locked ? QStringLiteral("T:1 T:2") : QStringLiteral("T:1 T:2 T:5")});
    EXPECT_EQ(m_lines->linesContaining(QStringLiteral("could not be checksummed")).size(), locked ? 1 : 0);
    QFile::setPermissions(filePath(QStringLiteral("locked.jpg")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

INSTANTIATE_TEST_SUITE_P(HashingThreads, ChecksumIndexerTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OneThread") : std::string("Pool");
                         });

TEST_P(ChecksumIndexerTest, EveryByteIdenticalSetOfMastersAcrossLibrariesIsOneGroup)
{
    using namespace fixtures;
    const auto seeded = [](int seed, std::int64_t tailSize = 0) {
        return FileContent{.kind = ContentKind::Seeded, .size = 30000, .seed = seed, .tailSize = tailSize,
                           .tailSeed = tailSize ? 99 : 0};
    };
    // Copies under other names, in other events and in the other library;
    // one master of the same size differs only in its last bytes.
    LibraryDescription eight = sampleIPhoto8Library();
    eight.name = QStringLiteral("Eight");
    eight.photos[0].files[0].content = seeded(1);
    eight.photos[1].files[0].content = seeded(2);
    eight.photos[2].files[0].content = seeded(2);
    LibraryDescription nine = sampleVersion9Library();
    nine.name = QStringLiteral("Nine");
    nine.photos[0].files[0].content = seeded(2);
    nine.photos[1].files[0].content = seeded(1);
    nine.photos[2].files[0].content = seeded(1, 512);
    const std::vector<std::shared_ptr<VLArchive>> snapshots = {loadSnapshot(eight), loadSnapshot(nine)};

    auto indexer = std::make_shared<CountingChecksumIndexer>();
    indexer->setHashingThreadCount(GetParam());
    indexer->setAnalyzeOriginals(true);
    auto analysis = std::make_shared<VLDuplicateAnalysis>();
    const std::vector<VLPhoto*> photos = allPhotos(snapshots);
    analysis->setPhotosToSearch(photos);
    ASSERT_FALSE(run(indexer, analysis));

    // A plain MD5 listing of the masters of the photos shown in the libraries.
    std::map<QByteArray, QStringList> byDigest;
    for (VLPhoto* photo : photos) {
        VLImageFile* master = photo->originalImage() ? photo->originalImage() : photo->image();
        QFile file(master ? master->path() : QString());
        if (!photo->showInLibraryValue() || !file.open(QIODevice::ReadOnly))
            continue;
        byDigest[md5(file.readAll())] << photoLabel(photo);
    }
    QStringList expected;
    for (auto& [digest, labels] : byDigest) {
        if (labels.size() > 1) {
            labels.sort();
            expected << labels.join(QLatin1Char(' '));
        }
    }
    expected.sort();
    ASSERT_GE(expected.size(), 2) << "the libraries hold copies";
    QStringList found;
    for (const auto& group : analysis->duplicateGroups()) {
        QStringList members = labels(group->orderedPhotos());
        members.sort();
        found << members.join(QLatin1Char(' '));
    }
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("Eight:1 Nine:2")));
    EXPECT_TRUE(expected.contains(QStringLiteral("Eight:2 Eight:3 Nine:1")));
}

TEST_P(ChecksumIndexerTest, AnyNumberOfHashingThreadsGivesTheGroupsAndLinesOfOne)
{
    // Copies, same-size strangers, a file gone after the snapshot was read,
    // and sizes of their own; without the cache every run reads the same files.
    std::vector<PhotoRow> photos;
    const QByteArray texts[] = {"copy one, size 17", "copy one, size 17", "other, size 17!!!", "copy one, size 17",
                                "second pair 18 b.", "second pair 18 b.", "alone", "gone, size 17 !!!",
                                "second pair 18 b.", "a size of its own here"};
    int id = 0;
    for (const QByteArray& text : texts) {
        ++id;
        photos.push_back({id, {{6, QStringLiteral("f%1.jpg").arg(id), text}}});
    }
    m_snapshot = loadLibrary(library(photos));
    setDefaults(false, false);
    const auto runWith = [&](int threads, QStringList* lines) {
        auto snapshot = loadSnapshot(m_snapshot->library());
        // Gone between reading the library and reading the file; back afterwards.
        EXPECT_TRUE(QFile::remove(filePath(QStringLiteral("f8.jpg"))));
        const auto restore = qScopeGuard([&] {
            QFile file(filePath(QStringLiteral("f8.jpg")));
            if (file.open(QIODevice::WriteOnly))
                file.write(texts[7]);
        });
        auto recorder = std::make_shared<readertest::LineRecorder>();
        auto indexer = std::make_shared<CountingChecksumIndexer>();
        indexer->setHashingThreadCount(threads);
        indexer->setLogger(readertest::recordingLogger(recorder));
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setPhotosToSearch(allPhotos({snapshot}));
        EXPECT_FALSE(run(indexer, analysis));
        *lines = recorder->lines();
        return groupLabels(*analysis);
    };
    QStringList oneThread, pool;
    const QStringList groupsOfOne = runWith(1, &oneThread);
    const QStringList groupsOfPool = runWith(GetParam(), &pool);
    EXPECT_EQ(groupsOfOne, (QStringList{QStringLiteral("T:1 T:2 T:4"), QStringLiteral("T:5 T:6 T:9")}));
    EXPECT_EQ(groupsOfPool, groupsOfOne);
    EXPECT_EQ(pool, oneThread);
    EXPECT_FALSE(oneThread.filter(QStringLiteral("Checksumming file")).isEmpty());
}

TEST_P(ChecksumIndexerTest, FilesOfOneFirstPieceThatPartAtAnyByteKeepTheirWholeDigests)
{
    // Files of three pieces read for a digest, alike in their first piece,
    // each differing from the first file from one byte on: around the piece
    // read first, around the boundary of the pieces hashed, in the middle and
    // at the end. Two pairs part from the first file, each at a byte of its
    // own: one pair are copies, the other's second file parts from its first later.
    QByteArray base;
    for (int line = 0; base.size() < 1100000; ++line)
        base += QByteArray::number(line) + " of a text read in pieces\n";
    const qint64 piece = 524288;
    const auto differingFrom = [&](qint64 at, char mark = '!') {
        QByteArray bytes = base;
        for (qint64 i = at; i < bytes.size(); i += 997)
            bytes[i] = mark;
        return bytes;
    };
    QByteArray laterAgain = differingFrom(600000, '#');
    laterAgain[900001] = '+';
    const std::vector<QByteArray> contents = {
        base,
        differingFrom(VLChecksumIndexer::FirstPieceSize),
        differingFrom(piece - 1),
        differingFrom(piece),
        differingFrom(700000),
        differingFrom(base.size() - 1),
        differingFrom(300000, '#'),
        differingFrom(300000, '#'),
        differingFrom(600000, '#'),
        laterAgain,
    };
    std::vector<PhotoRow> photos;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const int id = int(i) + 1;
        photos.push_back({id, {{6, QStringLiteral("p%1.jpg").arg(id), contents[i]}}});
    }
    m_snapshot = loadLibrary(library(photos));

    const Outcome outcome = runOnce(false);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.groups, QStringList{QStringLiteral("T:7 T:8")});
    // Each file opened for its first piece and once more, and read once whole:
    // none is read again from its start; one that parts from another reads
    // again at most the rest of the piece it parted in (ten partings).
    QStringList expectedOpened;
    for (std::size_t i = 0; i < contents.size(); ++i)
        expectedOpened << QStringLiteral("p%1.jpg").arg(i + 1) << QStringLiteral("p%1.jpg").arg(i + 1);
    expectedOpened.sort();
    EXPECT_EQ(outcome.opened, expectedOpened);
    const qint64 onceEach = qint64(contents.size()) * (VLChecksumIndexer::FirstPieceSize + base.size());
    EXPECT_GE(outcome.bytesRead, onceEach);
    EXPECT_LE(outcome.bytesRead, onceEach + 10 * piece);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const auto record = storedRecord(QStringLiteral("p%1.jpg").arg(i + 1));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->checksum(), md5(contents[i]));
        EXPECT_EQ(record->fileSize(), base.size());
    }
    // The second search reads no file.
    const Outcome second = runOnce(false);
    EXPECT_EQ(second.groups, outcome.groups);
    EXPECT_TRUE(second.opened.isEmpty());
}

TEST_P(ChecksumIndexerTest, AFileThatCannotBeReadToItsEndLeavesItsCopiesWholeDigests)
{
    // Three copies of three pieces read for a digest, and a fourth file that
    // parts from them late; each run one of the copies fails to be read in
    // its second piece, whether it is read first or beside another.
    QByteArray copy;
    for (int line = 0; copy.size() < 1100000; ++line)
        copy += QByteArray::number(line) + " of a text read in pieces\n";
    QByteArray other = copy;
    other[900000] = '!';
    const std::vector<PhotoRow> photos = {{1, {{6, QStringLiteral("a.jpg"), copy}}},
                                          {2, {{6, QStringLiteral("b.jpg"), copy}}},
                                          {3, {{6, QStringLiteral("c.jpg"), copy}}},
                                          {4, {{6, QStringLiteral("d.jpg"), other}}}};
    const std::pair<QString, QString> rows[] = {{QStringLiteral("a.jpg"), QStringLiteral("T:2 T:3")},
                                                {QStringLiteral("b.jpg"), QStringLiteral("T:1 T:3")},
                                                {QStringLiteral("c.jpg"), QStringLiteral("T:1 T:2")}};
    for (const auto& [failing, group] : rows) {
        SCOPED_TRACE(failing.toStdString());
        m_lines->clear();
        m_snapshot = loadLibrary(library(photos));
        auto snapshot = loadSnapshot(m_snapshot->library());
        auto indexer = std::make_shared<CountingChecksumIndexer>();
        indexer->setHashingThreadCount(GetParam());
        indexer->setLogger(readertest::recordingLogger(m_lines));
        indexer->failingName = failing;
        indexer->failAfter = 600000;
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setPhotosToSearch(allPhotos({snapshot}));
        EXPECT_FALSE(run(indexer, analysis));
        EXPECT_EQ(groupLabels(*analysis), QStringList{group});
        EXPECT_EQ(m_lines->linesContaining(QStringLiteral("could not be checksummed")).size(), 1);
        EXPECT_FALSE(storedRecord(failing));
        for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}) {
            if (name == failing)
                continue;
            const auto record = storedRecord(name);
            ASSERT_TRUE(record) << name.toStdString();
            EXPECT_EQ(record->checksum(), md5(copy)) << name.toStdString();
        }
        const auto record = storedRecord(QStringLiteral("d.jpg"));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->checksum(), md5(other));
    }
}
