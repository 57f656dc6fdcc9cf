#pragma once

// The real plug-in loaded into this process as into each iPhoto version,
// launched, with its suite registered into the stand-in's scripting: what
// the plug-in's command and scripting tests share.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/Host/HostScripting.h"
#include "StandIns/iPhoto/IPhotoHostScripting.h"
#include "StandIns/iPhoto/IPhotoHostSurface.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/StandIns/StandInHarness.h"
#include "tests/support/BuildPaths.h"

#include <dlfcn.h>

#include <chrono>

// The plug-in loaded into iPhoto of the version under test, launched, with
// its suite registered into the stand-in's scripting.
class VarnPluginTest : public iphototest::IPhotoScriptingTest
{
protected:
    void SetUp() override
    {
        standinhost::HostRuntime::resetForTesting();
        IPhotoScriptingTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString version = GetParam().version.version;
        const QString iPhoto = m_applications.install(standinharness::builtBundleContents(QStringLiteral("iPhoto"), version));
        ASSERT_FALSE(iPhoto.isEmpty());
        platform::Bundle::setMainBundlePath(iPhoto);
        declareHost({});
        standinhost::HostScripting::setShared(std::make_shared<iphotostandin::IPhotoHostScripting>(m_scripting->engine()));

        void* plugin = dlopen(buildpaths::path("VARNEL_VARN_EXECUTABLE"), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin, nullptr) << dlerror();
        const auto load = reinterpret_cast<void (*)()>(dlsym(plugin, "VarnLoad"));
        ASSERT_NE(load, nullptr);
        load();
        standinhost::hostMainLoopStarted();
        if (launchesAtSetUp())
            launch();
    }
    // Whether SetUp() finishes iPhoto's launch; a test that looks at the
    // plug-in before it does so answers false and calls launch() itself.
    virtual bool launchesAtSetUp() const { return true; }
    void launch()
    {
        standinhost::hostDidFinishLaunching();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [this] { return m_scripting->engine().suites().suiteNames().contains(QStringLiteral("Varn8")); }, std::chrono::seconds(10)))
            << "the plug-in registered its suite";
    }
    void TearDown() override
    {
        standinhost::HostScripting::setShared(nullptr);
        platform::Bundle::setMainBundlePath(QString());
        IPhotoScriptingTest::TearDown();
        standinhost::HostRuntime::resetForTesting();
    }

    // The host as this version is, less the entries withdrawn ("Class
    // selector"); what the plug-in added to the host goes with it.
    void declareHost(const QStringList& withdrawn)
    {
        standinhost::HostRuntime::resetForTesting();
        iphotostandin::IPhotoHostSurface::declare(GetParam().version.version, withdrawn);
        iphotostandin::IPhotoHostSurface::setSharedApplication(m_scripting->applicationObject());
    }

    iphototest::Reply sendVarn(iphototest::FourCharCode eventID, const iphototest::AEDescriptor& direct,
                              const std::vector<std::pair<iphototest::FourCharCode, iphototest::AEDescriptor>>& parameters = {})
    {
        iphototest::AEDescriptor event = iphototest::appleEvent(iphototest::fourCC("Varn"), eventID);
        if (direct.type() != platform::aetype::Null)
            event.putKeyedItem(iphototest::fourCC("----"), direct);
        for (const auto& [keyword, value] : parameters)
            event.putKeyedItem(keyword, value);
        return iphototest::readReply(m_scripting->engine().handleEvent(event));
    }

    int keywordsNamed(const QString& name) const
    {
        int count = 0;
        for (const standin::ContentsKeyword& keyword : m_database->contents().keywords)
            count += keyword.name == name ? 1 : 0;
        return count;
    }

    standinharness::ApplicationFolder m_applications;
};
