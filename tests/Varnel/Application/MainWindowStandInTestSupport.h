#pragma once

// The fixture of the main window's tests that drive the iPhoto stand-in: the
// commit frame's private folders, bus and stand-in, the reader classes and
// the application started once per process, this program's defaults
// registered; the window goes before the frame ends.

#include "Varnel/Application/MainWindowCommandTestSupport.h"
#include "Varnel/Commit/VLCommitTestSupport.h"
#include "Varnel/Shared/ProgramBundleTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace mainwindowtest {

class MainWindowStandInFixture : public commitframetest::CommitStandInTest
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

    // The stand-in of `iPhoto`, Alpha of `library` (as `describe` makes it)
    // in the catalogue, and the window with Alpha selected.
    void openWindow(const QString& iPhoto, const QString& library,
                    const std::function<void(fixtures::LibraryDescription&)>& describe = {})
    {
        installIPhoto(iPhoto);
        makeDestination(library, describe);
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

    // Sends the action as a menu item would, once validation has enabled it.
    void send(const QString& action) { sendAsMenuItem(*m_controller, action); }

    bool sheetsDone(const platform::ModalTestHook& hook) const
    {
        return sheetsEnded(*m_controller, hook, commitframetest::Patience);
    }

    std::shared_ptr<VLMainWindowController> m_controller;
};

} // namespace mainwindowtest
