#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/VLManagedObject/VLImageFileDiskAccess.h"

#include "Platform/Files/FileManager.h"
#include "support/TestSupport.h"
#include "support/UnprivilegedThread.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using platform::ErrorPtr;

namespace vlfilemanagertests {

// Counts every question put to the disk.
class CountingFileManager : public platform::FileManager
{
public:
    mutable std::atomic<int> calls{0};

    bool fileExistsAtPath(const QString& path, bool* isDirectory) const override
    {
        ++calls;
        return platform::FileManager::fileExistsAtPath(path, isDirectory);
    }
    bool itemExistsAtPath(const QString& path) const override
    {
        ++calls;
        return platform::FileManager::itemExistsAtPath(path);
    }
    std::optional<platform::FileStatus> statusOfItemAtPath(const QString& path, bool followLink,
                                                           ErrorPtr* error) const override
    {
        ++calls;
        return platform::FileManager::statusOfItemAtPath(path, followLink, error);
    }
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, ErrorPtr* error) const override
    {
        ++calls;
        return platform::FileManager::contentsOfDirectoryAtPath(path, error);
    }
};

fixtures::ChecksumRecord folderRecord(const QString& path)
{
    return {.filePath = path, .modDate = 50.0, .fileSize = std::nullopt, .fileType = 2};
}

fixtures::ChecksumRecord fileRecord(const QString& path, std::int64_t size, double modDate)
{
    return {.filePath = path, .modDate = modDate, .fileSize = size, .fileType = 1};
}

// A library whose "Originals" tree is recorded but gone from the disk, with
// names on disk that differ from the recorded ones in case or normalisation.
fixtures::BuiltLibrary buildMockLibrary(const QString& folder)
{
    using namespace fixtures;
    LibraryDescription library;
    library.kind = LibraryKind::Files;
    library.name = QStringLiteral("Mock Library");
    library.extension = QStringLiteral("photolibrary");
    const FileContent tenBytes{.kind = ContentKind::Placeholder, .size = 10};
    library.looseFiles = {
        {.relativePath = QStringLiteral("Masters/present.jpg"), .content = tenBytes},
        {.relativePath = QStringLiteral("Masters/Café.jpg"), .content = tenBytes, .nameOnDisk = NameOnDisk::Decomposed},
        {.relativePath = QStringLiteral("Masters/Upper.JPG"), .content = tenBytes, .nameOnDisk = NameOnDisk::OtherCase},
        {.relativePath = QStringLiteral("Masters/Ünïcode Folder/inner.jpg"), .content = tenBytes,
         .nameOnDisk = NameOnDisk::Decomposed},
    };
    library.checksums = ChecksumDatabase{
        .records = {folderRecord(QStringLiteral("Originals")), folderRecord(QStringLiteral("Originals/2012")),
                    fileRecord(QStringLiteral("Originals/2012/a.jpg"), 1234, 100),
                    folderRecord(QStringLiteral("Originals/2012/Sub")),
                    fileRecord(QStringLiteral("Originals/2012/Sub/c.jpg"), 7, 300),
                    folderRecord(QStringLiteral("Originals/2013")),
                    fileRecord(QStringLiteral("Originals/2013/b.jpg"), 99, 200),
                    fileRecord(QStringLiteral("Masters/present.jpg"), 555, 400)}};
    return LibraryBuilder::build(library, folder);
}

// The size and date asked with a plain path equal those of resourceValuesForKeys(), failures included.
void expectSizeAndDateAsResourceValues(VLFileManager& manager, const QString& path)
{
    using K = VLResourceKey;
    ErrorPtr urlError;
    const auto values =
        manager.resourceValuesForKeys({K::FileSize, K::ContentModificationDate}, QUrl::fromLocalFile(path), &urlError);
    ErrorPtr plainError;
    const auto plain = manager.sizeAndModificationDateOfFileAtPath(path, &plainError);
    ASSERT_EQ(plain.has_value(), values.has_value());
    EXPECT_EQ(plainError != nullptr, urlError != nullptr);
    if (!values)
        return;
    const auto size = values->find(K::FileSize);
    const auto date = values->find(K::ContentModificationDate);
    EXPECT_EQ(plain->fileSize, size == values->end() ? std::nullopt : std::optional(size->second.toInt64()));
    EXPECT_EQ(plain->modificationDate, date == values->end() ? std::nullopt : std::optional(date->second.toDate()));
}

QStringList pathsOf(const std::vector<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths << url.toLocalFile();
    return paths;
}

class VLFileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { library = buildMockLibrary(folder.path()).path; }
    QString at(const QString& relative) const { return library + QLatin1Char('/') + relative; }

    testsupport::TemporaryFolder folder;
    QString library;
};

// The edge cases of the mock file system, each asked with mock mode off and on.
TEST_F(VLFileManagerTest, answersFromDiskAndRecordsByMode)
{
    struct Row
    {
        const char* what;
        QString path;
        bool mock;
        bool exists;
        std::uint64_t size;
        std::optional<VLResourceValues> values;  // nullopt: no values, an error
    };
    using K = VLResourceKey;
    const platform::Value noDirectory(false);
    const std::vector<Row> rows = {
        {"missing recorded file, mock off", at("Originals/2012/a.jpg"), false, false, 0, std::nullopt},
        {"missing recorded file, mock on", at("Originals/2012/a.jpg"), true, true, 1234,
         VLResourceValues{{K::FileSize, platform::Value(std::int64_t(1234))},
                          {K::ContentModificationDate, platform::Value(platform::Date(100))},
                          {K::IsDirectory, noDirectory}}},
        {"missing recorded folder, mock on", at("Originals/2013"), true, true, 0,
         VLResourceValues{{K::ContentModificationDate, platform::Value(platform::Date(50))},
                          {K::IsDirectory, platform::Value(true)}}},
        {"missing file without a record, mock on", at("Originals/2012/none.jpg"), true, false, 0, VLResourceValues{}},
        {"path outside every library, mock on", folder.filePath("elsewhere.jpg"), true, false, 0, VLResourceValues{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VLFileManager manager;
        manager.setMockFilesystem(row.mock);
        EXPECT_EQ(manager.fileExistsAtPath(row.path), row.exists);
        ErrorPtr error;
        EXPECT_EQ(manager.totalSizeOfFileAtPath(row.path, &error), row.size);
        EXPECT_FALSE(error);
        const auto values = manager.resourceValuesForKeys(
            {K::FileSize, K::ContentModificationDate, K::IsDirectory}, QUrl::fromLocalFile(row.path), &error);
        EXPECT_EQ(values, row.values);
        EXPECT_EQ(error != nullptr, !row.values.has_value());
        expectSizeAndDateAsResourceValues(manager, row.path);
    }
}

// Names that a file URL escapes, folders, names found without regard to case
// and missing files: the plain path answers as the URL does, with mock mode
// off and on, and from prefetched statuses.
TEST_F(VLFileManagerTest, sizeAndDateByPathAnswerAsResourceValues)
{
    QStringList paths;
    for (const QString& name : {QStringLiteral("a#b.jpg"), QStringLiteral("100%25 %.jpg"), QStringLiteral("what?.jpg"),
                                QStringLiteral("two  spaces;=.jpg"), QStringLiteral("[x]+{y}.jpg")}) {
        paths << at(QStringLiteral("Masters/") + name);
        testsupport::writeFile(paths.last(), name.toUtf8());
    }
    paths << at("Masters") << at("MASTERS/UPPER.JPG") << at("Masters/Café.jpg") << at("Masters/present.jpg")
          << at("Originals/2012/a.jpg") << at("Originals/2013") << at("Masters/none.jpg")
          << folder.filePath("elsewhere.jpg");
    for (const bool mock : {false, true}) {
        for (const bool prefetched : {false, true}) {
            VLFileManager manager;
            manager.setMockFilesystem(mock);
            if (prefetched)
                manager.prefetchStatusesOfPaths(paths, 2);
            for (const QString& path : paths) {
                SCOPED_TRACE(QStringLiteral("%1, mock %2, prefetched %3").arg(path).arg(mock).arg(prefetched).toStdString());
                expectSizeAndDateAsResourceValues(manager, path);
            }
        }
    }
    VLFileManager manager;
    const auto escaped = manager.sizeAndModificationDateOfFileAtPath(paths.first(), nullptr);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->fileSize, 7);
}

TEST_F(VLFileManagerTest, filesOnDiskWinOverTheirRecords)
{
    for (const bool mock : {false, true}) {
        SCOPED_TRACE(mock ? "mock on" : "mock off");
        VLFileManager manager;
        manager.setMockFilesystem(mock);
        EXPECT_TRUE(manager.fileExistsAtPath(at("Masters/present.jpg")));
        ErrorPtr error;
        EXPECT_EQ(manager.totalSizeOfFileAtPath(at("Masters/present.jpg"), &error), 10u);
        const auto values = manager.resourceValuesForKeys({VLResourceKey::FileSize, VLResourceKey::IsDirectory},
                                                          QUrl::fromLocalFile(at("Masters/present.jpg")), &error);
        ASSERT_TRUE(values);
        EXPECT_EQ(values->at(VLResourceKey::FileSize), platform::Value(std::int64_t(10)));
        EXPECT_EQ(values->at(VLResourceKey::IsDirectory), platform::Value(false));
    }
}

TEST_F(VLFileManagerTest, enumeratesAMissingFolderFromItsRecordsDepthFirst)
{
    VLFileManager manager;
    EXPECT_EQ(manager.enumeratorAtURL(QUrl::fromLocalFile(at("Originals")), {}, 0, {}), nullptr);

    manager.setMockFilesystem(true);
    const auto enumerator = manager.enumeratorAtURL(QUrl::fromLocalFile(at("Originals")), {}, 0, {});
    ASSERT_TRUE(enumerator);
    EXPECT_EQ(pathsOf(enumerator->allObjects()),
              (QStringList{at("Originals/2012"), at("Originals/2012/Sub"), at("Originals/2012/Sub/c.jpg"),
                           at("Originals/2012/a.jpg"), at("Originals/2013"), at("Originals/2013/b.jpg")}));
    EXPECT_EQ(pathsOf(manager.enumeratorAtURL(QUrl::fromLocalFile(at("Originals/2013/")), {}, 0, {})->allObjects()),
              (QStringList{at("Originals/2013/b.jpg")}));
    EXPECT_EQ(manager.enumeratorAtURL(QUrl::fromLocalFile(folder.filePath("Gone")), {}, 0, {}), nullptr);
}

TEST_F(VLFileManagerTest, enumeratesAFolderOnDiskWithItsOptions)
{
    testsupport::writeFile(at("Masters/.hidden"), "x");
    VLFileManager manager;
    const QUrl masters = QUrl::fromLocalFile(at("Masters"));
    const QStringList all = pathsOf(manager.enumeratorAtURL(masters, {}, 0, {})->allObjects());
    EXPECT_TRUE(all.contains(at("Masters/.hidden")));
    EXPECT_TRUE(all.contains(at("Masters/present.jpg")));
    const qsizetype folderAt = all.indexOf(QRegularExpression(QStringLiteral(".*/Masters/[^/]*Folder$")));
    ASSERT_GE(folderAt, 0);
    EXPECT_TRUE(all.value(folderAt + 1).endsWith(QStringLiteral("/inner.jpg")));  // each folder before its contents

    const QStringList shallow = pathsOf(
        manager
            .enumeratorAtURL(masters, {},
                             VLDirectoryEnumerationSkipsHiddenFiles | VLDirectoryEnumerationSkipsSubdirectoryDescendants,
                             {})
            ->allObjects());
    EXPECT_FALSE(shallow.contains(at("Masters/.hidden")));
    EXPECT_EQ(shallow.filter(QStringLiteral("inner.jpg")), QStringList());
    EXPECT_EQ(shallow.size(), all.size() - 2);
}

// Statuses read ahead (on one thread or several) answer both questions without
// asking the disk again; a path not found is looked up as before (Mac names,
// records in mock mode); once forgotten, the disk is asked again.
TEST_F(VLFileManagerTest, prefetchedStatusesAnswerUntilForgotten)
{
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        QStringList files;
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("read%1").arg(threads))));
        for (int i = 0; i < 200; ++i) {
            files << folder.filePath(QStringLiteral("read%1/%2.jpg").arg(threads).arg(i));
            testsupport::writeFile(files.last(), QByteArray(i, 'x'));
        }
        const QString otherCase = at("MASTERS/UPPER.JPG");
        const QString recorded = at("Originals/2012/a.jpg");
        auto counting = std::make_shared<CountingFileManager>();
        VLFileManager manager;
        manager.setFileManager(counting);
        manager.prefetchStatusesOfPaths(QStringList(files) << otherCase << recorded, threads);
        EXPECT_EQ(counting->calls, 202);

        counting->calls = 0;
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(manager.fileExistsAtPath(files[i]));
            ErrorPtr error;
            const auto values =
                manager.resourceValuesForKeys({VLResourceKey::FileSize, VLResourceKey::ContentModificationDate},
                                              QUrl::fromLocalFile(files[i]), &error);
            ASSERT_TRUE(values);
            EXPECT_EQ(values->at(VLResourceKey::FileSize), platform::Value(std::int64_t(i)));
            const auto status = platform::FileManager().statusOfItemAtPath(files[i], true, nullptr);
            ASSERT_TRUE(status);
            EXPECT_EQ(values->at(VLResourceKey::ContentModificationDate), platform::Value(status->modificationDate));
        }
        EXPECT_EQ(counting->calls, 0);

        EXPECT_TRUE(manager.fileExistsAtPath(otherCase));
        EXPECT_FALSE(manager.fileExistsAtPath(recorded));
        manager.setMockFilesystem(true);
        EXPECT_TRUE(manager.fileExistsAtPath(recorded));
        manager.setMockFilesystem(false);

        ASSERT_TRUE(QFile::remove(files[0]));
        manager.forgetPrefetchedStatuses();
        EXPECT_FALSE(manager.fileExistsAtPath(files[0]));
        ErrorPtr error;
        EXPECT_FALSE(manager.resourceValuesForKeys({VLResourceKey::FileSize}, QUrl::fromLocalFile(files[0]), &error));
        EXPECT_TRUE(error);
    }
}

TEST_F(VLFileManagerTest, findsMacNamesWithoutRegardToCaseAndNormalisation)
{
    VLFileManager manager;
    const QString decomposed = QStringLiteral("Café.jpg").normalized(QString::NormalizationForm_D);
    const QStringList folders = QDir(at("Masters")).entryList({QStringLiteral("*Folder")}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    struct Row
    {
        QString asked;
        QString onDisk;  // null: nothing there
    };
    const std::vector<Row> rows = {
        {at("Masters/present.jpg"), at("Masters/present.jpg")},
        {at("Masters/Café.jpg"), at("Masters/") + decomposed},
        {at("MASTERS/UPPER.JPG"), at("Masters/uPPER.jpg")},
        {at("masters/ünïcode folder/INNER.jpg"), at("Masters/") + folders.first() + "/inner.jpg"},
        {at("Masters/") + QStringLiteral("ÜNÏCODE FOLDER").normalized(QString::NormalizationForm_D) + "/inner.jpg",
         at("Masters/") + folders.first() + "/inner.jpg"},
        {at("Masters/nothing.jpg"), QString()},
        {at("Masters/../Masters/present.jpg"), at("Masters/../Masters/present.jpg")},  // exact lookups are as given
        {at("Masters/../masters/present.jpg"), QString()},  // never a lookup that climbs
        {at("Masters/./masters/present.jpg"), QString()},  // nor one through "."
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked.toStdString());
        EXPECT_EQ(manager.resolvedPath(row.asked), row.onDisk);
        EXPECT_EQ(manager.fileExistsAtPath(row.asked), !row.onDisk.isNull());
    }
    ErrorPtr error;
    EXPECT_EQ(manager.totalSizeOfFileAtPath(at("Masters/CAFÉ.JPG"), &error), 10u);

    // A name added after its folder was listed is found: the listing follows the folder's date.
    EXPECT_FALSE(manager.fileExistsAtPath(at("Masters/late.jpg")));
    testsupport::writeFile(at("Masters/Late.JPG"), "late");
    EXPECT_EQ(manager.resolvedPath(at("Masters/late.jpg")), at("Masters/Late.JPG"));
}

// A folder missing as named is looked for once; its files then cost a question
// for themselves and one for the folder above that decided the answer, as long
// as that folder keeps its date and inode. Folders changed in the last moments
// are looked at every time: a change within one clock tick keeps a folder's date.
TEST_F(VLFileManagerTest, aMissingFolderIsLookedForOnceWhileTheFoldersAboveKeepTheirDates)
{
    const platform::Date past = platform::Date::fromTimeIntervalSince1970(1577836800.0);  // 2020-01-01
    const QString settled = at("Settled");
    const QString fresh = at("Fresh");
    fixtures::makeFolder(settled);
    fixtures::makeFolder(fresh);
    fixtures::setFileTime(settled, past);

    auto counting = std::make_shared<CountingFileManager>();
    VLFileManager manager;
    manager.setFileManager(counting);
    for (const QString& top : {settled, fresh}) {
        SCOPED_TRACE(top.toStdString());
        EXPECT_FALSE(manager.fileExistsAtPath(top + "/Gone/Deeper/first.jpg"));
        for (int i = 0; i < 3; ++i) {
            counting->calls = 0;
            EXPECT_FALSE(manager.fileExistsAtPath(top + QStringLiteral("/Gone/Deeper/%1.jpg").arg(i)));
            if (top == settled)
                EXPECT_EQ(counting->calls.load(), 2);
            else
                EXPECT_GT(counting->calls.load(), 2);
        }
    }
}

// What was remembered of a missing folder never outlives a change that makes
// the whole lookup answer otherwise.
TEST_F(VLFileManagerTest, aRememberedMissingFolderFollowsChangesAboveIt)
{
    const platform::Date past = platform::Date::fromTimeIntervalSince1970(1577836800.0);  // 2020-01-01
    struct Row
    {
        const char* what;
        QStringList files;    // written first; every folder on the way is then dated in the past
        QString asked;
        QString foundBefore;  // null: nothing
        std::function<void(const QString& top)> change;
        QString foundAfter;
    };
    const std::vector<Row> rows = {
        {"the folder appears under another case", {}, "Sub/x.jpg", QString(),
         [](const QString& top) { fixtures::writeWholeFile(top + "/SUB/X.JPG", "x"); }, "SUB/X.JPG"},
        {"the folder appears as named beside the other case", {"Other/two.jpg"}, "other/two.jpg", "Other/two.jpg",
         [](const QString& top) { fixtures::makeFolder(top + "/other"); }, QString()},
        {"the folder found under another case goes away", {"Other/two.jpg"}, "other/two.jpg", "Other/two.jpg",
         [](const QString& top) { ASSERT_TRUE(QDir(top).rename("Other", "Moved")); }, QString()},
        {"a file appears in the folder found under another case", {"Other/two.jpg"}, "other/three.jpg", QString(),
         [](const QString& top) { fixtures::writeWholeFile(top + "/Other/Three.jpg", "3"); }, "Other/Three.jpg"},
        {"the folder above is put in another's place with the same date", {"Sub/four.jpg"}, "sub/four.jpg",
         "Sub/four.jpg",
         [past](const QString& top) {
             ASSERT_TRUE(QDir().rename(top, top + "-old"));
             fixtures::writeWholeFile(top + "/SUB/four.jpg", "4");
             fixtures::setFileTime(top, past);
         },
         "SUB/four.jpg"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString top = at(QStringLiteral("Row%1").arg(index++));
        fixtures::makeFolder(top);
        for (const QString& file : row.files)
            fixtures::writeWholeFile(top + '/' + file, "f");
        for (const QString& file : row.files)
            fixtures::setFileTime(QFileInfo(top + '/' + file).absolutePath(), past);
        fixtures::setFileTime(top, past);
        const auto onDisk = [&](const QString& found) { return found.isNull() ? QString() : top + '/' + found; };

        VLFileManager manager;
        const QString asked = top + '/' + row.asked;
        EXPECT_EQ(manager.resolvedPath(asked), onDisk(row.foundBefore));
        EXPECT_EQ(manager.resolvedPath(asked), onDisk(row.foundBefore));
        row.change(top);
        EXPECT_EQ(manager.resolvedPath(asked), onDisk(row.foundAfter));
        EXPECT_EQ(manager.fileExistsAtPath(asked), !row.foundAfter.isNull());
    }
}

TEST_F(VLFileManagerTest, recordsAreFoundInEitherNormalisation)
{
    testsupport::TemporaryFolder other;
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::Files;
    description.checksums = fixtures::ChecksumDatabase{
        .records = {fileRecord(QStringLiteral("Masters/Café.jpg").normalized(QString::NormalizationForm_D), 3, 1)}};
    const QString path = fixtures::LibraryBuilder::build(description, other.path()).path;
    VLFileManager manager;
    manager.setMockFilesystem(true);
    ErrorPtr error;
    const auto record = manager.checksumRecordForPath(path + QStringLiteral("/Masters/Café.jpg"), &error);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileSize(), 3);
    EXPECT_EQ(record->filePath(), path + QStringLiteral("/Masters/Café.jpg"));
}

TEST_F(VLFileManagerTest, aCachedLibraryAnswersWithoutTouchingTheDisk)
{
    auto disk = std::make_shared<CountingFileManager>();
    VLFileManager manager;
    manager.setFileManager(disk);
    manager.setMockFilesystem(true);
    ErrorPtr error;
    ASSERT_TRUE(manager.checksumRecordForPath(at("Originals/2012/a.jpg"), &error));
    EXPECT_GT(disk->calls.load(), 0);

    disk->calls = 0;
    EXPECT_EQ(manager.containingLibraryPathForPath(at("Originals/2013/b.jpg")), library);
    EXPECT_TRUE(manager.checksumRecordForPath(at("Originals/2013/b.jpg"), &error));
    EXPECT_EQ(disk->calls.load(), 0);
}

TEST_F(VLFileManagerTest, aDatabaseThatCannotBeOpenedGivesItsErrorOnce)
{
    const QString database = VLChecksumDatabasePathForLibrary(library);
    const struct
    {
        const char* what;
        std::function<bool()> damage;
    } rows[] = {
        {"mode 000", [&] { return QFile::setPermissions(database, {}); }},
        {"a folder in its place", [&] { return QFile::remove(database) && QDir().mkdir(database); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.damage());
        // As root the checks run as nobody, whom a mode keeps out.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable())
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        nobody.reachable(database, folder.path());
        VLFileManager manager;
        manager.setMockFilesystem(true);
        ErrorPtr error;
        EXPECT_EQ(manager.checksumDatabaseForLibraryAtPath(library, &error), nullptr);
        EXPECT_TRUE(error);
        error = nullptr;
        EXPECT_EQ(manager.checksumDatabaseForLibraryAtPath(library, &error), nullptr);
        EXPECT_FALSE(error);
        EXPECT_FALSE(manager.fileExistsAtPath(at("Originals/2012/a.jpg")));
        EXPECT_EQ(manager.totalSizeOfFileAtPath(at("Originals/2012/a.jpg"), &error), 0u);
        EXPECT_FALSE(error);
        EXPECT_EQ(manager.enumeratorAtURL(QUrl::fromLocalFile(at("Originals")), {}, 0, {}), nullptr);
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(VLFileManagerTest, aSavedSnapshotHasNoDatabaseAndNothingIsCached)
{
    VLFileManager manager;
    ErrorPtr error;
    EXPECT_EQ(manager.checksumDatabaseForLibraryAtPath(folder.filePath("Library.varndb"), &error), nullptr);
    EXPECT_FALSE(error);
    EXPECT_TRUE(manager.checksumDatabases().empty());
    EXPECT_FALSE(QFileInfo::exists(VLChecksumDatabasePathForLibrary(folder.filePath("Library.varndb"))));
}

TEST_F(VLFileManagerTest, aLibraryWhoseFolderWentAwayIsNeitherRecreatedNorFatal)
{
    VLFileManager manager;
    manager.setMockFilesystem(true);
    ASSERT_TRUE(manager.fileExistsAtPath(at("Originals/2012/a.jpg")));
    ASSERT_TRUE(QDir().rename(library, folder.filePath("Moved")));
    manager.fileExistsAtPath(at("Originals/2012/a.jpg"));
    ErrorPtr error;
    manager.totalSizeOfFileAtPath(at("Originals/2013/b.jpg"), &error);
    if (auto enumerator = manager.enumeratorAtURL(QUrl::fromLocalFile(at("Originals")), {}, 0, {}))
        enumerator->allObjects();
    EXPECT_FALSE(QFileInfo::exists(library));
}

TEST_F(VLFileManagerTest, eachThreadHasItsOwnManagerAndMode)
{
    VLFileManager* mine = &VLFileManager::currentThreadFileManager();
    EXPECT_EQ(&VLFileManager::defaultManager(), mine);
    std::atomic<bool> mockAnswer{false}, plainAnswer{true};
    std::atomic<VLFileManager*> mockManager{nullptr};
    std::thread mockThread([&] {
        VLFileManager& manager = VLFileManager::currentThreadFileManager();
        manager.setMockFilesystem(true);
        mockManager = &manager;
        mockAnswer = manager.fileExistsAtPath(at("Originals/2012/a.jpg"));
    });
    std::thread plainThread([&] {
        plainAnswer = VLFileManager::currentThreadFileManager().fileExistsAtPath(at("Originals/2012/a.jpg"));
    });
    mockThread.join();
    plainThread.join();
    EXPECT_TRUE(mockAnswer.load());
    EXPECT_FALSE(plainAnswer.load());
    EXPECT_NE(mockManager.load(), mine);
    EXPECT_FALSE(mine->mockFilesystem());
}

// Image files ask the thread's file manager, so a library without its files
// still gives sizes and dates in mock mode.
TEST_F(VLFileManagerTest, imageFilesAskTheThreadsFileManager)
{
    VLImageFileDiskAccess disk;
    std::thread worker([&] {
        EXPECT_FALSE(disk.fileExistsAtPath(at("Originals/2012/a.jpg")));
        EXPECT_FALSE(disk.attributesOfFileAtPath(at("Originals/2012/a.jpg")).fileSize);
        VLFileManager::currentThreadFileManager().setMockFilesystem(true);
        EXPECT_TRUE(disk.fileExistsAtPath(at("Originals/2012/a.jpg")));
        const VLImageFileDiskAttributes attributes = disk.attributesOfFileAtPath(at("Originals/2012/a.jpg"));
        EXPECT_EQ(attributes.fileSize, 1234);
        EXPECT_EQ(attributes.modificationDate, platform::Date(100));
        EXPECT_TRUE(disk.fileExistsAtPath(at("masters/upper.jpg")));
        EXPECT_EQ(disk.attributesOfFileAtPath(at("masters/upper.jpg")).fileSize, 10);
    });
    worker.join();
}

} // namespace vlfilemanagertests
