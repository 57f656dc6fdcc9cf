#pragma once

// The fixture of the main window's tests: private user folders, the
// application active, a fresh searcher queue and a catalogue that saves
// nothing. At the end the loads the window started finish, then the window,
// the searches and the catalogue go, in that order: a reader must not
// outlive the process's statics, nor a search the catalogue it reads.

#include "Varnel/Shell/ContentPaneTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "Platform/Foundation/MainQueue.h"

#include <chrono>
#include <memory>
#include <optional>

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

    std::unique_ptr<fixtures::ScopedUserFolders> m_user;
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<Controller> m_controller;
};

} // namespace mainwindowtest
