// The comparison's task row and its panes, run to their end on pairs of
// fixture iPhoto 9 libraries ("First", "Second": the comparison tests' base
// library, Second without photo 3) and once on a virtual library, through
// the real content pane in a window: the setup tab's Compare button, the
// stored paths, the task log on disk and who opened it, the completion
// message a failed comparison shows, cancelling with the user's answer, and
// the tab a pane opens on. A screenshot of the setup tab for a person.

#include "Varnel/Compare/CompareTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Compare/Panes/VLCompareInterfaceStartUp.h"
#include "Varnel/Source/Compare/Panes/VLCompareLibrariesSetupController.h"
#include "Varnel/Source/Compare/Panes/VLCompareLibrariesViewController.h"
#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"
#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"

#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/UI/ModalTestHook.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <mutex>

namespace comparelibrarieslistitemtests {

using namespace contentpanetest;
using namespace fixtures;
using platform::Value;

// Records the log files the item opens instead of starting an application.
class OpenedLogs
{
public:
    OpenedLogs()
    {
        VLListItem::setLogFileOpener([this](const QString& path) {
            std::lock_guard lock(m_mutex);
            m_paths << path;
            return true;
        });
    }
    ~OpenedLogs() { VLListItem::setLogFileOpener(nullptr); }
    QStringList paths() const
    {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_paths;
};

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CompareItemTest : public comparetest::CompareTest
{
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        startShell();
        VLCompareInterfaceStartUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(VLCompareLibrariesListItem::defaultLibraryPathsKey());
        defaults->removeObjectForKey(VLCompareLibrariesListItem::logMappingInfoKey());
    }

    void TearDown() override
    {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(VLCompareLibrariesListItem::defaultLibraryPathsKey());
        defaults->removeObjectForKey(VLCompareLibrariesListItem::logMappingInfoKey());
        CompareTest::TearDown();
    }

    // "First" and "Second" in a folder of their own: Second lacks photo 3.
    std::pair<std::shared_ptr<VLLibrary>, std::shared_ptr<VLLibrary>> buildPair()
    {
        LibraryDescription first = comparetest::baseLibrary(LibraryKind::IPhoto9);
        LibraryDescription second = first;
        first.name = QStringLiteral("First");
        second.name = QStringLiteral("Second");
        second.photos.resize(2);
        for (Album& album : second.albums)
            std::erase(album.photos, Id(3));
        const QString folder = m_folder.filePath(QStringLiteral("pair%1").arg(++m_pairs));
        QDir().mkpath(folder);
        const BuiltLibrary builtFirst = LibraryBuilder::build(first, folder);
        const BuiltLibrary builtSecond = LibraryBuilder::build(second, folder);
        return {makeLibrary(builtFirst.path, first.name), makeLibrary(builtSecond.path, second.name)};
    }

    static std::shared_ptr<VLCompareLibrariesListItem> itemWith(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
    {
        auto item = std::make_shared<VLCompareLibrariesListItem>();
        item->setLibraries(libraries);
        return item;
    }

    // Runs the main loop until the item has handled its task's end.
    static bool waitUntilFinished(VLCompareLibrariesListItem& item)
    {
        return platform::runMainLoopUntil(
            [&] { return item.listItemState() == 2 && item.compareOperation() && item.compareOperation()->isFinished(); },
            std::chrono::seconds(120));
    }

    int m_pairs = 0;
};

// The pane in a window, its setup tab and the Compare button.
struct ComparePaneWindow
{
    explicit ComparePaneWindow(const std::shared_ptr<VLCompareLibrariesListItem>& item, int width = 640,
                               int height = 420)
        : window(width, height)
        , pane(std::make_shared<VLCompareLibrariesViewController>(window.windowController))
    {
        window.show(pane, item);
        pump();
    }
    std::shared_ptr<VLCompareLibrariesSetupController> setup() const
    {
        return std::dynamic_pointer_cast<VLCompareLibrariesSetupController>(pane->currentViewController());
    }
    QString selectedTab() const { return pane->selectedTabItem() ? pane->selectedTabItem()->identifier() : QString(); }

    PaneWindow window;
    std::shared_ptr<VLCompareLibrariesViewController> pane;
};

} // namespace comparelibrarieslistitemtests

using namespace comparelibrarieslistitemtests;

// The item as the main window makes it, and the pane registered for it.
TEST_F(CompareItemTest, TheItemAndItsPane)
{
    const auto item = std::make_shared<VLCompareLibrariesListItem>();
    EXPECT_EQ(item->name(), QStringLiteral("Compare Libraries"));
    EXPECT_EQ(item->groupIdentifier(), QStringLiteral("Operations"));
    EXPECT_TRUE(item->libraries().empty());
    EXPECT_EQ(item->compareLibrariesStage(), 0);
    EXPECT_EQ(item->compareOperation(), nullptr);
    EXPECT_TRUE(item->canCancel());
    EXPECT_EQ(VLContentViewController::viewControllerClassForListItemClass(&item->objectClass()),
              &VLCompareLibrariesViewController::staticClass());
    item->cancel();
    EXPECT_EQ(item->listItemState(), 2);
    EXPECT_FALSE(item->canCancel()) << "a finished comparison is not offered for cancelling";
}

// Compare is enabled exactly with two libraries, whatever way they came: the
// picker's edits (the item's indexed accessors) or a new list.
TEST_F(CompareItemTest, CompareIsEnabledOnlyWithTwoLibraries)
{
    const auto [first, second] = buildPair();
    const auto third = makeLibrary(first->path(), QStringLiteral("Third"));
    const auto item = itemWith({});
    ComparePaneWindow shown(item);
    ASSERT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::setupTabIdentifier());
    EXPECT_EQ(shown.pane->headerTitle(), QStringLiteral("Compare Libraries")) << "the header bar names the task";
    const auto setup = shown.setup();
    ASSERT_TRUE(setup && setup->compareButton() && setup->libraryPickerController());
    platform::MutableArrayProxy picked = item->mutableArrayValueForKey(QStringLiteral("libraries"));
    const auto asValue = [](const std::shared_ptr<VLLibrary>& library) {
        return Value(std::static_pointer_cast<platform::Object>(library));
    };
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::size_t count;
        bool enabled;
    } rows[] = {
        {"none", [] {}, 0, false},
        {"one picked", [&] { picked.addObject(asValue(first)); }, 1, false},
        {"two picked", [&] { picked.addObject(asValue(second)); }, 2, true},
        {"three picked", [&] { picked.insertObject(asValue(third), 1); }, 3, false},
        {"one removed again", [&] { picked.removeObjectAtIndex(1); }, 2, true},
        {"a new list of one", [&] { item->setLibraries({first}); }, 1, false},
        {"a new list of two", [&] { item->setLibraries({second, first}); }, 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        pump();
        EXPECT_EQ(item->libraries().size(), row.count);
        EXPECT_EQ(setup->libraryPickerController()->pickedLibraries().size(), row.count) << "the picker shows them";
        EXPECT_EQ(setup->canStartComparingLibraries(), row.enabled);
        EXPECT_EQ(setup->compareButton()->isEnabled(), row.enabled);
    }
}

// Comparing to the end through the Compare button: the log's name, the paths
// in picker order, the log opened once, the item finished, the progress tab
// shown; "logMappingInfo" absent writes no map lines, YES one per pair.
TEST_F(CompareItemTest, ACompletedComparisonOpensItsLogAndKeepsThePaths)
{
    const struct
    {
        const char* what;
        std::optional<bool> logMappingInfo;
        bool mapLines;
    } rows[] = {
        {"mapping info absent", std::nullopt, false},
        {"mapping info NO", false, false},
        {"mapping info YES", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        if (row.logMappingInfo)
            defaults->setBool(*row.logMappingInfo, VLCompareLibrariesListItem::logMappingInfoKey());
        else
            defaults->removeObjectForKey(VLCompareLibrariesListItem::logMappingInfoKey());
        const auto [first, second] = buildPair();
        // Picked Second first: the order of the picker is the order compared and stored.
        const auto item = itemWith({second, first});
        OpenedLogs opened;
        ComparePaneWindow shown(item);
        auto list = std::make_shared<SheetListDelegate>(shown.window.window);
        item->setDelegate(list);
        platform::ModalTestHook hook;
        const auto setup = shown.setup();
        ASSERT_TRUE(setup && setup->compareButton()->isEnabled());
        setup->compareButton()->click();

        EXPECT_EQ(item->compareLibrariesStage(), 1);
        EXPECT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::progressTabIdentifier());
        ASSERT_TRUE(item->compareOperation());
        EXPECT_EQ(item->operation(), item->compareOperation()) << "the base item cancels through it";
        EXPECT_EQ(item->compareOperation()->logMappingInfo(), row.mapLines);
        EXPECT_EQ(item->compareOperation()->firstArchive()->library(), second);
        EXPECT_EQ(item->compareOperation()->firstArchive()->archiveType(), 1) << "a transfer snapshot";
        EXPECT_FALSE(item->compareOperation()->requiresOperationLock());
        EXPECT_EQ(defaults->arrayForKey(VLCompareLibrariesListItem::defaultLibraryPathsKey()),
                  (platform::ValueArray{Value(second->path()), Value(first->path())}));
        ASSERT_TRUE(waitUntilFinished(*item));
        pump();

        EXPECT_FALSE(item->compareOperation()->operationError());
        EXPECT_EQ(opened.paths(), QStringList{item->logFilePath()});
        EXPECT_TRUE(item->logFilePath().contains(QStringLiteral("Compare Second to First")))
            << item->logFilePath().toStdString();
        const QString log = readText(item->logFilePath());
        EXPECT_TRUE(log.contains(QStringLiteral("The following 1 photos from First were not mapped")) ||
                    log.contains(QStringLiteral("No match found")))
            << log.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("VLPhoto map (")), row.mapLines) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("The comparison did not finish")));
        EXPECT_EQ(item->listItemState(), 2);
        EXPECT_EQ(item->compareLibrariesStage(), 1) << "the stage never goes back";
        EXPECT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::progressTabIdentifier());
        // The completion message says the comparison is done.
        ASSERT_EQ(list->shown.size(), 1u);
        EXPECT_EQ(list->shown.front()->code(), 0);
        EXPECT_EQ(list->shown.front()->localizedDescription(), QStringLiteral("Library Comparison complete"));
        item->setDelegate(std::weak_ptr<VLListItemDelegate>());
    }
}

// A comparison whose library cannot be read still opens its log and finishes,
// and says so: the message built from the task's error is shown.
TEST_F(CompareItemTest, AFailedLoadOpensTheLogAndShowsTheError)
{
    const auto [first, second] = buildPair();
    ASSERT_TRUE(QDir(second->path()).removeRecursively());
    const auto item = itemWith({first, second});
    OpenedLogs opened;
    ComparePaneWindow shown(item);
    auto list = std::make_shared<SheetListDelegate>(shown.window.window);
    item->setDelegate(list);
    platform::ModalTestHook hook;
    item->startComparison();
    ASSERT_TRUE(waitUntilFinished(*item));
    pump();
    const platform::ErrorPtr error = item->compareOperation()->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(opened.paths(), QStringList{item->logFilePath()});
    EXPECT_TRUE(readText(item->logFilePath()).contains(QStringLiteral("The comparison did not finish")));
    ASSERT_EQ(list->shown.size(), 1u) << "the failure is shown, not only logged";
    EXPECT_EQ(list->shown.front()->code(), error->code());
    EXPECT_EQ(list->shown.front()->localizedDescription(), error->localizedDescription());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !hook.records().empty(); }, Patience));
    EXPECT_TRUE(hook.records().front().buttons.contains(QStringLiteral("View Log")));
    EXPECT_EQ(item->listItemState(), 2);
    item->setDelegate(std::weak_ptr<VLListItemDelegate>());
}

// Cancel in the setup tab, or the quit flow's request, asks the user: a
// confirmed cancellation finishes the item at once and shows no message; a
// declined one lets the comparison go on. The caller's handler hears which.
TEST_F(CompareItemTest, CancellingAsksTheUserAndTellsTheCaller)
{
    const struct
    {
        QString answer;
        bool cancelled;
    } rows[] = {
        {QStringLiteral("Continue Library Comparison"), false},
        {QStringLiteral("Cancel Library Comparison"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        const auto [first, second] = buildPair();
        const auto item = itemWith({first, second});
        OpenedLogs opened;
        ComparePaneWindow shown(item);
        auto list = std::make_shared<SheetListDelegate>(shown.window.window);
        item->setDelegate(list);
        platform::ModalTestHook hook;
        hook.enqueue(platform::ModalAnswer::button(row.answer));
        item->startComparison();
        std::optional<bool> heard;
        item->cancelWithUserConfirmation(true, [&](bool cancelled) {
            heard = cancelled;
            // Decided at once, before the task has wound down.
            EXPECT_EQ(item->listItemState(), row.cancelled ? 2 : 0);
        });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return heard.has_value(); }, Patience));
        EXPECT_EQ(*heard, row.cancelled);
        ASSERT_TRUE(waitUntilFinished(*item));
        pump();
        EXPECT_EQ(item->compareOperation()->isCancelled(), row.cancelled);
        EXPECT_EQ(opened.paths(), QStringList{item->logFilePath()}) << "the log opens in every case";
        EXPECT_EQ(list->count(VLCancelConfirmationError), 1);
        // Only the question, and for a comparison that went on its completion.
        EXPECT_EQ(list->shown.size(), row.cancelled ? 1u : 2u);
        item->setDelegate(std::weak_ptr<VLListItemDelegate>());
    }
}

// A pane opens on the tab of its item's stage: a finished comparison shows its
// progress after the user has looked elsewhere; a new item its setup.
TEST_F(CompareItemTest, APaneOpensOnTheTabOfItsItemsStage)
{
    const auto [first, second] = buildPair();
    const auto finished = itemWith({first, second});
    OpenedLogs opened;
    finished->startComparison();
    ASSERT_TRUE(waitUntilFinished(*finished));
    pump();
    const auto fresh = itemWith({first});

    ComparePaneWindow shown(fresh);
    EXPECT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::setupTabIdentifier());
    // Another row, then back: the same pane is handed the items in turn.
    shown.pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(finished)));
    pump();
    EXPECT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::progressTabIdentifier());
    EXPECT_NE(std::dynamic_pointer_cast<VLProgressViewController>(shown.pane->currentViewController()), nullptr);
    shown.pane->setRepresentedObject(Value(std::static_pointer_cast<platform::Object>(fresh)));
    pump();
    EXPECT_EQ(shown.selectedTab(), VLCompareLibrariesViewController::setupTabIdentifier());
    ComparePaneWindow again(finished);
    EXPECT_EQ(again.selectedTab(), VLCompareLibrariesViewController::progressTabIdentifier());
}

// A virtual library (a saved snapshot store) is compared through the
// cached-store reader: the default reader cannot read it.
TEST_F(CompareItemTest, AVirtualLibraryIsReadByTheCachedStoreReader)
{
    const auto [first, second] = buildPair();
    // First saved as a snapshot store and catalogued as a virtual library.
    const auto onDisk = makeArchive(first, VLArchiveTypeTransfer);
    {
        const auto loaded = compare(onDisk, makeArchive(second, VLArchiveTypeTransfer));
        ASSERT_FALSE(loaded.task->operationError());
    }
    const QString savedPath = m_folder.filePath(QStringLiteral("Saved.varndb"));
    ASSERT_TRUE(onDisk->persistentStore());
    ASSERT_TRUE(QFile::copy(onDisk->persistentStore()->URL().toLocalFile(), savedPath));
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(VLManagedObject::transferManagedObjectModel());
        platform::ErrorPtr error;
        const auto store = coordinator->addPersistentStore(savedPath, &error);
        ASSERT_TRUE(store) << error->localizedDescription().toStdString();
        platform::ValueDictionary metadata = coordinator->metadataForPersistentStore(store);
        metadata[QStringLiteral("libraryPath")] = Value(savedPath);
        coordinator->setMetadata(metadata, store);
        auto context = platform::ManagedObjectContext::create(coordinator);
        ASSERT_TRUE(context->save(&error));
    }
    const auto saved = VLVirtualLibrary::create(savedPath);
    ASSERT_TRUE(saved);
    const auto item = itemWith({std::static_pointer_cast<VLLibrary>(saved), second});
    OpenedLogs opened;
    item->startComparison();
    ASSERT_TRUE(waitUntilFinished(*item));
    pump();
    const platform::ErrorPtr error = item->compareOperation()->operationError();
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    const QString log = readText(item->logFilePath());
    EXPECT_TRUE(item->logFilePath().contains(QStringLiteral("Compare ") + saved->name() + QStringLiteral(" to Second")))
        << item->logFilePath().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("The comparison did not finish"))) << log.toStdString();
    EXPECT_EQ(opened.paths(), QStringList{item->logFilePath()});
}

// The setup tab with two libraries picked, for a person to look at.
TEST_F(CompareItemTest, SetupScreenshot)
{
    const auto [first, second] = buildPair();
    testsupport::ScreenshotLook look;
    for (const auto& [name, libraries] :
         std::vector<std::pair<QString, std::vector<std::shared_ptr<VLLibrary>>>>{
             {QStringLiteral("compare-setup-empty"), {}}, {QStringLiteral("compare-setup-two"), {first, second}}}) {
        const auto item = itemWith(libraries);
        ComparePaneWindow shown(item, 640, 420);
        pump();
        const QString path = testsupport::writeScreenshot(shown.window.window, name);
        EXPECT_FALSE(path.isEmpty());
    }
}
