#pragma once

// What the kill-point tests' driver programs share (the commit driver,
// CommitDriver/CommitDriver.cpp, and the merge driver): markers of a
// commit's progress, one line each on stdout, with a stop at the one the
// test names, where the test kills the program or iPhoto
// (KillPointTestSupport.h); the program's set-up in the environment the test
// gives it; and its main.
//
// Lines ("@" first, flushed each):
//   "@mark <phase>\t<marker>\t<iPhoto>"  a marker, in the phase of the commit it
//                                falls in; "iPhoto" last when iPhoto runs there
//   "@stopped <marker>"          stopped there until a line comes on stdin
// A marker is "<kind> <text>#<n>": the n-th time that text was met, digits
// of the text shown as "N" and the random names of import and test folders
// as "*", so that two runs of the same change meet the same markers. Kinds:
// "phase" (a phase of the commit begins), "step" (a step of the commit
// begins), "sub" ("start <class>" and "end <class>" of each sub-operation),
// "event" (an Apple event about to be sent, as VLCommitPhotosTestSupport.h
// describes it), "log" (a line of the task log), "driver" (the program's own
// points).
//
// Phases: pre-processing, open, albums, keywords, imports, photo changes,
// album order, post-processing, SQL, adjustments, thumbnails, faces, places,
// final relaunch; "driver" before the commit.

#include "Varnel/Commit/VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Commit/VLExecuteSQLStatementsOperation.h"
#include "Varnel/Source/Commit/VLRegenerateThumbnailsOperation.h"

#include "Platform/AppleEvents/AEBusNames.h"
#include "Platform/Foundation/UserDefaults.h"

#include "support/TestSupport.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QRegularExpression>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

namespace killdriver {

using platform::ErrorPtr;

// Prints each marker, and stops at the one asked for.
class Markers
{
public:
    explicit Markers(QString stopAt) : m_stopAt(std::move(stopAt)) {}

    void setPhase(const QString& phase)
    {
        {
            std::lock_guard lock(m_mutex);
            m_phase = phase;
        }
        mark(QStringLiteral("phase"), phase);
    }

    void mark(const QString& kind, const QString& text)
    {
        QString marker;
        {
            std::lock_guard lock(m_mutex);
            const QString key = kind + QLatin1Char(' ') + normalised(text);
            marker = key + QStringLiteral("#%1").arg(++m_seen[key]);
            say(QStringLiteral("@mark %1\t%2\t%3").arg(m_phase, marker, iPhotoRuns() ? QStringLiteral("iPhoto") : QString()));
            if (marker != m_stopAt)
                return;
            say(QStringLiteral("@stopped ") + marker);
        }
        // Waits outside the lock: the test may let the driver go on.
        std::string line;
        std::getline(std::cin, line);
    }

    static void say(const QString& line)
    {
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    // Whether an iPhoto has the bus name of its bundle identifier now.
    static bool iPhotoRuns()
    {
        static const QString name = platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto"));
        const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(name).value();
    }

    static QString normalised(QString text)
    {
        static const QRegularExpression importFolder(QStringLiteral("Varnel-Import-[^/ ]*"));
        static const QRegularExpression testFolder(QStringLiteral("varnel-[A-Za-z0-9]{6}"));
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        text.replace(u'\n', u' ').replace(u'\t', u' ');
        text.replace(importFolder, QStringLiteral("Varnel-Import-*"));
        text.replace(testFolder, QStringLiteral("varnel-*"));
        text.replace(digits, QStringLiteral("N"));
        return text.left(160);
    }

    std::mutex m_mutex;
    QString m_stopAt;
    QString m_phase = QStringLiteral("driver");
    std::map<QString, int> m_seen;
};

// The task log's lines as markers.
class MarkingCapture : public vloperationtest::LineCapture
{
public:
    explicit MarkingCapture(Markers& markers) : m_markers(markers) {}
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        if (line.contains(QLatin1String("Copying photo edits")))
            m_markers.setPhase(QStringLiteral("adjustments"));
        m_markers.mark(QStringLiteral("log"), line);
    }

private:
    Markers& m_markers;
};

// The commit of the form Base, marking its steps, sub-operations and events.
template <class Base>
class MarkedCommit : public commitphotostest::RecordingCommit<Base>
{
public:
    MarkedCommit(std::shared_ptr<VLArchive> archive, Markers& markers)
        : commitphotostest::RecordingCommit<Base>(std::move(archive), std::make_shared<commitframetest::CommitObserver>()),
          m_markers(markers)
    {
        this->beforeEvent = [this](const QString& line, VLCommitChangesOperation&) { m_markers.mark(QStringLiteral("event"), line); };
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (operation) {
            m_current = operation->className();
            if (const QString phase = phaseOf(operation); !phase.isEmpty())
                m_markers.setPhase(phase);
            m_markers.mark(QStringLiteral("sub"), QStringLiteral("start ") + m_current);
        } else if (!m_current.isEmpty()) {
            m_markers.mark(QStringLiteral("sub"), QStringLiteral("end ") + m_current);
            m_current.clear();
        }
        commitphotostest::RecordingCommit<Base>::setSubOperation(operation);
    }

protected:
    ErrorPtr performPreProcessing() override
    {
        enter(QStringLiteral("pre-processing"), QStringLiteral("performPreProcessing"));
        ErrorPtr error = commitphotostest::RecordingCommit<Base>::performPreProcessing();
        m_markers.setPhase(QStringLiteral("open"));
        return error;
    }
    ErrorPtr createNewAlbums() override
    {
        enter(QStringLiteral("albums"), QStringLiteral("createNewAlbums"));
        return commitphotostest::RecordingCommit<Base>::createNewAlbums();
    }
    ErrorPtr buildAlbumHierarchy() override
    {
        enter(QStringLiteral("albums"), QStringLiteral("buildAlbumHierarchy"));
        return commitphotostest::RecordingCommit<Base>::buildAlbumHierarchy();
    }
    ErrorPtr createNewKeywords() override
    {
        enter(QStringLiteral("keywords"), QStringLiteral("createNewKeywords"));
        return commitphotostest::RecordingCommit<Base>::createNewKeywords();
    }
    ErrorPtr importEvents() override
    {
        enter(QStringLiteral("imports"), QStringLiteral("importEvents"));
        return commitphotostest::RecordingCommit<Base>::importEvents();
    }
    ErrorPtr applyChangesToExistingPhotos() override
    {
        enter(QStringLiteral("photo changes"), QStringLiteral("applyChangesToExistingPhotos"));
        return commitphotostest::RecordingCommit<Base>::applyChangesToExistingPhotos();
    }
    ErrorPtr correctAlbumOrdering() override
    {
        enter(QStringLiteral("album order"), QStringLiteral("correctAlbumOrdering"));
        return commitphotostest::RecordingCommit<Base>::correctAlbumOrdering();
    }
    ErrorPtr performPostProcessing() override
    {
        enter(QStringLiteral("post-processing"), QStringLiteral("performPostProcessing"));
        ErrorPtr error = commitphotostest::RecordingCommit<Base>::performPostProcessing();
        m_markers.setPhase(QStringLiteral("final relaunch"));
        return error;
    }
    void cleanup() override
    {
        m_markers.mark(QStringLiteral("step"), QStringLiteral("cleanup"));
        commitphotostest::RecordingCommit<Base>::cleanup();
    }

private:
    void enter(const QString& phase, const QString& step)
    {
        m_markers.setPhase(phase);
        m_markers.mark(QStringLiteral("step"), step);
    }

    // The phase a sub-operation of the post-processing begins.
    QString phaseOf(const std::shared_ptr<ZROperation>& operation) const
    {
        if (std::dynamic_pointer_cast<VLExecuteSQLStatementsOperation>(operation))
            return QStringLiteral("SQL");
        if (std::dynamic_pointer_cast<VLRegenerateThumbnailsOperation>(operation))
            return QStringLiteral("thumbnails");
        if (std::dynamic_pointer_cast<VLCopyFacesOperation>(operation))
            return QStringLiteral("faces");
        if (std::dynamic_pointer_cast<VLCopyPlacesOperation>(operation))
            return QStringLiteral("places");
        return {};
    }

    Markers& m_markers;
    QString m_current;
};

// The program as the commit tests set it up, in the environment the test
// gives (the session bus, HOME and the XDG folders, the installed iPhoto
// stand-in): a defaults domain of its own with a long "iPhotoTimeout" and
// the preserve settings of `preservedKeys` on, `beforeBundle` (what the
// program reads from its own folder first), the scripting and snapshot
// models, the program's bundle with the real loader and plug-in (its folder
// announced as "@folder", since a killed driver leaves it behind), and a new
// catalogue whose active library is iPhoto's current one, which must be the
// library at `libraryPath`.
inline std::shared_ptr<VLLibraryManager> setUpProgram(const QString& defaultsDomain, const QStringList& preservedKeys,
                                                      const std::function<bool()>& beforeBundle,
                                                      std::unique_ptr<varneltestbundle::VarnelTestBundle>& program,
                                                      const QString& libraryPath)
{
    platform::UserDefaults::setStandardUserDefaultsDomain(defaultsDomain);
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(platform::Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    for (const QString& key : preservedKeys)
        defaults->setObject(platform::Value(true), QStringLiteral("preservePhoto") + key);
    if (beforeBundle && !beforeBundle())
        return nullptr;
    if (VLRegisterScriptModel() || !VarnTestSnapshot::prepareModel())
        return nullptr;
    program = std::make_unique<varneltestbundle::VarnelTestBundle>(
        QStringLiteral("Applications"),
        varneltestbundle::Contents{true, true, buildpaths::string("VARNEL_VARNLOADER_LIBRARY"), {}, buildpaths::string("VARNEL_VARN_BUNDLE")});
    // <folder>/Applications/Varnel.app/Contents/Resources/iPhoto/VarnLoader.so.
    QDir bundleFolder = QFileInfo(program->loaderPath).dir();
    for (int up = 0; up < 5; ++up)
        bundleFolder.cdUp();
    Markers::say(QStringLiteral("@folder ") + bundleFolder.path());
    VLResetIPhotoLaunchEnvironmentForTesting();
    VLLibraryManager::resetSharedManagerForTesting();
    auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto active = manager->activeLibrary();
    if (!active || commitframetest::canonical(active->path()) != commitframetest::canonical(libraryPath))
        return nullptr;
    return manager;
}

// A driver's main: the tests' zone and locale, an offscreen application
// named `name`, then `drive` (its exit status; a failed check of the test
// helpers outside a test fails a driver that ended well with 3); iPhoto is
// ended last.
inline int runDriverProgram(int argc, char** argv, const char* name, const std::function<int()>& drive)
{
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    testsupport::installCaughtExceptionHandler();
    int status = drive();
    if (status == 0 && ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
        status = 3;
    openlibrarytest::endIPhoto();
    return status;
}

} // namespace killdriver
