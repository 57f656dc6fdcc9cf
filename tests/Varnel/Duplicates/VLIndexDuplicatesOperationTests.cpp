// The duplicate-indexing task and the property indexer over snapshots of
// fixture libraries read by the registry's readers, with real image files.

#include "Varnel/Duplicates/DuplicateTestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLChecksumIndexer.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"
#include "Varnel/Source/Duplicates/VLPropertyIndexer.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/BlockPredicate.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace duplicatetest;

namespace indexduplicatestest {

class IndexDuplicatesTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setBool(true, QStringLiteral("useChecksumCache"));
        defaults->setBool(false, QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
    }

    void TearDown() override
    {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(QStringLiteral("useChecksumCache"));
        defaults->removeObjectForKey(QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
        DuplicateTest::TearDown();
    }

    // Photos "P<id>" with one original each, of the given text.
    static fixtures::LibraryDescription textLibrary(const QString& name, const std::vector<QByteArray>& texts)
    {
        fixtures::LibraryDescription library = plainLibrary(name, static_cast<int>(texts.size()));
        for (std::size_t index = 0; index < texts.size(); ++index) {
            fixtures::FileContent& content = library.photos[index].files.front().content;
            content.kind = fixtures::ContentKind::Text;
            content.text = QString::fromLatin1(texts[index]);
            library.photos[index].guid = QStringLiteral("%1-%2").arg(name).arg(index + 1);
        }
        return library;
    }

    std::shared_ptr<VLIndexDuplicatesOperation> runTask(const std::vector<std::shared_ptr<VLArchive>>& snapshots,
                                                       bool originals, bool filenameDate,
                                                       platform::PredicatePtr filter = nullptr)
    {
        auto task = std::make_shared<VLIndexDuplicatesOperation>(snapshots);
        task->setAnalyzeOriginals(originals);
        task->setEnableFilenameDateIndexer(filenameDate);
        task->setFilterPredicate(filter);
        task->setLogger(readertest::recordingLogger(lines, false));
        task->start();
        pump();
        return task;
    }

    std::shared_ptr<readertest::LineRecorder> lines = std::make_shared<readertest::LineRecorder>();
};

QString describeIndexer(const std::shared_ptr<VLDuplicateIndexer>& indexer)
{
    if (auto property = std::dynamic_pointer_cast<VLPropertyIndexer>(indexer))
        return QStringLiteral("property ") + property->propertyKeyPaths().join(QLatin1Char(','));
    if (auto checksum = std::dynamic_pointer_cast<VLChecksumIndexer>(indexer))
        return checksum->analyzeOriginals() ? QStringLiteral("checksum originals") : QStringLiteral("checksum current");
    return indexer->className();
}

} // namespace indexduplicatestest

using namespace indexduplicatestest;

TEST_F(IndexDuplicatesTest, TheIndexersTheOptionsAskForAndTheirCosts)
{
    const struct
    {
        bool originals;
        bool filenameDate;
        QStringList indexers;
        QString settings;
    } rows[] = {
        {false, false, {QStringLiteral("checksum current")}, QStringLiteral("analyze modified")},
        {true, false, {QStringLiteral("property guid"), QStringLiteral("checksum originals")},
         QStringLiteral("analyze original")},
        {false, true, {QStringLiteral("checksum current"), QStringLiteral("property baseFilename,date")},
         QStringLiteral("analyze modified, also match on filename + date")},
        {true, true,
         {QStringLiteral("property guid"), QStringLiteral("checksum originals"),
          QStringLiteral("property baseFilename,date")},
         QStringLiteral("analyze original, also match on filename + date")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.indexers.join(QLatin1Char(';')).toStdString());
        lines->clear();
        // No snapshot: the settings line is still written.
        const auto task = runTask({}, row.originals, row.filenameDate);
        EXPECT_FALSE(task->operationError());
        EXPECT_TRUE(task->duplicateAnalysis()->duplicateGroups().empty());
        QStringList indexers;
        for (const auto& indexer : task->duplicateIndexers())
            indexers << describeIndexer(indexer);
        EXPECT_EQ(indexers, row.indexers);
        EXPECT_EQ(lines->linesContaining(QStringLiteral("Analyzing photos… (") + row.settings + QLatin1Char(')')).size(), 1)
            << lines->lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(task->costForSegment(QStringLiteral("collectPhotos")), 20u);
        EXPECT_EQ(task->costForSegment(QStringLiteral("indexDuplicates")), 80u);
    }
    VLChecksumIndexer checksum;
    checksum.calculateSegmentCosts();
    EXPECT_EQ(checksum.costForSegment(QStringLiteral("indexPhotos")), 50u);
    EXPECT_EQ(checksum.costForSegment(QStringLiteral("updateDuplicateGroups")), 200u);
}

TEST_F(IndexDuplicatesTest, CandidatesAreTestedInOrderAndTheRejectedLogged)
{
    // P1 a plain copy of P2; P3 hidden; P4 refused by the filter; P5 missing;
    // P6 empty; P7 hidden and missing; P8 missing and empty.
    fixtures::LibraryDescription library = textLibrary(
        QStringLiteral("Alpha"),
        {"same bytes", "same bytes", "same bytes", "same bytes", "same bytes", "", "same bytes", ""});
    library.photos[2].showInLibrary = false;
    library.photos[4].files.front().present = false;
    library.photos[6].showInLibrary = false;
    library.photos[6].files.front().present = false;
    library.photos[7].files.front().present = false;
    const auto snapshot = loadSnapshot(library);
    const auto filter = platform::BlockPredicate::create([](const platform::Value& object) {
        auto* photo = dynamic_cast<VLPhoto*>(object.object().get());
        return photo && photo->idValue() != 4;
    });
    const auto task = runTask({snapshot}, false, false, filter);
    EXPECT_FALSE(task->operationError());
    EXPECT_EQ(labels(task->photosToSearch().photos()), (QStringList{QStringLiteral("Alpha:1"), QStringLiteral("Alpha:2")}));
    EXPECT_EQ(groupLabels(*task->duplicateAnalysis()), QStringList{QStringLiteral("Alpha:1 Alpha:2")});
    const auto pathOf = [&](std::int64_t id) { return photo(snapshot, id)->image()->path(); };
    EXPECT_EQ(lines->linesContaining(QStringLiteral("not analyzing photo at")).size(), 3)
        << lines->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines->linesContaining(QStringLiteral("File missing, not analyzing photo at ") + pathOf(5)).size(), 1);
    EXPECT_EQ(lines->linesContaining(QStringLiteral("File missing, not analyzing photo at ") + pathOf(8)).size(), 1);
    EXPECT_EQ(lines->linesContaining(QStringLiteral("File contains 0 bytes of data, not analyzing photo at ") + pathOf(6))
                  .size(),
              1);
}

TEST_F(IndexDuplicatesTest, MatchesOfAllIndexersChainIntoOneGroup)
{
    // A and B share a guid (B a copy of A made elsewhere), B and C share their
    // bytes; D shares only a name and a date with C, less than a second apart;
    // E shares B's guid but has no date.
    fixtures::LibraryDescription alpha = textLibrary(QStringLiteral("Alpha"), {"bytes of A", "other bytes"});
    fixtures::LibraryDescription beta =
        textLibrary(QStringLiteral("Beta"), {"bytes of B", "bytes of B", "bytes of D!", "bytes of E"});
    alpha.photos[0].guid = QStringLiteral("guid-A");
    beta.photos[0].guid = QStringLiteral("guid-A");
    beta.photos[1].filename = QStringLiteral("IMG_0042.JPG");
    beta.photos[2].filename = QStringLiteral("IMG_0042.JPG");
    beta.photos[3].guid = QStringLiteral("guid-E");
    alpha.photos[1].guid = QStringLiteral("guid-E");
    const auto a = loadSnapshot(alpha);
    const auto b = loadSnapshot(beta);
    const platform::Date when(400000000.2);
    photo(b, 2)->setDate(when);
    photo(b, 3)->setDate(platform::Date(400000000.9));
    photo(a, 2)->setDate(when);
    photo(b, 4)->setDate(std::nullopt);

    const struct
    {
        bool originals;
        bool filenameDate;
        QStringList groups;
    } rows[] = {
        {false, false, {QStringLiteral("Beta:1 Beta:2")}},
        {true, false, {QStringLiteral("Alpha:2 Beta:4"), QStringLiteral("Alpha:1 Beta:1 Beta:2")}},
        {true, true, {QStringLiteral("Alpha:2 Beta:4"), QStringLiteral("Alpha:1 Beta:1 Beta:2 Beta:3")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.groups.join(QLatin1Char(';')).toStdString());
        const auto task = runTask({a, b}, row.originals, row.filenameDate);
        EXPECT_FALSE(task->operationError());
        QStringList groups = groupLabels(*task->duplicateAnalysis());
        groups.sort();
        QStringList expected = row.groups;
        expected.sort();
        EXPECT_EQ(groups, expected);
    }
}

TEST_F(IndexDuplicatesTest, PropertyKeys)
{
    const auto snapshot = loadSnapshot(textLibrary(QStringLiteral("Alpha"), {"one", "two", "three"}));
    VLPhoto* first = photo(snapshot, 1);
    VLPhoto* second = photo(snapshot, 2);
    VLPhoto* third = photo(snapshot, 3);
    first->setFilename(QStringLiteral("a=b&c.jpg"));
    first->setDate(platform::Date(326430489.75));  // 2011-05-07 03:08:09.75 UTC
    second->setDate(platform::Date(326430489.0));
    third->setDate(std::nullopt);
    second->setFilename(first->filename());
    const VLPropertyIndexer indexer({QStringLiteral("filename"), QStringLiteral("date")});
    EXPECT_EQ(indexer.keyForPhoto(second), indexer.keyForPhoto(first)) << "less than a second apart";
    EXPECT_EQ(indexer.keyForPhoto(first), QStringLiteral("filename=a=b&c.jpg&date=2011-05-07 03:08:09 +0000"));
    EXPECT_TRUE(indexer.keyForPhoto(third).isNull());
    EXPECT_TRUE(indexer.debugDictionary().count(QStringLiteral("propertyKeyPaths")));
}

TEST_F(IndexDuplicatesTest, UneditedPhotosOfAVersion9LibraryAreCandidates)
{
    // Tree has no preview: its master is its current image, which its second
    // version shares. The snapshot leaves the photos' own sizes empty.
    fixtures::LibraryDescription nine = fixtures::sampleVersion9Library();
    nine.name = QStringLiteral("Nine");
    const auto task = runTask({loadSnapshot(nine)}, false, false);
    EXPECT_FALSE(task->operationError());
    EXPECT_TRUE(lines->linesContaining(QStringLiteral("0 bytes")).isEmpty())
        << lines->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(groupLabels(*task->duplicateAnalysis()), QStringList{QStringLiteral("Nine:3 Nine:4")});
}

// The file statuses read ahead for a run belong to that run: the thread's file
// manager reports a file removed afterwards as missing.
TEST_F(IndexDuplicatesTest, FileStatusesReadForARunAreForgottenAfterIt)
{
    const auto snapshot = loadSnapshot(textLibrary(QStringLiteral("Gone"), {"same", "same", "other"}));
    const auto photos = snapshot->photos();
    ASSERT_TRUE(photos && photos->size() == 3u);
    ASSERT_TRUE(photos->front()->image());
    const QString path = photos->front()->image()->path();
    const auto task = runTask({snapshot}, true, false);
    EXPECT_FALSE(task->operationError());
    EXPECT_EQ(task->duplicateAnalysis()->duplicateGroups().size(), 1u);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(VLFileManager::currentThreadFileManager().fileExistsAtPath(path));
}
