// The main window's library commands with the real iPhoto stand-in
// installed: a reset of the library open in iPhoto is refused with "iPhoto
// Still Running" and leaves the library alone; with an iPhoto older than
// transfers need, import and rebuild show the version error 1000 and open
// no panel; with a current one, an import of chosen files and a rebuild of a
// right-clicked library run to their end and what they made is read back.

#include "Varnel/Application/MainWindowStandInTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QDirIterator>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace vlmainwindowlibraryactionsstandintests {

using namespace commitframetest;
using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;

inline std::string describeRecords(const std::vector<ModalRecord>& records)
{
    std::string text;
    for (const auto& record : records)
        text += "[" + record.messageText.toStdString() + ": " + record.informativeText.toStdString() + "] ";
    return text;
}

class LibraryActionsWithIPhoto : public mainwindowtest::MainWindowStandInFixture
{
protected:
    // Every file below Alpha, for "nothing changed".
    QStringList alphaFiles() const
    {
        QStringList files;
        QDirIterator it(alphaPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The open iPhoto may be rewriting AlbumData.xml at that moment,
            // through a file of this name that it renames over the old one.
            if (const QString file = it.next(); !file.endsWith(QStringLiteral(".standin-new")))
                files << file;
        }
        files.sort();
        return files;
    }

};

TEST_F(LibraryActionsWithIPhoto, resetIsRefusedWhileTheLibraryIsOpenInIPhoto)
{
    const testsupport::ScreenshotLook look;
    openWindow(QStringLiteral("9.4.3"), QStringLiteral("9.4.3"));
    ASSERT_FALSE(HasFatalFailure());
    openAlpha();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(alpha->isOpen());
    const QStringList before = alphaFiles();

    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    send(QStringLiteral("resetLibrary:"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 1; }, Patience));
    QWidget* question = platform::Application::shared().attachedSheet(m_controller->window());
    ASSERT_TRUE(question);
    platform::Application::shared().endSheet(question, 1000);  // "Reset"
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QWidget* sheet = platform::Application::shared().attachedSheet(m_controller->window());
            return hook.records().size() == 2 && sheet && sheet->isVisible();
        },
        Patience));
    const ModalRecord refusal = hook.records()[1];
    EXPECT_EQ(refusal.messageText, QStringLiteral("iPhoto Still Running"));
    EXPECT_EQ(refusal.informativeText, QStringLiteral("The library cannot be reset because it is currently open in iPhoto. "
                                                      "Please quit iPhoto, then try resetting the library again"));
    EXPECT_EQ(refusal.buttons, QStringList{QStringLiteral("OK")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("reset-refused")).isEmpty());
    platform::Application::shared().endSheet(platform::Application::shared().attachedSheet(m_controller->window()), 1000);
    ASSERT_TRUE(sheetsDone(hook));
    EXPECT_EQ(alphaFiles(), before);
    EXPECT_TRUE(alpha->isOpen());
}

// iPhoto 8.1 is older than any transfer needs (8.1.2).
TEST_F(LibraryActionsWithIPhoto, importAndRebuildStopAtTheVersionCheck)
{
    openWindow(QStringLiteral("8.1"), QStringLiteral("8.1.2"));
    ASSERT_FALSE(HasFatalFailure());
    const auto rows = m_controller->allListItems().size();
    const std::pair<QString, QString> rowsOfCases[] = {
        {QStringLiteral("importPhotos:"), QStringLiteral("to import photos,")},
        {QStringLiteral("rebuildLibrary:"), QStringLiteral("to rebuild libraries,")},
    };
    for (const auto& [action, verb] : rowsOfCases) {
        SCOPED_TRACE(action.toStdString());
        ModalTestHook hook;
        send(action);
        ASSERT_TRUE(sheetsDone(hook));
        const auto records = hook.records();
        ASSERT_EQ(records.size(), 1u) << "no panel after the error";
        EXPECT_EQ(records[0].kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_EQ(records[0].messageText, QStringLiteral("Unsupported iPhoto version"));
        EXPECT_TRUE(records[0].informativeText.contains(QStringLiteral("8.1.2 or later ") + verb))
            << records[0].informativeText.toStdString();
        EXPECT_EQ(m_controller->allListItems().size(), rows) << "no task";
    }
}

// Two photos chosen in the import panel go into Alpha through iPhoto: the
// task joins the list selected, ends, and the library holds them.
TEST_F(LibraryActionsWithIPhoto, importRunsToItsEnd)
{
    openWindow(QStringLiteral("9.4.3"), QStringLiteral("9.4.3"));
    ASSERT_FALSE(HasFatalFailure());
    const QStringList settings{QStringLiteral("showPreview"), QStringLiteral("photoTransferEliminateDuplicates"),
                               QStringLiteral("iPhotoTimeout")};
    defaults()->setBool(false, settings[0]);
    defaults()->setBool(false, settings[1]);
    defaults()->setObject(platform::Value(std::int64_t(60)), settings[2]);
    const QString folder = platform::StandardPaths::homeFolder() + QStringLiteral("/Imports");
    QDir().mkpath(folder);
    QStringList files;
    for (int seed : {7, 8}) {
        const QString path = folder + QStringLiteral("/shore-%1.jpg").arg(seed);
        testsupport::writeFile(path, fixtures::fileContentBytes({.kind = fixtures::ContentKind::Jpeg,
                                                                 .exifDate = fixtures::utcDate(2014, 7, seed, 9),
                                                                 .seed = seed},
                                                                QString::number(seed)));
        files << path;
    }

    ModalTestHook hook;
    hook.enqueue(ModalAnswer::choosePaths(files));
    send(QStringLiteral("importPhotos:"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() >= 1 && hook.records()[0].returnCode; },
                                           Patience));
    const auto task = std::dynamic_pointer_cast<VLPhotoTransferListItem>(m_controller->selectedListItem());
    ASSERT_TRUE(task);
    ASSERT_TRUE(task->destinationArchive());
    EXPECT_EQ(task->destinationArchive()->library(), alpha);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return task->listItemState() == 2; }, std::chrono::minutes(4)))
        << task->currentStage();
    // Its completion message, answered.
    ASSERT_TRUE(sheetsDone(hook));
    for (const QString& key : settings)
        defaults()->removeObjectForKey(key);

    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    auto archive = std::make_shared<VLArchive>(alpha);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    ASSERT_TRUE(reader);
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_EQ(reader->operationError(), nullptr);
    EXPECT_EQ(archive->photos().value_or(std::vector<VLPhoto*>{}).size(), 2u) << describeRecords(hook.records());
}

// The sample iPhoto 9 library, "Family", keeps a second version of one
// master in its trash. Right-clicked while Alpha stays selected and rebuilt
// with "Include photos in trash" on: the task joins the list selected, stops
// at its preview, is committed and ends with "Rebuild complete"; the new
// library is catalogued and holds every original of Family with its bytes
// and every photo, the trashed version included and visible.
TEST_F(LibraryActionsWithIPhoto, rebuildOfTheRightClickedLibraryRunsToItsEnd)
{
    openWindow(QStringLiteral("9.4.3"), QStringLiteral("9.4.3"));
    ASSERT_FALSE(HasFatalFailure());
    defaults()->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    fixtures::LibraryDescription description = fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9);
    description.name = QStringLiteral("Family");
    const QString sources = platform::StandardPaths::homeFolder() + QStringLiteral("/Sources");
    QDir().mkpath(sources);
    const QString familyPath = fixtures::LibraryBuilder::build(description, sources).path;
    platform::ErrorPtr error;
    const auto family = manager->libraryWithPath(familyPath, true, false, &error);
    ASSERT_TRUE(family) << (error ? error->description().toStdString() : std::string());
    QCoreApplication::processEvents();
    ASSERT_EQ(m_controller->selectedListItem(), alpha);

    // The right-click on Family's row.
    VLLibraryListController& list = *m_controller->libraryListController();
    VLLibraryListTableView* table = list.listTableView();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            const auto& rows = list.tableListItems();
            return std::find(rows.begin(), rows.end(), family) != rows.end();
        },
        Patience));
    const auto& rows = list.tableListItems();
    const int row = int(std::find(rows.begin(), rows.end(), family) - rows.begin());
    const QRect cell =
        table->frameOfCellAtColumn(table->columnWithIdentifier(VLLibraryListTableView::nameColumnIdentifier()), row);
    (void)table->menuForEvent(cell.center());
    ASSERT_EQ(list.clickedListItem(), family);

    const QString destination = platform::StandardPaths::homeFolder() + QStringLiteral("/Rebuilt/Family (rebuilt).photolibrary");
    QDir().mkpath(QFileInfo(destination).path());
    ModalTestHook hook;
    std::shared_ptr<VLRebuildListItem> item;
    {
        ModalTestHook panelHook(ModalTestHook::Mode::RecordOnly);
        send(QStringLiteral("rebuildLibrary:"));
        platform::FilePanel* panel = nullptr;
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                panel = dynamic_cast<platform::FilePanel*>(
                    platform::Application::shared().attachedSheet(m_controller->window()));
                return panel && panel->isVisible();
            },
            Patience));
        // The installed iPhoto's extension follows the proposed name.
        EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("Family (rebuilt).photolibrary"));
        ASSERT_TRUE(panel->accessoryView());
        auto* trash = panel->accessoryView()->findChild<QCheckBox*>(QStringLiteral("includeTrashCheckbox"));
        ASSERT_TRUE(trash);
        trash->setChecked(true);
        panel->answerWithPaths({destination});
        item = std::dynamic_pointer_cast<VLRebuildListItem>(m_controller->selectedListItem());
        ASSERT_TRUE(item);
        EXPECT_EQ(panelHook.records().size(), 1u) << "nothing shown but the panel: " << describeRecords(panelHook.records());
    }
    EXPECT_EQ(item->sourceLibrary(), family);
    EXPECT_TRUE(item->copyPhotosInTrash());
    EXPECT_FALSE(item->scavengeOrphanedPhotos());
    const auto listed = m_controller->allListItems();
    EXPECT_NE(std::find(listed.begin(), listed.end(), item), listed.end());

    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->currentStage() == 4 || item->listItemState() == 2; },
                                           std::chrono::minutes(4)))
        << describeRecords(hook.records());
    ASSERT_EQ(item->currentStage(), 4) << describeRecords(hook.records());
    EXPECT_FALSE(QFileInfo::exists(destination)) << "made only at the commit";
    item->commitChanges();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return item->listItemState() == 2 && !item->operation() && !hook.records().empty(); },
        std::chrono::minutes(4)))
        << item->currentStage() << " " << describeRecords(hook.records());
    ASSERT_TRUE(sheetsDone(hook));
    EXPECT_EQ(item->currentStage(), 8);
    // Only the completion message, with no error in it.
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 1u) << describeRecords(records);
    EXPECT_EQ(records[0].messageText, QStringLiteral("Rebuild complete")) << describeRecords(records);
    defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));

    const auto created = item->destinationLibrary();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->path(), destination);
    const auto catalogued = manager->libraries();
    EXPECT_NE(std::find(catalogued.begin(), catalogued.end(), created), catalogued.end());

    // Family's three originals, each with its bytes; the trashed second
    // version of IMG_0003 comes as a photo of its own, imported from its
    // original like every other photo, so iPhoto keeps a second copy of it.
    QStringList masters;
    QDirIterator it(destination + QStringLiteral("/Masters"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        masters << name;
        const QString original = name == QStringLiteral("IMG_0003_2.JPG") ? QStringLiteral("IMG_0003.JPG") : name;
        QDirIterator source(familyPath + QStringLiteral("/Masters"), {original}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(source.hasNext()) << name.toStdString();
        EXPECT_EQ(testsupport::readFile(path), testsupport::readFile(source.next())) << name.toStdString();
    }
    masters.sort();
    EXPECT_EQ(masters, (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG"),
                                    QStringLiteral("IMG_0003.JPG"), QStringLiteral("IMG_0003_2.JPG")}));

    openlibrarytest::endIPhoto();
    waitUntilThePluginWatcherSeesNoIPhoto();
    auto archive = std::make_shared<VLArchive>(created);
    archive->setUseSQLiteStore(true);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    ASSERT_TRUE(reader);
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    ASSERT_EQ(reader->operationError(), nullptr);
    QStringList photos;
    for (VLPhoto* photo : archive->photos().value_or(std::vector<VLPhoto*>{}))
        photos << photo->name() + (photo->visibleValue() ? QString() : QStringLiteral(" (in the trash)"));
    photos.sort();
    // Copied out of the trash, the version is visible in the new library.
    EXPECT_EQ(photos, (QStringList{QStringLiteral("Cliffs"), QStringLiteral("Harbour"), QStringLiteral("Tree"),
                                   QStringLiteral("Tree")}));
}

} // namespace vlmainwindowlibraryactionsstandintests
