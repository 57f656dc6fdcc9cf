#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/ThreadPool.h"
#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QIODevice>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ErrorPtr;

namespace vlfilelistingtests {

struct StoredRecord
{
    std::optional<std::int64_t> size;
    std::int64_t type = -1;
    QByteArray checksum;
    std::int64_t generation = -1;
    double modDate = 0;
};

// Every row of the file, read beside the class under test.
QHash<QString, StoredRecord> storedRecords(const QString& library)
{
    platform::SqliteDatabase database(VLChecksumDatabasePathForLibrary(library));
    ErrorPtr error;
    QHash<QString, StoredRecord> rows;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
        return rows;
    auto results = database.executeQuery(
        QStringLiteral("SELECT filePath, fileSize, fileType, checksum, generationNumber, modDate FROM checksum_records"), {},
        &error);
    while (results && results->next(&error)) {
        StoredRecord record;
        if (!results->isNull(1))
            record.size = results->int64(1);
        record.type = results->int64(2);
        record.checksum = results->data(3);
        record.generation = results->int64(4);
        record.modDate = results->doubleValue(5);
        rows.insert(results->string(0), record);
    }
    return rows;
}

QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// A file's contents served from memory: a pattern of `size` bytes, or reads
// that fail. Counts the reads it serves.
class PatternDevice : public QIODevice
{
public:
    PatternDevice(std::int64_t size, std::shared_ptr<std::atomic<int>> reads, bool failing = false)
        : m_size(size)
        , m_reads(std::move(reads))
        , m_failing(failing)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    static QByteArray contents(std::int64_t size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        char* data = bytes.data();
        for (std::int64_t i = 0; i < size; ++i)
            data[i] = char(i * 131 >> 4);
        return bytes;
    }

    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++*m_reads;
        if (m_failing)
            return -1;
        const qint64 count = std::min<qint64>(maxSize, m_size - pos());
        for (qint64 i = 0; i < count; ++i)
            data[i] = char((pos() + i) * 131 >> 4);
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::int64_t m_size;
    std::shared_ptr<std::atomic<int>> m_reads;
    bool m_failing;
};

std::function<void(VLFileListing&)> failingReads(int threads)
{
    return [threads](VLFileListing& listing) {
        listing.setDigestThreadCount(threads);
        listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
        listing.setStreamOpener([](const QString&) -> std::shared_ptr<QIODevice> {
            return std::make_shared<PatternDevice>(10, std::make_shared<std::atomic<int>>(0), true);
        });
    };
}

class VLFileListingTest : public ::testing::Test
{
protected:
    QString library() const { return folder.filePath(QStringLiteral("Photo Library")); }
    QString file(const QString& relative) const { return library() + QLatin1Char('/') + relative; }

    void SetUp() override
    {
        for (const char* path : {"Masters/2012", "Data", "iPod Photo Cache/F00"})
            ASSERT_TRUE(QDir().mkpath(file(QString::fromUtf8(path))));
        testsupport::writeFile(file(QStringLiteral("Masters/2012/a.jpg")), "aaa");
        testsupport::writeFile(file(QStringLiteral("Masters/b.jpg")), "");
        testsupport::writeFile(file(QStringLiteral("Data/AlbumData.xml")), "<plist/>");
        testsupport::writeFile(file(QStringLiteral(".hidden")), "h");
        testsupport::writeFile(file(QStringLiteral("iPod Photo Cache/F00/x.ithmb")), "thumbs");
        ASSERT_TRUE(QFile::link(QStringLiteral("Masters"), file(QStringLiteral("link"))));
        ASSERT_EQ(::mkfifo(QFile::encodeName(file(QStringLiteral("pipe"))).constData(), 0600), 0);
    }

    ErrorPtr list(bool digests, const QSet<QString>& skip = {}, const QString& libraryPath = QString())
    {
        VLFileListing listing(libraryPath.isNull() ? library() : libraryPath);
        if (digests)
            listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
        listing.setPathsToSkip(skip);
        const ErrorPtr error = listing.run();
        lastDigests = listing.digestsComputed();
        lastPruned = listing.pruned();
        return error;
    }

    testsupport::TemporaryFolder folder;
    std::uint64_t lastDigests = 0;
    bool lastPruned = false;
};

TEST_F(VLFileListingTest, AFirstListingRecordsEveryEntryBelowTheLibraryWithItsOwnType)
{
    ASSERT_FALSE(list(true, {file(QStringLiteral("iPod Photo Cache"))}));
    const auto records = storedRecords(library());
    const struct {
        QString key;
        std::int64_t type;
        std::optional<std::int64_t> size;
        QByteArray checksum;
    } rows[] = {
        {QStringLiteral("Masters"), 2, std::nullopt, QByteArray()},
        {QStringLiteral("Masters/2012"), 2, std::nullopt, QByteArray()},
        {QStringLiteral("Masters/2012/a.jpg"), 1, 3, md5("aaa")},
        {QStringLiteral("Masters/b.jpg"), 1, 0, md5("")},
        {QStringLiteral("Data/AlbumData.xml"), 1, 8, md5("<plist/>")},
        {QStringLiteral(".hidden"), 1, 1, md5("h")},
        {QStringLiteral("link"), 5, 7, QByteArray()},
        {QStringLiteral("pipe"), 0, std::nullopt, QByteArray()},
        {QStringLiteral("iPod Photo Cache"), 2, std::nullopt, QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        ASSERT_TRUE(records.contains(row.key));
        const StoredRecord& record = records[row.key];
        EXPECT_EQ(record.type, row.type);
        EXPECT_EQ(record.size, row.size);
        EXPECT_EQ(record.checksum, row.checksum);
        EXPECT_EQ(record.generation, 0);
    }
    // No record for the library itself, nothing through the link, nothing inside the skipped folder.
    for (const QString& key : records.keys()) {
        EXPECT_FALSE(key.startsWith(QStringLiteral("link/"))) << key.toStdString();
        EXPECT_FALSE(key.startsWith(QStringLiteral("iPod Photo Cache/"))) << key.toStdString();
        EXPECT_FALSE(key.startsWith(QLatin1Char('/'))) << key.toStdString();
    }
    EXPECT_FALSE(records.contains(QStringLiteral("com.quillfen.varn.checksums.db")));
    EXPECT_EQ(lastDigests, 4u);
    EXPECT_TRUE(lastPruned);

    // The stored date is the file's own, nanoseconds as far as a double keeps them.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(file(QStringLiteral("Masters/2012/a.jpg"))).constData(), &status), 0);
    EXPECT_DOUBLE_EQ(records[QStringLiteral("Masters/2012/a.jpg")].modDate,
                     double(status.st_mtim.tv_sec - 978307200) + status.st_mtim.tv_nsec / 1e9);
}

TEST_F(VLFileListingTest, ASecondListingComputesNoDigestAndOnlyRaisesTheGeneration)
{
    ASSERT_FALSE(list(true));
    const auto before = storedRecords(library());
    ASSERT_FALSE(list(true));
    EXPECT_EQ(lastDigests, 0u);
    const auto after = storedRecords(library());
    EXPECT_EQ(after.keys().size(), before.keys().size());
    for (auto it = before.begin(); it != before.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(after.contains(it.key()));
        EXPECT_EQ(after[it.key()].checksum, it->checksum);
        EXPECT_EQ(after[it.key()].size, it->size);
        EXPECT_EQ(after[it.key()].modDate, it->modDate);
        EXPECT_EQ(after[it.key()].generation, 1);
    }
    // Without a function the unchanged files keep their digests too.
    ASSERT_FALSE(list(false));
    EXPECT_EQ(storedRecords(library())[QStringLiteral("Masters/2012/a.jpg")].checksum, md5("aaa"));
}

TEST_F(VLFileListingTest, ChangedFilesGetNewRecordsAndGoneFilesArePruned)
{
    ASSERT_FALSE(list(true));
    testsupport::writeFile(file(QStringLiteral("Masters/2012/a.jpg")), "aaaa");
    testsupport::writeFile(file(QStringLiteral("Masters/b.jpg")), "bb");
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Data/AlbumData.xml"))));
    VLFileListing listing(library());
    listing.setShouldCalculateChecksumBlock(
        [](const QUrl& url) { return url.toLocalFile().endsWith(QStringLiteral("a.jpg")); });
    ASSERT_FALSE(listing.run());
    EXPECT_EQ(listing.digestsComputed(), 1u);
    const auto records = storedRecords(library());
    EXPECT_EQ(records[QStringLiteral("Masters/2012/a.jpg")].checksum, md5("aaaa"));
    EXPECT_EQ(records[QStringLiteral("Masters/2012/a.jpg")].size, 4);
    // A changed file the function passes over has no digest at all, not the old one.
    EXPECT_TRUE(records[QStringLiteral("Masters/b.jpg")].checksum.isNull());
    EXPECT_EQ(records[QStringLiteral("Masters/b.jpg")].size, 2);
    EXPECT_FALSE(records.contains(QStringLiteral("Data/AlbumData.xml")));
    EXPECT_TRUE(records.contains(QStringLiteral("Data")));
}

TEST_F(VLFileListingTest, ASkippedFolderIsRecordedAndItsOldContentsArePruned)
{
    ASSERT_FALSE(list(false));
    ASSERT_TRUE(storedRecords(library()).contains(QStringLiteral("iPod Photo Cache/F00/x.ithmb")));
    ASSERT_FALSE(list(false, {file(QStringLiteral("iPod Photo Cache"))}));
    const auto records = storedRecords(library());
    EXPECT_TRUE(records.contains(QStringLiteral("iPod Photo Cache")));
    EXPECT_FALSE(records.contains(QStringLiteral("iPod Photo Cache/F00")));
    EXPECT_FALSE(records.contains(QStringLiteral("iPod Photo Cache/F00/x.ithmb")));
}

TEST_F(VLFileListingTest, ALibraryPathThroughALinkKeepsRelativeKeysAndIsPruned)
{
    const QString linked = folder.filePath(QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(library(), linked));
    ASSERT_FALSE(list(false, {linked + QStringLiteral("/iPod Photo Cache")}, linked));
    auto records = storedRecords(library());
    EXPECT_TRUE(records.contains(QStringLiteral("Masters/b.jpg")));
    EXPECT_TRUE(records.contains(QStringLiteral("iPod Photo Cache")));
    EXPECT_FALSE(records.contains(QStringLiteral("iPod Photo Cache/F00")));
    for (const QString& key : records.keys())
        EXPECT_FALSE(key.startsWith(QLatin1Char('/'))) << key.toStdString();

    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Masters/b.jpg"))));
    ASSERT_FALSE(list(false, {}, linked));
    EXPECT_FALSE(storedRecords(library()).contains(QStringLiteral("Masters/b.jpg")));
}

// Folders nested so deep that their full path exceeds the system's limit
// cannot be opened by path, whoever runs the test.
void makeUnreadableFolder(const QString& parent)
{
    int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QByteArray name(250, 'd');
    for (int level = 0; level < 20; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}

// Removes what makeUnreadableFolder() made, working down by descriptor.
void removeUnreadableFolder(const QString& parent)
{
    const QByteArray name(250, 'd');
    std::vector<int> fds{::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0) {
        const int next = ::openat(fds.back(), name.constData(), O_RDONLY | O_DIRECTORY);
        if (next < 0)
            break;
        fds.push_back(next);
    }
    for (std::size_t i = fds.size() - 1; i > 0; --i) {
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], name.constData(), AT_REMOVEDIR);
    }
    ::close(fds.front());
}

TEST_F(VLFileListingTest, AStoppedWalkKeepsEveryRecordAndAnswersItsError)
{
    ASSERT_FALSE(list(true));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Masters/b.jpg"))));
    testsupport::writeFile(file(QStringLiteral("Masters/2012/a.jpg")), "changed");

    const struct {
        const char* what;
        std::function<void(VLFileListing&)> setUp;
        std::int64_t code;
    } rows[] = {
        {"an unreadable folder",
         [this](VLFileListing&) { makeUnreadableFolder(file(QStringLiteral("Data"))); },
         ENAMETOOLONG},
        {"a failed digest",
         [](VLFileListing& listing) {
             listing.setDigestThreadCount(1);
             listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
             listing.setDigestFunction([](const std::shared_ptr<QIODevice>&, std::int64_t, ErrorPtr* error) {
                 *error = POSIXError(EIO, QStringLiteral("Error 5 occurred trying to read file data"));
                 return QByteArray();
             });
         },
         EIO},
        // A read that fails (the device answers -1), on the walking thread and on the pool.
        {"a failed read, one digest thread", failingReads(1), -1},
        {"a failed read, two digest threads", failingReads(2), -1},
        {"a cancellation",
         [](VLFileListing& listing) {
             auto entries = std::make_shared<int>(0);
             listing.setCancellationCheck([entries]() -> ErrorPtr {
                 return ++*entries > 3 ? POSIXError(ECANCELED, QStringLiteral("cancelled")) : nullptr;
             });
         },
         ECANCELED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VLFileListing listing(library());
        row.setUp(listing);
        const ErrorPtr error = listing.run();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_FALSE(listing.pruned());
        const auto records = storedRecords(library());
        EXPECT_TRUE(records.contains(QStringLiteral("Masters/b.jpg")));
        EXPECT_TRUE(records.contains(QStringLiteral("Data/AlbumData.xml")));
        // What was stored before the stop stays stored.
        EXPECT_GT(listing.recordsStored(), 0u);
        removeUnreadableFolder(file(QStringLiteral("Data")));
    }
}

TEST_F(VLFileListingTest, ADamagedDatabaseStopsTheListingAndIsLeftAsItIs)
{
    const QByteArray damaged = QByteArray("not a database\n").repeated(100);
    testsupport::writeFile(VLChecksumDatabasePathForLibrary(library()), damaged);
    VLFileListing listing(library());
    EXPECT_TRUE(listing.run());
    EXPECT_EQ(listing.recordsStored(), 0u);
    EXPECT_EQ(testsupport::readFile(VLChecksumDatabasePathForLibrary(library())), damaged);
}

TEST_F(VLFileListingTest, ManyEntriesAreStoredAcrossSeveralTransactions)
{
    for (int i = 0; i < 2500; ++i)
        testsupport::writeFile(file(QStringLiteral("Masters/2012/IMG_%1.JPG").arg(i)), QByteArray::number(i));
    VLFileListing listing(library());
    ASSERT_FALSE(listing.run());
    EXPECT_GT(listing.recordsStored(), 2500u);
    EXPECT_EQ(std::uint64_t(storedRecords(library()).size()), listing.recordsStored());
}

// SQLite's file change counter: raised by every transaction that writes.
std::uint32_t fileChangeCounter(const QString& path)
{
    const QByteArray header = testsupport::readFile(path).left(28);
    if (header.size() < 28)
        return 0;
    return (std::uint32_t(std::uint8_t(header[24])) << 24) | (std::uint32_t(std::uint8_t(header[25])) << 16)
        | (std::uint32_t(std::uint8_t(header[26])) << 8) | std::uint32_t(std::uint8_t(header[27]));
}

TEST_F(VLFileListingTest, AnUnchangedLibraryIsListedAgainWithoutAWritePerFile)
{
    for (int i = 0; i < 2500; ++i)
        testsupport::writeFile(file(QStringLiteral("Masters/2012/IMG_%1.JPG").arg(i)), QByteArray::number(i));
    ASSERT_FALSE(list(true));
    const auto before = storedRecords(library());
    const QString database = VLChecksumDatabasePathForLibrary(library());
    const std::uint32_t counter = fileChangeCounter(database);

    ASSERT_FALSE(list(true));
    EXPECT_EQ(lastDigests, 0u);
    EXPECT_TRUE(lastPruned);
    // The new generation, and one write that stamps every kept record: not
    // one per thousand files.
    EXPECT_LE(fileChangeCounter(database) - counter, 2u);
    const auto after = storedRecords(library());
    ASSERT_EQ(after.size(), before.size());
    for (auto it = before.begin(); it != before.end(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(after[it.key()].checksum, it->checksum);
        EXPECT_EQ(after[it.key()].generation, 1) << it.key().toStdString();
    }

    // One file gone and one changed: the rest are stamped by key, the gone one pruned.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Masters/2012/IMG_7.JPG"))));
    testsupport::writeFile(file(QStringLiteral("Masters/2012/IMG_8.JPG")), "eight");
    ASSERT_FALSE(list(true));
    EXPECT_EQ(lastDigests, 1u);
    const auto third = storedRecords(library());
    EXPECT_EQ(third.size(), before.size() - 1);
    EXPECT_FALSE(third.contains(QStringLiteral("Masters/2012/IMG_7.JPG")));
    EXPECT_EQ(third[QStringLiteral("Masters/2012/IMG_8.JPG")].checksum, md5("eight"));
    for (auto it = third.begin(); it != third.end(); ++it)
        EXPECT_EQ(it->generation, 2) << it.key().toStdString();
}

TEST_F(VLFileListingTest, RecordsKeptByAStoppedWalkGetItsGenerationAndNothingIsPruned)
{
    ASSERT_FALSE(list(false));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("Masters/b.jpg"))));
    VLFileListing listing(library());
    auto entries = std::make_shared<int>(0);
    listing.setCancellationCheck([entries]() -> ErrorPtr {
        return ++*entries > 4 ? POSIXError(ECANCELED, QStringLiteral("cancelled")) : nullptr;
    });
    ASSERT_TRUE(listing.run());
    const auto records = storedRecords(library());
    EXPECT_TRUE(records.contains(QStringLiteral("Masters/b.jpg")));
    int stamped = 0;
    for (const StoredRecord& record : records) {
        EXPECT_TRUE(record.generation == 0 || record.generation == 1);
        stamped += record.generation == 1 ? 1 : 0;
    }
    // Every entry met before the stop, kept or stored again.
    EXPECT_GT(stamped, 0);
    EXPECT_EQ(std::uint64_t(stamped), listing.recordsStored());
}

// Rows in the order they were stored, with their digests.
QList<QPair<QString, QByteArray>> rowsInStoredOrder(const QString& library)
{
    platform::SqliteDatabase database(VLChecksumDatabasePathForLibrary(library));
    ErrorPtr error;
    QList<QPair<QString, QByteArray>> rows;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
        return rows;
    auto results =
        database.executeQuery(QStringLiteral("SELECT filePath, checksum FROM checksum_records ORDER BY rowid"), {}, &error);
    while (results && results->next(&error))
        rows.append({results->string(0), results->data(1)});
    return rows;
}

TEST_F(VLFileListingTest, DigestsOnSeveralThreadsStoreTheSameRecordsInTheSameOrderAsOnOne)
{
    // Sizes across the digest's piece size, empty files among them, in several folders.
    QHash<QString, QByteArray> contents;
    for (int i = 0; i < 240; ++i) {
        const QString relative = QStringLiteral("Masters/%1/IMG_%2.JPG").arg(2010 + i % 3).arg(i);
        const std::int64_t size = i % 5 == 0 ? 0 : (i % 7 == 0 ? 3 * 65536 + i : i * 97);
        QByteArray bytes = PatternDevice::contents(size);
        if (!bytes.isEmpty())
            bytes[0] = char(i);
        QDir().mkpath(QFileInfo(file(relative)).path());
        testsupport::writeFile(file(relative), bytes);
        contents.insert(relative, bytes);
    }

    QList<QPair<QString, QByteArray>> onOneThread;
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        QFile::remove(VLChecksumDatabasePathForLibrary(library()));
        VLFileListing listing(library());
        listing.setDigestThreadCount(threads);
        EXPECT_EQ(listing.digestThreadCount(), std::min(threads, platform::ThreadPool::availableProcessorCount()));
        listing.setShouldCalculateChecksumBlock([](const QUrl& url) { return url.path().endsWith(QLatin1String(".JPG")); });
        ASSERT_FALSE(listing.run());
        EXPECT_EQ(listing.digestsComputed(), std::uint64_t(contents.size()));
        const auto rows = rowsInStoredOrder(library());
        for (const auto& [key, checksum] : rows) {
            if (contents.contains(key))
                EXPECT_EQ(checksum, md5(contents[key])) << key.toStdString();
            else
                EXPECT_TRUE(checksum.isNull()) << key.toStdString();
        }
        if (threads == 1)
            onOneThread = rows;
        else
            EXPECT_EQ(rows, onOneThread);
    }
}

// The listing run on a thread of its own, over one large file whose digest
// is read from memory, counting the pieces read.
struct ListingOfALargeFile
{
    ListingOfALargeFile(const QString& library, std::int64_t size)
        : listing(library)
    {
        listing.setDigestThreadCount(2);
        listing.setShouldCalculateChecksumBlock([](const QUrl& url) { return url.fileName() == QLatin1String("large.mov"); });
        listing.setStreamOpener([this, size](const QString& path) -> std::shared_ptr<QIODevice> {
            if (!path.endsWith(QLatin1String("large.mov")))
                return nullptr;
            return std::make_shared<PatternDevice>(size, reads);
        });
    }

    void start()
    {
        thread = std::thread([this] {
            error = listing.run();
            finished = true;
        });
    }

    void join() { thread.join(); }

    VLFileListing listing;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::thread thread;
    ErrorPtr error;
    std::atomic<bool> finished{false};
};

TEST_F(VLFileListingTest, ACancelEndsADigestOnThePoolWithinOnePieceAndStopsTheWalk)
{
    if (platform::ThreadPool::availableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: digests are read on the walking thread";
    testsupport::writeFile(file(QStringLiteral("Masters/large.mov")), "x");
    ListingOfALargeFile run(library(), std::int64_t(1) << 30);  // 16,384 pieces
    run.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return *run.reads >= 3; }));
    run.listing.cancelDigests();
    const int readsAtCancel = *run.reads;
    run.join();
    ASSERT_TRUE(run.error);
    // The user's cancel, as the task's other cancels answer it.
    EXPECT_EQ(run.error->domain(), QStringLiteral("ZRErrorDomain"));
    EXPECT_EQ(run.error->code(), 1002);
    EXPECT_LE(*run.reads, readsAtCancel + 1);
    EXPECT_FALSE(run.listing.pruned());
    EXPECT_FALSE(storedRecords(library()).contains(QStringLiteral("Masters/large.mov")));
}

TEST_F(VLFileListingTest, APauseHoldsTheDigestsOnThePoolWithinOnePieceUntilUnpaused)
{
    if (platform::ThreadPool::availableProcessorCount() < 2)
        GTEST_SKIP() << "one processor: digests are read on the walking thread";
    testsupport::writeFile(file(QStringLiteral("Masters/large.mov")), "x");
    const std::int64_t size = 1024 * 65536 + 5;
    ListingOfALargeFile run(library(), size);

    // Paused before the run: nothing is read.
    run.listing.setDigestsPaused(true);
    run.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(*run.reads, 0);
    EXPECT_FALSE(run.finished);

    // Paused during the digest: at most the piece under way is read.
    run.listing.setDigestsPaused(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return *run.reads >= 2 || run.finished; }));
    run.listing.setDigestsPaused(true);
    const int readsAtPause = *run.reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!run.finished) {
        EXPECT_LE(*run.reads, readsAtPause + 1);
        EXPECT_LT(*run.reads, 1024);
    }

    run.listing.setDigestsPaused(false);
    run.join();
    ASSERT_FALSE(run.error) << run.error->localizedDescription().toStdString();
    EXPECT_EQ(storedRecords(library())[QStringLiteral("Masters/large.mov")].checksum, md5(PatternDevice::contents(size)));
}

} // namespace vlfilelistingtests
