// The main window's library commands over a real catalogue of small fixture
// libraries (Family, Travel, Work), offscreen, with every sheet answered by
// the modal test hook. What is checked:
//  - the validators as one table of cases (one library, Alt on the toolbar
//    item and back, the warning off, an inactive window, a missing folder,
//    a clicked task or header row, a sheet on the window);
//  - each command acting on the right-clicked library, not the selected one;
//  - cancelling every sheet changes nothing (catalogue, list, disk);
//  - the flows to their end: new, add (with its refusals), find, remove with
//    and without the warning, delete into the trash, duplicate (and a failed
//    one), shortcut (read back, and one that cannot be written), import and
//    rebuild making their tasks from the panel (the rebuild's two boxes
//    each reaching the task), reset (and a failed move to the trash);
//  - screenshots: the toolbar's Remove and Delete forms, the reset question,
//    the rebuild panel.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/Panes/VLFindLibrariesHelper.h"
#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLShortcutHelper.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLAddLibraryHelper.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"

#include "ZRAppKit/ZRToolbarController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "support/TestSupport.h"
#include "Varnel/Application/MainWindowTestSupport.h"
#include "support/UnprivilegedThread.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace vlmainwindowlibraryactionstest {

using platform::ModalAnswer;
using platform::ModalRecord;
using platform::ModalTestHook;
using platform::Value;
using namespace std::chrono_literals;
using mainwindowtest::describeModals;
using mainwindowtest::taskRow;

const QString WarningKey = QStringLiteral("removeLibraryWarning");

// The names and texts of the rows the table shows, the selection and what
// lies in the libraries' folder: what a cancelled command must leave alone.
struct Snapshot {
    QStringList catalogue;
    QStringList rows;
    QString selected;
    QStringList files;
    bool operator==(const Snapshot&) const = default;
};

// The toolbar's Remove/Delete item: its label, action, tool tip, which image
// it shows, and whether it is enabled.
struct ToolbarState {
    QString label;
    QString action;
    QString toolTip;
    QString image;
    bool enabled = false;
    bool operator==(const ToolbarState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ToolbarState& state)
{
    return out << state.label.toStdString() << " | " << state.action.toStdString() << " | "
               << state.toolTip.toStdString() << " | " << state.image.toStdString() << " | "
               << (state.enabled ? "on" : "off");
}

class LibraryActionsTest : public mainwindowtest::MainWindowFixture<VLMainWindowController>
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        defaults()->setBool(true, WarningKey);
    }

    void TearDown() override
    {
        VLMainWindowController::setModifierReaderForTesting(nullptr);
        MainWindowFixture::TearDown();
    }

    void beforeWindowGoes() override
    {
        // A finished task leaves the list from the main queue: while the
        // window is still there.
        for (const auto& item : m_tasks)
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2 && !listHolds(item); }, 120s));
        m_tasks.clear();
        m_other.reset();
    }

    static platform::UserDefaults* defaults() { return platform::UserDefaults::standardUserDefaults().get(); }

    QString librariesFolder() const { return m_folder.filePath(QStringLiteral("Libraries")); }

    // A library of one event of two photos in the libraries' folder (or `where`).
    QString buildLibrary(const QString& name, QString where = QString())
    {
        fixtures::LibraryDescription library;
        library.name = name;
        library.extension = QStringLiteral("photolibrary");
        library.events.push_back({.id = 1, .name = name + QStringLiteral(" Day"), .date = fixtures::utcDate(2012, 5, 1),
                                  .keyPhoto = 1});
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        for (int id = 1; id <= 2; ++id) {
            const QString file = QStringLiteral("Originals/2012/Day/IMG_%1.JPG").arg(id);
            library.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2012, 5, 1, 10, id), .event = 1,
                                      .files = {fixtures::ImageFile::original(file)}});
            all.photos.push_back(id);
        }
        library.albums = {all};
        if (where.isEmpty())
            where = librariesFolder();
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(library, where).path;
        fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", Value(path)}});
        return path;
    }

    // Family (iPhoto's library), Travel and Work, catalogued in that order.
    void makeCatalogue(const QStringList& names = {QStringLiteral("Family"), QStringLiteral("Travel"),
                                                   QStringLiteral("Work")})
    {
        for (const QString& name : names) {
            const QString path = buildLibrary(name);
            if (name == names.first())
                fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(path)}});
            m_manager->addLibrary(VLLibrary::create(path));
        }
    }

    // A menu item of the action, validated; its title and answer.
    std::pair<QString, bool> menuItem(const QString& action, const QString& title = QStringLiteral("(title)"))
    {
        QAction qAction(title);
        auto& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(action);
        const bool enabled = m_controller->validateMenuItem(&item);
        return {item.title(), enabled};
    }

    // The toolbar's Remove/Delete item as the toolbar shows it.
    platform::ToolbarItem* removeItem() const
    {
        for (platform::ToolbarItem* item : m_controller->toolbarController()->toolbar()->items())
            if (item->itemIdentifier() == QStringLiteral("removeLibrary"))
                return item;
        return nullptr;
    }

    ToolbarState toolbarState(bool validate = true)
    {
        platform::ToolbarItem* item = removeItem();
        if (!item)
            return {};
        auto& uiItem = platform::UserInterfaceItem::of(item);
        bool enabled = item->isEnabled();
        if (validate)
            enabled = m_controller->validateToolbarItem(&uiItem);
        QString image = QStringLiteral("(other)");
        const QImage shown = item->icon().pixmap(QSize(32, 32)).toImage();
        for (const QString& name : {QStringLiteral("remove_library"), QStringLiteral("delete_library")}) {
            const QIcon expected(platform::Bundle::main()->pathForResource(name, QStringLiteral("png")));
            if (!shown.isNull() && shown == expected.pixmap(QSize(32, 32)).toImage())
                image = name;
        }
        return {item->label(), uiItem.action(), item->toolTip(), image, enabled};
    }

    Snapshot snapshot() const
    {
        Snapshot shot;
        for (const auto& library : m_manager->libraries())
            shot.catalogue << library->path();
        for (const auto& row : list().tableListItems())
            shot.rows << row->name();
        const auto selected = m_controller->selectedListItem();
        shot.selected = selected ? selected->name() : QString();
        QDirIterator it(librariesFolder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            shot.files << QDir(librariesFolder()).relativeFilePath(it.next());
        shot.files.sort();
        return shot;
    }

    void send(const QString& action) { sendAsMenuItem(action); }

    static QString trashed(const QString& name)
    {
        return platform::StandardPaths::trashFolder() + QStringLiteral("/files/") + name;
    }

    std::unique_ptr<QWidget> m_other;
    std::vector<std::shared_ptr<VLListItem>> m_tasks;
};

} // namespace vlmainwindowlibraryactionstest

using namespace vlmainwindowlibraryactionstest;

// Which commands are enabled, and how the Remove/Delete items read, one row
// per case; the rows run in order on one window.
TEST_F(LibraryActionsTest, validation)
{
    const auto noModifiers = [] { return Qt::KeyboardModifiers(); };
    VLMainWindowController::setModifierReaderForTesting(noModifiers);
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    const auto task = taskRow(QStringLiteral("Copy"));
    m_controller->addListItem(task, false);
    select(family);
    const QStringList needFolder{QStringLiteral("duplicateLibrary:"), QStringLiteral("createShortcut:"),
                                 QStringLiteral("importPhotos:"), QStringLiteral("rebuildLibrary:"),
                                 QStringLiteral("resetLibrary:")};
    const ToolbarState removeForm{QStringLiteral("Remove Library"), QStringLiteral("removeLibrary:"),
                                  QStringLiteral("Remove the selected library from the list (hold Alt to delete it)"),
                                  QStringLiteral("remove_library"), true};
    const ToolbarState deleteForm{QStringLiteral("Delete Library"), QStringLiteral("deleteLibrary:"),
                                  QStringLiteral("Delete the selected library and move its files to the trash"),
                                  QStringLiteral("delete_library"), true};
    auto enabledOf = [&](const QStringList& actions) {
        QList<bool> answers;
        for (const QString& action : actions)
            answers << menuItem(action).second;
        return answers;
    };
    const QList<bool> allOn{true, true, true, true, true};
    const QList<bool> allOff{false, false, false, false, false};

    struct Row {
        const char* why;
        std::function<void()> check;
    };
    const std::vector<Row> rows{
        {"three libraries, the window active, the warning on: every command on, the menu asks",
         [&] {
             EXPECT_EQ(menuItem(QStringLiteral("removeLibrary:")), std::make_pair(QStringLiteral("Remove Library\u2026"), true));
             EXPECT_TRUE(menuItem(QStringLiteral("deleteLibrary:")).second);
             EXPECT_EQ(enabledOf(needFolder), allOn);
             EXPECT_EQ(toolbarState(), removeForm);
             for (const QString& action : {QStringLiteral("newLibrary:"), QStringLiteral("addLibrary:"),
                                           QStringLiteral("findLibraries:")})
                 EXPECT_TRUE(menuItem(action).second) << action.toStdString();
         }},
        {"Alt held: the toolbar item turns into Delete at once, and back once released",
         [&] {
             // The key makes the window validate its toolbar; the state is
             // the reader's, as the keyboard's cannot be set offscreen.
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
             QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_controller->window();
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
             QApplication::sendEvent(focus, &press);
             EXPECT_EQ(toolbarState(false), deleteForm);
             VLMainWindowController::setModifierReaderForTesting(noModifiers);
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
             QApplication::sendEvent(focus, &release);
             EXPECT_EQ(toolbarState(false), removeForm);
             VLMainWindowController::setModifierReaderForTesting(
                 [] { return Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier); });
             EXPECT_EQ(toolbarState(), deleteForm);
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
             EXPECT_EQ(toolbarState(), removeForm);
             VLMainWindowController::setModifierReaderForTesting(noModifiers);
         }},
        {"the warning off: the menu says Remove Library without ellipsis",
         [&] {
             defaults()->setBool(false, WarningKey);
             EXPECT_EQ(menuItem(QStringLiteral("removeLibrary:")), std::make_pair(QStringLiteral("Remove Library"), true));
             EXPECT_EQ(menuItem(QStringLiteral("deleteLibrary:"), QStringLiteral("Delete Library\u2026")),
                       std::make_pair(QStringLiteral("Delete Library\u2026"), true));
         }},
        {"another window active and the warning off: the toolbar item is off, the menu items stay on",
         [&] {
             m_other = std::make_unique<QWidget>();
             m_other->resize(200, 100);
             m_other->show();
             m_other->activateWindow();
             QApplication::setActiveWindow(m_other.get());
             settle();
             ToolbarState off = removeForm;
             off.enabled = false;
             EXPECT_EQ(toolbarState(), off);
             EXPECT_TRUE(menuItem(QStringLiteral("removeLibrary:")).second);
         }},
        {"another window active and the warning on: the Remove item stays on",
         [&] {
             defaults()->setBool(true, WarningKey);
             EXPECT_EQ(toolbarState(), removeForm);
             m_other.reset();
             activate();
         }},
        {"a library whose folder is missing: the commands that need it are off, Remove is not",
         [&] {
             ASSERT_TRUE(QDir(travel->path()).removeRecursively());
             rightClick(travel);
             EXPECT_EQ(enabledOf(needFolder), allOff);
             EXPECT_TRUE(menuItem(QStringLiteral("removeLibrary:")).second);
             select(travel);
             EXPECT_EQ(enabledOf(needFolder), allOff);
             select(family);
             EXPECT_EQ(enabledOf(needFolder), allOn);
         }},
        {"a right-clicked task row: nothing works on it, whatever is selected",
         [&] {
             select(family);
             rightClick(task);
             EXPECT_EQ(enabledOf(needFolder), allOff);
             EXPECT_FALSE(menuItem(QStringLiteral("removeLibrary:")).second);
             EXPECT_FALSE(menuItem(QStringLiteral("deleteLibrary:")).second);
         }},
        {"a right-clicked header row: likewise",
         [&] {
             rightClick(list().tableListItems().front());
             EXPECT_EQ(enabledOf(needFolder), allOff);
             EXPECT_FALSE(menuItem(QStringLiteral("removeLibrary:")).second);
             select(family);
         }},
        {"a sheet on the window: Remove and Delete are off",
         [&] {
             ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
             m_controller->performSelector(QStringLiteral("resetLibrary:"), {Value()});
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return platform::Application::shared().attachedSheet(m_controller->window()) != nullptr; }, 10s));
             EXPECT_FALSE(menuItem(QStringLiteral("removeLibrary:")).second);
             EXPECT_FALSE(menuItem(QStringLiteral("deleteLibrary:")).second);
             platform::Application::shared().endSheet(platform::Application::shared().attachedSheet(m_controller->window()),
                                                      1001);
             ASSERT_TRUE(sheetsDone(hook));
             EXPECT_TRUE(menuItem(QStringLiteral("removeLibrary:")).second);
         }},
        {"one library left: Remove and Delete are off in menu and toolbar",
         [&] {
             m_manager->removeLibrary(travel, false, false, {});
             m_manager->removeLibrary(library(QStringLiteral("Work")), false, false, {});
             settle();
             select(family);
             EXPECT_FALSE(menuItem(QStringLiteral("removeLibrary:")).second);
             EXPECT_FALSE(menuItem(QStringLiteral("deleteLibrary:")).second);
             EXPECT_FALSE(toolbarState().enabled);
             VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
             ToolbarState off = deleteForm;
             off.enabled = false;
             EXPECT_EQ(toolbarState(), off);
             VLMainWindowController::setModifierReaderForTesting(noModifiers);
             EXPECT_EQ(enabledOf(needFolder), allOn);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.check();
    }
}

// After a right-click on Travel while Family is selected, each command asks
// about Travel and works on Travel.
TEST_F(LibraryActionsTest, commandsWorkOnTheRightClickedLibrary)
{
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    select(family);
    rightClick(travel);

    struct Row {
        QString action;
        // What the first sheet shows: a panel's proposed name, an alert's text.
        std::function<QString()> shown;
        QString expected;
    };
    auto panelName = [&] {
        auto* panel = dynamic_cast<platform::FilePanel*>(platform::Application::shared().attachedSheet(m_controller->window()));
        return panel ? panel->nameFieldStringValue() : QStringLiteral("(no panel)");
    };
    const std::vector<Row> rows{
        {QStringLiteral("duplicateLibrary:"), panelName, QStringLiteral("Travel copy")},
        {QStringLiteral("createShortcut:"), panelName, QStringLiteral("Travel")},
        {QStringLiteral("resetLibrary:"),
         [&] {
             auto* sheet = platform::Application::shared().attachedSheet(m_controller->window());
             auto* describing = dynamic_cast<platform::ModalDescribing*>(sheet);
             return describing ? describing->modalRecord().informativeText : QStringLiteral("(no alert)");
         },
         QStringLiteral("Are you sure you want to reset the library \u201cTravel\u201d? This will erase the entire "
                        "contents of the library and replace it with a new, empty library database")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action.toStdString());
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        send(row.action);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return platform::Application::shared().attachedSheet(m_controller->window()) != nullptr; }, 10s));
        EXPECT_EQ(row.shown(), row.expected);
        QWidget* sheet = platform::Application::shared().attachedSheet(m_controller->window());
        platform::Application::shared().endSheet(sheet, row.action == QStringLiteral("resetLibrary:") ? 1001
                                                                                                  : platform::ModalResponseCancel);
        ASSERT_TRUE(sheetsDone(hook));
        EXPECT_EQ(list().clickedListItem(), travel);
    }

    // Reset itself, answered: Travel is emptied, Family untouched.
    const QStringList familyBefore = snapshot().files.filter(QStringLiteral("Family.photolibrary/"));
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Reset")));
    send(QStringLiteral("resetLibrary:"));
    ASSERT_TRUE(sheetsDone(hook));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("Travel.photolibrary"))));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("Family.photolibrary"))));
    EXPECT_EQ(snapshot().files.filter(QStringLiteral("Family.photolibrary/")), familyBefore);
}

// Every sheet cancelled: the catalogue, the list, the selection and the disk
// stay as they were.
TEST_F(LibraryActionsTest, cancellingAnySheetChangesNothing)
{
    makeCatalogue();
    openWindow();
    select(library(QStringLiteral("Travel")));
    const Snapshot before = snapshot();
    for (const QString& action : {QStringLiteral("newLibrary:"), QStringLiteral("addLibrary:"),
                                  QStringLiteral("findLibraries:"), QStringLiteral("removeLibrary:"),
                                  QStringLiteral("deleteLibrary:"), QStringLiteral("duplicateLibrary:"),
                                  QStringLiteral("createShortcut:"), QStringLiteral("importPhotos:"),
                                  QStringLiteral("rebuildLibrary:"), QStringLiteral("resetLibrary:")}) {
        SCOPED_TRACE(action.toStdString());
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Cancel")));
        send(action);
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 1u);
        EXPECT_EQ(snapshot(), before);
    }
}

// New, add and find: each library made or added is catalogued once and
// selected; a refused one (inside a trash, or not writable and not
// continued) leaves the catalogue and the selection alone.
TEST_F(LibraryActionsTest, newAddAndFindCatalogueAndSelect)
{
    makeCatalogue();
    openWindow();
    select(library(QStringLiteral("Family")));

    {
        SCOPED_TRACE("new");
        ModalTestHook hook;
        const QString path = librariesFolder() + QStringLiteral("/Fresh.photolibrary");
        hook.enqueue(ModalAnswer::choosePaths({path}));
        send(QStringLiteral("newLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        const auto fresh = library(QStringLiteral("Fresh"));
        ASSERT_TRUE(fresh) << describeModals(hook.records());
        EXPECT_TRUE(fresh->libraryExists());
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/AlbumData.xml")));
        EXPECT_EQ(m_controller->selectedListItem(), fresh);
    }
    {
        SCOPED_TRACE("add");
        const QString elsewhere = buildLibrary(QStringLiteral("Attic"), m_folder.filePath(QStringLiteral("Elsewhere")));
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::choosePaths({elsewhere}));
        send(QStringLiteral("addLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_TRUE(library(QStringLiteral("Attic")));
        EXPECT_EQ(m_controller->selectedListItem(), library(QStringLiteral("Attic")));
    }
    {
        SCOPED_TRACE("new, named with a slash: the name keeps to its folder");
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        send(QStringLiteral("newLibrary:"));
        platform::FilePanel* panel = nullptr;
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                panel = dynamic_cast<platform::FilePanel*>(platform::Application::shared().attachedSheet(m_controller->window()));
                return panel && panel->isVisible();
            },
            10s));
        EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("New Library"));
        panel->setDirectory(librariesFolder());
        panel->setNameFieldStringValue(QStringLiteral("Trips/2012"));
        panel->ok();
        ASSERT_TRUE(sheetsDone(hook));
        const auto trips = library(QStringLiteral("Trips:2012"));
        ASSERT_TRUE(trips) << describeModals(hook.records());
        EXPECT_EQ(QFileInfo(trips->path()).absolutePath(), QFileInfo(librariesFolder()).absoluteFilePath());
        EXPECT_EQ(m_controller->selectedListItem(), trips);
    }
    {
        SCOPED_TRACE("add a library nobody may write: Cancel adds nothing, Continue adds it");
        const QString readOnly = buildLibrary(QStringLiteral("Archive"), m_folder.filePath(QStringLiteral("Shared")));
        unprivilegedthread::UnprivilegedThread nobody;
        // Without the right to act as nobody (root in a container) this case
        // cannot be made; the others go on.
        const QStringList answers = nobody.usable() ? QStringList{QStringLiteral("Cancel"), QStringLiteral("Continue")}
                                                    : QStringList();
        if (!nobody.usable())
            std::cout << "read-only case left out: " << nobody.reasonUnusable().toStdString() << std::endl;
        nobody.reachable(readOnly + QStringLiteral("/AlbumData.xml"), m_folder.path());
        for (const QString& answer : answers) {
            SCOPED_TRACE(answer.toStdString());
            ModalTestHook hook;
            hook.enqueue(ModalAnswer::choosePaths({readOnly}));
            hook.enqueue(ModalAnswer::button(answer));
            send(QStringLiteral("addLibrary:"));
            ASSERT_TRUE(sheetsDone(hook));
            ASSERT_EQ(hook.records().size(), 2u) << describeModals(hook.records());
            EXPECT_EQ(hook.records()[1].kind, ModalRecord::Kind::ErrorSheet);
            EXPECT_EQ(library(QStringLiteral("Archive")) != nullptr, answer == QStringLiteral("Continue"));
        }
    }
    {
        SCOPED_TRACE("add from inside a trash: refused with a sheet, the selection stays");
        const QString inTrash = buildLibrary(QStringLiteral("Binned"),
                                             m_folder.filePath(QStringLiteral("Elsewhere/.Trash-1000/files")));
        const auto count = m_manager->countOfLibraries();
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::choosePaths({inTrash}));
        hook.enqueue(ModalAnswer::button(QStringLiteral("OK")));
        send(QStringLiteral("addLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 2u);
        EXPECT_EQ(hook.records()[1].kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_EQ(m_manager->countOfLibraries(), count);
        EXPECT_EQ(m_controller->selectedListItem(), library(QStringLiteral("Trips:2012")));
    }
    {
        SCOPED_TRACE("find: two chosen, one already catalogued: one added once, and selected");
        const QString found = buildLibrary(QStringLiteral("Found"), m_folder.filePath(QStringLiteral("Elsewhere")));
        const QString known = library(QStringLiteral("Work"))->path();
        const auto count = m_manager->countOfLibraries();
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        send(QStringLiteral("findLibraries:"));
        const auto helper = m_controller->findLibrariesHelper();
        ASSERT_TRUE(helper);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return helper->window() && helper->window()->isVisible(); }, 10s));
        EXPECT_EQ(helper->prompt(), QStringLiteral("Add"));
        EXPECT_EQ(helper->message(),
                  QStringLiteral("Select one or more iPhoto libraries you would like to add to Varnel's library list"));
        QStringList offered{found, known};
        helper->setChooseLibraryPanel([&](QWidget*) { return offered.takeFirst(); });
        helper->chooseLibrary();
        helper->chooseLibrary();
        helper->selectPaths({found, known});
        helper->addLibraries();
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return m_manager->countOfLibraries() == count + 1; }, 10s));
        settle();
        int works = 0;
        for (const auto& shown : m_manager->libraries())
            works += shown->name() == QStringLiteral("Work");
        EXPECT_EQ(works, 1);
        const auto selected = m_controller->selectedListItem();
        EXPECT_TRUE(selected == library(QStringLiteral("Found")) || selected == library(QStringLiteral("Work")))
            << (selected ? selected->name().toStdString() : "none");
        EXPECT_EQ(m_controller->findLibrariesHelper(), helper) << "kept for the next search";
    }
}

// Remove asks when the warning is on and not when it is off; Delete always
// asks and moves the folder to the trash.
TEST_F(LibraryActionsTest, removeAndDelete)
{
    makeCatalogue();
    openWindow();
    select(library(QStringLiteral("Family")));

    {
        SCOPED_TRACE("remove, warned, answered Remove");
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Remove")));
        rightClick(library(QStringLiteral("Work")));
        send(QStringLiteral("removeLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 1u);
        EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Remove Library"));
        EXPECT_FALSE(library(QStringLiteral("Work")));
        EXPECT_TRUE(QFileInfo::exists(librariesFolder() + QStringLiteral("/Work.photolibrary")));
    }
    {
        SCOPED_TRACE("remove without the warning: no question");
        buildLibrary(QStringLiteral("Spare"));
        m_manager->addLibrary(VLLibrary::create(librariesFolder() + QStringLiteral("/Spare.photolibrary")));
        settle();
        defaults()->setBool(false, WarningKey);
        ModalTestHook hook;
        rightClick(library(QStringLiteral("Spare")));
        send(QStringLiteral("removeLibrary:"));
        settle();
        EXPECT_TRUE(hook.records().empty());
        EXPECT_FALSE(library(QStringLiteral("Spare")));
    }
    {
        SCOPED_TRACE("delete: asked even without the warning, into the trash");
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Delete")));
        rightClick(library(QStringLiteral("Travel")));
        send(QStringLiteral("deleteLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 1u);
        EXPECT_EQ(hook.records()[0].messageText, QStringLiteral("Delete Library"));
        EXPECT_FALSE(library(QStringLiteral("Travel")));
        EXPECT_FALSE(QFileInfo::exists(librariesFolder() + QStringLiteral("/Travel.photolibrary")));
        EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("Travel.photolibrary")) + QStringLiteral("/AlbumData.xml")));
    }
}

// Duplicate copies the right-clicked library as a task that joins the list
// selected; a copy that fails leaves nothing at the destination.
TEST_F(LibraryActionsTest, duplicateRunsToItsEnd)
{
    makeCatalogue();
    openWindow();
    const auto travel = library(QStringLiteral("Travel"));
    select(library(QStringLiteral("Family")));
    rightClick(travel);

    const QString copy = m_folder.filePath(QStringLiteral("Copies/Travel copy.photolibrary"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::choosePaths({copy}));
    send(QStringLiteral("duplicateLibrary:"));
    ASSERT_TRUE(sheetsDone(hook));
    const auto item = std::dynamic_pointer_cast<VLDuplicateLibraryListItem>(m_controller->selectedListItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sourceLibrary(), travel);
    EXPECT_EQ(item->destinationPath(), copy);
    m_tasks.push_back(item);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, 120s));
    // The task's completion message comes as a sheet of its own.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 2; }, 30s)) << describeModals(hook.records());
    ASSERT_TRUE(sheetsDone(hook));
    EXPECT_TRUE(hook.records()[1].informativeText.contains(QStringLiteral("Travel"))) << describeModals(hook.records());
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/AlbumData.xml")));
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/Originals/2012/Day/IMG_2.JPG")));
}

// A shortcut is written for the right-clicked library and leads back to it;
// one that cannot be written is reported.
TEST_F(LibraryActionsTest, shortcutIsWrittenAndReadBack)
{
    makeCatalogue();
    openWindow();
    const auto work = library(QStringLiteral("Work"));
    select(library(QStringLiteral("Family")));
    rightClick(work);

    const QString file = m_folder.filePath(QStringLiteral("Shortcuts/Work.vlshortcut"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::choosePaths({file}));
        send(QStringLiteral("createShortcut:"));
        ASSERT_TRUE(sheetsDone(hook));
        ASSERT_EQ(hook.records().size(), 1u);
    }
    platform::ErrorPtr error;
    EXPECT_EQ(VLShortcutHelper::libraryPathFromShortcutAtURL(QUrl::fromLocalFile(file), &error), work->path());

    // A folder in the way of the file, which not even root can write over:
    // the write fails and its error is shown.
    const QString blocked = m_folder.filePath(QStringLiteral("Shortcuts/Blocked.vlshortcut"));
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::choosePaths({blocked}));
    hook.enqueue(ModalAnswer::defaultButton());
    send(QStringLiteral("createShortcut:"));
    ASSERT_TRUE(sheetsDone(hook));
    const auto records = hook.records();
    ASSERT_EQ(records.size(), 2u) << describeModals(records);
    EXPECT_EQ(records[1].kind, ModalRecord::Kind::ErrorSheet);
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
}

// Import and rebuild take the right-clicked library and what the panel
// chose into a new task that joins the list selected; a task that cannot
// start (here: no iPhoto installed to read its version) is shown and ends.
TEST_F(LibraryActionsTest, importAndRebuildMakeTheirTasks)
{
    makeCatalogue();
    openWindow();
    const auto travel = library(QStringLiteral("Travel"));
    select(library(QStringLiteral("Family")));
    auto panelOnWindow = [&] {
        platform::FilePanel* panel = nullptr;
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] {
                panel = dynamic_cast<platform::FilePanel*>(
                    platform::Application::shared().attachedSheet(m_controller->window()));
                return panel && panel->isVisible();
            },
            10s));
        return panel;
    };
    auto endErrorSheet = [&](ModalTestHook& hook) {
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return hook.records().size() == 2; }, 10s)) << describeModals(hook.records());
        EXPECT_EQ(hook.records()[1].kind, ModalRecord::Kind::ErrorSheet);
        platform::Application::shared().endSheet(platform::Application::shared().attachedSheet(m_controller->window()), 0);
        ASSERT_TRUE(sheetsDone(hook));
    };

    {
        SCOPED_TRACE("import: two photos of a folder into Travel");
        const QString folder = m_folder.filePath(QStringLiteral("Imports"));
        QDir().mkpath(folder);
        const QByteArray photo = testsupport::readFile(travel->path() + QStringLiteral("/Originals/2012/Day/IMG_1.JPG"));
        testsupport::writeFile(folder + QStringLiteral("/beach.jpg"), photo);
        testsupport::writeFile(folder + QStringLiteral("/dunes.jpg"), photo);
        rightClick(travel);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        send(QStringLiteral("importPhotos:"));
        platform::FilePanel* panel = panelOnWindow();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->canChooseDirectories());
        EXPECT_TRUE(panel->allowsMultipleSelection());
        panel->answerWithPaths({folder + QStringLiteral("/beach.jpg"), folder + QStringLiteral("/dunes.jpg")});
        const auto item = std::dynamic_pointer_cast<VLPhotoTransferListItem>(m_controller->selectedListItem());
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->destinationArchive());
        EXPECT_EQ(item->destinationArchive()->library(), travel);
        endErrorSheet(hook);
        EXPECT_EQ(item->currentStage(), 8);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !listHolds(item); }, 10s));
    }

    struct Boxes {
        bool scavenge;
        bool trash;
    };
    // One box at a time: a mix-up of the two shows.
    for (const Boxes boxes : {Boxes{true, false}, Boxes{false, true}}) {
        SCOPED_TRACE(testing::Message() << "rebuild, scavenge " << boxes.scavenge << ", trash " << boxes.trash);
        rightClick(travel);
        ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
        send(QStringLiteral("rebuildLibrary:"));
        platform::FilePanel* panel = panelOnWindow();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("Travel (rebuilt)"));
        EXPECT_EQ(panel->prompt(), QStringLiteral("Rebuild"));
        QWidget* accessory = panel->accessoryView();
        ASSERT_TRUE(accessory);
        auto* scavenge = accessory->findChild<QCheckBox*>(QStringLiteral("scavengeOrphansCheckbox"));
        auto* trash = accessory->findChild<QCheckBox*>(QStringLiteral("includeTrashCheckbox"));
        ASSERT_TRUE(scavenge && trash);
        EXPECT_EQ(scavenge->text(), QStringLiteral("Scavenge orphaned photos"));
        EXPECT_EQ(trash->text(), QStringLiteral("Include photos in trash"));
        EXPECT_FALSE(scavenge->isChecked() || trash->isChecked());
        // The second box sits 2 points above the first.
        EXPECT_EQ(trash->geometry().bottom() + 1 + 2, scavenge->geometry().top());
        scavenge->setChecked(boxes.scavenge);
        trash->setChecked(boxes.trash);
        panel->answerWithPaths({m_folder.filePath(QStringLiteral("Travel (rebuilt).photolibrary"))});
        const auto item = std::dynamic_pointer_cast<VLRebuildListItem>(m_controller->selectedListItem());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->scavengeOrphanedPhotos(), boxes.scavenge);
        EXPECT_EQ(item->copyPhotosInTrash(), boxes.trash);
        EXPECT_EQ(item->destinationLibraryPath(), m_folder.filePath(QStringLiteral("Travel (rebuilt).photolibrary")));
        endErrorSheet(hook);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !listHolds(item); }, 10s));
        EXPECT_FALSE(QFileInfo::exists(item->destinationLibraryPath())) << "nothing made before the commit";
    }
}

// Reset puts an empty library in place of the old one (which goes to the
// trash), deletes the cached store with its journal and reads the library
// again; a failed move to the trash is reported and changes nothing.
TEST_F(LibraryActionsTest, resetEmptiesTheLibrary)
{
    makeCatalogue();
    openWindow();
    const auto work = library(QStringLiteral("Work"));
    select(work);
    const auto archive = work->displayArchive();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return archive && archive->isLoaded() && !archive->isLoading(); }, 60s));
    ASSERT_EQ(archive->photos().value_or(std::vector<VLPhoto*>{}).size(), 2u);

    {
        SCOPED_TRACE("the trash refuses: the error is shown and nothing changes");
        const QString trash = platform::StandardPaths::trashFolder();
        QDir(trash).removeRecursively();
        QDir().mkpath(QFileInfo(trash).absolutePath());
        testsupport::writeFile(trash, QByteArray("not a folder"));
        const Snapshot before = snapshot();
        ModalTestHook hook;
        hook.enqueue(ModalAnswer::button(QStringLiteral("Reset")));
        hook.enqueue(ModalAnswer::defaultButton());
        send(QStringLiteral("resetLibrary:"));
        ASSERT_TRUE(sheetsDone(hook));
        const auto records = hook.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].kind, ModalRecord::Kind::ErrorSheet);
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(QFile::remove(trash));
    }

    const QString store = work->sqlStoreURL().toLocalFile();
    ASSERT_FALSE(store.isEmpty());
    testsupport::writeFile(store + QStringLiteral("-journal"), QByteArray("an interrupted save"));
    ModalTestHook hook;
    hook.enqueue(ModalAnswer::button(QStringLiteral("Reset")));
    send(QStringLiteral("resetLibrary:"));
    ASSERT_TRUE(sheetsDone(hook));
    ASSERT_EQ(hook.records().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("Work.photolibrary")) + QStringLiteral("/Originals/2012/Day/IMG_1.JPG")));
    EXPECT_TRUE(QFileInfo::exists(work->path() + QStringLiteral("/AlbumData.xml")));
    EXPECT_FALSE(QFileInfo::exists(work->path() + QStringLiteral("/Originals/2012/Day/IMG_1.JPG")));
    {
        // The reload may be saving the new store, whose own journal then
        // exists for a moment: the interrupted one must be gone.
        QFile journal(store + QStringLiteral("-journal"));
        EXPECT_FALSE(journal.open(QIODevice::ReadOnly) && journal.readAll() == QByteArray("an interrupted save"));
    }
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return archive->isLoaded() && !archive->isLoading() && archive->photos().value_or(std::vector<VLPhoto*>{}).empty(); },
        60s));
    EXPECT_EQ(m_manager->countOfLibraries(), 3u);
}

// For a person to look at: the toolbar in its Remove and Delete forms, and
// the reset question naming the right-clicked library.
TEST_F(LibraryActionsTest, screenshots)
{
    const testsupport::ScreenshotLook look;
    makeCatalogue();
    openWindow();
    select(library(QStringLiteral("Family")));
    VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(); });
    m_controller->toolbarController()->toolbar()->validateVisibleItems();
    settle();
    EXPECT_EQ(removeItem()->label(), QStringLiteral("Remove Library"));
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("toolbar-remove")).isEmpty());
    VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    m_controller->toolbarController()->toolbar()->validateVisibleItems();
    settle();
    EXPECT_EQ(removeItem()->label(), QStringLiteral("Delete Library"));
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("toolbar-delete")).isEmpty());
    VLMainWindowController::setModifierReaderForTesting([] { return Qt::KeyboardModifiers(); });
    m_controller->toolbarController()->toolbar()->validateVisibleItems();

    rightClick(library(QStringLiteral("Travel")));
    ModalTestHook hook(ModalTestHook::Mode::RecordOnly);
    send(QStringLiteral("resetLibrary:"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return platform::Application::shared().attachedSheet(m_controller->window()) != nullptr; }, 10s));
    settle();
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("reset-confirmation")).isEmpty());
    platform::Application::shared().endSheet(platform::Application::shared().attachedSheet(m_controller->window()), 1001);
    ASSERT_TRUE(sheetsDone(hook));
    EXPECT_TRUE(library(QStringLiteral("Travel"))->libraryExists());

    // The rebuild panel as the command makes it for the selected Family.
    defaults()->setObject(Value(librariesFolder()), VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
    select(library(QStringLiteral("Family")));
    send(QStringLiteral("rebuildLibrary:"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QWidget* sheet = platform::Application::shared().attachedSheet(m_controller->window());
            return sheet && sheet->isVisible();
        },
        10s));
    auto* panel = dynamic_cast<platform::FilePanel*>(platform::Application::shared().attachedSheet(m_controller->window()));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nameFieldStringValue(), QStringLiteral("Family (rebuilt)"));
    pump();
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("rebuild-panel")).isEmpty());
    panel->cancel();
    ASSERT_TRUE(sheetsDone(hook));
}
