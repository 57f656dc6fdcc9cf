// Toolbars from toolbar lists: the controller's edge cases on small lists,
// bad lists, and the program's own "MainWindow.toolbar" on a real window,
// with pictures of the toolbar and of its customisation dialog.

#include "ZRAppKit/ZRToolbarController.h"
#include "ZRAppKit/ZRToolbarItemAdditions.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarCustomizationDialog.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/OldStylePropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::Toolbar;
using platform::ToolbarItem;
using platform::UserInterfaceItem;
using platform::Value;

namespace zrtoolbartest {

class Target : public platform::Object
{
    PLATFORM_OBJECT(Target, platform::Object)
};

const platform::Class& Target::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Target>(QStringLiteral("ZRToolbarTestTarget")));
    return cls;
}

// Stands in for the main window's controller: takes the toolbar's actions and
// refuses removal, as with one library in the catalogue.
class MainWindowTarget : public platform::Object
{
    PLATFORM_OBJECT(MainWindowTarget, platform::Object)

public:
    void act(const Value&) {}
    bool validateToolbarItem(UserInterfaceItem* item) { return item->action() != QLatin1String("removeLibrary:"); }
};

const platform::Class& MainWindowTarget::staticClass()
{
    static const platform::Class cls([] {
        platform::ClassBuilder<MainWindowTarget> builder(QStringLiteral("ZRToolbarTestMainWindowTarget"));
        for (const char* action : {"newLibrary:", "addLibrary:", "removeLibrary:", "openLibrary:", "findDuplicates:",
                                   "mergeLibraries:", "compareLibraries:"})
            builder.method<&MainWindowTarget::act>(QString::fromLatin1(action));
        builder.method<&MainWindowTarget::validateToolbarItem>(QStringLiteral("validateToolbarItem:"));
        return builder;
    }());
    return cls;
}

platform::ValueDictionary listFromText(const QByteArray& text)
{
    const Value value = platform::propertyListFromOldStyleData(text, nullptr);
    EXPECT_TRUE(value.isDictionary()) << text.toStdString();
    return value.isDictionary() ? value.dictionary() : platform::ValueDictionary();
}

// A bundle of its own: a "Toolbar" table that translates "Open", one image,
// a toolbar list that does not parse and one that is not a dictionary.
class ToolbarLists : public ::testing::Test
{
protected:
    ToolbarLists()
    {
        testsupport::writeFile(bundle.filePath("Toolbar.strings"), "\"Open\" = \"\u00d6ffnen\";\n");
        QFile::copy(testsupport::sourcePath(QStringLiteral("Varnel/Resources/add_library.png")), bundle.filePath("add.png"));
        testsupport::writeFile(bundle.filePath("Broken.toolbar"), "{ toolbarItems = { a = { label = A; }; ");
        testsupport::writeFile(bundle.filePath("Array.toolbar"), "(a, b)");
        platform::Bundle::setMainBundlePath(bundle.path());
        clearSaved();
    }
    ~ToolbarLists() override
    {
        clearSaved();
        platform::Bundle::setMainBundlePath(QString());
    }
    static void clearSaved()
    {
        for (const char* name : {"T", "Broken", "Array", "Missing", "MainWindow"})
            platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
                QStringLiteral("NSToolbar Configuration %1").arg(QString::fromLatin1(name)));
    }

    testsupport::TemporaryFolder bundle;
};

TEST_F(ToolbarLists, EdgeCases)
{
    auto controllerTarget = std::make_shared<Target>();
    auto ownTarget = std::make_shared<Target>();
    struct Row {
        const char* name;
        QByteArray list;
        std::function<void(ZRToolbarController&)> check;
    } rows[] = {
        {"a plain item for an identifier with neither dictionary nor custom item",
         "{ allowedItemIdentifiers = (mystery, NSToolbarSeparatorItem); defaultItemIdentifiers = (mystery, NSToolbarSeparatorItem, NSToolbarSeparatorItem); }",
         [](ZRToolbarController& c) {
             ToolbarItem* mystery = c.toolbarItem(QStringLiteral("mystery"));
             ASSERT_TRUE(mystery);
             EXPECT_TRUE(mystery->label().isEmpty());
             EXPECT_TRUE(mystery->icon().isNull());
             // The standard separator: a new copy for each place.
             ToolbarItem* separator = c.toolbarItem(ToolbarItem::SeparatorItemIdentifier);
             ASSERT_TRUE(separator);
             EXPECT_TRUE(separator->allowsDuplicatesInToolbar());
             const auto placed = c.toolbar()->items();
             ASSERT_EQ(placed.size(), 3u);
             EXPECT_EQ(placed[0], mystery);
             EXPECT_NE(placed[1], separator);
             EXPECT_NE(placed[1], placed[2]);
             EXPECT_EQ(placed[1]->itemIdentifier(), ToolbarItem::SeparatorItemIdentifier);
         }},
        {"a custom item keeps its target; the others get the controller's",
         "{ toolbarItems = { open = { action = \"openLibrary:\"; label = Open; }; };"
         "  allowedItemIdentifiers = (open, own, bare); defaultItemIdentifiers = (open, own, bare); }",
         [&](ZRToolbarController& c) {
             EXPECT_EQ(UserInterfaceItem::of(c.toolbarItem(QStringLiteral("own"))).target(), ownTarget.get());
             EXPECT_EQ(UserInterfaceItem::of(c.toolbarItem(QStringLiteral("bare"))).target(), controllerTarget.get());
             EXPECT_EQ(UserInterfaceItem::of(c.toolbarItem(QStringLiteral("open"))).target(), controllerTarget.get());
             EXPECT_EQ(c.target(), controllerTarget.get());
         }},
        {"labels through the \"Toolbar\" table; an untranslated one as written",
         "{ toolbarItems = { open = { label = Open; paletteLabel = \"Open Library\"; toolTip = \"Open it\"; };"
         "  };  allowedItemIdentifiers = (open); defaultItemIdentifiers = (open); }",
         [](ZRToolbarController& c) {
             ToolbarItem* open = c.toolbarItem(QStringLiteral("open"));
             EXPECT_EQ(open->label(), QStringLiteral("\u00d6ffnen"));
             EXPECT_EQ(open->paletteLabel(), QStringLiteral("Open Library"));
             EXPECT_EQ(open->toolTip(), QStringLiteral("Open it"));
         }},
        {"action, tag (number or string) and image; a missing image leaves none",
         "{ toolbarItems = { add = { action = \"addLibrary:\"; tag = 7; imageName = add; colour = red; };"
         "  gone = { tag = <07>; imageName = nowhere; }; };"
         "  allowedItemIdentifiers = (add, gone); defaultItemIdentifiers = (add, gone); }",
         [](ZRToolbarController& c) {
             ToolbarItem* add = c.toolbarItem(QStringLiteral("add"));
             EXPECT_EQ(UserInterfaceItem::of(add).action(), QStringLiteral("addLibrary:"));
             EXPECT_EQ(UserInterfaceItem::of(add).tag(), 7);
             EXPECT_FALSE(add->icon().isNull());
             ToolbarItem* gone = c.toolbarItem(QStringLiteral("gone"));
             EXPECT_TRUE(gone->icon().isNull());
             EXPECT_EQ(UserInterfaceItem::of(gone).tag(), 0);
         }},
        {"selectable identifiers follow the allowed order",
         "{ toolbarItems = { b = { selectable = YES; }; a = { selectable = 1; }; c = { selectable = NO; }; d = {}; };"
         "  allowedItemIdentifiers = (d, c, b, a); defaultItemIdentifiers = (a, b, c, d); }",
         [](ZRToolbarController& c) {
             EXPECT_EQ(c.toolbarSelectableItemIdentifiers(*c.toolbar()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
             EXPECT_TRUE(c.toolbarItem(QStringLiteral("a"))->isCheckable());
             EXPECT_FALSE(c.toolbarItem(QStringLiteral("c"))->isCheckable());
         }},
        {"a default identifier that is not allowed is left out",
         "{ toolbarItems = { a = {}; hidden = { label = Hidden; }; };"
         "  allowedItemIdentifiers = (a); defaultItemIdentifiers = (hidden, a); }",
         [](ZRToolbarController& c) {
             EXPECT_EQ(c.toolbar()->itemIdentifiers(), QStringList{QStringLiteral("a")});
             EXPECT_FALSE(c.toolbarItem(QStringLiteral("hidden")));
             EXPECT_FALSE(c.toolbar(*c.toolbar(), QStringLiteral("hidden"), true));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<ToolbarItem> own = new ToolbarItem(QStringLiteral("own"));
        UserInterfaceItem::of(own).setTarget(ownTarget.get());
        QPointer<ToolbarItem> bare = new ToolbarItem(QStringLiteral("bare"));
        {
            QMainWindow window;
            ZRToolbarController controller(QStringLiteral("T"), listFromText(row.list), &window, controllerTarget.get(),
                                           {{QStringLiteral("own"), own}, {QStringLiteral("bare"), bare}});
            ASSERT_TRUE(controller.toolbar());
            EXPECT_EQ(Toolbar::ofWindow(&window), controller.toolbar());
            EXPECT_EQ(controller.toolbar()->identifier(), QStringLiteral("T"));
            EXPECT_TRUE(controller.toolbar()->allowsUserCustomization());
            EXPECT_TRUE(controller.toolbar()->autosavesConfiguration());
            row.check(controller);
        }
        // Custom items the list never placed stay the caller's.
        delete own.data();
        delete bare.data();
        clearSaved();
    }
}

TEST_F(ToolbarLists, MovingTheControllerToAnotherWindow)
{
    QMainWindow first;
    QMainWindow second;
    QMainWindow third;
    ZRToolbarController controller(QStringLiteral("T"),
                                   listFromText("{ toolbarItems = { a = {}; }; allowedItemIdentifiers = (a); defaultItemIdentifiers = (a); }"),
                                   &first, nullptr, {});
    Toolbar* toolbar = controller.toolbar();
    controller.setWindow(&first);  // the current window: nothing happens
    EXPECT_EQ(Toolbar::ofWindow(&first), toolbar);
    controller.setWindow(&second);
    EXPECT_EQ(controller.window(), &second);
    EXPECT_EQ(Toolbar::ofWindow(&first), nullptr);
    EXPECT_EQ(Toolbar::ofWindow(&second), toolbar);

    // The second window shows another toolbar by now: moving on leaves it be.
    auto* other = new Toolbar(QStringLiteral("Other"));
    Toolbar::setToolbarOfWindow(&second, other);
    controller.setWindow(&third);
    EXPECT_EQ(Toolbar::ofWindow(&second), other);
    EXPECT_EQ(Toolbar::ofWindow(&third), toolbar);
    EXPECT_EQ(toolbar->itemIdentifiers(), QStringList{QStringLiteral("a")});
}

TEST_F(ToolbarLists, MissingOrMalformedListsGiveAnEmptyToolbar)
{
    for (const char* name : {"Missing", "Broken", "Array"}) {
        QMainWindow window;
        ZRToolbarController controller(QString::fromLatin1(name), &window);
        ASSERT_TRUE(controller.toolbar()) << name;
        EXPECT_TRUE(controller.toolbar()->items().empty()) << name;
        EXPECT_TRUE(controller.toolbarAllowedItemIdentifiers(*controller.toolbar()).isEmpty()) << name;
        EXPECT_EQ(Toolbar::ofWindow(&window), controller.toolbar()) << name;
    }
}

TEST_F(ToolbarLists, TeardownLeavesTheToolbarOnItsWindow)
{
    QMainWindow window;
    auto controller = std::make_unique<ZRToolbarController>(
        QStringLiteral("T"),
        listFromText("{ toolbarItems = { a = { label = A; }; }; allowedItemIdentifiers = (a, NSToolbarSpaceItem);"
                     " defaultItemIdentifiers = (a, NSToolbarSpaceItem); }"),
        &window, nullptr, ZRToolbarController::CustomToolbarItems());
    Toolbar* toolbar = controller->toolbar();
    controller.reset();
    EXPECT_EQ(Toolbar::ofWindow(&window), toolbar);
    // The controller's items went with it; the toolbar's own copies stay.
    EXPECT_EQ(toolbar->itemIdentifiers(), QStringList{ToolbarItem::SpaceItemIdentifier});
    EXPECT_FALSE(toolbar->delegate());
}

// ---- the program's main window toolbar

// The view-mode control: grid and list, one checked.
QWidget* makeViewModeControl()
{
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(control);
    for (const char* title : {"Grid", "List"}) {
        auto* button = new QToolButton(control);
        button->setText(QString::fromLatin1(title));
        button->setCheckable(true);
        group->addButton(button);
        layout->addWidget(button);
    }
    group->buttons().first()->setChecked(true);
    control->setFixedSize(control->sizeHint());
    return control;
}

class MainWindowToolbar : public ::testing::Test
{
protected:
    MainWindowToolbar()
    {
        platform::Bundle::setMainBundlePath(testsupport::sourcePath(QStringLiteral("Varnel/Resources")));
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSToolbar Configuration MainWindow"));
        window.setWindowTitle(QStringLiteral("Varnel"));
        auto* splitter = new QSplitter(&window);
        auto* libraries = new QListWidget(splitter);
        libraries->addItems({QStringLiteral("Family Photos"), QStringLiteral("Holidays 2009"), QStringLiteral("Work")});
        libraries->setCurrentRow(0);
        new QListWidget(splitter);
        splitter->setSizes({220, 680});
        window.setCentralWidget(splitter);
        window.resize(960, 560);

        auto* search = new ToolbarItem(QStringLiteral("searchField"));
        search->setLabel(QStringLiteral("Search"));
        search->setPaletteLabel(QStringLiteral("Search"));
        auto* field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Search"));
        field->setClearButtonEnabled(true);
        field->resize(180, 24);
        search->setView(field);
        search->setMinSize(field->size());
        search->setMaxSize(field->size());
        search->setVisibilityPriority(1000);
        auto* viewMode = new ToolbarItem(QStringLiteral("viewMode"));
        viewMode->setLabel(QStringLiteral("View"));
        viewMode->setPaletteLabel(QStringLiteral("View"));
        QWidget* control = makeViewModeControl();
        viewMode->setView(control);
        viewMode->setMinSize(control->size());
        viewMode->setMaxSize(control->size());
        viewMode->setVisibilityPriority(1000);
        UserInterfaceItem::of(viewMode).setTarget(windowController.get());
        controller = std::make_unique<ZRToolbarController>(
            QStringLiteral("MainWindow"), &window, windowController.get(),
            ZRToolbarController::CustomToolbarItems{{QStringLiteral("searchField"), search},
                                                    {QStringLiteral("viewMode"), viewMode}});
        window.show();
    }
    ~MainWindowToolbar() override
    {
        controller.reset();
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSToolbar Configuration MainWindow"));
        platform::Bundle::setMainBundlePath(QString());
    }

    testsupport::ScreenshotLook look;
    std::shared_ptr<MainWindowTarget> windowController = std::make_shared<MainWindowTarget>();
    QMainWindow window;
    std::unique_ptr<ZRToolbarController> controller;
};

TEST_F(MainWindowToolbar, TheDefaultSetInOrderWithImagesAndLabels)
{
    Toolbar* toolbar = controller->toolbar();
    const QStringList expected{QStringLiteral("addLibrary"),     QStringLiteral("removeLibrary"),
                               ToolbarItem::SeparatorItemIdentifier, QStringLiteral("openLibrary"),
                               QStringLiteral("findDuplicates"), ToolbarItem::FlexibleSpaceItemIdentifier,
                               QStringLiteral("viewMode"),       QStringLiteral("searchField")};
    EXPECT_EQ(toolbar->itemIdentifiers(), expected);
    for (const char* name : {"newLibrary", "addLibrary", "removeLibrary", "openLibrary", "findDuplicates",
                             "mergeLibraries", "compareLibraries"}) {
        ToolbarItem* item = controller->toolbarItem(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(item->icon().isNull()) << name;
        EXPECT_FALSE(item->label().isEmpty()) << name;
        EXPECT_FALSE(item->toolTip().isEmpty()) << name;
        EXPECT_EQ(UserInterfaceItem::of(item).action(), QString::fromLatin1(name) + u':')
            << name;
    }
    EXPECT_EQ(controller->toolbarItem(QStringLiteral("removeLibrary"))->label(), QStringLiteral("Remove Library"));
    EXPECT_EQ(UserInterfaceItem::of(controller->toolbarItem(QStringLiteral("viewMode"))).target(), windowController.get());
    // Validated through their target: removal is refused, the rest allowed.
    EXPECT_TRUE(controller->toolbarItem(QStringLiteral("addLibrary"))->isEnabled());
    EXPECT_FALSE(controller->toolbarItem(QStringLiteral("removeLibrary"))->isEnabled());

    // The view-mode control and the search field sit at the right end, in that order.
    QWidget* search = controller->toolbarItem(QStringLiteral("searchField"))->view();
    QWidget* viewMode = controller->toolbarItem(QStringLiteral("viewMode"))->view();
    ASSERT_TRUE(search && viewMode);
    const QPoint searchAt = search->mapTo(&window, QPoint(0, 0));
    const QPoint viewModeAt = viewMode->mapTo(&window, QPoint(0, 0));
    EXPECT_GT(searchAt.x(), viewModeAt.x());
    EXPECT_GT(searchAt.x() + search->width(), window.width() - 40);
    EXPECT_GT(viewModeAt.x(), window.width() / 2);

    const QString path = testsupport::writeScreenshot(&window, QStringLiteral("main-toolbar"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QImage(path).size(), window.size());
}

TEST_F(MainWindowToolbar, TheCustomisationDialogListsTheAllowedItems)
{
    controller->toolbar()->runCustomizationPalette();
    auto* dialog = dynamic_cast<platform::ToolbarCustomizationDialog*>(
        platform::Application::shared().attachedSheet(&window));
    ASSERT_TRUE(dialog);
    QStringList palette;
    for (int i = 0; i < dialog->paletteList()->count(); ++i)
        palette.append(dialog->paletteList()->item(i)->text());
    EXPECT_EQ(palette, (QStringList{QStringLiteral("New Library"), QStringLiteral("Add Library"),
                                    QStringLiteral("Remove or Delete Library"), QStringLiteral("Open in iPhoto"),
                                    QStringLiteral("Find Duplicates"), QStringLiteral("Merge Libraries"),
                                    QStringLiteral("Compare Libraries"), QStringLiteral("View"), QStringLiteral("Search"),
                                    QStringLiteral("Separator"), QStringLiteral("Space"), QStringLiteral("Flexible Space"),
                                    QStringLiteral("Customize")}));
    EXPECT_EQ(dialog->arrangedIdentifiers(), controller->toolbar()->itemIdentifiers());
    dialog->paletteList()->setCurrentRow(0);
    EXPECT_FALSE(testsupport::writeScreenshot(&window, QStringLiteral("toolbar-customise")).isEmpty());

    // Done puts "New" first and the choice survives a new controller.
    dialog->toolbarList()->setCurrentRow(-1);
    dialog->toolbarList()->clearSelection();
    dialog->addSelectedPaletteItem();
    dialog->toolbarList()->setCurrentRow(dialog->toolbarList()->count() - 1);
    for (int i = dialog->toolbarList()->count() - 1; i > 0; --i)
        dialog->moveSelectedToolbarItem(-1);
    dialog->done(QDialog::Accepted);
    EXPECT_EQ(controller->toolbar()->itemIdentifiers().first(), QStringLiteral("newLibrary"));
    QMainWindow another;
    ZRToolbarController again(QStringLiteral("MainWindow"), &another);
    EXPECT_EQ(again.toolbar()->itemIdentifiers().first(), QStringLiteral("newLibrary"));
}

} // namespace zrtoolbartest
