// The main window's library commands with the real iPhoto stand-in
// installed: a reset of the library open in iPhoto is refused with "iPhoto
// Still Running" and leaves the library alone; with an iPhoto older than
// transfers need, import and rebuild show the version error 1000 and open
// no panel; with a current one, an import of chosen files runs to its end
// and its photos are read back from the library.

#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QDirIterator>
#include <QtGui/QAction>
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

class LibraryActionsWithIPhoto : public CommitStandInTest
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        static const bool ready = [] {
            registerReaderClasses();
            VLApplicationStartUp();
            // Read once from this program's bundle, before the tests' bundle stands in for it.
            (void)VLManagedObject::displayManagedObjectModel();
            return true;
        }();
        (void)ready;
        registerScriptModel();
        platform::ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error));
    }

    void TearDown() override
    {
        m_controller.reset();
        QCoreApplication::processEvents();
        CommitStandInTest::TearDown();
    }

    // The stand-in of `iPhoto`, Alpha of `library` in the catalogue, and the window.
    void openWindow(const QString& iPhoto, const QString& library)
    {
        installIPhoto(iPhoto);
        makeDestination(library);
        ASSERT_FALSE(HasFatalFailure());
        programbundletest::bringResourcesIntoTheProgramBundle({QStringLiteral("*.png"), QStringLiteral("*.toolbar"),
                                                               QStringLiteral("*.strings"), QStringLiteral("MainMenu.plist")});
        ASSERT_FALSE(HasFatalFailure());
        m_controller = std::make_shared<VLMainWindowController>();
        m_controller->setLibraryManager(manager);
        QWidget* window = m_controller->window();
        window->resize(1100, 680);
        window->show();
        window->activateWindow();
        QCoreApplication::processEvents();
        m_controller->setSelectedListItem(alpha);
        QCoreApplication::processEvents();
    }

    void send(const QString& action)
    {
        QAction qAction(action);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(action);
        ASSERT_TRUE(m_controller->validateMenuItem(&item)) << action.toStdString();
        m_controller->performSelector(action, {platform::Value::fromObject(&item)});
    }

    bool sheetsDone(const ModalTestHook& hook) const
    {
        return platform::runMainLoopUntil(
            [&] {
                for (const ModalRecord& record : hook.records())
                    if (!record.returnCode)
                        return false;
                return !platform::Application::shared().attachedSheet(m_controller->window());
            },
            Patience);
    }

    // Every file below Alpha, for "nothing changed".
    QStringList alphaFiles() const
    {
        QStringList files;
        QDirIterator it(alphaPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    std::shared_ptr<VLMainWindowController> m_controller;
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

} // namespace vlmainwindowlibraryactionsstandintests
