#pragma once

// The fixture of the main window's tests that drive the iPhoto stand-in: the
// commit frame's private folders, bus and stand-in, the reader classes and
// the application started once per process, this program's defaults
// registered; the window goes before the frame ends.

#include "Varnel/Commit/VLCommitTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "Platform/Foundation/Bundle.h"

#include <QtCore/QCoreApplication>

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

    std::shared_ptr<VLMainWindowController> m_controller;
};

} // namespace mainwindowtest
