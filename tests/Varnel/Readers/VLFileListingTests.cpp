#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>

#include <gtest/gtest.h>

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
             listing.setShouldCalculateChecksumBlock([](const QUrl&) { return true; });
             listing.setDigestFunction([](const std::shared_ptr<QIODevice>&, std::int64_t, ErrorPtr* error) {
                 *error = POSIXError(EIO, QStringLiteral("Error 5 occurred trying to read file data"));
                 return QByteArray();
             });
         },
         EIO},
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

} // namespace vlfilelistingtests
