#pragma once

// What the commit's tests and the import's share: the real iPhoto stand-in
// of a version with the program's bundle carrying the real loader and
// plug-in, the faults the stand-in is told to show, a destination library
// "Alpha" in the stand-in's format that is iPhoto's current library, and a
// commit whose steps and hooks report to the test (and may be given work of
// the test's own) before the commit's own forms run.

#include "Varnel/Catalogue/IPhotoStandInTestSupport.h"
#include "Varnel/Catalogue/OpenLibraryTestSupport.h"
#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Catalogue/VarnelTestBundle.h"

#include "Varnel/Source/Catalogue/VLPluginWatcher.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Commit/VLIPhotoLaunchEnvironment.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLScriptObject/VLScriptModelRegistration.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QFileInfo>

#include <functional>
#include <map>
#include <mutex>

namespace commitframetest {

using platform::ErrorPtr;
using vloperationtest::Patience;

constexpr int PatienceMs = int(std::chrono::milliseconds(Patience).count());

// The steps and hooks a commit went through, in order, and work the test
// gives some of them in place of the commit's own.
class CommitObserver
{
public:
    using Action = std::function<ErrorPtr(VLCommitChangesOperation& commit)>;

    void setAction(const QString& step, Action action)
    {
        std::lock_guard lock(m_mutex);
        m_actions[step] = std::move(action);
    }
    QStringList steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }
    // Records the step; the test's action when it gave one.
    std::optional<Action> enter(const QString& step)
    {
        std::lock_guard lock(m_mutex);
        m_steps << step;
        const auto found = m_actions.find(step);
        return found == m_actions.end() ? std::nullopt : std::optional<Action>(found->second);
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_steps;
    std::map<QString, Action> m_actions;
};

// A commit of the form Base whose steps report to the observer.
template <class Base>
class ObservedCommit : public Base
{
public:
    ObservedCommit(std::shared_ptr<VLArchive> archive, std::shared_ptr<CommitObserver> observer)
        : Base(std::move(archive)), m_observer(std::move(observer))
    {
    }

protected:
    ErrorPtr performPreProcessing() override
    {
        return step(QStringLiteral("performPreProcessing"), [this] { return Base::performPreProcessing(); });
    }
    ErrorPtr createNewAlbums() override
    {
        return step(QStringLiteral("createNewAlbums"), [this] { return Base::createNewAlbums(); });
    }
    ErrorPtr buildAlbumHierarchy() override
    {
        return step(QStringLiteral("buildAlbumHierarchy"), [this] { return Base::buildAlbumHierarchy(); });
    }
    ErrorPtr createNewKeywords() override
    {
        return step(QStringLiteral("createNewKeywords"), [this] { return Base::createNewKeywords(); });
    }
    ErrorPtr importEvents() override
    {
        return step(QStringLiteral("importEvents"), [this] { return Base::importEvents(); });
    }
    ErrorPtr applyChangesToExistingPhotos() override
    {
        return step(QStringLiteral("applyChangesToExistingPhotos"), [this] { return Base::applyChangesToExistingPhotos(); });
    }
    ErrorPtr correctAlbumOrdering() override
    {
        return step(QStringLiteral("correctAlbumOrdering"), [this] { return Base::correctAlbumOrdering(); });
    }
    ErrorPtr performPostProcessing() override
    {
        return step(QStringLiteral("performPostProcessing"), [this] { return Base::performPostProcessing(); });
    }
    void cleanup() override
    {
        (void)m_observer->enter(QStringLiteral("cleanup"));
        Base::cleanup();
    }

private:
    // The test's action for the step, else the form's own.
    template <class Own>
    ErrorPtr step(const QString& name, Own own)
    {
        if (const auto action = m_observer->enter(name))
            return (*action)(*this);
        return own();
    }

    std::shared_ptr<CommitObserver> m_observer;
};

// Every step and hook of a commit, in the order it runs them.
inline const QStringList AllSteps{
    QStringLiteral("performPreProcessing"), QStringLiteral("createNewAlbums"),      QStringLiteral("buildAlbumHierarchy"),
    QStringLiteral("createNewKeywords"),    QStringLiteral("importEvents"),          QStringLiteral("applyChangesToExistingPhotos"),
    QStringLiteral("correctAlbumOrdering"), QStringLiteral("performPostProcessing"), QStringLiteral("cleanup"),
};

// A task that opens the library in iPhoto for the test, as Varnel does.
class OpeningTask : public vloperationtest::BodyTask
{
public:
    OpeningTask(std::shared_ptr<VLLibrary> library, bool waitForPlugin)
        : BodyTask([library, waitForPlugin](BodyTask& self, ErrorPtr* error) {
            platform::setError(error, self.openLibrary(library, waitForPlugin));
            return platform::Value();
        })
    {
    }
};

inline bool isIPhoto8(const QString& version)
{
    return version.startsWith(QLatin1String("8."));
}

inline QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The iPhoto stand-in of the test's version, the program's bundle with the
// real loader and plug-in, and the destination library "Alpha", iPhoto's
// current library, in the stand-in's format.
class CommitStandInTest : public openlibrarytest::OpenLibraryTest
{
protected:
    void TearDown() override
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        program.reset();
        applications.reset();
        testControls.reset();
        OpenLibraryTest::TearDown();
    }

    // Ends the iPhoto that runs, then installs the stand-in of the version.
    void installIPhoto(const QString& version)
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        installStandIn(version);
    }

    // The stand-in of the version and the program's bundle, leaving alone
    // any iPhoto that runs (a test's child process shares its parent's).
    void installStandIn(const QString& version)
    {
        program.reset();
        applications.reset();
        setStandInControls(QStringLiteral("on"));
        applications = std::make_unique<standinharness::ApplicationFolder>();
        contents = standinharness::builtBundleContents(QStringLiteral("iPhoto"), version);
        ASSERT_FALSE(applications->install(contents).isEmpty());
        program = std::make_unique<varneltestbundle::VarnelTestBundle>(
            QStringLiteral("Applications"),
            varneltestbundle::Contents{true, true, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), {},
                                       buildpaths::string("VARNEL_VARN_BUNDLE")});
        VLResetIPhotoLaunchEnvironmentForTesting();
    }

    // The faults the stand-in shows from its next launch on
    // (StandInTestControls.h); "on" for none but the test interface, through
    // which the tests ask it.
    void setStandInControls(const QString& controls)
    {
        testControls.reset();
        testControls = std::make_unique<iphotostandintest::ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", controls.toUtf8());
    }

    // iPhoto's scripting model, as the application registers it at start-up:
    // before the test bundle replaces the main bundle, which carries no model.
    static void registerScriptModel()
    {
        const ErrorPtr registration = VLRegisterScriptModel();
        ASSERT_FALSE(registration) << registration->description().toStdString();
    }

    // "Alpha" in the stand-in's format, iPhoto's current library, in a new
    // catalogue; `describe` may add to the library's description first.
    void makeDestination(const QString& version,
                         const std::function<void(fixtures::LibraryDescription&)>& describe = {})
    {
        VLLibraryManager::resetSharedManagerForTesting();
        fixtures::LibraryDescription description;
        description.kind = isIPhoto8(version) ? fixtures::LibraryKind::IPhoto8 : fixtures::LibraryKind::IPhoto9;
        description.name = QStringLiteral("Alpha");
        description.extension = QStringLiteral("photolibrary");
        description.version = version;
        if (describe)
            describe(description);
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir(where).removeRecursively();
        QDir().mkpath(where);
        alphaPath = fixtures::LibraryBuilder::build(description, where).path;
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
    }

    // iPhoto started with Alpha and the plug-in, as a commit finds it.
    void openAlpha()
    {
        const auto opener = std::make_shared<OpeningTask>(alpha, true);
        ASSERT_TRUE(vloperationtest::runToEnd(opener));
        ASSERT_EQ(opener->operationError(), nullptr) << opener->operationError()->description().toStdString();
        const pid_t pid = openlibrarytest::runningIPhotoPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(standinharness::waitUntilAnswering(pid, PatienceMs), QString());
    }

    // A commit of the form the version table names, reporting to the observer.
    std::shared_ptr<VLCommitChangesOperation> observedCommit(const QString& version,
                                                             const std::shared_ptr<CommitObserver>& observer)
    {
        const auto archive = std::make_shared<VLArchive>(alpha);
        if (isIPhoto8(version))
            return std::make_shared<ObservedCommit<VLCommitChangesVersion8Operation>>(archive, observer);
        return std::make_shared<ObservedCommit<VLCommitChangesVersion9Operation>>(archive, observer);
    }

    // The running stand-in's argument domain, "key=value" each.
    static QStringList argumentDomain()
    {
        return iphotostandintest::iPhotoTestCall(QStringLiteral("ArgumentDomain")).toStringList();
    }

    static void waitUntilThePluginWatcherSeesNoIPhoto()
    {
        const auto watcher = VLPluginWatcher::sharedWatcher();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return watcher->currentStatus() == VLPluginWatcher::NotRunning; },
                                               Patience));
    }

    std::unique_ptr<standinharness::ApplicationFolder> applications;
    standinharness::BundleContents contents;
    std::unique_ptr<varneltestbundle::VarnelTestBundle> program;
    std::unique_ptr<iphotostandintest::ScopedVariable> testControls;
};

} // namespace commitframetest
