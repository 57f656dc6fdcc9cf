// Finding the libraries on the user's disks: the walk over the home folder
// and the volumes, what the list takes from it (and from the previous
// search's cache), the versions filled in behind it, and the sheet that shows
// it, which caches the finds when cancelled and hands the chosen paths back.

#include "Varnel/Catalogue/CatalogueStandIn.h"
#include "support/UnprivilegedThread.h"

#include "Varnel/Source/Catalogue/Panes/VLFindLibrariesHelper.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryFinder.h"
#include "Varnel/Source/Catalogue/VLLibraryFinderQuery.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalTestHook.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace vllibraryfindertests {

using fixtures::LibraryKind;

fixtures::LibraryDescription described(LibraryKind kind, const QString& name, const QString& extension,
                                       const QString& version)
{
    fixtures::LibraryDescription description;
    description.kind = kind;
    description.name = name;
    description.extension = extension;
    description.version = version;
    return description;
}

// An old library known only by its "Library.iPhoto" file.
fixtures::LibraryDescription markedLibrary(const QString& name)
{
    auto description = described(LibraryKind::Files, name, QString(), QStringLiteral("6.0"));
    description.markers.libraryIPhoto = true;
    return description;
}

QString build(const fixtures::LibraryDescription& description, const QString& folder)
{
    QDir().mkpath(folder);
    return fixtures::LibraryBuilder::build(description, folder).path;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class LibraryFinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousProvider = VLLibraryFinderQuery::setVolumePathsProviderForTesting(
            [volume = volume.path()] { return QStringList{volume}; });
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLLibraryFinder::CacheDefaultsKey);
        manager->setAutosave(false);
    }
    void TearDown() override
    {
        VLLibraryFinderQuery::setVolumePathsProviderForTesting(previousProvider);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(VLLibraryFinder::CacheDefaultsKey);
    }

    QString home() const { return QDir::homePath(); }

    std::shared_ptr<VLLibraryFinder> makeFinder()
    {
        auto finder = std::make_shared<VLLibraryFinder>();
        finder->setLibraryManager(manager);
        return finder;
    }

    // Searches and waits for the walk and every version lookup to end.
    static void searchToTheEnd(VLLibraryFinder& finder)
    {
        finder.startSearching();
        waitForTheEnd(finder);
    }

    // Waits for the walk and every version lookup to end: a lookup still
    // running on a worker would outlive the test's application.
    static void waitForTheEnd(VLLibraryFinder& finder)
    {
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                if (finder.isSearching())
                    return false;
                for (const auto& record : finder.foundLibraries())
                    if (record->versionString() == QStringLiteral("Loading\u2026"))
                        return false;
                return true;
            },
            20s));
    }

    static QStringList listedPaths(const VLLibraryFinder& finder)
    {
        QStringList paths;
        for (const auto& record : finder.foundLibraries())
            paths.append(record->path());
        return paths;
    }

    static void setCache(const QStringList& paths)
    {
        platform::ValueArray values;
        for (const QString& path : paths)
            values.push_back(platform::Value(path));
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(values),
                                                                  VLLibraryFinder::CacheDefaultsKey);
    }

    static QStringList cache()
    {
        QStringList paths;
        for (const auto& value :
             platform::UserDefaults::standardUserDefaults()->arrayForKey(VLLibraryFinder::CacheDefaultsKey))
            paths.append(value.toString());
        return paths;
    }

    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    testsupport::TemporaryFolder volume;
    std::shared_ptr<VLLibraryManager> manager = std::make_shared<VLLibraryManager>();
    VLLibraryFinderQuery::VolumePathsProvider previousProvider;
};

TEST_F(LibraryFinding, theWalkFindsEachLibraryOnceAndEntersNoneOfThem)
{
    const QString pictures = home() + QStringLiteral("/Pictures");
    // Each library kind, one holding another library that must not be reached.
    auto nine = described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                          QStringLiteral("9.4.3"));
    nine.nestedLibraries.push_back(
        {QStringLiteral("Masters/Inner"),
         std::make_shared<fixtures::LibraryDescription>(described(
             LibraryKind::IPhoto9, QStringLiteral("Inner"), QStringLiteral("photolibrary"), QStringLiteral("9.4.3")))});
    auto old = markedLibrary(QStringLiteral("Old Library"));
    old.nestedLibraries.push_back({QStringLiteral("Originals"),
                                   std::make_shared<fixtures::LibraryDescription>(markedLibrary(QStringLiteral("Deep")))});
    const QStringList expected{
        build(nine, pictures),
        build(described(LibraryKind::Aperture, QStringLiteral("Work"), QStringLiteral("aplibrary"),
                        QStringLiteral("3.4")),
              pictures),
        build(described(LibraryKind::IPhoto8, QStringLiteral("Eight"), QStringLiteral("photolibrary"),
                        QStringLiteral("8.1.2")),
              home() + QStringLiteral("/Archive/2009")),
        build(old, home() + QStringLiteral("/Archive")),
        // The second root, given as a mounted volume.
        build(described(LibraryKind::IPhoto9, QStringLiteral("Far"), QStringLiteral("photolibrary"),
                        QStringLiteral("9.2")),
              volume.path()),
    };
    // A backup holds copies that are never listed.
    build(described(LibraryKind::IPhoto9, QStringLiteral("Copy"), QStringLiteral("photolibrary"),
                    QStringLiteral("9.4.3")),
          volume.path() + QStringLiteral("/Backups.backupdb/Mac/2012-06-01/Pictures"));
    // Links are not followed: a loop back to the home folder, and a link to a library.
    ASSERT_EQ(::symlink("..", QFile::encodeName(home() + QStringLiteral("/Archive/loop")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(expected[0]).constData(),
                        QFile::encodeName(home() + QStringLiteral("/Linked.photolibrary")).constData()),
              0);

    std::atomic<bool> stop{false};
    QStringList found;
    VLCrawlForLibraryFolders(
        VLLibraryFinderQuery::searchRoots(), [&](const QByteArray& path) { found.append(QFile::decodeName(path)); },
        {}, stop);
    EXPECT_EQ(sorted(found), sorted(expected));

    // A root that is itself a library is the one find.
    found.clear();
    VLCrawlForLibraryFolders({expected[0]}, [&](const QByteArray& path) { found.append(QFile::decodeName(path)); },
                             {}, stop);
    EXPECT_EQ(found, QStringList{expected[0]});

    // Stopped at its first find, the walk goes no further, not even within that folder.
    found.clear();
    VLCrawlForLibraryFolders(
        VLLibraryFinderQuery::searchRoots(),
        [&](const QByteArray& path) {
            found.append(QFile::decodeName(path));
            stop = true;
        },
        {}, stop);
    EXPECT_EQ(found.size(), 1);
}

// A home folder that is a link (to a data disk, say) is searched where it
// leads; links below it are still not followed.
TEST_F(LibraryFinding, aHomeFolderThatIsALinkIsSearched)
{
    const QString realHome = folder.filePath(QStringLiteral("data/home"));
    const QString library = build(described(LibraryKind::IPhoto9, QStringLiteral("Linked Home"),
                                            QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                  realHome + QStringLiteral("/Pictures"));
    const QString linkedHome = folder.filePath(QStringLiteral("linked-home"));
    ASSERT_EQ(::symlink(QFile::encodeName(realHome).constData(), QFile::encodeName(linkedHome).constData()), 0);
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(linkedHome));
    const QStringList roots = VLLibraryFinderQuery::searchRoots();
    std::atomic<bool> stop{false};
    QStringList found;
    VLCrawlForLibraryFolders(roots, [&](const QByteArray& path) { found.append(QFile::decodeName(path)); }, {}, stop);
    QStringList foundFromLink;
    VLCrawlForLibraryFolders({linkedHome}, [&](const QByteArray& path) { foundFromLink.append(QFile::decodeName(path)); },
                             {}, stop);
    qputenv("HOME", previousHome);
    EXPECT_TRUE(roots.contains(QFileInfo(realHome).canonicalFilePath())) << roots.join(u' ').toStdString();
    EXPECT_EQ(found, QStringList{QFileInfo(library).canonicalFilePath()});
    EXPECT_EQ(foundFromLink, QStringList{QFileInfo(library).canonicalFilePath()});
}

TEST_F(LibraryFinding, aFolderThatCannotBeReadIsSkipped)
{
    const QString locked = home() + QStringLiteral("/Locked");
    build(described(LibraryKind::IPhoto9, QStringLiteral("Hidden"), QStringLiteral("photolibrary"),
                    QStringLiteral("9.4.3")),
          locked + QStringLiteral("/Inside"));
    const QString open = build(described(LibraryKind::IPhoto9, QStringLiteral("Open"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.4.3")),
                               home());
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    std::atomic<bool> stop{false};
    QStringList found;
    {
        // As root the walk runs as nobody, whom the mode keeps out.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable()) {
            ::chmod(QFile::encodeName(locked).constData(), 0700);
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        }
        nobody.reachable(home(), folder.path());
        VLCrawlForLibraryFolders({home()}, [&](const QByteArray& path) { found.append(QFile::decodeName(path)); },
                                 {}, stop);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(found, QStringList{open});
}

TEST_F(LibraryFinding, aSearchListsUncataloguedLibrariesWithNameTypeAndVersion)
{
    const QString pictures = home() + QStringLiteral("/Pictures");
    const QString nine = build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.4.3")),
                               pictures);
    const QString aperture = build(
        described(LibraryKind::Aperture, QStringLiteral("Work"), QStringLiteral("aplibrary"), QStringLiteral("3.4")),
        pictures);
    const QString old = build(markedLibrary(QStringLiteral("Old Library")), home());
    const QString far = build(described(LibraryKind::IPhoto8, QStringLiteral("Far"), QStringLiteral("photolibrary"),
                                        QStringLiteral("8.1.2")),
                              volume.path());
    const QString catalogued = build(described(LibraryKind::IPhoto9, QStringLiteral("Known"),
                                               QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                     pictures);
    manager->addLibrary(VLLibrary::create(catalogued));
    // The previous search found one of them already.
    setCache({nine});

    const auto finder = makeFinder();
    searchToTheEnd(*finder);
    ASSERT_EQ(finder->countOfFoundLibraries(), 4u) << listedPaths(*finder).join(u'\n').toStdString();
    EXPECT_EQ(finder->objectInFoundLibrariesAtIndex(0)->path(), nine) << "the cache comes first";

    const struct
    {
        QString path;
        QString name;
        QString type;
        QString version;
    } rows[] = {
        {nine, QStringLiteral("Nine"), QStringLiteral("iPhoto"), QStringLiteral("9.4.3")},
        {aperture, QStringLiteral("Work"), QStringLiteral("Aperture"), QStringLiteral("3.4")},
        {old, QStringLiteral("Old Library"), QStringLiteral("iPhoto"), QStringLiteral("Unknown")},
        {far, QStringLiteral("Far"), QStringLiteral("iPhoto"), QStringLiteral("8.1.2")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const auto record = finder->addFoundLibraryAtPath(row.path);
        ASSERT_TRUE(record);
        EXPECT_EQ(finder->countOfFoundLibraries(), 4u) << "an added path that is listed gives its record";
        EXPECT_EQ(record->name(), row.name);
        EXPECT_EQ(record->libraryType(), row.type);
        EXPECT_EQ(record->versionString(), row.version);
        EXPECT_TRUE(record->modificationDate().isDate());
        EXPECT_EQ(record->URL(), QUrl::fromLocalFile(row.path).toString());
    }
}

TEST_F(LibraryFinding, aRecordSaysLoadingUntilItsVersionIsRead)
{
    const QString nine = build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.2")),
                               home());
    const auto finder = makeFinder();
    const auto record = finder->addFoundLibraryAtPath(nine);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->versionString(), QStringLiteral("Loading\u2026"));
    QStringList seen;
    auto token = platform::observe(*record, QStringLiteral("versionString"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange& change) {
                                       EXPECT_TRUE(platform::MainQueue::isMainThread());
                                       seen.append(change.newValue.toString());
                                   });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !seen.isEmpty(); }, 10s));
    EXPECT_EQ(seen, QStringList{QStringLiteral("9.2")});
}

TEST_F(LibraryFinding, apertureLibrariesAreListedOnlyForIPhoto93AndLater)
{
    const QString aperture = build(
        described(LibraryKind::Aperture, QStringLiteral("Work"), QStringLiteral("aplibrary"), QStringLiteral("3.4")),
        home());
    const QString nine = build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.2")),
                               home());
    const struct
    {
        const char* installed;
        QStringList listed;
    } cases[] = {
        {"9.2", {nine}},
        {"9.3", {nine, aperture}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.installed);
        cataloguestandin::InstalledIPhoto iPhoto(QString::fromLatin1(row.installed));
        const auto finder = makeFinder();
        searchToTheEnd(*finder);
        EXPECT_EQ(sorted(listedPaths(*finder)), sorted(row.listed));
    }
}

TEST_F(LibraryFinding, theListTakesOnlyUncataloguedLibrariesOutsideBackups)
{
    const QString catalogued = build(described(LibraryKind::IPhoto9, QStringLiteral("Known"),
                                               QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                     home());
    manager->addLibrary(VLLibrary::create(catalogued));
    QDir().mkpath(home() + QStringLiteral("/Plain"));
    const struct
    {
        QString path;
        bool included;
        const char* why;
    } cases[] = {
        {build(described(LibraryKind::IPhoto9, QStringLiteral("New"), QStringLiteral("photolibrary"),
                         QStringLiteral("9.4.3")),
               home()),
         true, "a library not yet catalogued"},
        {build(markedLibrary(QStringLiteral("Old")), home()), true, "a folder holding Library.iPhoto"},
        {catalogued, false, "a catalogued library"},
        {home() + QStringLiteral("/Gone.photolibrary"), false, "a path that does not exist"},
        {home() + QStringLiteral("/Plain"), false, "a folder that is no library"},
        {build(described(LibraryKind::IPhoto9, QStringLiteral("Saved"), QStringLiteral("photolibrary"),
                         QStringLiteral("9.4.3")),
               home() + QStringLiteral("/Backups.backupdb/Mac/Latest")),
         false, "a library in a backup"},
        {QString(), false, "no path"},
    };
    const auto finder = makeFinder();
    for (const auto& row : cases)
        EXPECT_EQ(finder->shouldIncludeLibraryAtPath(row.path), row.included) << row.why;

    // What the filter lets through, adding keeps; a regular file it never lists.
    const QString file = home() + QStringLiteral("/Library.photolibrary");
    testsupport::writeFile(file, "not a folder");
    EXPECT_FALSE(finder->addFoundLibraryAtPath(file));
}

TEST_F(LibraryFinding, aLibraryDeletedWhileSearchingLeavesTheListAtTheNextBatch)
{
    const QString kept = build(described(LibraryKind::IPhoto9, QStringLiteral("Kept"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.4.3")),
                               home());
    const QString doomed = build(described(LibraryKind::IPhoto9, QStringLiteral("Doomed"),
                                           QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                 volume.path() + QStringLiteral("/Elsewhere"));
    // Listed from the cache at once, before the walk hands anything over.
    setCache({doomed});
    VLLibraryFinderQuery::setVolumePathsProviderForTesting([] { return QStringList(); });
    const auto finder = makeFinder();
    finder->startSearching();
    EXPECT_EQ(listedPaths(*finder), QStringList{doomed});
    ASSERT_TRUE(QDir(doomed).removeRecursively());

    waitForTheEnd(*finder);
    EXPECT_EQ(listedPaths(*finder), QStringList{kept});
}

TEST_F(LibraryFinding, isSearchingFollowsTheWalk)
{
    const auto finder = makeFinder();
    std::vector<bool> seen;
    auto token = platform::observe(*finder, QStringLiteral("isSearching"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange& change) {
                                       seen.push_back(change.newValue.toBool());
                                   });
    EXPECT_FALSE(finder->isSearching());
    finder->startSearching();
    EXPECT_TRUE(finder->isSearching());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !finder->isSearching(); }, 20s));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(seen.back());

    // Stopping ends it at once, and writes the cache.
    const QString nine = build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.4.3")),
                               home());
    const auto second = makeFinder();
    second->addFoundLibraryAtPath(nine);
    second->startSearching();
    second->stopSearching();
    EXPECT_FALSE(second->isSearching());
    EXPECT_EQ(cache(), QStringList{nine});
}

// ---- the sheet

class FindLibrariesSheet : public LibraryFinding
{
protected:
    struct Outcome
    {
        bool ended = false;
        std::optional<QStringList> paths;
    };

    // Shows the sheet over a window and waits for its search to end.
    std::shared_ptr<VLFindLibrariesHelper> begin(Outcome& outcome)
    {
        auto helper = VLFindLibrariesHelper::findLibrariesHelper();
        helper->beginFindLibrariesSheetModalForWindow(&window, manager, [&outcome](const auto& paths) {
            outcome.ended = true;
            outcome.paths = paths;
        });
        return helper;
    }

    static void waitForSearch(VLFindLibrariesHelper& helper)
    {
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return helper.libraryFinder() && !helper.libraryFinder()->isSearching(); }, 20s));
    }

    static void waitForEnd(const Outcome& outcome)
    {
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return outcome.ended; }, 10s));
    }

    QWidget window;
};

TEST_F(FindLibrariesSheet, cancellingCachesTheFindsAndAddingDoesNot)
{
    const QString first = build(described(LibraryKind::IPhoto9, QStringLiteral("First"),
                                          QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                home());
    const QString second = build(described(LibraryKind::IPhoto8, QStringLiteral("Second"),
                                           QStringLiteral("photolibrary"), QStringLiteral("8.1.2")),
                                 volume.path());
    {
        Outcome outcome;
        const auto helper = begin(outcome);
        waitForSearch(*helper);
        EXPECT_EQ(sorted(helper->arrangedPaths()), sorted({first, second}));
        helper->cancel();
        waitForEnd(outcome);
        EXPECT_FALSE(outcome.paths);
        EXPECT_EQ(sorted(cache()), sorted({first, second}));
        EXPECT_FALSE(helper->libraryFinder()) << "the finder goes with the sheet";
    }
    setCache({});
    {
        Outcome outcome;
        const auto helper = begin(outcome);
        waitForSearch(*helper);
        helper->selectPaths({second});
        helper->addLibraries();
        waitForEnd(outcome);
        ASSERT_TRUE(outcome.paths);
        EXPECT_EQ(*outcome.paths, QStringList{second});
        EXPECT_TRUE(cache().isEmpty());
    }
}

TEST_F(FindLibrariesSheet, aLibraryChosenByHandInsideABackupIsListedAndAdded)
{
    const QString saved = build(described(LibraryKind::IPhoto9, QStringLiteral("Saved"),
                                          QStringLiteral("photolibrary"), QStringLiteral("9.4.3")),
                                volume.path() + QStringLiteral("/Backups.backupdb/Mac/Latest"));
    Outcome outcome;
    const auto helper = begin(outcome);
    waitForSearch(*helper);
    EXPECT_TRUE(helper->arrangedPaths().isEmpty()) << "the search never lists a backup";
    helper->setChooseLibraryPanel([&](QWidget*) { return saved; });
    helper->chooseLibrary();
    EXPECT_EQ(helper->selectedPaths(), QStringList{saved});
    helper->addLibraries();
    waitForEnd(outcome);
    ASSERT_TRUE(outcome.paths);
    ASSERT_EQ(*outcome.paths, QStringList{saved});

    // The caller catalogues what comes back.
    for (const QString& path : *outcome.paths)
        manager->addLibrary(VLLibrary::create(path));
    ASSERT_EQ(manager->countOfLibraries(), 1u);
    EXPECT_EQ(manager->objectInLibrariesAtIndex(0)->path(), saved);
}

TEST_F(FindLibrariesSheet, theStatusTextFollowsTheSearchInTheProgramsOwnWords)
{
    Outcome outcome;
    const auto helper = begin(outcome);
    // The walk hands its end to the main thread, which has not run yet.
    EXPECT_EQ(helper->statusMessage(), QStringLiteral("Searching for libraries\u2026"));
    waitForSearch(*helper);
    EXPECT_EQ(helper->statusMessage(),
              QStringLiteral("No additional libraries were found. If you wish to add a library that was not found, "
                             "click the \u201C" "Choose Manually\u201D button."));
    const QString nine = build(described(LibraryKind::IPhoto9, QStringLiteral("Nine"), QStringLiteral("photolibrary"),
                                         QStringLiteral("9.4.3")),
                               home());
    helper->setChooseLibraryPanel([&](QWidget*) { return nine; });
    helper->chooseLibrary();
    EXPECT_EQ(helper->statusMessage(),
              QStringLiteral("Choose one or more libraries from the list below. If you wish to add a library that was "
                             "not found, click the \u201C" "Choose Manually\u201D button."));
    helper->cancel();
    waitForEnd(outcome);
}

TEST_F(FindLibrariesSheet, theTypeColumnIsHiddenBeforeIPhoto93)
{
    const struct
    {
        const char* installed;
        bool hidden;
    } cases[] = {{"9.2", true}, {"9.4", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.installed);
        cataloguestandin::InstalledIPhoto iPhoto(QString::fromLatin1(row.installed));
        Outcome outcome;
        const auto helper = begin(outcome);
        EXPECT_EQ(helper->isLibraryTypeColumnHidden(), row.hidden);
        helper->cancel();
        waitForEnd(outcome);
    }
}

// The sheet is one of the application's sheets: it waits behind a sheet
// already on the window, and the test hook records it and answers it through
// its own buttons: the default "Choose" hands back the (empty) selection,
// "Cancel" nothing.
TEST_F(FindLibrariesSheet, theSheetIsAnsweredThroughTheTestHook)
{
    const struct
    {
        const char* name;
        std::optional<platform::ModalAnswer> answer;
        std::optional<QStringList> paths;
    } rows[] = {
        {"default button", std::nullopt, QStringList()},
        {"Cancel", platform::ModalAnswer::button(QStringLiteral("Cancel")), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ModalTestHook hook(platform::ModalTestHook::Mode::RecordOnly);
        platform::Alert first;
        first.setMessageText(QStringLiteral("Already asking"));
        first.addButtonWithTitle(QStringLiteral("OK"));
        first.beginSheetModalForWindow(&window, nullptr);
        if (row.answer)
            hook.enqueue(*row.answer);
        else
            hook.enqueue(platform::ModalAnswer::defaultButton());
        Outcome outcome;
        const auto helper = begin(outcome);
        EXPECT_FALSE(helper->window()->isVisible()) << "it waits for the sheet already up";
        EXPECT_EQ(hook.records().size(), 1u);
        first.buttons()[0]->click();
        waitForEnd(outcome);
        EXPECT_EQ(outcome.paths, row.paths);
        ASSERT_EQ(hook.records().size(), 2u);
        const platform::ModalRecord record = hook.records()[1];
        EXPECT_EQ(record.kind, platform::ModalRecord::Kind::Sheet);
        EXPECT_TRUE(record.isSheet);
        EXPECT_EQ(record.messageText, QStringLiteral("Find Libraries"));
        EXPECT_EQ(record.buttons, QStringList({QStringLiteral("Choose Manually\u2026"), QStringLiteral("Cancel"),
                                               QStringLiteral("Choose")}));
        EXPECT_FALSE(helper->libraryFinder()) << "the finder goes with the sheet";
        EXPECT_FALSE(helper->window()->isVisible());
    }
}

} // namespace vllibraryfindertests
