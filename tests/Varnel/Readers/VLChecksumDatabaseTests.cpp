#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using platform::Date;
using platform::ErrorPtr;

namespace vlchecksumdatabasetests {

// Reads one value straight from the file, beside the class under test.
platform::Value readValue(const QString& databasePath, const QString& sql)
{
    platform::SqliteDatabase database(databasePath);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
        return {};
    auto results = database.executeQuery(sql, {}, &error);
    if (!results || !results->next(&error))
        return {};
    return results->value(0);
}

void runSql(const QString& databasePath, const QString& sql)
{
    platform::SqliteDatabase database(databasePath);
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error));
    ASSERT_TRUE(database.executeScript(sql, &error)) << error->description().toStdString();
}

using RecordPtr = std::shared_ptr<VLChecksumRecord>;

RecordPtr makeRecord(const QString& path, std::uint32_t type, std::optional<std::int64_t> size = {},
                     QByteArray checksum = {})
{
    auto record = std::make_shared<VLChecksumRecord>();
    record->setFilePath(path);
    record->setFileType(type);
    record->setFileSize(size);
    record->setModDate(Date(412345678.123456789));
    record->setChecksum(checksum);
    return record;
}

class VLChecksumDatabaseTest : public ::testing::Test
{
protected:
    QString library() const { return folder.filePath(QStringLiteral("Photo Library")); }
    QString databasePath() const { return VLChecksumDatabasePathForLibrary(library()); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(library())); }

    std::shared_ptr<VLChecksumDatabase> open()
    {
        auto database = VLChecksumDatabase::create(library());
        EXPECT_TRUE(database);
        const ErrorPtr error = database->openDatabase();
        EXPECT_FALSE(error) << (error ? error->description().toStdString() : std::string());
        return database;
    }

    // Stores records under keys relative to the library (absolute ones as given).
    void store(const std::shared_ptr<VLChecksumDatabase>& database, const QList<RecordPtr>& records)
    {
        for (const RecordPtr& given : records) {
            RecordPtr record = given->copy();
            if (!record->filePath().startsWith(QLatin1Char('/')))
                record->setFilePath(library() + QLatin1Char('/') + record->filePath());
            ErrorPtr error;
            ASSERT_TRUE(database->updateWithChecksumRecord(*record, &error));
        }
    }

    QStringList walk(const std::shared_ptr<VLChecksumDatabase>& database, const QString& root)
    {
        ErrorPtr error;
        auto enumerator = database->recordEnumeratorRootedAtPath(root, &error);
        EXPECT_TRUE(enumerator);
        QStringList keys;
        while (enumerator) {
            auto record = enumerator->nextObject();
            if (!record)
                break;
            keys << record->filePath();
        }
        return keys;
    }

    testsupport::TemporaryFolder folder;
};

TEST_F(VLChecksumDatabaseTest, PathIsTheLibraryFolderJoinedWithTheFileName)
{
    EXPECT_EQ(VLChecksumDatabasePathForLibrary(QStringLiteral("/a/Lib")), QStringLiteral("/a/Lib/com.quillfen.varn.checksums.db"));
    EXPECT_EQ(VLChecksumDatabasePathForLibrary(QStringLiteral("/a/Lib/")), QStringLiteral("/a/Lib/com.quillfen.varn.checksums.db"));
    EXPECT_FALSE(VLChecksumDatabase::create(QStringLiteral("/a/Saved.varndb")));
    EXPECT_TRUE(VLChecksumDatabase::create(QStringLiteral("/a/Saved.varndbx")));
}

TEST_F(VLChecksumDatabaseTest, ANewFileHasTheFormatsTablesAndRowsAndRunsAtGenerationZero)
{
    auto database = open();
    EXPECT_EQ(database->generationNumber(), 0u);
    database->closeDatabase();

    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='checksum_records'")),
              platform::Value("CREATE TABLE checksum_records (filePath VARCHAR PRIMARY KEY, modDate DOUBLE, fileSize "
                              "INTEGER, fileType INTEGER, checksum BLOB, generationNumber INTEGER)"));
    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='version'")),
              platform::Value("CREATE TABLE version (primaryKey  INTEGER PRIMARY KEY, versionNumber INTEGER)"));
    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT group_concat(primaryKey || ':' || versionNumber) FROM version")),
              platform::Value("1:2,2:0"));
}

TEST_F(VLChecksumDatabaseTest, EveryOpeningRaisesTheGenerationAndPrunesOnlyOlderRelativeRecords)
{
    auto first = open();
    store(first, {makeRecord(QStringLiteral("Masters/old.jpg"), 1, 10), makeRecord(QStringLiteral("/elsewhere/x.jpg"), 1, 3)});
    EXPECT_FALSE(first->pruneObsoleteRecords());
    EXPECT_EQ(first->checksumRecordCountForFileType(1), 2u);
    first->closeDatabase();

    auto second = open();
    EXPECT_EQ(second->generationNumber(), 1u);
    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT versionNumber FROM version WHERE primaryKey=2")),
              platform::Value(1LL));
    store(second, {makeRecord(QStringLiteral("Masters/new.jpg"), 1, 10)});
    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT generationNumber FROM checksum_records WHERE filePath='Masters/new.jpg'")),
              platform::Value(1LL));
    EXPECT_FALSE(second->pruneObsoleteRecords());
    ErrorPtr error;
    const auto paths = second->allRecordedFilePathsWithError(&error);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (QSet<QString>{library() + QStringLiteral("/Masters/new.jpg"), QStringLiteral("/elsewhere/x.jpg")}));
    second->closeDatabase();

    EXPECT_EQ(open()->generationNumber(), 2u);
}

TEST_F(VLChecksumDatabaseTest, AFileOfAnotherFormatIsReplacedAndRunsAtGenerationOne)
{
    const struct {
        const char* what;
        const char* sql;
    } rows[] = {
        {"version 3", "UPDATE version SET versionNumber=3 WHERE primaryKey=1"},
        {"no version table", "DROP TABLE version"},
        {"no row 1", "DELETE FROM version WHERE primaryKey=1"},
        {"text in row 1", "UPDATE version SET versionNumber='two' WHERE primaryKey=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(databasePath());
        store(open(), {makeRecord(QStringLiteral("a.jpg"), 1, 1)});
        runSql(databasePath(), QString::fromUtf8(row.sql));
        auto database = open();
        EXPECT_EQ(database->generationNumber(), 1u);
        EXPECT_EQ(database->checksumRecordCountForFileType(1), 0u);
        EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT versionNumber FROM version WHERE primaryKey=1")),
                  platform::Value(2LL));
    }
}

TEST_F(VLChecksumDatabaseTest, ADamagedFileGivesTheDatabaseErrorAndIsLeftAsItIs)
{
    store(open(), {makeRecord(QStringLiteral("a.jpg"), 1, 1)});
    const QByteArray good = testsupport::readFile(databasePath());
    QByteArray badPage = good;
    for (qsizetype i = 100; i < badPage.size(); ++i)
        badPage[i] = char(0xA5);
    const struct {
        const char* what;
        QByteArray contents;
    } rows[] = {
        {"not a database", QByteArray("These are not the records you are looking for.\n").repeated(200)},
        {"damaged pages", badPage},
        {"truncated header", good.left(50)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::writeFile(databasePath(), row.contents);
        auto database = VLChecksumDatabase::create(library());
        EXPECT_TRUE(database->openDatabase());
        database->closeDatabase();
        EXPECT_EQ(testsupport::readFile(databasePath()), row.contents);
    }
}

TEST_F(VLChecksumDatabaseTest, KeysAreRelativeOnlyStrictlyBelowTheLibraryOrItsResolvedForm)
{
    const QString linked = folder.filePath(QStringLiteral("Linked Library"));
    ASSERT_TRUE(QFile::link(library(), linked));
    auto database = VLChecksumDatabase::create(linked);
    const struct {
        QString path;
        QString key;
    } rows[] = {
        {linked + QStringLiteral("/Masters/a.jpg"), QStringLiteral("Masters/a.jpg")},
        {library() + QStringLiteral("/Masters/a.jpg"), QStringLiteral("Masters/a.jpg")},
        {linked + QStringLiteral("/b"), QStringLiteral("b")},
        {linked, linked},
        {linked + QStringLiteral("x/a.jpg"), linked + QStringLiteral("x/a.jpg")},
        {QStringLiteral("/elsewhere/a.jpg"), QStringLiteral("/elsewhere/a.jpg")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(database->databaseKeyForFilePath(row.path), row.key) << row.path.toStdString();
}

TEST_F(VLChecksumDatabaseTest, RecordsReadBackCarryTheCallersPathAndEveryValueExactly)
{
    auto database = open();
    const QByteArray digest = QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e");
    RecordPtr file = makeRecord(library() + QStringLiteral("/Masters/a.jpg"), 1, 5'000'000'000LL, digest);
    file->setModDate(Date(7.9e8 + 0.123456789));
    RecordPtr folderRecord = makeRecord(library() + QStringLiteral("/Masters"), 2);
    folderRecord->setModDate(std::nullopt);
    store(database, {file, folderRecord});

    ErrorPtr error;
    auto read = database->checksumRecordForFilePath(file->filePath(), &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->filePath(), file->filePath());
    EXPECT_EQ(read->checksum(), digest);
    EXPECT_EQ(read->fileSize(), 5'000'000'000LL);
    EXPECT_EQ(read->fileType(), 1u);
    EXPECT_TRUE(read->isUpToDateForFileModDate(file->modDate(), file->fileSize()));

    auto folderRead = database->checksumRecordForFilePath(folderRecord->filePath(), &error);
    ASSERT_TRUE(folderRead);
    EXPECT_TRUE(folderRead->isDirectory());
    EXPECT_TRUE(folderRead->checksum().isNull());
    EXPECT_FALSE(folderRead->modDate());

    EXPECT_EQ(walk(database, QStringLiteral("Masters")), QStringList{QStringLiteral("Masters/a.jpg")});
    EXPECT_FALSE(database->checksumRecordForFilePath(library() + QStringLiteral("/none"), &error));
    EXPECT_FALSE(error);

    EXPECT_TRUE(database->removeRecordForFilePath(file->filePath(), &error));
    EXPECT_FALSE(database->checksumRecordForFilePath(file->filePath(), &error));
}

TEST_F(VLChecksumDatabaseTest, ABatchLookupAnswersWhatEachLookupAnswers)
{
    auto database = open();
    // More records than one query of the batch takes, a decomposed name and an absolute key.
    QList<RecordPtr> records;
    for (int i = 0; i < 1000; ++i) {
        records << makeRecord(QStringLiteral("Masters/%1.jpg").arg(i), 1, i,
                              QByteArray::number(i).rightJustified(16, '0'));
    }
    const QString decomposed = QStringLiteral("Masters/Cafe\u0301.jpg");
    records << makeRecord(decomposed, 1, 7) << makeRecord(QStringLiteral("/elsewhere/a.jpg"), 1, 9);
    ErrorPtr error;
    ASSERT_TRUE(database->beginUpdates(&error));
    store(database, records);
    ASSERT_TRUE(database->commitUpdates(&error));

    // Every third file: a pass over the whole table; every 25th: lookups by key.
    QStringList asked;
    for (const int step : {3, 25}) {
        SCOPED_TRACE(step);
        asked.clear();
        for (int i = 0; i < 1000; i += step)
            asked << library() + QStringLiteral("/Masters/%1.jpg").arg(i);
        asked << library() + QLatin1Char('/') + decomposed   // as stored
              << library() + QLatin1Char('/') + decomposed.normalized(QString::NormalizationForm_C)  // another form: none
              << library() + QStringLiteral("/Masters/4.jpg") << library() + QStringLiteral("/Masters/4.jpg")
              << library() + QStringLiteral("//Masters/0.jpg")  // another spelling of a file asked for
              << QStringLiteral("/elsewhere/a.jpg") << library() + QStringLiteral("/Masters/none.jpg");
        const auto batch = database->checksumRecordsForFilePaths(asked, &error);
        ASSERT_TRUE(batch) << error->description().toStdString();
        for (const QString& path : asked) {
            const RecordPtr single = database->checksumRecordForFilePath(path, &error);
            const RecordPtr batched = batch->value(path);
            ASSERT_EQ(bool(batched), bool(single)) << path.toStdString();
            if (!single)
                continue;
            EXPECT_EQ(batched->filePath(), path);
            EXPECT_EQ(batched->checksum(), single->checksum()) << path.toStdString();
            EXPECT_EQ(batched->fileSize(), single->fileSize()) << path.toStdString();
            EXPECT_EQ(batched->modDate(), single->modDate()) << path.toStdString();
            EXPECT_EQ(batched->fileType(), single->fileType()) << path.toStdString();
        }
        EXPECT_EQ(batch->size(), qsizetype((999 / step + 1) + 4));
    }

    auto closed = VLChecksumDatabase::create(library());
    EXPECT_FALSE(closed->checksumRecordsForFilePaths(asked, &error));
    EXPECT_TRUE(error);
}

// A library that was moved keeps rows whose absolute keys name paths of its
// own folder now. A lookup never takes such a row for the file's record, and
// a batch, read whole or by keys, answers as the lookup does.
TEST_F(VLChecksumDatabaseTest, ABatchDoesNotTakeAnAbsoluteKeyForALibraryFilesRecord)
{
    auto database = open();
    const QString moved = library() + QStringLiteral("/Masters/moved.jpg");
    const QString kept = library() + QStringLiteral("/Masters/kept.jpg");
    ErrorPtr error;
    ASSERT_TRUE(database->checksumDatabase()->executeUpdate(
        QStringLiteral("INSERT INTO checksum_records (filePath, modDate, fileSize, fileType, checksum, generationNumber) "
                       "VALUES (?, 1.0, 5, 1, ?, 0)"),
        {platform::Value(moved), platform::Value(QByteArray(16, 'm'))}, &error));
    store(database, {makeRecord(QStringLiteral("Masters/kept.jpg"), 1, 7, QByteArray(16, 'k'))});
    for (int i = 0; i < 40; ++i)
        store(database, {makeRecord(QStringLiteral("Masters/%1.jpg").arg(i), 1, i)});

    ASSERT_FALSE(database->checksumRecordForFilePath(moved, &error));
    ASSERT_FALSE(error);
    // Few paths: by keys; most of the table's paths: one pass over it.
    QStringList fewPaths = {moved, kept};
    QStringList mostPaths = fewPaths;
    for (int i = 0; i < 40; ++i)
        mostPaths << library() + QStringLiteral("/Masters/%1.jpg").arg(i);
    for (const QStringList& asked : {fewPaths, mostPaths}) {
        SCOPED_TRACE(asked.size());
        const auto batch = database->checksumRecordsForFilePaths(asked, &error);
        ASSERT_TRUE(batch);
        EXPECT_FALSE(batch->contains(moved));
        ASSERT_TRUE(batch->contains(kept));
        EXPECT_EQ(batch->value(kept)->checksum(), QByteArray(16, 'k'));
        const auto entries = database->checksumEntriesForFilePaths(asked, &error);
        ASSERT_TRUE(entries);
        EXPECT_TRUE(entries->coversKey(database->entryKeyForFilePath(moved)));
        EXPECT_FALSE(entries->entryForKey(database->entryKeyForFilePath(moved)));
    }
}

TEST_F(VLChecksumDatabaseTest, UpToDateComparesDateAndSizeExactly)
{
    const Date date(412345678.000000001);
    RecordPtr file = makeRecord(QStringLiteral("a"), 1, 100);
    file->setModDate(date);
    RecordPtr folderRecord = makeRecord(QStringLiteral("b"), 2);
    folderRecord->setModDate(date);
    const struct {
        const char* what;
        const RecordPtr& record;
        std::optional<Date> date;
        std::optional<std::int64_t> size;
        bool upToDate;
    } rows[] = {
        {"same", file, date, 100, true},
        {"one byte more", file, date, 101, false},
        {"later", file, date.addingTimeInterval(1e-6), 100, false},
        {"no date", file, std::nullopt, 100, false},
        {"no size", file, date, std::nullopt, false},
        {"folder without size", folderRecord, date, std::nullopt, true},
        {"folder given a size", folderRecord, date, 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.record->isUpToDateForFileModDate(row.date, row.size), row.upToDate) << row.what;
}

TEST_F(VLChecksumDatabaseTest, TypeCodesComeFromBothTypeStringTables)
{
    const struct {
        QString fileManagerType;
        QString urlType;
        std::uint32_t code;
    } rows[] = {
        {QStringLiteral("NSFileTypeRegular"), QStringLiteral("NSURLFileResourceTypeRegular"), 1},
        {QStringLiteral("NSFileTypeDirectory"), QStringLiteral("NSURLFileResourceTypeDirectory"), 2},
        {QStringLiteral("NSFileTypeBlockSpecial"), QStringLiteral("NSURLFileResourceTypeBlockSpecial"), 3},
        {QStringLiteral("NSFileTypeCharacterSpecial"), QStringLiteral("NSURLFileResourceTypeCharacterSpecial"), 4},
        {QStringLiteral("NSFileTypeSymbolicLink"), QStringLiteral("NSURLFileResourceTypeSymbolicLink"), 5},
        {QStringLiteral("NSFileTypeSocket"), QStringLiteral("NSURLFileResourceTypeSocket"), 6},
        {QStringLiteral("NSFileTypeUnknown"), QStringLiteral("NSURLFileResourceTypeNamedPipe"), 7},
        {QString(), QStringLiteral("NSURLFileResourceTypeUnknown"), 0},
        {QStringLiteral("NSFileTypeWhatever"), QStringLiteral("whatever"), 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VLChecksumRecord::fileTypeFromURLTypeString(row.urlType), row.code) << row.urlType.toStdString();
        // The attribute table has no named pipe: a pipe reads as unknown.
        EXPECT_EQ(VLChecksumRecord::fileTypeFromFileManagerTypeString(row.fileManagerType), row.code == 7 ? 0 : row.code)
            << row.fileManagerType.toStdString();
    }
}

TEST_F(VLChecksumDatabaseTest, EnumeratorsWalkFoldersInPreOrderByExactKeyPrefix)
{
    const struct {
        const char* what;
        QStringList folders;
        QStringList files;
        QString root;
        QStringList expected;
    } rows[] = {
        {"two years",
         {"Masters", "Masters/2012", "Masters/2013"},
         {"Masters/2012/a.jpg", "Masters/2013/b.jpg"},
         "Masters",
         {"Masters/2012", "Masters/2012/a.jpg", "Masters/2013", "Masters/2013/b.jpg"}},
        {"an empty folder",
         {"Masters", "Masters/2012", "Masters/2013"},
         {"Masters/2013/b.jpg"},
         "Masters",
         {"Masters/2012", "Masters/2013", "Masters/2013/b.jpg"}},
        {"an apostrophe", {"Bob's Photos", "Bob's Photos/x"}, {"Bob's Photos/x/y.jpg", "Bob's Photos/z.jpg"}, "Bob's Photos",
         {"Bob's Photos/x", "Bob's Photos/x/y.jpg", "Bob's Photos/z.jpg"}},
        {"case counts", {"Masters", "masters"}, {"Masters/A.jpg", "masters/b.jpg"}, "Masters", {"Masters/A.jpg"}},
        {"no wildcards",
         {"100%_a", "100xya", "100%_ab"},
         {"100%_a/in.jpg", "100xya/out.jpg", "100%_ab/out.jpg", "100%_a.jpg"},
         "100%_a",
         {"100%_a/in.jpg"}},
        {"a neighbour that sorts between", {"A", "A b", "A/c"}, {"A b/x", "A/c/d", "A.jpg"}, "A", {"A/c", "A/c/d"}},
        {"no root: every record once, no descent",
         {"Masters", "Masters/2012"},
         {"Masters/2012/a.jpg", "/abs/x.jpg", "AlbumData.xml"},
         QString(),
         {"/abs/x.jpg", "AlbumData.xml", "Masters", "Masters/2012", "Masters/2012/a.jpg"}},
        {"the top level", {"Masters", "Masters/2012"}, {"Masters/2012/a.jpg", "/abs/x.jpg", "AlbumData.xml"}, "",
         {"AlbumData.xml", "Masters", "Masters/2012", "Masters/2012/a.jpg"}},
        {"keys that climb are skipped", {"Masters", "Masters/..", "Masters/../x"}, {"Masters/../../etc/passwd", "Masters/ok..jpg", "Masters/..a"},
         "Masters", {"Masters/..a", "Masters/ok..jpg"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(databasePath());
        auto database = open();
        for (const QString& key : row.folders)
            store(database, {makeRecord(key, 2)});
        for (const QString& key : row.files)
            store(database, {makeRecord(key, 1, 1)});
        EXPECT_EQ(walk(database, row.root), row.expected);
    }
}

TEST_F(VLChecksumDatabaseTest, UnsafeKeysFromElsewhereAreSkippedWhenListingPaths)
{
    auto database = open();
    database->closeDatabase();
    runSql(databasePath(), QStringLiteral(
        "INSERT INTO checksum_records (filePath, fileType) VALUES ('a/../../b', 1), ('ok', 1), (NULL, 1), ('', 1), "
        "('/abs/../c', 1), (CAST(X'610062' AS TEXT), 1);"));
    database = open();
    ErrorPtr error;
    const auto paths = database->allRecordedFilePathsWithError(&error);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (QSet<QString>{library() + QStringLiteral("/ok"), QStringLiteral("/abs/../c")}));
    EXPECT_EQ(walk(database, QString()), (QStringList{QStringLiteral("/abs/../c"), QStringLiteral("ok")}));
}

TEST_F(VLChecksumDatabaseTest, OperationsOnAClosedDatabaseFail)
{
    auto database = VLChecksumDatabase::create(library());
    ErrorPtr error;
    EXPECT_FALSE(database->checksumRecordForFilePath(QStringLiteral("/x"), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(database->updateWithChecksumRecord(*makeRecord(QStringLiteral("/x"), 1), &error));
    EXPECT_FALSE(database->recordEnumeratorRootedAtPath(QString(), &error));
    EXPECT_TRUE(database->pruneObsoleteRecords());
    EXPECT_EQ(database->checksumRecordCountForFileType(1), 0u);
    EXPECT_THROW(open()->updateWithChecksumRecord(VLChecksumRecord(), &error), platform::Exception);
}

// Mutated files must end in errors or odd records, never in a crash.
TEST_F(VLChecksumDatabaseTest, MutatedDatabasesNeverCrashTheOpeningOrTheWalk)
{
    {
        auto database = open();
        QList<RecordPtr> records;
        for (int i = 0; i < 60; ++i) {
            records << makeRecord(QStringLiteral("Masters/%1").arg(i / 10), 2)
                    << makeRecord(QStringLiteral("Masters/%1/IMG_%2.JPG").arg(i / 10).arg(i), 1, i,
                                  QByteArray(16, char(i)));
        }
        store(database, records);
    }
    const QByteArray pristine = testsupport::readFile(databasePath());
    QRandomGenerator random(20261214);
    const int runs = qEnvironmentVariableIntValue("VARNEL_FUZZ_RUNS") > 0 ? qEnvironmentVariableIntValue("VARNEL_FUZZ_RUNS") : 300;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        QByteArray mutated = pristine;
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random.bounded(quint32(mutated.size())));
            switch (random.bounded(3)) {
            case 0: mutated[at] = char(random.bounded(256)); break;
            case 1: mutated[at] = char(mutated[at] ^ (1 << random.bounded(8))); break;
            default: mutated.truncate(at); break;
            }
            if (mutated.isEmpty())
                break;
        }
        QFile::remove(databasePath() + QStringLiteral("-journal"));
        testsupport::writeFile(databasePath(), mutated);
        auto database = VLChecksumDatabase::create(library());
        if (database->openDatabase()) {
            ++failures;
            continue;
        }
        for (const QString& root : {QString(), QStringLiteral("Masters")}) {
            ErrorPtr error;
            if (auto enumerator = database->recordEnumeratorRootedAtPath(root, &error))
                for (int i = 0; i < 1000 && enumerator->nextObject(); ++i) {
                }
        }
        database->allRecordedFilePathsWithError(nullptr);
    }
    std::printf("%d of %d mutated databases refused to open\n", failures, runs);
}

} // namespace vlchecksumdatabasetests

namespace vlchecksumdatabasetests {

TEST_F(VLChecksumDatabaseTest, OnlyAnUpToDateRecordIsStampedWithTheNewGeneration)
{
    const Date date(412345678.123456789);
    auto first = open();
    auto folderRecord = makeRecord(QStringLiteral("Masters"), 2);
    store(first, {makeRecord(QStringLiteral("a.jpg"), 1, 1, QByteArray(16, 'x')), folderRecord});
    first->closeDatabase();

    const struct {
        const char* what;
        QString key;
        std::optional<Date> date;
        std::optional<std::int64_t> size;
        bool stamped;
    } rows[] = {
        {"same date and size", "a.jpg", date, 1, true},
        {"one byte more", "a.jpg", date, 2, false},
        {"a microsecond later", "a.jpg", date.addingTimeInterval(1e-6), 1, false},
        {"no size against a size", "a.jpg", date, std::nullopt, false},
        {"a folder: no size on either side", "Masters", date, std::nullopt, true},
        {"no record", "none.jpg", date, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto database = open();
        bool stamped = !row.stamped;
        ErrorPtr error;
        ASSERT_TRUE(database->updateGenerationIfUpToDate(library() + QLatin1Char('/') + row.key, row.date, row.size,
                                                         &stamped, &error));
        EXPECT_EQ(stamped, row.stamped);
        const platform::Value generation = readValue(
            databasePath(), QStringLiteral("SELECT generationNumber FROM checksum_records WHERE filePath='%1'").arg(row.key));
        if (row.stamped) {
            EXPECT_EQ(generation, platform::Value(static_cast<long long>(database->generationNumber())));
        } else if (generation.hasValue()) {
            EXPECT_NE(generation, platform::Value(static_cast<long long>(database->generationNumber())));
        }
    }
    // Stamping keeps everything else, the digest included.
    EXPECT_EQ(readValue(databasePath(), QStringLiteral("SELECT hex(checksum) FROM checksum_records WHERE filePath='a.jpg'")),
              platform::Value(QString::fromLatin1(QByteArray(16, 'x').toHex().toUpper())));
}

} // namespace vlchecksumdatabasetests
