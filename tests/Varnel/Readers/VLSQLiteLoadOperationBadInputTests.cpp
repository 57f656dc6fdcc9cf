// The iPhoto 8 reader on damaged libraries: databases cut short or missing
// tables and columns end the read with SQLite's error (and a chain falls back
// to its next reader), odd values and keys are skipped, a malformed
// AlbumData2.xml reads as empty, a database left with a hot journal is read
// from a private copy, and mutated libraries never crash the read or change
// the library.

#include "Varnel/Readers/IPhoto8ReaderTestSupport.h"
#include "Varnel/Readers/ScriptedReader.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteError.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ip8test;
using fixtures::ImageFile;
using platform::Value;

namespace {

class IPhoto8ReaderBadInputTest : public IPhoto8ReaderTest
{
protected:
    // The sample library with a smart album whose conditions decode.
    static fixtures::LibraryDescription library()
    {
        fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
        description.albums[3].conditions->filterArrayData = fixtures::archivedSmartConditions(
            {{{QStringLiteral("Type"), Value(6)}, {QStringLiteral("Operation"), Value(5)},
              {QStringLiteral("IntArg1"), Value(4)}}});
        return description;
    }
};

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir()) {
            QDir().mkpath(target);
        } else {
            ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
        }
    }
}

// ---- damage that ends the read

TEST_F(IPhoto8ReaderBadInputTest, DamagedDatabasesEndTheReadWithSQLitesError)
{
    // Enough photos that SqFileImage spans several pages.
    const auto manyPhotos = [](fixtures::LibraryDescription& d) {
        for (int i = 0; i < 120; ++i) {
            const QString name = QStringLiteral("IMG_%1").arg(1000 + i);
            d.photos.push_back({.id = 10 + i, .name = name, .date = fixtures::utcDate(2011, 5, 12, 12), .event = 1,
                                .files = {ImageFile::original(QStringLiteral("Originals/2011/Coast/%1.JPG").arg(name))}});
        }
    };
    const struct {
        const char* why;
        std::function<void(fixtures::LibraryDescription&)> describe;
        const char* database;  // SQL run on it after the build, when given
        const char* sql;
        const char* damagedPageOf = nullptr;  // a page in the middle of this table of iPhotoMain.db overwritten
    } rows[] = {
        // Rows before the damaged page read well; the step error then ends
        // the read, never a read in which photos have no image files.
        {"a damaged page of SqFileImage", manyPhotos, nullptr, nullptr, "SqFileImage"},
        {"a damaged page of SqPhotoInfo", manyPhotos, nullptr, nullptr, "SqPhotoInfo"},
        {"a damaged page of SqEvent", {}, nullptr, nullptr, "SqEvent"},
        {"iPhotoMain.db cut short", [](auto& d) { d.damage.databaseSizes = {{fixtures::Database::Main, 9000}}; },
         nullptr, nullptr},
        {"iPhotoAux.db missing", [](auto& d) { d.damage.missingDatabases = {fixtures::Database::Aux}; }, nullptr,
         nullptr},
        {"face.db is not a database", [](auto& d) { d.markers.faceDatabaseStub = QByteArray(4096, 'x'); }, nullptr,
         nullptr},
        {"no SqKeyword table", {}, "iPhotoMain.db", "DROP TABLE SqKeyword"},
        {"no SqAlbum table", {}, "iPhotoMain.db", "DROP TABLE SqAlbum"},
        {"no SqFileInfo table", {}, "iPhotoMain.db", "DROP TABLE SqFileInfo"},
        // A column the rows cannot be used without; a missing caption or
        // model column reads as no value (VLReaderTableColumnsTests).
        {"no event column",
         {}, "iPhotoMain.db",
         "CREATE TABLE t AS SELECT primaryKey, photoDate, caption FROM SqPhotoInfo; DROP TABLE SqPhotoInfo; "
         "ALTER TABLE t RENAME TO SqPhotoInfo"},
    };
    for (const auto& row : rows) {
        fixtures::LibraryDescription description = library();
        if (row.describe)
            row.describe(description);
        const fixtures::BuiltLibrary built = build(description);
        if (row.database)
            executeSql(built.filePath(QString::fromLatin1(row.database)), QString::fromLatin1(row.sql));
        if (row.damagedPageOf) {
            ASSERT_FALSE(readertest::overwriteMiddlePageOfTable(built.filePath("iPhotoMain.db"),
                                                                QString::fromLatin1(row.damagedPageOf))
                             .isEmpty())
                << row.why;
        }
        const Read read = readFolder(built.path);
        ASSERT_TRUE(read.error) << row.why;
        EXPECT_EQ(read.error->domain(), platform::SqliteErrorDomain) << row.why << ": "
                                                                     << read.error->localizedDescription().toStdString();
    }
}

TEST_F(IPhoto8ReaderBadInputTest, AChainFallsBackToItsNextReaderWhenTheDatabaseIsDamaged)
{
    fixtures::LibraryDescription description = library();
    description.damage.databaseSizes = {{fixtures::Database::Main, 9000}};
    const fixtures::BuiltLibrary built = build(description);
    const auto archive = makeArchive(makeLibrary(built.path));

    auto chain = std::make_shared<VLMultiLoadOperation>();
    chain->setLoadMode(0);
    chain->addLoadOperation(std::make_shared<VLSQLiteLoadOperation>());
    readertest::ScriptedReader::Script script;
    script.photoCount = 2;
    // The album-data reader's place at the end of every chain.
    auto next = readertest::ScriptedReader::make(script);
    chain->addLoadOperation(next);
    chain->setLogger(readertest::recordingLogger(m_log));
    archive->loadWithOperation(chain, nullptr, 0.0f, false, false, true);

    EXPECT_FALSE(chain->operationError());
    EXPECT_EQ(logLines(QStringLiteral("using VLSQLiteLoadOperation failed, falling back")).size(), 1);
    EXPECT_EQ(archive->photos().value_or(std::vector<VLPhoto*>{}).size(), 2u);
}

// ---- damage that a read survives

TEST_F(IPhoto8ReaderBadInputTest, OddKeysAreSkippedAndValuesOfTheWrongTypeReadAsNoValue)
{
    fixtures::LibraryDescription description = library();
    description.keywords.push_back({.id = 2, .title = QStringLiteral("Cliff")});
    const fixtures::BuiltLibrary built = build(description);
    executeSql(built.filePath("iPhotoMain.db"),
            "UPDATE SqKeyword SET primaryKey = -2 WHERE primaryKey = 2;"
            "UPDATE SqPhotoInfo SET primaryKey = 0 WHERE primaryKey = 3;"
            "UPDATE SqPhotoInfo SET ranking = 'lots', photoDate = X'00', isVisible = 'yes', city = 'Paris', "
            "caption = 12 WHERE primaryKey = 2;"
            "UPDATE SqEvent SET displayOrder = 'first' WHERE primaryKey = 1;"
            "UPDATE SqFileImage SET imageType = 'one' WHERE photoKey = 1 AND imageType = 5;"
            "UPDATE SqAlbum SET parent = 'none', siblingOrder = X'01' WHERE primaryKey = 100;"
            "UPDATE AlbumsPhotosJoin SET sqPhotoInfo = 'two' WHERE sqAlbum = 100 AND sqPhotoInfo = 2;");
    const Read read = readFolder(built.path);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();

    EXPECT_EQ(read.archive->keywords().value_or(std::vector<VLKeyword*>{}).size(), 1u);
    EXPECT_FALSE(read.archive->photoWithID(3));
    EXPECT_FALSE(read.archive->photoWithID(0));
    EXPECT_EQ(logLines(QStringLiteral("Skipping a row of SqKeyword")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Skipping a row of SqPhotoInfo")).size(), 1);

    VLPhoto* harbour = read.archive->photoWithID(2);
    ASSERT_TRUE(harbour);
    EXPECT_TRUE(harbour->valueForKey("rating").isNone());
    EXPECT_TRUE(harbour->valueForKey("date").isNone());
    EXPECT_EQ(harbour->name(), QStringLiteral("12"));
    EXPECT_TRUE(harbour->places().toVector().empty());

    VLPhoto* cliffs = read.archive->photoWithID(1);
    ASSERT_TRUE(cliffs);
    std::set<std::int32_t> types;
    for (VLImageFile* file : cliffs->imageFiles())
        types.insert(file->imageTypeValue());
    EXPECT_EQ(types, (std::set<std::int32_t>{1, 6}));

    VLAlbum* favourites = read.archive->albumWithID(100);
    ASSERT_TRUE(favourites);
    EXPECT_EQ(ip8IDs(favourites->photoIDList()), std::vector<std::int64_t>{1});
    EXPECT_EQ(groupOutline(*read.archive, 4).size(), 2);
}

// Keys beyond 2^31-1 are skipped with one line: the visibility vectors would
// grow to them (2^32 took minutes and hundreds of megabytes, 2^63-1 threw).
TEST_F(IPhoto8ReaderBadInputTest, KeysBeyondThirtyOneBitsAreSkipped)
{
    for (const std::int64_t key : {std::int64_t{2147483647}, std::int64_t{2147483648},
                                   std::int64_t{9223372036854775807}, std::int64_t{4294967296}}) {
        SCOPED_TRACE(key);
        m_log->clear();
        const Read read = readLibrary(oneEventLibrary({{.id = 1}, {.id = key, .visible = false}}));
        ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
        const bool usable = key <= 2147483647;
        EXPECT_EQ(static_cast<bool>(read.archive->photoWithID(key)), usable);
        EXPECT_TRUE(read.archive->photoWithID(1));
        EXPECT_EQ(logLines(QStringLiteral("Skipping a row of SqPhotoInfo")).size(), usable ? 0 : 1);
    }
}

TEST_F(IPhoto8ReaderBadInputTest, AMalformedAlbumData2ReadsAsEmpty)
{
    const fixtures::BuiltLibrary built = build(library());
    testsupport::writeFile(built.filePath("AlbumData2.xml"), QByteArray("<?xml version=\"1.0\"?><plist><dict><key>"));
    const Read read = readFolder(built.path);
    ASSERT_FALSE(read.error);
    auto* months = dynamic_cast<VLSmartAlbum*>(read.archive->albumWithID(999002));
    ASSERT_TRUE(months);
    EXPECT_TRUE(months->name().isEmpty());
    auto* flagged = dynamic_cast<VLSmartAlbum*>(read.archive->albumWithID(999035));
    ASSERT_TRUE(flagged);
    EXPECT_TRUE(ip8IDs(flagged->photoIDList()).empty());
}

// A pipe or an endless device where the library keeps a property list never
// blocks the read: the file counts as absent (AlbumData2.xml then reads as
// empty) and the databases are read as ever.
TEST_F(IPhoto8ReaderBadInputTest, SpecialFilesInPlaceOfPropertyListsCountAsAbsent)
{
    using fixtures::SpecialFile;
    const struct {
        const char* file;
        SpecialFile kind;
        bool smartAlbumNames;  // AlbumData2.xml still read
    } rows[] = {
        {"AlbumData2.xml", SpecialFile::Pipe, false},
        {"AlbumData2.xml", SpecialFile::EndlessDevice, false},
        {"AlbumData.xml", SpecialFile::Pipe, true},
        {"AlbumData.xml", SpecialFile::EndlessDevice, true},
        {"Info.plist", SpecialFile::Pipe, true},
        {"Info.plist", SpecialFile::EndlessDevice, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + (row.kind == SpecialFile::Pipe ? " as a pipe" : " as a device"));
        fixtures::LibraryDescription description = library();
        description.name = QStringLiteral("Special %1").arg(++n);
        description.damage.specialFiles = {{QString::fromLatin1(row.file), row.kind}};
        const fixtures::BuiltLibrary built = build(description);
        const Read read = readFolder(built.path);
        ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
        EXPECT_TRUE(read.archive->photoWithID(1));
        auto* months = dynamic_cast<VLSmartAlbum*>(read.archive->albumWithID(999002));
        ASSERT_TRUE(months);
        EXPECT_EQ(months->name().isEmpty(), !row.smartAlbumNames);
    }
}

TEST_F(IPhoto8ReaderBadInputTest, ADatabaseWithAHotJournalIsReadFromAPrivateCopy)
{
    const fixtures::BuiltLibrary built = build(library());
    const QString main = built.filePath("iPhotoMain.db");
    // A writer that stopped mid-transaction: the journal holds the old pages.
    {
        platform::SqliteDatabase database(main);
        platform::ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error));
        ASSERT_TRUE(database.executeScript("PRAGMA journal_mode = DELETE; BEGIN IMMEDIATE; "
                                           "UPDATE SqPhotoInfo SET caption = 'half written'; "
                                           "PRAGMA cache_size = 1;",
                                           &error));
        // Copy the database and its journal as they are now, mid-transaction.
        QFile::remove(main + ".hot");
        QFile::remove(main + "-journal.hot");
        ASSERT_TRUE(QFile::copy(main, main + ".hot"));
        if (QFileInfo::exists(main + "-journal")) {
            ASSERT_TRUE(QFile::copy(main + "-journal", main + "-journal.hot"));
        }
        ASSERT_TRUE(database.executeScript("ROLLBACK", &error));
    }
    if (!QFileInfo::exists(main + "-journal.hot"))
        GTEST_SKIP() << "SQLite wrote no journal for the open transaction";
    QFile::remove(main);
    ASSERT_TRUE(QFile::rename(main + ".hot", main));
    ASSERT_TRUE(QFile::rename(main + "-journal.hot", main + "-journal"));

    const Read read = readFolder(built.path);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    ASSERT_TRUE(read.archive->photoWithID(1));
    EXPECT_EQ(read.archive->photoWithID(1)->name(), QStringLiteral("Cliffs")) << "the journal was rolled back";
    EXPECT_TRUE(QFileInfo::exists(main + "-journal")) << "the library's journal stays where it was";
}

// ---- fuzzing

// Every mutated library ends in success or an error, never a crash or a
// caught exception, within the time and memory bounds of one input; the read
// leaves the mutated library as it found it (checked by readFolder), and a
// successful read keeps every object whose table the mutation did not touch.
TEST_F(IPhoto8ReaderBadInputTest, MutatedLibrariesEndInSuccessOrAnErrorAndStayUnchanged)
{
    const fixtures::BuiltLibrary pristine = build(library());
    const Read whole = readFolder(pristine.path);
    ASSERT_FALSE(whole.error);
    const auto wholeIDs = readertest::entityIDs(*whole.archive);
    // Each entity and the tables of iPhotoMain.db its rows come from.
    const std::map<QString, QStringList> sources{
        {QStringLiteral("VLPhoto"), {QStringLiteral("SqPhotoInfo")}},
        {QStringLiteral("VLEvent"), {QStringLiteral("SqEvent")}},
        {QStringLiteral("VLKeyword"), {QStringLiteral("SqKeyword")}},
        {QStringLiteral("VLAlbum"), {QStringLiteral("SqAlbum"), QStringLiteral("SqFilterAlbum"), QStringLiteral("SqEvent")}},
    };
    // First a page in the middle of each main table.
    const QStringList pageDamage{QStringLiteral("SqPhotoInfo"), QStringLiteral("SqFileImage"), QStringLiteral("SqEvent"),
                                 QStringLiteral("SqKeyword"), QStringLiteral("SqAlbum"), QStringLiteral("AlbumsPhotosJoin")};
    const int inputs = readertest::fuzzInputCount(200);
    readertest::InputBudget budget;
    int failures = 0;
    for (int input = 0; input < inputs; ++input) {
        readertest::LibraryMutator mutator(static_cast<std::uint64_t>(input) * 7919 + 17);
        const QString copy = m_folder.filePath(QStringLiteral("fuzz-%1").arg(input));
        copyFolder(pristine.path, copy);
        QString what;
        bool conditions = false;
        if (input < pageDamage.size()) {
            what = mutator.damagePage(copy + "/iPhotoMain.db", pageDamage.at(input));
        } else if (input % 4 == 0) {
            conditions = true;
            // The archived conditions of the smart album, damaged in place.
            QByteArray conditions = library().albums[3].conditions->filterArrayData;
            const int flips = 1 + static_cast<int>(mutator.random()() % 6);
            for (int i = 0; i < flips && !conditions.isEmpty(); ++i) {
                const auto at = static_cast<qsizetype>(mutator.random()() % static_cast<std::uint64_t>(conditions.size()));
                conditions[at] = static_cast<char>(conditions[at] ^ static_cast<char>(1 + mutator.random()() % 255));
            }
            if (mutator.random()() % 3 == 0)
                conditions.truncate(static_cast<qsizetype>(mutator.random()() % static_cast<std::uint64_t>(conditions.size() + 1)));
            platform::SqliteDatabase database(copy + "/iPhotoMain.db");
            platform::ErrorPtr error;
            ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error));
            ASSERT_TRUE(database.executeUpdate(QStringLiteral("UPDATE SqFilterAlbum SET filterArrayData = ?"),
                                               {Value(conditions)}, &error));
            what = QStringLiteral("conditions");
        } else {
            what = mutator.mutateLibrary(copy);
        }
        SCOPED_TRACE(what.toStdString());
        budget.start();
        const Read read = readFolder(copy, [&](VLSQLiteLoadOperation& reader) {
            reader.setLoadSmartAlbumFilters(input % 2 == 0);
        });
        const QString over = budget.exceeded();
        EXPECT_TRUE(over.isEmpty()) << over.toStdString();
        EXPECT_FALSE(readertest::isCaughtException(read.error)) << read.error->localizedDescription().toStdString();
        if (read.error) {
            ++failures;
        } else {
            const auto ids = readertest::entityIDs(*read.archive);
            for (const auto& [entity, tables] : sources) {
                const bool touched = std::any_of(tables.begin(), tables.end(), [&](const QString& table) {
                    return mutator.mayHaveTouched(QStringLiteral("iPhotoMain.db"), table)
                           || (conditions && table == QLatin1String("SqFilterAlbum"));
                });
                if (!touched) {
                    EXPECT_EQ(ids.at(entity), wholeIDs.at(entity)) << entity.toStdString() << " lost rows";
                }
            }
        }
        QDir(copy).removeRecursively();
        if (HasFatalFailure())
            return;
    }
    RecordProperty("inputs", inputs);
    RecordProperty("failures", failures);
}

} // namespace
