// What is asked of a library before anything works on it: is a folder a
// library, may it be opened (missing, no library, too new, locked by another
// iPhoto), which task items use it, who hears of iPhoto's changes to it, and
// reloading its display snapshot from scratch.

#include "Varnel/Catalogue/CatalogueStandIn.h"
#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRFileWatcher.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/UnprivilegedThread.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace vllibrarycheckstests {

class LibraryChecks : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    QString build(fixtures::LibraryDescription description)
    {
        return fixtures::LibraryBuilder::build(description, folder.path()).path;
    }

    static fixtures::LibraryDescription described(fixtures::LibraryKind kind, const QString& name,
                                                  const QString& version)
    {
        fixtures::LibraryDescription description;
        description.kind = kind;
        description.name = name;
        description.version = version;
        return description;
    }

    // iPhoto's current library, as its domain records it.
    void makeCurrent(const QString& path)
    {
        fixtures::writeUserPreferences(
            {{"com.apple.iPhoto", fixtures::PlistForm::Xml, {{"RootDirectory", platform::Value(path)}}}},
            folder.path());
    }
};

// A list item that uses libraries.
class UsingItem : public VLListItem
{
};

class CountingObserver : public VLLibraryChangeObserver
{
public:
    void libraryDidChange(VLLibrary& library) override
    {
        ++calls;
        onMainThread = onMainThread && platform::MainQueue::isMainThread();
        lastLibrary = &library;
    }
    int calls = 0;
    bool onMainThread = true;
    VLLibrary* lastLibrary = nullptr;
};

platform::ErrorPtr openError(const VLLibrary& library)
{
    platform::ErrorPtr error;
    const bool canOpen = library.canOpenWithError(&error);
    EXPECT_EQ(canOpen, error == nullptr);
    return error;
}

std::int64_t codeOf(const platform::ErrorPtr& error)
{
    return error ? error->code() : 0;
}

} // namespace vllibrarycheckstests

using namespace vllibrarycheckstests;

TEST_F(LibraryChecks, aFolderIsALibraryByItsExtensionOrItsFiles)
{
    using fixtures::LibraryKind;
    auto markers = [&](const QString& name, auto set) {
        auto description = described(LibraryKind::Files, name, QStringLiteral("8.1.2"));
        set(description.markers);
        return build(description);
    };
    QDir().mkpath(folder.filePath(QStringLiteral("Empty")));
    const struct
    {
        QString path;
        bool valid;
        const char* why;
    } cases[] = {
        {folder.filePath(QStringLiteral("Missing.photolibrary")), true, "the extension, before the folder exists"},
        {folder.filePath(QStringLiteral("Missing.aplibrary")), true, "Aperture's extension"},
        {folder.filePath(QStringLiteral("Saved.varndb")), true, "a saved snapshot"},
        {folder.filePath(QStringLiteral("Missing.PHOTOLIBRARY")), false, "extensions are compared as written"},
        {folder.filePath(QStringLiteral("Empty")), false, "an empty folder"},
        {build(described(LibraryKind::IPhoto9, QStringLiteral("Nine Two"), QStringLiteral("9.2"))), true,
         "Database/apdb/Library.apdb"},
        {build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("9.0"))), true,
         "Database/Library.apdb"},
        {build(described(LibraryKind::IPhoto8, QStringLiteral("Eight"), QStringLiteral("8.1.2"))), true,
         "iPhotoMain.db"},
        {markers(QStringLiteral("Old"), [](fixtures::Markers& m) { m.libraryIPhoto = true; }), true,
         "Library.iPhoto"},
        {markers(QStringLiteral("Six"), [](fixtures::Markers& m) { m.library6IPhoto = true; }), true,
         "Library6.iPhoto alone"},
        {markers(QStringLiteral("Data"), [](fixtures::Markers& m) { m.libraryData = true; }), true, "Library.data"},
        {markers(QStringLiteral("Locked only"), [](fixtures::Markers& m) { m.lockFile = true; }), false,
         "a lock file makes no library"},
        {build(described(LibraryKind::AlbumData, QStringLiteral("Album data"), QStringLiteral("7.1.5"))), false,
         "AlbumData.xml alone"},
    };
    QList<QUrl> urls;
    QList<QUrl> expectedLibraries;
    QList<QUrl> expectedOthers;
    for (const auto& c : cases) {
        EXPECT_EQ(VLLibrary::isValidLibraryAtPath(c.path), c.valid) << c.why;
        const QUrl url = QUrl::fromLocalFile(c.path);
        urls.append(url);
        (c.valid ? expectedLibraries : expectedOthers).append(url);
    }

    // Dropped URLs are sorted in their order; either list may be left out.
    QList<QUrl> libraries;
    QList<QUrl> others;
    VLLibrary::separateFileURLs(urls, &libraries, &others);
    EXPECT_EQ(libraries, expectedLibraries);
    EXPECT_EQ(others, expectedOthers);
    QList<QUrl> onlyLibraries;
    VLLibrary::separateFileURLs(urls, &onlyLibraries, nullptr);
    EXPECT_EQ(onlyLibraries, expectedLibraries);
}

TEST_F(LibraryChecks, openingIsRefusedInTheOrderMissingInvalidTooNew)
{
    using fixtures::LibraryKind;
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.2"));
    QDir().mkpath(folder.filePath(QStringLiteral("Plain folder")));
    // A library of a major no iPhoto known here wrote.
    auto future = described(LibraryKind::AlbumData, QStringLiteral("Future"), QStringLiteral("12.0"));
    future.markers.library6IPhoto = true;
    const struct
    {
        QString path;
        std::int64_t code;
        QString description;  // a part of it
    } cases[] = {
        // The extension says library and the version table would refuse it: the missing folder decides.
        {folder.filePath(QStringLiteral("Gone.photolibrary")), 1103,
         QStringLiteral("The library cannot be found at ") + folder.filePath(QStringLiteral("Gone.photolibrary"))},
        {folder.filePath(QStringLiteral("Plain folder")), 1105,
         QStringLiteral("The path \u201c%1\u201d does not appear to be a valid iPhoto library")
             .arg(folder.filePath(QStringLiteral("Plain folder")))},
        {build(described(LibraryKind::IPhoto9, QStringLiteral("Newer"), QStringLiteral("9.4.3"))), 1000,
         QStringLiteral("The library \u201cNewer\u201d is of a newer version (9.4.3) than the installed version of "
                        "iPhoto (9.2)")},
        {build(future), 1000,
         QStringLiteral("newer version (12.0)")},
        {build(described(LibraryKind::IPhoto9, QStringLiteral("Same"), QStringLiteral("9.2"))), 0, QString()},
        {build(described(LibraryKind::IPhoto8, QStringLiteral("Older"), QStringLiteral("8.1.2"))), 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto library = VLLibrary::create(c.path);
        ASSERT_TRUE(library);
        const platform::ErrorPtr error = openError(*library);
        EXPECT_EQ(codeOf(error), c.code);
        if (!error)
            continue;
        EXPECT_EQ(error->domain(), VLErrorDomain);
        EXPECT_TRUE(error->localizedDescription().contains(c.description))
            << error->localizedDescription().toStdString();
        EXPECT_EQ(library->libraryExists(), c.code != 1103);
    }
}

// iPhoto's lock is held by another process: the stand-in playing iPhoto, or
// a second copy elsewhere.
TEST_F(LibraryChecks, aLockHeldElsewhereRefusesOpeningUnlessTheRunningIPhotoHasTheLibraryOpen)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const QString path = build(described(fixtures::LibraryKind::IPhoto9, QStringLiteral("Shared"),
                                         QStringLiteral("9.4.3")));
    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto library = VLLibrary::create(path);
    manager->addLibrary(library);
    EXPECT_FALSE(library->isInUse()) << "no lock file yet";

    const pid_t pid = iPhoto.launch();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));
    ASSERT_EQ(cataloguestandin::lockLibraryIn(pid, path), 0);
    EXPECT_TRUE(library->isInUse());
    EXPECT_FALSE(library->isActive());
    EXPECT_FALSE(library->isOpen());
    platform::ErrorPtr error = openError(*library);
    EXPECT_EQ(codeOf(error), 1100) << "locked by an iPhoto that has another library current";
    EXPECT_TRUE(error && error->localizedDescription().startsWith(QStringLiteral(
                             "The library \u201cShared\u201d appears to be in use by another copy of iPhoto")));

    // The running iPhoto has it open: its own lock is no reason to refuse.
    makeCurrent(path);
    EXPECT_TRUE(library->isActive());
    EXPECT_TRUE(library->isOpen());
    EXPECT_TRUE(library->isInUse());
    EXPECT_EQ(openError(*library), nullptr);

    // iPhoto quit (its lock went with it) and another copy holds the library.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, 20s));
    // It gives up its bus name before it exits; the lock goes only with the process.
    ASSERT_TRUE(platform::RunningApplications::waitForExit(pid, 20000));
    EXPECT_FALSE(library->isInUse());
    EXPECT_EQ(openError(*library), nullptr);
    standintest::StandInProcess elsewhere(QStringLiteral("lock"));
    ASSERT_EQ(elsewhere.start(), QString());
    ASSERT_EQ(cataloguestandin::lockLibraryIn(static_cast<pid_t>(elsewhere.pid()), path), 0);
    EXPECT_EQ(codeOf(openError(*library)), 1100);
    ASSERT_EQ(cataloguestandin::unlockLibraryIn(static_cast<pid_t>(elsewhere.pid()), path), 0);
    EXPECT_FALSE(library->isInUse());
    EXPECT_EQ(openError(*library), nullptr);
}

// A lock file we may not open says nothing about another iPhoto: the error
// says what keeps us out.
TEST_F(LibraryChecks, aLockFileThatCannotBeOpenedGivesItsOwnError)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const struct
    {
        const char* what;
        bool needsNonRoot;
        std::function<void(const QString& lockPath)> damage;
        int code;
    } cases[] = {
        {"unreadable", true,
         [](const QString& lockPath) { ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), 0), 0); }, EACCES},
        {"a folder in its place", false,
         [](const QString& lockPath) {
             QFile::remove(lockPath);
             QDir().mkpath(lockPath);
         },
         EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto description = described(fixtures::LibraryKind::IPhoto9, QString::fromLatin1(c.what),
                                      QStringLiteral("9.4.3"));
        description.markers.lockFile = true;
        const auto library = VLLibrary::create(build(description));
        EXPECT_FALSE(library->isInUse());
        EXPECT_EQ(openError(*library), nullptr);

        const QString lockPath = library->libraryLockPath();
        c.damage(lockPath);
        // As root the checks run as nobody, whom a mode keeps out.
        std::optional<unprivilegedthread::UnprivilegedThread> nobody;
        if (c.needsNonRoot) {
            nobody.emplace();
            if (!nobody->usable())
                GTEST_SKIP() << nobody->reasonUnusable().toStdString();
            nobody->reachable(lockPath, folder.path());
            nobody->reachable(iPhoto.bundlePath(), QFileInfo(iPhoto.bundlePath()).path());
        }
        EXPECT_TRUE(library->isInUse()) << "a lock that cannot be tried counts as taken";
        const platform::ErrorPtr error = openError(*library);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_TRUE(error->localizedDescription().contains(lockPath)) << error->localizedDescription().toStdString();
        ::chmod(QFile::encodeName(lockPath).constData(), 0644);
    }
}

TEST_F(LibraryChecks, usesAreCountedPerItem)
{
    const auto library = VLLibrary::create(folder.filePath(QStringLiteral("Used.photolibrary")));
    const auto first = std::make_shared<UsingItem>();
    const auto second = std::make_shared<UsingItem>();
    library->startBeingUsedByListItem(first);
    library->startBeingUsedByListItem(first);
    library->startBeingUsedByListItem(second);
    EXPECT_EQ(library->beingUsedByListItems(), (std::set<std::shared_ptr<VLListItem>>{first, second}));

    library->stopBeingUsedByListItem(first, false);
    EXPECT_TRUE(library->isBeingUsedByListItem(first)) << "one of two uses left";
    library->stopBeingUsedByListItem(first, false);
    EXPECT_FALSE(library->isBeingUsedByListItem(first));

    library->startBeingUsedByListItem(first);
    library->startBeingUsedByListItem(first);
    library->stopBeingUsedByListItem(first, true);
    EXPECT_FALSE(library->isBeingUsedByListItem(first)) << "every use removed at once";
    library->stopBeingUsedByListItem(first, false);  // none left: nothing happens
    EXPECT_EQ(library->beingUsedByListItems(), (std::set<std::shared_ptr<VLListItem>>{second}));
}

TEST_F(LibraryChecks, theImportFolderIsClearedWithItsContents)
{
    auto description = described(fixtures::LibraryKind::IPhoto8, QStringLiteral("Importing"), QStringLiteral("8.1.2"));
    description.markers.importFolder = true;
    const auto library = VLLibrary::create(build(description));
    QDir().mkpath(library->importFolderPath() + QStringLiteral("/Roll"));
    testsupport::writeFile(library->importFolderPath() + QStringLiteral("/Roll/IMG_0001.JPG"), "image");
    EXPECT_EQ(library->clearImportFolder(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(library->importFolderPath()));
    EXPECT_EQ(library->clearImportFolder(), nullptr) << "nothing to clear";
    EXPECT_TRUE(QFileInfo::exists(library->mainDatabasePath()));
}

// One watcher of AlbumData.xml from the first change observer to the last;
// it follows the library when it moves.
TEST_F(LibraryChecks, changeObserversShareOneWatcherThatFollowsThePath)
{
    const QString first = build(described(fixtures::LibraryKind::IPhoto8, QStringLiteral("First"),
                                          QStringLiteral("8.1.2")));
    const QString second = build(described(fixtures::LibraryKind::IPhoto8, QStringLiteral("Second"),
                                           QStringLiteral("8.1.2")));
    const auto library = VLLibrary::create(first);
    const auto pane = std::make_shared<CountingObserver>();
    const auto other = std::make_shared<CountingObserver>();
    EXPECT_FALSE(library->packageWatcher());

    library->addLibraryChangeObserver(pane);
    const auto watcher = library->packageWatcher();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->filePath(), library->albumXMLPath());
    library->addLibraryChangeObserver(other);
    library->addLibraryChangeObserver(pane);
    EXPECT_EQ(library->packageWatcher(), watcher) << "no second watcher";

    library->setPath(second);
    ASSERT_TRUE(library->packageWatcher());
    EXPECT_EQ(library->packageWatcher()->filePath(), second + QStringLiteral("/AlbumData.xml"));

    // iPhoto rewrites the AlbumData.xml at the new place.
    testsupport::writeFile(second + QStringLiteral("/AlbumData.xml"), "rewritten");
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return pane->calls > 0 && other->calls > 0; }, 20s));
    EXPECT_TRUE(pane->onMainThread);
    EXPECT_EQ(pane->lastLibrary, library.get());
    const int heard = pane->calls;

    library->removeLibraryChangeObserver(pane);
    EXPECT_TRUE(library->packageWatcher()) << "one observer left";
    library->removeLibraryChangeObserver(other);
    EXPECT_FALSE(library->packageWatcher());
    testsupport::writeFile(second + QStringLiteral("/AlbumData.xml"), "again");
    platform::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(pane->calls, heard);
}

namespace vllibrarycheckstests {
using DisplaySnapshot = archivetest::ArchiveTest;
} // namespace vllibrarycheckstests

// Reloading from scratch deletes the recorded store (and its journal) and
// loads again, forced, whether or not a store was recorded.
TEST_F(DisplaySnapshot, reloadingIgnoresTheCachedStore)
{
    auto library = makeLibrary(QStringLiteral("Reloaded"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    const auto reader = archivetest::ArchiveTestReader::make(archivetest::sampleLibrary());
    archive->setLoaderPrototype(reader);

    library->loadDisplayArchiveIgnoringCache();
    pumpUntil([&] { return archive->isLoaded(); });
    EXPECT_EQ(archive->photos()->size(), 3u);

    const QString store = m_folder.filePath(QStringLiteral("Recorded.varndb"));
    testsupport::writeFile(store, "old store");
    testsupport::writeFile(store + QStringLiteral("-journal"), "old journal");
    library->setSqlStoreURL(QUrl::fromLocalFile(store));
    archive->setIsLoaded(false);
    library->loadDisplayArchiveIgnoringCache();
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-journal")));
    pumpUntil([&] { return archive->isLoaded(); });
}

TEST_F(DisplaySnapshot, loadingWhenNeededStartsOnAGlobalQueue)
{
    auto library = makeLibrary(QStringLiteral("Lazy"));
    library->createDisplayArchive();
    const auto archive = library->displayArchive();
    archive->setLoaderPrototype(archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()));
    library->loadDisplayArchiveIfNecessary();
    pumpUntil([&] { return archive->isLoaded(); });
    EXPECT_EQ(archive->events()->size(), 2u);
}
