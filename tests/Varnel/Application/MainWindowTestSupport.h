#pragma once

// The fixture of the main window's tests: private user folders, the
// application active, a fresh searcher queue and a catalogue that saves
// nothing. At the end the loads the window started finish, then the window,
// the searches and the catalogue go, in that order: a reader must not
// outlive the process's statics, nor a search the catalogue it reads.
//
// The fixture also opens the window and drives its library list and commands
// as the user does: selecting a row, right-clicking one, sending an action as
// a menu item would, and waiting for the sheets that come up to end.

#include "Varnel/Application/MainWindowCommandTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mainwindowtest {

template <class Controller>
class MainWindowFixture : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_user = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        VLLibraryViewController::setApplicationActiveForTesting(true);
        VLLibrarySearcher::resetSharedQueueForTesting();
        m_manager = std::make_shared<VLLibraryManager>();
        m_manager->setAutosave(false);
    }

    void TearDown() override
    {
        if (m_manager) {
            for (const auto& shown : m_manager->libraries()) {
                const auto archive = shown->displayArchive();
                EXPECT_TRUE(platform::runMainLoopUntil([&] { return !archive || !archive->isLoading(); },
                                                       std::chrono::seconds(60)));
            }
        }
        beforeWindowGoes();
        m_controller.reset();
        const auto queue = VLLibrarySearcher::sharedQueue();
        queue->cancelAllOperations();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return queue->operationCount() == 0; }, contentpanetest::Patience));
        contentpanetest::pump();
        m_manager.reset();
        contentpanetest::pump();
        VLLibrarySearcher::resetSharedQueueForTesting();
        VLLibraryViewController::setApplicationActiveForTesting(std::nullopt);
        m_user.reset();
        ReaderTest::TearDown();
    }

    // What a test must end while its window is still there.
    virtual void beforeWindowGoes() {}

    // ---- the window

    void openWindow(int width = 1100, int height = 680)
    {
        m_controller = std::make_shared<Controller>();
        m_controller->setLibraryManager(m_manager);
        QWidget* window = m_controller->window();
        window->resize(width, height);
        window->show();
        activate();
    }

    void activate()
    {
        QWidget* window = m_controller->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
    }

    static void settle()
    {
        contentpanetest::pump();
        QCoreApplication::processEvents();
        contentpanetest::pump();
    }

    std::shared_ptr<VLLibrary> library(const QString& name) const
    {
        for (const auto& library : m_manager->libraries())
            if (library->name() == name)
                return library;
        return nullptr;
    }

    // ---- the library list

    VLLibraryListController& list() const { return *m_controller->libraryListController(); }

    bool listHolds(const std::shared_ptr<VLListItem>& item) const
    {
        const auto items = list().listItems();
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    // Selected, with no row clicked (a context menu asked for outside the rows).
    void select(const std::shared_ptr<VLListItem>& item)
    {
        m_controller->setSelectedListItem(item);
        m_contextMenu = list().listTableView()->menuForEvent(QPoint(-50, -50));
        settle();
    }

    // A right-click on the item's row (the row the context menu is for).
    void rightClick(const std::shared_ptr<VLListItem>& item)
    {
        const auto& rows = list().tableListItems();
        const auto found = std::find(rows.begin(), rows.end(), item);
        ASSERT_NE(found, rows.end());
        VLLibraryListTableView* table = list().listTableView();
        const QRect cell = table->frameOfCellAtColumn(
            table->columnWithIdentifier(VLLibraryListTableView::nameColumnIdentifier()), int(found - rows.begin()));
        m_contextMenu = table->menuForEvent(cell.center());
        ASSERT_EQ(list().clickedListItem(), item);
    }

    // ---- commands

    // Sends the action as a menu item of that tag and represented object
    // would, once the window's validation has enabled it.
    void sendAsMenuItem(const QString& action, std::int64_t tag = 0, const platform::Value& represented = {})
    {
        mainwindowtest::sendAsMenuItem(*m_controller, action, tag, represented);
    }

    bool sheetsDone(const platform::ModalTestHook& hook) const
    {
        return sheetsEnded(*m_controller, hook, std::chrono::seconds(30));
    }

    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<Controller> m_controller;
    std::unique_ptr<QMenu> m_contextMenu;
};

// A task's row in the list, its task never started.
inline std::shared_ptr<VLListItem> taskRow(const QString& name)
{
    auto item = std::make_shared<VLListItem>();
    item->setName(name);
    item->setGroupIdentifier(QStringLiteral("Operations"));
    return item;
}

// The alerts a hook saw, for a failure's message.
inline std::string describeModals(const std::vector<platform::ModalRecord>& records)
{
    std::string text;
    for (const auto& record : records)
        text += "[" + record.messageText.toStdString() + ": " + record.informativeText.toStdString() + "] ";
    return text;
}

} // namespace mainwindowtest
