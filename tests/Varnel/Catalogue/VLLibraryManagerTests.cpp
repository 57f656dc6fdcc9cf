// The catalogue: start-up from the stored list, saving it, following iPhoto
// when it switches libraries, the open-library record, the snapshot cache as
// the list changes, and the store cleanup at start-up.

#include "Varnel/Archive/ArchiveTestSupport.h"
#include "Varnel/Catalogue/CatalogueStandIn.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vllibrarymanagertests {

// A test folder with its own home, XDG folders, caches and application
// defaults; the snapshot model ready.
class Catalogue : public archivetest::ArchiveTest
{
protected:
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("9.4.3")};

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ArchiveTest::SetUp();
        useFreshDefaults(true);
    }

    // A defaults domain of the test's own; with the program's registered
    // defaults (Defaults.plist) as at start-up, or none.
    static void useFreshDefaults(bool registered)
    {
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCatalogueTest"));
        if (registered)
            (void)defaults()->registerDefaultsFromBundle(*platform::Bundle::main());
    }

    void TearDown() override
    {
        VLLibraryManager::resetSharedManagerForTesting();
        ArchiveTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        (void)platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main());
        userFolders.reset();
    }

    static std::shared_ptr<platform::UserDefaults> defaults()
    {
        return platform::UserDefaults::standardUserDefaults();
    }

    QString home() const { return platform::StandardPaths::homeFolder(); }

    // A library of the kind in the folder "Libraries" below home.
    QString library(const QString& name, fixtures::LibraryKind kind = fixtures::LibraryKind::IPhoto8,
                    const QString& version = QStringLiteral("8.1.2"))
    {
        fixtures::LibraryDescription description;
        description.kind = kind;
        description.name = name;
        description.version = version;
        description.extension = QStringLiteral("photolibrary");
        const QString where = home() + QStringLiteral("/Libraries");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    void setCurrentIPhotoLibrary(const QString& path)
    {
        fixtures::writeUserPreferences(
            {{"com.apple.iPhoto", fixtures::PlistForm::Xml, {{"RootDirectory", Value(path)}}}}, m_folder.path());
    }

    static Value entry(const QString& path, const QString& name = QString(), const QString& store = QString())
    {
        ValueDictionary record{{"path", Value(path)}, {"GUID", Value(QStringLiteral("GUID-") + name)}};
        if (!name.isNull())
            record["name"] = Value(name);
        if (!store.isNull())
            record["sqlStorePath"] = Value(store);
        return Value(record);
    }

    void storeLibraries(const ValueArray& entries)
    {
        defaults()->setObject(Value(entries), QStringLiteral("libraries"));
    }

    // The stored list as the defaults file has it.
    ValueArray savedPaths() const
    {
        const Value file = platform::readPropertyListFile(
            platform::StandardPaths::preferencesFile(QStringLiteral("com.quillfen.VarnelCatalogueTest")), nullptr,
            nullptr);
        ValueArray paths;
        for (const Value& record : file.value(QStringLiteral("libraries")).array())
            paths.push_back(record.value(QStringLiteral("path")));
        return paths;
    }

    static QStringList pathsOf(const VLLibraryManager& manager)
    {
        QStringList paths;
        for (const auto& library : manager.libraries())
            paths << library->path();
        return paths;
    }
};

// Runs `work` on another thread; the reason of the exception it raised.
QString reasonRaisedOffTheMainThread(const std::function<void()>& work)
{
    QString reason;
    std::thread worker([&] {
        try {
            work();
        } catch (const platform::Exception& exception) {
            reason = exception.reason();
        }
    });
    worker.join();
    return reason;
}

} // namespace vllibrarymanagertests

using namespace vllibrarymanagertests;

TEST_F(Catalogue, startsFromTheStoredList)
{
    const QString family = library(QStringLiteral("Family"));
    const QString trips = library(QStringLiteral("Trips"), fixtures::LibraryKind::IPhoto9, QStringLiteral("9.4.3"));
    const QString current = home() + QStringLiteral("/Pictures/Current.photolibrary");  // never made
    const QString saved = home() + QStringLiteral("/Saved.varndb");
    const QString savedUpper = home() + QStringLiteral("/Saved.VARNDB");
    struct Row
    {
        const char* what;
        std::optional<ValueArray> stored;  // none: no "libraries" key
        QString currentLibrary;            // null: iPhoto has none
        QStringList paths;
    };
    const Row rows[] = {
        {"no stored list: iPhoto's current library alone, though missing", std::nullopt, current, {current}},
        {"no stored list, no current library: iPhoto's default library", std::nullopt, QString(),
         {VLDefaultLibraryPath()}},
        {"the current library comes last when not stored", ValueArray{entry(trips, "Trips"), entry(family, "Family")},
         current, {trips, family, current}},
        {"the current library stored keeps its place", ValueArray{entry(family, "Family"), entry(trips, "Trips")},
         family, {family, trips}},
        {"one path twice: the first entry wins",
         ValueArray{entry(family, "First"), entry(trips, "Trips"), entry(family, "Second")}, trips, {family, trips}},
        {"entries without an absolute path give nothing",
         ValueArray{entry(QStringLiteral("Pictures/Relative"), "Relative"), Value(QStringLiteral("no record")),
                    entry(family, "Family")},
         family, {family}},
        {"\".VARNDB\" is a folder like any other", ValueArray{entry(savedUpper, "Upper"), entry(family, "Family")},
         family, {savedUpper, family}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.stored)
            storeLibraries(*row.stored);
        else
            defaults()->removeObjectForKey(QStringLiteral("libraries"));
        if (row.currentLibrary.isNull())
            QFile::remove(platform::StandardPaths::preferencesFile(QStringLiteral("com.apple.iPhoto")));
        else
            setCurrentIPhotoLibrary(row.currentLibrary);

        const auto manager = VLLibraryManager::create();
        EXPECT_EQ(VLLibraryManager::sharedManager(), manager);
        EXPECT_EQ(pathsOf(*manager), row.paths);
        for (const auto& library : manager->libraries()) {
            EXPECT_EQ(library->libraryManager(), manager);
            EXPECT_FALSE(library->isVirtual());
        }
        ASSERT_TRUE(manager->activeLibrary());
        EXPECT_EQ(manager->activeLibrary()->path(), VLCurrentIPhotoLibraryPath());
        EXPECT_EQ(manager->activeLibrary()->currentPrefs(), manager->iPhotoPrefs());
        EXPECT_TRUE(manager->autosave());
    }

    // The first of two entries with one path keeps its name, and the next save writes one entry.
    storeLibraries({entry(family, "First"), entry(family, "Second")});
    setCurrentIPhotoLibrary(family);
    const auto manager = VLLibraryManager::create();
    ASSERT_EQ(manager->countOfLibraries(), 1u);
    EXPECT_EQ(manager->objectInLibrariesAtIndex(0)->name(), "First");
    EXPECT_EQ(defaults()->arrayForKey(QStringLiteral("libraries")).size(), 2u) << "loading does not save";
    manager->objectInLibrariesAtIndex(0)->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(savedPaths(), ValueArray{Value(family)}) << "a rename saves the list at once";
    EXPECT_EQ(defaults()->arrayForKey(QStringLiteral("libraries"))[0].value(QStringLiteral("name")),
              Value(QStringLiteral("Renamed")));

    // ".varndb" is never a plain library: a virtual one, or nothing while that class is missing.
    storeLibraries({entry(saved, "Saved"), entry(family, "Family")});
    const auto withSnapshot = VLLibraryManager::create();
    for (const auto& library : withSnapshot->libraries())
        EXPECT_TRUE(library->path() != saved || library->isVirtual());
}

// One folder is one library however its path is written: iPhoto's
// "RootDirectory" through a linked Pictures folder names the catalogued
// library (it is active, and start-up appends nothing), and adding the folder
// again by any of its paths gives the catalogued record.
TEST_F(Catalogue, oneFolderIsOneLibraryHoweverItsPathIsWritten)
{
    const QString family = library(QStringLiteral("Family"));
    const QString libraries = QFileInfo(family).path();
    const auto link = [](const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    // Pictures is a link to the folder that holds the library, as with a data disk.
    QDir(home()).rmdir(QStringLiteral("Pictures"));
    ASSERT_TRUE(link(libraries, home() + QStringLiteral("/Pictures")));
    ASSERT_TRUE(link(family, home() + QStringLiteral("/Family Link.photolibrary")));
    const QString sameName = home() + QStringLiteral("/Other");
    QDir().mkpath(sameName);
    fixtures::LibraryDescription other;
    other.name = QStringLiteral("Family");
    other.extension = QStringLiteral("photolibrary");
    const QString otherFamily = fixtures::LibraryBuilder::build(other, sameName).path;
    ASSERT_NE(otherFamily, family);

    const struct
    {
        const char* what;
        QString path;
        bool same;
    } rows[] = {
        {"its own path", family, true},
        {"through a linked parent folder", home() + QStringLiteral("/Pictures/Family.photolibrary"), true},
        {"through a link to the library itself", home() + QStringLiteral("/Family Link.photolibrary"), true},
        {"with a trailing slash", family + u'/', true},
        {"with dot components", libraries + QStringLiteral("/./../Libraries/Family.photolibrary"), true},
        // The system takes the link first: ".." leads out of the library into its folder.
        {"through a link and then \"..\"", home() + QStringLiteral("/Family Link.photolibrary/../Family.photolibrary"),
         true},
        {"another folder of the same name", otherFamily, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(VLLibraryIdentity::isSameLibrary(row.path, family), row.same);
        EXPECT_EQ(VLLibraryIdentity::canonicalPath(row.path) == VLLibraryIdentity::canonicalPath(family), row.same);

        useFreshDefaults(true);
        storeLibraries({entry(family, "Family")});
        setCurrentIPhotoLibrary(row.path);
        const auto manager = VLLibraryManager::create();
        const auto catalogued = manager->objectInLibrariesAtIndex(0);
        ASSERT_TRUE(catalogued);
        EXPECT_EQ(manager->countOfLibraries(), row.same ? 1u : 2u);
        ASSERT_TRUE(manager->activeLibrary());
        EXPECT_EQ(manager->activeLibrary() == catalogued, row.same);
        EXPECT_EQ(catalogued->isActive(), row.same);

        platform::ErrorPtr error;
        const auto added = manager->libraryWithPath(row.path, true, false, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(added == catalogued, row.same);
        EXPECT_EQ(added, manager->activeLibrary());
        EXPECT_EQ(manager->countOfLibraries(), row.same ? 1u : 2u) << "no second record of one folder";
    }

    // A missing folder is known by its path with the links above it resolved.
    const QString gone = libraries + QStringLiteral("/Gone.photolibrary");
    EXPECT_TRUE(VLLibraryIdentity::isSameLibrary(home() + QStringLiteral("/Pictures/Gone.photolibrary"), gone));
    EXPECT_FALSE(VLLibraryIdentity::isSameLibrary(home() + QStringLiteral("/Other/Gone.photolibrary"), gone));
    const VLLibraryIdentity missing(gone);
    const struct
    {
        QString path;
        bool isIt;
    } missingRows[] = {
        {home() + QStringLiteral("/Pictures/Gone.photolibrary"), true},
        {gone + u'/', true},
        {libraries + QStringLiteral("/./Other/../Gone.photolibrary"), true},
        {QStringLiteral("~/Pictures/Gone.photolibrary"), true},
        {home() + QStringLiteral("/Other/Gone.photolibrary"), false},
        {libraries + QStringLiteral("/Gone Too.photolibrary"), false},
        {family, false},
    };
    for (const auto& row : missingRows)
        EXPECT_EQ(missing.isFolderAt(row.path), row.isIt) << qPrintable(row.path);
    EXPECT_EQ(VLLibraryIdentity::canonicalPath(QStringLiteral("relative/Gone.photolibrary")), QString());
}

TEST_F(Catalogue, theCacheLimitIsTheSettingCappedAtTwo)
{
    setCurrentIPhotoLibrary(library(QStringLiteral("Family")));
    const struct
    {
        std::optional<std::int64_t> setting;  // none: not set
        bool registered;                      // Defaults.plist registered
        std::size_t limit;
    } rows[] = {{5, true, 2}, {2, true, 2}, {1, true, 1}, {0, true, 0}, {std::nullopt, true, 2},
                {std::nullopt, false, 0}};
    for (const auto& row : rows) {
        useFreshDefaults(row.registered);
        if (row.setting)
            defaults()->setInteger(*row.setting, QStringLiteral("displayArchiveCacheLimit"));
        else
            defaults()->removeObjectForKey(QStringLiteral("displayArchiveCacheLimit"));
        EXPECT_EQ(VLLibraryManager::create()->displayArchiveCache().totalCostLimit(), row.limit)
            << (row.setting ? *row.setting : -1) << (row.registered ? " registered" : " absent");
    }
}

// A test catalogue never touches the user's stored one.
TEST_F(Catalogue, aTestRepositoryLoadsWithAutosaveOff)
{
    const QString family = library(QStringLiteral("Family"));
    setCurrentIPhotoLibrary(family);
    storeLibraries({entry(family, "Family")});
    const auto manager = VLLibraryManager::create();

    const QString repository = m_folder.filePath(QStringLiteral("Repository"));
    fixtures::LibraryDescription inside;
    inside.name = QStringLiteral("Inside");
    QDir().mkpath(repository);
    const QString insidePath = fixtures::LibraryBuilder::build(inside, repository).path;
    fixtures::writePlistFile(repository + QStringLiteral("/LibraryInfo.plist"), fixtures::PlistForm::Xml,
                             {{"libraries", Value(ValueArray{entry(QStringLiteral("Inside"), "Relative"),
                                                             entry(family, "Absolute")})}});
    manager->loadLibrariesFromTestRepository(repository);
    EXPECT_FALSE(manager->autosave());
    EXPECT_EQ(pathsOf(*manager), (QStringList{insidePath, family})) << "no current library added";

    manager->objectInLibrariesAtIndex(0)->setName(QStringLiteral("Renamed"));
    manager->removeObjectFromLibrariesAtIndex(1);
    const ValueArray stored = defaults()->arrayForKey(QStringLiteral("libraries"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value(QStringLiteral("name")), Value(QStringLiteral("Family")));
}

// Reordering keeps each library's link and snapshot observation.
TEST_F(Catalogue, setLibrariesOnlyReorders)
{
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    const QString c = library(QStringLiteral("C"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A"), entry(b, "B"), entry(c, "C")});
    const auto manager = VLLibraryManager::create();
    auto libraries = manager->libraries();
    std::reverse(libraries.begin(), libraries.end());
    manager->setLibraries(libraries);
    EXPECT_EQ(pathsOf(*manager), (QStringList{c, b, a}));
    EXPECT_EQ(savedPaths(), (ValueArray{Value(c), Value(b), Value(a)}));
    for (const auto& library : libraries) {
        EXPECT_EQ(library->libraryManager(), manager);
        library->displayArchive()->loadWithOperation(
            archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    }
    pump();
    EXPECT_EQ(manager->displayArchiveCache().count(), 2u) << "every load still reaches the cache, two stay";
}

// iPhoto switches libraries itself: its preference file changes on disk.
TEST_F(Catalogue, followsIPhotoToAnotherLibrary)
{
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A"), entry(b, "B")});
    const auto manager = VLLibraryManager::create();
    const auto first = manager->objectInLibrariesAtIndex(0);
    const auto second = manager->objectInLibrariesAtIndex(1);
    ASSERT_EQ(manager->activeLibrary(), first);
    EXPECT_TRUE(first->isActive());
    std::vector<std::shared_ptr<VLLibrary>> heard;
    bool onMainThread = true;
    const auto token = platform::observe(*manager, QStringLiteral("activeLibrary"), platform::ObservingOption::New,
                                         [&](platform::Object&, const platform::KeyValueChange&) {
                                             onMainThread = onMainThread && platform::MainQueue::isMainThread();
                                             heard.push_back(manager->activeLibrary());
                                         });

    setCurrentIPhotoLibrary(b);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return second->currentPrefs() == manager->iPhotoPrefs(); }, 20s));
    EXPECT_EQ(manager->activeLibrary(), second);
    EXPECT_EQ(first->currentPrefs(), first->savedPrefs()) << "no longer iPhoto's current library";
    EXPECT_EQ(first->currentPrefs(), VLPreferences::prefsForPath(a + QStringLiteral("/com.apple.iPhoto.plist")));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), second);
    EXPECT_TRUE(onMainThread);

    // A library iPhoto switched to that is not catalogued: none is active.
    const QString elsewhere = library(QStringLiteral("Elsewhere"));
    setCurrentIPhotoLibrary(elsewhere);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return second->currentPrefs() == second->savedPrefs(); }, 20s));
    EXPECT_EQ(manager->activeLibrary(), nullptr);
    EXPECT_EQ(heard.back(), nullptr);

    // With none active every library locates its folder again: A moved to
    // where iPhoto now looks, so A becomes active at its new place.
    const QString moved = home() + QStringLiteral("/Moved/A.photolibrary");
    QDir().mkpath(QFileInfo(moved).path());
    ASSERT_EQ(std::rename(QFile::encodeName(a).constData(), QFile::encodeName(moved).constData()), 0);
    setCurrentIPhotoLibrary(moved);
    // The libraries look on a worker; the catalogue takes their answers up once all came.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return manager->activeLibrary() == first && !manager->isRelocatingLibraries(); }, 20s));
    EXPECT_EQ(first->path(), moved);
    EXPECT_EQ(first->currentPrefs(), manager->iPhotoPrefs());
    EXPECT_EQ(savedPaths()[0], Value(moved)) << "the moved path is stored";
}

// The open task asks from its worker whether its library is active while the
// main thread changes the list: the worker walks a copy (run under
// ThreadSanitizer to see the difference; without the copy this may crash).
TEST_F(Catalogue, askingForTheActiveLibraryFromAWorkerWhileTheListChanges)
{
    const QString a = library(QStringLiteral("A"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A")});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto first = manager->objectInLibrariesAtIndex(0);
    ASSERT_TRUE(first);
    std::vector<std::shared_ptr<VLLibrary>> others;
    for (int index = 0; index < 8; ++index)
        others.push_back(VLLibrary::create(home() + QStringLiteral("/Missing %1.photolibrary").arg(index)));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> asked{0};
    std::thread worker([&] {
        while (!stop) {
            if (!first->isActive() || manager->activeLibrary() != first)
                ++wrong;
            (void)manager->libraries();
            ++asked;
        }
    });
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until || asked.load() < 50) {
        for (const auto& other : others)
            manager->insertObjectInLibrariesAtIndex(other, 0);
        for (std::size_t index = 0; index < others.size(); ++index)
            manager->removeObjectFromLibrariesAtIndex(0);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(manager->countOfLibraries(), 1u);
}

// Rows ask for the active library each time they are drawn, so the answer is
// kept between changes; every change that can move it is seen at the next
// question, with no notice delivered in between.
TEST_F(Catalogue, theActiveLibraryFollowsEveryChangeAtTheNextQuestion)
{
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    const QString linkToB = home() + QStringLiteral("/Link to B.photolibrary");
    ASSERT_TRUE(QFile::link(b, linkToB));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A"), entry(b, "B")});
    const auto manager = VLLibraryManager::create();
    manager->setAutosave(false);
    const auto first = manager->objectInLibrariesAtIndex(0);
    const auto second = manager->objectInLibrariesAtIndex(1);
    ASSERT_TRUE(first && second);

    struct Step
    {
        const char* change;
        std::function<void()> make;
        std::function<std::shared_ptr<VLLibrary>()> expected;
    };
    std::shared_ptr<VLLibrary> linked;
    const std::vector<Step> steps{
        {"iPhoto switched to B", [&] { setCurrentIPhotoLibrary(b); }, [&] { return second; }},
        {"B's record removed", [&] { manager->removeObjectFromLibrariesAtIndex(1); }, [] { return nullptr; }},
        {"B catalogued again through a link",
         [&] {
             linked = VLLibrary::create(linkToB);
             manager->addLibrary(linked);
         },
         [&] { return linked; }},
        {"the linked record moved elsewhere", [&] { linked->setPath(a); }, [] { return nullptr; }},
        {"iPhoto switched through the link", [&] { setCurrentIPhotoLibrary(linkToB); }, [] { return nullptr; }},
        {"A's record moved to B", [&] { first->setPath(b); }, [&] { return first; }},
        {"A's record written as the link", [&] { first->setPath(linkToB); }, [&] { return first; }},
        // A link turned elsewhere changes no path: the catalogue hears of it
        // when it is told to look again (a mount, a relocation).
        {"the link turned to A",
         [&] {
             ASSERT_TRUE(QFile::remove(linkToB));
             ASSERT_TRUE(QFile::link(a, linkToB));
             manager->refreshActiveLibrary();
         },
         [&] { return linked; }},
    };
    EXPECT_EQ(manager->activeLibrary(), first);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        EXPECT_EQ(manager->activeLibrary(), step.expected());
        EXPECT_EQ(manager->activeLibrary(), step.expected()) << "asked twice";
    }
}

TEST_F(Catalogue, recordsOneOpenLibraryTaskAtATime)
{
    const QString a = library(QStringLiteral("Alpha"));
    const QString b = library(QStringLiteral("Beta"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "Alpha"), entry(b, "Beta")});
    const auto manager = VLLibraryManager::create();
    const auto alpha = manager->objectInLibrariesAtIndex(0);
    const auto beta = manager->objectInLibrariesAtIndex(1);
    const auto opening = std::make_shared<VLOperation>();
    const auto second = std::make_shared<VLOperation>();
    int notices = 0;
    const auto token = platform::observe(*manager, QStringLiteral("libraryBeingOpened"), platform::ObservingOption::New,
                                         [&](platform::Object&, const platform::KeyValueChange&) { ++notices; });
    // The row hears its status change with the record.
    QStringList statuses;
    const auto statusToken = platform::observe(*alpha, QStringLiteral("statusMessage"), platform::ObservingOption::New,
                                               [&](platform::Object& row, const platform::KeyValueChange&) {
                                                   statuses << static_cast<VLLibrary&>(row).statusMessage();
                                               });

    EXPECT_EQ(manager->beginOpenLibraryOperation(opening, alpha), nullptr);
    EXPECT_EQ(manager->libraryBeingOpened(), alpha);
    EXPECT_EQ(manager->openLibraryOperation(), opening);
    EXPECT_EQ(alpha->operation(), opening) << "the row shows the task";

    const platform::ErrorPtr refused = manager->beginOpenLibraryOperation(second, beta);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), -1);
    EXPECT_EQ(refused->localizedDescription(),
              QStringLiteral("Tried to open library \u201cBeta\u201d while still in the process of opening library "
                             "\u201cAlpha\u201d"));
    EXPECT_EQ(manager->openLibraryOperation(), opening) << "the first record stays";
    EXPECT_EQ(beta->operation(), nullptr);

    manager->endOpenLibraryOperation();
    EXPECT_EQ(manager->libraryBeingOpened(), nullptr);
    EXPECT_EQ(manager->openLibraryOperation(), nullptr);
    EXPECT_EQ(alpha->operation(), nullptr);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(statuses, QStringList({QStringLiteral("Opening…"), QString()}));
    EXPECT_EQ(manager->beginOpenLibraryOperation(second, beta), nullptr) << "free again";
    manager->endOpenLibraryOperation();

    // The record and the active library belong to the main thread.
    EXPECT_EQ(reasonRaisedOffTheMainThread([&] { manager->refreshActiveLibrary(); }),
              "Tried to refresh active library on background thread");
    EXPECT_EQ(reasonRaisedOffTheMainThread([&] { (void)manager->beginOpenLibraryOperation(opening, alpha); }),
              "Tried to begin open library operation on a background thread");
    EXPECT_EQ(reasonRaisedOffTheMainThread([&] { manager->endOpenLibraryOperation(); }),
              "Tried to end open library operation on a background thread");
    EXPECT_EQ(manager->openLibraryOperation(), nullptr);
    VLLibraryManager::resetSharedManagerForTesting();
    EXPECT_TRUE(reasonRaisedOffTheMainThread([] { (void)VLLibraryManager::sharedManager(); }).contains("isMainThread"))
        << "the shared catalogue is made on the main thread";
}

// Replacing a library moves the snapshot observation with the place, like a
// removal and an insertion do.
TEST_F(Catalogue, theCacheFollowsTheListAsItChanges)
{
    const QString a = library(QStringLiteral("A"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A")});
    const auto manager = VLLibraryManager::create();
    auto& cache = manager->displayArchiveCache();
    const auto load = [](const std::shared_ptr<VLLibrary>& library) {
        library->displayArchive()->loadWithOperation(
            archivetest::ArchiveTestReader::make(archivetest::sampleLibrary()), nullptr, 0.0f, false, false, false);
    };
    const auto first = manager->objectInLibrariesAtIndex(0);
    const auto second = VLLibrary::create(library(QStringLiteral("B")));
    const auto third = VLLibrary::create(library(QStringLiteral("C")));
    manager->addLibrary(second);
    manager->addLibrary(third);
    for (const auto& library : {first, second, third})
        load(library);
    pump();
    EXPECT_EQ(cache.count(), 2u) << "a third loaded snapshot evicts one of two";
    EXPECT_EQ(cache.objectForKey(third->GUID()), third->displayArchive());

    manager->discardAllLoadedDisplayArchives();
    EXPECT_EQ(cache.count(), 0u);

    const auto replacement = VLLibrary::create(library(QStringLiteral("D")));
    manager->replaceObjectInLibrariesAtIndex(1, replacement);
    EXPECT_EQ(second->libraryManager(), nullptr);
    EXPECT_EQ(replacement->libraryManager(), manager);
    EXPECT_EQ(savedPaths()[1], Value(replacement->path()));
    load(second);
    EXPECT_FALSE(cache.objectForKey(second->GUID())) << "the library replaced is no longer watched";
    load(replacement);
    EXPECT_EQ(cache.objectForKey(replacement->GUID()), replacement->displayArchive());

    manager->removeObjectFromLibrariesAtIndex(1);
    EXPECT_EQ(replacement->libraryManager(), nullptr);
    EXPECT_EQ(savedPaths(), (ValueArray{Value(a), Value(third->path())}));
}

// Store files at start-up: the named ones stay wherever they lie, with their
// journals; the rest goes, and so does every transfer store.
TEST_F(Catalogue, startUpClearsTheStoresNoLibraryNames)
{
    const QString libraryData = VLLibrary::sqlStoreCacheDirectory();
    const QString previewCache = VLLibrary::previewSqlStoreCacheDirectory();
    const QString family = library(QStringLiteral("Family"));
    const QString kept = libraryData + QStringLiteral("/Saved/Family.varndb");
    const QString away = libraryData + QStringLiteral("/Away.varndb");
    const struct
    {
        QString path;
        bool kept;
        const char* why;
    } files[] = {
        {kept, true, "a store in a subfolder that a library names"},
        {kept + QStringLiteral("-journal"), true, "its journal"},
        {away, true, "the store of a library whose volume is away"},
        {libraryData + QStringLiteral("/Saved/Family 2.varndb"), false, "an unnamed store beside a kept one"},
        {libraryData + QStringLiteral("/Saved/Family 2.varndb-journal"), false, "its journal"},
        {libraryData + QStringLiteral("/Old/Gone.varndb"), false, "a folder with nothing kept"},
        {libraryData + QStringLiteral("/Loose.varndb"), false, "a store left behind"},
        {previewCache + QStringLiteral("/Transfer.varndb"), false, "transfer stores"},
    };
    for (const auto& file : files) {
        QDir().mkpath(QFileInfo(file.path).path());
        testsupport::writeFile(file.path, "store");
    }
    setCurrentIPhotoLibrary(family);
    storeLibraries({entry(family, "Family", kept),
                    entry(QStringLiteral("/media/someone/Away/Trip.photolibrary"), "Away", away)});

    const auto manager = VLLibraryManager::create();
    ASSERT_EQ(manager->countOfLibraries(), 2u);
    for (const auto& file : files)
        EXPECT_EQ(QFileInfo::exists(file.path), file.kept) << file.why;
    EXPECT_FALSE(QFileInfo::exists(libraryData + QStringLiteral("/Old")));
    EXPECT_FALSE(QFileInfo::exists(previewCache));
}

// A library outlives the catalogue that held it and may join the next one,
// whose saves then follow its changes.
TEST_F(Catalogue, aLibraryJoinsTheNextCatalogue)
{
    const QString a = library(QStringLiteral("A"));
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A")});
    auto first = VLLibraryManager::create();
    const auto kept = first->objectInLibrariesAtIndex(0);
    VLLibraryManager::resetSharedManagerForTesting();
    first.reset();
    EXPECT_EQ(kept->libraryManager(), nullptr);

    const auto second = VLLibraryManager::create();
    second->removeObjectFromLibrariesAtIndex(0);
    second->addLibrary(kept);
    EXPECT_EQ(kept->libraryManager(), second);
    kept->setName(QStringLiteral("Joined"));
    const ValueArray stored = defaults()->arrayForKey(QStringLiteral("libraries"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value(QStringLiteral("name")), Value(QStringLiteral("Joined")));
}

// The program's catalogue answers the snapshot model: an album copied from
// another catalogued library finds that library by its original path (which
// combining albums of one library relies on), and a snapshot's objects name
// their library's path and GUID. Nothing asked makes a record.
TEST_F(Catalogue, theCatalogueAnswersTheSnapshotModel)
{
    const QString a = library(QStringLiteral("A"));
    const QString b = library(QStringLiteral("B"));
    const QString elsewhere = home() + QStringLiteral("/Elsewhere.photolibrary");
    setCurrentIPhotoLibrary(a);
    storeLibraries({entry(a, "A"), entry(b, "B")});
    const auto manager = VLLibraryManager::create();
    ASSERT_EQ(manager->countOfLibraries(), 2u);
    const auto libraryA = manager->objectInLibrariesAtIndex(0);
    const auto libraryB = manager->objectInLibrariesAtIndex(1);

    auto archive = std::make_shared<VLArchive>(libraryA);
    archive->setArchiveType(VLArchiveTypeTransfer);
    ASSERT_FALSE(archive->createNewCoreDataStack());
    auto* album = dynamic_cast<VLAlbum*>(platform::EntityDescription::insertNewObjectForEntityForName(
        QStringLiteral("VLAlbum"), archive->managedObjectContext().get()));
    ASSERT_TRUE(album);
    const auto services = VLContainerServices::shared();
    EXPECT_EQ(services->libraryPathForObject(*album), libraryA->path());
    EXPECT_EQ(services->libraryGUIDForObject(*album), libraryA->GUID());

    album->setOriginalLibraryPath(b);
    EXPECT_EQ(album->originalLibrary(), libraryB);
    auto* stranger = dynamic_cast<VLAlbum*>(platform::EntityDescription::insertNewObjectForEntityForName(
        QStringLiteral("VLAlbum"), archive->managedObjectContext().get()));
    stranger->setOriginalLibraryPath(elsewhere);
    EXPECT_FALSE(stranger->originalLibrary());
    EXPECT_EQ(manager->countOfLibraries(), 2u) << "a lookup never catalogues";

    EXPECT_EQ(services->displayContextForLibraryGUID(QStringLiteral("no such GUID")), nullptr);

    // Without the catalogue the model is told nothing, as before it was made.
    VLLibraryManager::resetSharedManagerForTesting();
    EXPECT_TRUE(VLContainerServices::shared()->libraryPathForObject(*album).isEmpty());
}
