// The library write lock: while Varnel holds it, another process (the
// stand-in's side of the same lock) cannot take the library, and Varnel's own
// probe does not count it; while another process holds the library, taking it
// fails naming the library, once a moment's wait has not seen it let go; a
// holder that is killed leaves the library free; locks of one library in
// this process share one lock; a program Varnel starts never inherits it.

#include "Varnel/Catalogue/CatalogueStandIn.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"

#include "Platform/Foundation/MainQueue.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace vllibrarywritelocktests {

class LibraryWriteLock : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("9.4.3")};

    std::shared_ptr<VLLibrary> makeLibrary(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto9;
        description.name = name;
        description.version = QStringLiteral("9.4.3");
        return VLLibrary::create(fixtures::LibraryBuilder::build(description, folder.path()).path);
    }

    // Another process with a library lock of its own: the stand-in's.
    std::unique_ptr<standintest::StandInProcess> startOtherProcess()
    {
        auto other = std::make_unique<standintest::StandInProcess>(QStringLiteral("lock"));
        const QString problem = other->start();
        EXPECT_EQ(problem, QString());
        if (!problem.isEmpty())
            return nullptr;
        return other;
    }
};

std::string describe(const platform::ErrorPtr& error)
{
    return error ? error->description().toStdString() : std::string("no error");
}

platform::ErrorPtr openError(const VLLibrary& library)
{
    platform::ErrorPtr error;
    const bool canOpen = library.canOpenWithError(&error);
    EXPECT_EQ(canOpen, error == nullptr);
    return error;
}

// A child of this process that takes the write lock of a library and then
// waits to be killed; killed with the object at the latest.
class LockingChild
{
public:
    LockingChild(const QString& lockPath, const QString& libraryName)
    {
        int ready[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            platform::ErrorPtr error;
            const auto held = VLLibraryWriteLock::lockFile(lockPath, libraryName, &error);
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        m_holds = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockingChild() { kill(); }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    bool holdsTheLock() const { return m_holds; }
    // SIGKILL, then waits until the child has gone.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    bool m_holds = false;
};

// Varnel holds the lock: another process's lock request is refused, while
// Varnel's own probe still finds the library free to open; released, the
// other process can take it, and then Varnel's lock fails at once, naming the
// library, until the other lets go.
TEST_F(LibraryWriteLock, itKeepsOtherProcessesOutButNotThisProcesssProbe)
{
    const auto library = makeLibrary(QStringLiteral("Shared"));
    ASSERT_TRUE(library);
    const QString path = library->path();
    const auto other = startOtherProcess();
    ASSERT_TRUE(other);
    const auto otherPid = static_cast<pid_t>(other->pid());

    platform::ErrorPtr error;
    auto held = VLLibraryWriteLock::lockLibrary(*library, &error);
    ASSERT_TRUE(held) << describe(error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(held->lockPath(), library->libraryLockPath());
    EXPECT_TRUE(QFileInfo(library->libraryLockPath()).isFile()) << "made as iPhoto makes it";
    EXPECT_FALSE(library->isInUse()) << "our own lock is no other iPhoto";
    EXPECT_EQ(openError(*library), nullptr);
    EXPECT_EQ(cataloguestandin::lockLibraryIn(otherPid, path), EWOULDBLOCK);

    held.reset();
    ASSERT_EQ(cataloguestandin::lockLibraryIn(otherPid, path), 0);
    EXPECT_TRUE(library->isInUse());
    EXPECT_EQ(VLLibraryWriteLock::lockLibrary(*library, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLErrorDomain);
    EXPECT_EQ(error->code(), VLLibraryInUseError);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The library \u201cShared\u201d is in use by another program"));
    EXPECT_TRUE(error->localizedRecoverySuggestion().contains(QStringLiteral("\u201cShared\u201d")));

    ASSERT_EQ(cataloguestandin::unlockLibraryIn(otherPid, path), 0);
    held = VLLibraryWriteLock::lockLibrary(*library, &error);
    EXPECT_TRUE(held) << describe(error);
}

// A second lock of the same library in this process (reached through another
// path to it) shares the first: the file stays locked until both are gone.
// Another library's lock is apart.
TEST_F(LibraryWriteLock, locksOfOneLibraryInThisProcessShareOneLock)
{
    const auto library = makeLibrary(QStringLiteral("Shared"));
    const auto elsewhere = makeLibrary(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(library && elsewhere);
    const QString link = folder.filePath(QStringLiteral("Link to Shared"));
    ASSERT_TRUE(QFile::link(library->path(), link));
    const auto other = startOtherProcess();
    ASSERT_TRUE(other);
    const auto otherPid = static_cast<pid_t>(other->pid());

    platform::ErrorPtr error;
    auto first = VLLibraryWriteLock::lockLibrary(*library, &error);
    ASSERT_TRUE(first) << describe(error);
    auto second = VLLibraryWriteLock::lockFile(QDir(link).filePath(QStringLiteral("iPhotoLock.data")),
                                               QStringLiteral("Shared"), &error);
    ASSERT_TRUE(second) << describe(error);
    auto apart = VLLibraryWriteLock::lockLibrary(*elsewhere, &error);
    ASSERT_TRUE(apart) << describe(error);

    first.reset();
    EXPECT_EQ(cataloguestandin::lockLibraryIn(otherPid, library->path()), EWOULDBLOCK) << "the second still holds it";
    EXPECT_FALSE(library->isInUse());
    second.reset();
    EXPECT_EQ(cataloguestandin::lockLibraryIn(otherPid, library->path()), 0);
    EXPECT_EQ(cataloguestandin::lockLibraryIn(otherPid, elsewhere->path()), EWOULDBLOCK);
    apart.reset();
    EXPECT_EQ(cataloguestandin::lockLibraryIn(otherPid, elsewhere->path()), 0);
}

// The kernel drops the lock of a holder that is killed: another Varnel that
// held the library and died leaves it free for this one.
TEST_F(LibraryWriteLock, aLockHeldByAKilledProcessIsFree)
{
    const auto library = makeLibrary(QStringLiteral("Shared"));
    ASSERT_TRUE(library);
    LockingChild child(library->libraryLockPath(), library->name());
    ASSERT_TRUE(child.holdsTheLock());
    EXPECT_TRUE(library->isInUse()) << "another process's write lock counts";
    platform::ErrorPtr error;
    EXPECT_EQ(VLLibraryWriteLock::lockLibrary(*library, &error), nullptr);
    EXPECT_EQ(error ? error->code() : 0, VLLibraryInUseError);

    child.kill();
    EXPECT_FALSE(library->isInUse());
    const auto held = VLLibraryWriteLock::lockLibrary(*library, &error);
    EXPECT_TRUE(held) << describe(error);
}

// A holder that lets go a moment after the request is waited for: iPhoto
// killed or crashed loses its bus name while the kernel is still closing its
// files, the lock among them, and a commit that takes the lock as soon as
// iPhoto is gone must not find the library "in use by another program".
TEST_F(LibraryWriteLock, aHolderThatLetsGoAMomentLaterIsWaitedFor)
{
    const auto library = makeLibrary(QStringLiteral("Shared"));
    ASSERT_TRUE(library);
    LockingChild child(library->libraryLockPath(), library->name());
    ASSERT_TRUE(child.holdsTheLock());
    std::thread killer([&] {
        std::this_thread::sleep_for(50ms);
        child.kill();
    });
    platform::ErrorPtr error;
    const auto held = VLLibraryWriteLock::lockLibrary(*library, &error);
    killer.join();
    EXPECT_TRUE(held) << describe(error);
}

// A lock file that cannot be opened gives the system's error, naming the
// library; nothing is left held.
TEST_F(LibraryWriteLock, aLockFileThatCannotBeOpenedGivesItsError)
{
    const auto library = makeLibrary(QStringLiteral("Damaged"));
    ASSERT_TRUE(library);
    const struct
    {
        const char* what;
        QString lockPath;
        std::function<void()> damage;
        int code;
    } cases[] = {
        {"a missing library folder", folder.filePath(QStringLiteral("Gone.photolibrary/iPhotoLock.data")), [] {},
         ENOENT},
        {"a folder in the lock file's place", library->libraryLockPath(),
         [&] { ASSERT_TRUE(QDir().mkpath(library->libraryLockPath())); }, EISDIR},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        row.damage();
        platform::ErrorPtr error;
        EXPECT_EQ(VLLibraryWriteLock::lockFile(row.lockPath, QStringLiteral("Damaged"), &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("\u201cDamaged\u201d")))
            << error->localizedDescription().toStdString();
    }
}

// iPhoto started while Varnel holds a lock does not inherit it: it would
// otherwise keep the library locked against itself once Varnel has gone.
TEST_F(LibraryWriteLock, aProgramStartedMeanwhileDoesNotInheritIt)
{
    const auto library = makeLibrary(QStringLiteral("Shared"));
    ASSERT_TRUE(library);
    platform::ErrorPtr error;
    const auto held = VLLibraryWriteLock::lockLibrary(*library, &error);
    ASSERT_TRUE(held) << describe(error);
    const pid_t pid = iPhoto.launch();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));

    const QString lockFile = QFileInfo(library->libraryLockPath()).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    EXPECT_FALSE(entries.isEmpty()) << "the process's descriptors can be listed";
    for (const QString& entry : entries)
        EXPECT_NE(QFileInfo(descriptors.filePath(entry)).symLinkTarget(), lockFile) << entry.toStdString();

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(platform::RunningApplications::waitForExit(pid, 20000));
}

} // namespace vllibrarywritelocktests
