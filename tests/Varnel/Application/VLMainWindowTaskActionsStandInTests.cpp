// The main window's task commands with the real iPhoto stand-in installed:
// with an iPhoto older than transfers need, Merge and Find Duplicates show
// the version error 1000 as a sheet and add no item; with a current one the
// smart-album test of the selected library and the repair of its file
// references, started from the window, run to their end on the fixture
// library Alpha (the repair quitting the iPhoto that holds it) and show
// their completion message once.

#include "Varnel/Application/MainWindowStandInTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"

#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLTestSmartAlbumsListItem.h"
#include "Varnel/Source/Catalogue/VLTestSmartAlbumsOperation.h"
#include "Varnel/Source/Commit/VLFixMissingFileRefsOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/fixtures/KeyedArchiveWriter.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlmainwindowtaskactionsstandintests {

using namespace commitframetest;
using fixtures::ArchivedValue;
using platform::ModalRecord;
using platform::ModalTestHook;

const QString DatedFolder = QStringLiteral("2011/05/12/20110512-101500");

std::string describeTaskModals(const std::vector<ModalRecord>& records)
{
    std::string text;
    for (const auto& record : records)
        text += "[" + record.messageText.toStdString() + ": " + record.informativeText.toStdString() + "] ";
    return text;
}

// Rating at least `rating`, as iPhoto archives the condition.
ArchivedValue ratingCondition(int rating)
{
    return ArchivedValue::dictionary(
        {{QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
         {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
         {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
         {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
         {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(rating)}});
}

// Alpha's photos 1 to 3 rated 5, 4 and 2, and the smart albums "Best" (at
// least 5) and "Good" (at least 4) listing what iPhoto computed.
void addSmartAlbums(fixtures::LibraryDescription& library)
{
    library.events = {{.id = 1, .name = QStringLiteral("Day"), .date = fixtures::utcDate(2012, 3, 1), .displayOrder = 1,
                       .keyPhoto = 1}};
    const int ratings[] = {5, 4, 2};
    for (fixtures::Id id = 1; id <= 3; ++id) {
        const QString stem = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
        fixtures::Photo photo{.id = id, .name = stem, .date = fixtures::utcDate(2012, 3, 1, 8 + int(id)),
                              .rating = ratings[id - 1], .event = 1,
                              .files = {fixtures::ImageFile::original(
                                  QStringLiteral("Masters/2012/03/01/20120301-080000/%1.JPG").arg(stem))}};
        photo.version9.importDate = fixtures::utcDate(2012, 3, 1, 8);
        library.photos.push_back(photo);
    }
    library.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"),
         .photos = {1, 2, 3}},
        {.id = 60, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Best"), .siblingOrder = 1,
         .photos = {1}},
        {.id = 61, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Good"), .siblingOrder = 2,
         .photos = {1, 2}},
    };
    library.albums[1].version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {ratingCondition(5)}));
    library.albums[2].version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {ratingCondition(4)}));
}

// A master record that lost its image path, its original in the dated
// import folder where iPhoto put it.
void addUnlinkedMaster(fixtures::LibraryDescription& library)
{
    library.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12)}};
    fixtures::Photo photo{.id = 101, .name = QStringLiteral("Dated"), .date = fixtures::utcDate(2011, 5, 12, 9), .event = 1,
                          .files = {fixtures::ImageFile::original(QStringLiteral("Masters/") + DatedFolder +
                                                                  QStringLiteral("/dated.jpg"))}};
    photo.version9.importDate = fixtures::utcDate(2011, 5, 12, 10, 15, 0);
    photo.version9.imagePathRecorded = false;
    library.photos = {photo};
}

class TaskActionsWithIPhoto : public mainwindowtest::MainWindowStandInFixture
{
protected:
    // The task item the command selected, run to its end with its message shown.
    std::shared_ptr<VLListItem> runSelectedTask(const ModalTestHook& hook)
    {
        const auto item = m_controller->selectedListItem();
        EXPECT_TRUE(item && item != std::static_pointer_cast<VLListItem>(alpha));
        if (!item || item == std::static_pointer_cast<VLListItem>(alpha))
            return nullptr;
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2 && !hook.records().empty(); },
                                               std::chrono::minutes(2)))
            << describeTaskModals(hook.records());
        EXPECT_TRUE(sheetsDone(hook));
        return item;
    }

    // The snapshot read the task asks for as it ends, finished.
    bool displaySnapshotSettled() const
    {
        const auto archive = alpha->displayArchive();
        return platform::runMainLoopUntil([&] { return !archive || !archive->isLoading(); }, Patience);
    }
};

} // namespace vlmainwindowtaskactionsstandintests

using namespace vlmainwindowtaskactionsstandintests;

// iPhoto 8.1 is older than any transfer needs (8.1.2).
TEST_F(TaskActionsWithIPhoto, mergeAndFindDuplicatesStopAtTheVersionCheck)
{
    openWindow(QStringLiteral("8.1"), QStringLiteral("8.1.2"));
    ASSERT_FALSE(HasFatalFailure());
    const auto rows = m_controller->allListItems();
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("mergeLibraries:"), QStringLiteral("to merge libraries,")},
        {QStringLiteral("findDuplicates:"), QStringLiteral("to find duplicates,")},
    };
    for (const auto& [action, verb] : cases) {
        SCOPED_TRACE(action.toStdString());
        ModalTestHook hook;
        send(action);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
        ASSERT_TRUE(sheetsDone(hook));
        const auto records = hook.records();
        ASSERT_EQ(records.size(), 1u) << describeTaskModals(records);
        EXPECT_EQ(records[0].kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_TRUE(records[0].isSheet);
        EXPECT_EQ(records[0].messageText, QStringLiteral("Unsupported iPhoto version"));
        EXPECT_TRUE(records[0].informativeText.contains(QStringLiteral("8.1.2 or later ") + verb))
            << records[0].informativeText.toStdString();
        EXPECT_EQ(m_controller->allListItems(), rows) << "no item added";
        EXPECT_EQ(m_controller->selectedListItem(), alpha) << "none selected";
    }
}

// Alpha's two smart albums agree with iPhoto's lists: the test started from
// the window passes them all, in a task log named after its item.
TEST_F(TaskActionsWithIPhoto, theSmartAlbumTestRunsToItsEnd)
{
    openWindow(QStringLiteral("9.4.3"), QStringLiteral("9.4.3"), addSmartAlbums);
    ASSERT_FALSE(HasFatalFailure());
    ModalTestHook hook;
    send(QStringLiteral("testSmartAlbums:"));
    const auto item = std::dynamic_pointer_cast<VLTestSmartAlbumsListItem>(m_controller->selectedListItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), QStringLiteral("Test Smart Albums in \u201cAlpha\u201d"));
    EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("smart album test"));
    EXPECT_EQ(item->localizedActionVerb(), QStringLiteral("test smart albums"));
    EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("testing smart albums"));
    EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
    const QString logPath = item->logFilePath();
    EXPECT_TRUE(QFileInfo(logPath).fileName().contains(QStringLiteral("Test Smart Albums in"))) << logPath.toStdString();
    ASSERT_TRUE(runSelectedTask(hook));
    const auto test = std::dynamic_pointer_cast<VLTestSmartAlbumsOperation>(item->operation());
    ASSERT_TRUE(test);
    EXPECT_EQ(test->operationError(), nullptr);
    EXPECT_EQ(test->failedAlbumNames().value_or(QStringList{QStringLiteral("(none looked at)")}), QStringList());
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 1u) << describeTaskModals(records);
    EXPECT_EQ(records[0].informativeText, QStringLiteral("All smart albums passed!"));
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("Smart album \u201cBest\u201d test passed"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Smart album \u201cGood\u201d test passed"))) << lines.toStdString();
}

// With iPhoto holding Alpha, the repair started from the window quits it,
// links the master to its original in the dated import folder and ends
// with its message; its log is "Fix file refs in 'Alpha'".
TEST_F(TaskActionsWithIPhoto, theFileReferenceRepairRunsToItsEnd)
{
    openWindow(QStringLiteral("9.4.3"), QStringLiteral("9.4.3"), addUnlinkedMaster);
    ASSERT_FALSE(HasFatalFailure());
    openAlpha();
    ASSERT_FALSE(HasFatalFailure());
    ModalTestHook hook;
    send(QStringLiteral("fixMissingFileRefs:"));
    const auto item = m_controller->selectedListItem();
    ASSERT_TRUE(item && item != std::static_pointer_cast<VLListItem>(alpha));
    EXPECT_EQ(item->name(), QStringLiteral("Fixing file refs for Alpha"));
    EXPECT_EQ(item->localizedActionNoun(), QStringLiteral("fix"));
    EXPECT_EQ(item->localizedActionGerund(), QStringLiteral("fixing"));
    EXPECT_EQ(item->resultItem(), std::static_pointer_cast<VLListItem>(alpha));
    EXPECT_TRUE(QFileInfo(item->logFilePath()).fileName().contains(QStringLiteral("Fix file refs in 'Alpha'")))
        << item->logFilePath().toStdString();
    ASSERT_TRUE(runSelectedTask(hook));
    EXPECT_EQ(item->operation()->operationError(), nullptr);
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 1u) << describeTaskModals(records);
    EXPECT_EQ(records[0].messageText, QStringLiteral("Fix complete"));
    EXPECT_TRUE(platform::runMainLoopUntil([] { return openlibrarytest::runningIPhotoPid() <= 0; }, Patience))
        << "iPhoto was quit";
    EXPECT_TRUE(displaySnapshotSettled());

    platform::SqliteDatabase database(alpha->currentIPhoto9LibraryDatabasePath());
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error));
    auto rows = database.executeQuery(QStringLiteral("SELECT imagePath FROM RKMaster WHERE modelId = 101"), {}, &error);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->next(&error));
    EXPECT_EQ(rows->rowDictionary().at(QStringLiteral("imagePath")),
              platform::Value(DatedFolder + QStringLiteral("/dated.jpg")));
}
