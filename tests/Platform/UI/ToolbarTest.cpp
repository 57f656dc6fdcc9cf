// Toolbars built by a delegate, on real windows offscreen: placement,
// duplicates, selection, saved configurations, validation through the
// responder chain, moving between windows and the customisation dialog.

#include "Platform/UI/Application.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarCustomizationDialog.h"
#include "Platform/UI/ToolbarDelegate.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

using namespace std::chrono_literals;
using platform::Toolbar;
using platform::ToolbarItem;
using platform::UserInterfaceItem;
using platform::Value;

namespace toolbartest {

// Makes "open", "find" (selectable with "grid"), "grid", "search" (a line
// edit) and the standard items; anything else gets no item.
class Delegate : public platform::ToolbarDelegate
{
public:
    Delegate()
    {
        for (const char* name : {"open", "find", "grid"}) {
            auto* item = new ToolbarItem(QString::fromLatin1(name), &owner);
            item->setLabel(QStringLiteral("Label %1").arg(QString::fromLatin1(name)));
            UserInterfaceItem::of(item).setAction(QStringLiteral("%1:").arg(QString::fromLatin1(name)));
            items[QString::fromLatin1(name)] = item;
        }
        auto* search = new ToolbarItem(QStringLiteral("search"), &owner);
        search->setLabel(QStringLiteral("Search"));
        search->setView(new QLineEdit);
        search->setMinSize(QSize(120, 22));
        search->setMaxSize(QSize(120, 22));
        items[QStringLiteral("search")] = search;
        for (const QString& standard : {ToolbarItem::SeparatorItemIdentifier, ToolbarItem::SpaceItemIdentifier,
                                        ToolbarItem::FlexibleSpaceItemIdentifier,
                                        ToolbarItem::CustomizeToolbarItemIdentifier})
            items[standard] = new ToolbarItem(standard, &owner);
    }

    QStringList toolbarDefaultItemIdentifiers(Toolbar&) override { return defaults; }
    QStringList toolbarAllowedItemIdentifiers(Toolbar&) override { return allowed; }
    QStringList toolbarSelectableItemIdentifiers(Toolbar&) override { return {QStringLiteral("find"), QStringLiteral("grid")}; }
    ToolbarItem* toolbar(Toolbar&, const QString& identifier, bool) override
    {
        const auto found = items.find(identifier);
        if (found == items.end())
            return nullptr;
        return found->second->allowsDuplicatesInToolbar() ? found->second->copy() : found->second;
    }

    QObject owner;
    std::map<QString, ToolbarItem*> items;
    QStringList defaults{QStringLiteral("open"), ToolbarItem::SeparatorItemIdentifier, QStringLiteral("find"),
                         QStringLiteral("grid"), ToolbarItem::SeparatorItemIdentifier,
                         ToolbarItem::FlexibleSpaceItemIdentifier, QStringLiteral("search")};
    QStringList allowed{QStringLiteral("open"), QStringLiteral("find"), QStringLiteral("grid"), QStringLiteral("search"),
                        ToolbarItem::SeparatorItemIdentifier, ToolbarItem::SpaceItemIdentifier,
                        ToolbarItem::FlexibleSpaceItemIdentifier, ToolbarItem::CustomizeToolbarItemIdentifier};
};

// Takes "open:" and "find:"; enables "open:" only while `canOpen` is set and
// "find:" always, when the toolbar validates and when an action is sent.
class Target : public platform::Object
{
    PLATFORM_OBJECT(Target, platform::Object)

public:
    bool canOpen = false;
    int opened = 0;
    void open(const Value&) { ++opened; }
    void find(const Value&) {}
    bool validateToolbarItem(UserInterfaceItem* item)
    {
        return item->action() == QLatin1String("open:") ? canOpen : true;
    }
};

const platform::Class& Target::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Target>(QStringLiteral("ToolbarTestTarget"))
                                         .method<&Target::open>(QStringLiteral("open:"))
                                         .method<&Target::find>(QStringLiteral("find:"))
                                         .method<&Target::validateToolbarItem>(QStringLiteral("validateToolbarItem:"))
                                         .method<&Target::validateToolbarItem>(QStringLiteral("validateUserInterfaceItem:")));
    return cls;
}

class Toolbars : public ::testing::Test
{
protected:
    Toolbars()
    {
        defaults()->removeObjectForKey(QStringLiteral("NSToolbar Configuration Test"));
    }
    ~Toolbars() override { defaults()->removeObjectForKey(QStringLiteral("NSToolbar Configuration Test")); }

    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

    std::unique_ptr<Toolbar> makeToolbar(bool autosaves = false)
    {
        auto toolbar = std::make_unique<Toolbar>(QStringLiteral("Test"));
        toolbar->setAutosavesConfiguration(autosaves);
        toolbar->setAllowsUserCustomization(true);
        toolbar->setDelegate(&delegate);
        return toolbar;
    }

    Delegate delegate;
};

TEST_F(Toolbars, PlacesTheDefaultItemsCopyingOnlyThoseThatAllowDuplicates)
{
    delegate.defaults.insert(1, QStringLiteral("unknown"));
    delegate.defaults.append(QStringLiteral("open"));  // a second place for a kept item
    const auto toolbar = makeToolbar();
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{QStringLiteral("open"), ToolbarItem::SeparatorItemIdentifier, QStringLiteral("find"),
                           QStringLiteral("grid"), ToolbarItem::SeparatorItemIdentifier,
                           ToolbarItem::FlexibleSpaceItemIdentifier, QStringLiteral("search")}));
    const auto items = toolbar->items();
    // The delegate's own items are placed as they are; separators are copies,
    // one per place, owned by the toolbar.
    EXPECT_EQ(items[0], delegate.items[QStringLiteral("open")]);
    EXPECT_NE(items[1], items[4]);
    EXPECT_NE(items[1], delegate.items[ToolbarItem::SeparatorItemIdentifier]);
    EXPECT_EQ(items[1]->parent(), toolbar.get());
    ASSERT_EQ(toolbar->actions().size(), static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(toolbar->actions()[static_cast<qsizetype>(i)], items[i]);
}

TEST_F(Toolbars, StandardAndCustomItemsShowTheirWidgets)
{
    QMainWindow window;
    auto toolbar = makeToolbar();
    Toolbar* shown = toolbar.release();
    Toolbar::setToolbarOfWindow(&window, shown);
    window.resize(700, 120);
    window.show();
    QWidget* separator = shown->widgetForAction(shown->items()[1]);
    ASSERT_TRUE(separator);
    EXPECT_FALSE(qobject_cast<QToolButton*>(separator));
    auto* openButton = qobject_cast<QToolButton*>(shown->widgetForAction(delegate.items[QStringLiteral("open")]));
    ASSERT_TRUE(openButton);
    EXPECT_EQ(openButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The search field sits in its holder with its label, at its fixed size.
    QWidget* field = delegate.items[QStringLiteral("search")]->view();
    ASSERT_TRUE(field);
    EXPECT_TRUE(shown->isAncestorOf(field));
    EXPECT_EQ(field->minimumSize(), QSize(120, 22));
    // The flexible space pushes the search field to the right end.
    QWidget* flexible = shown->widgetForAction(shown->items()[5]);
    ASSERT_TRUE(flexible);
    EXPECT_GT(flexible->width(), 100);

    // Taken out of the toolbar, the view survives for the next placement.
    shown->setItemIdentifiers({QStringLiteral("open")});
    ASSERT_TRUE(delegate.items[QStringLiteral("search")]->view());
    EXPECT_FALSE(shown->isAncestorOf(field));
}

TEST_F(Toolbars, SelectableItemsAreCheckedOneAtATime)
{
    const auto toolbar = makeToolbar();
    ToolbarItem* find = delegate.items[QStringLiteral("find")];
    ToolbarItem* grid = delegate.items[QStringLiteral("grid")];
    ToolbarItem* open = delegate.items[QStringLiteral("open")];
    // Without actions nothing disables them.
    UserInterfaceItem::of(find).setAction(QString());
    UserInterfaceItem::of(grid).setAction(QString());
    find->setEnabled(true);
    grid->setEnabled(true);
    toolbar->setItemIdentifiers(toolbar->itemIdentifiers());
    EXPECT_TRUE(find->isCheckable());
    EXPECT_TRUE(grid->isCheckable());
    EXPECT_FALSE(open->isCheckable());
    find->trigger();
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("find"));
    grid->trigger();
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("grid"));
    EXPECT_FALSE(find->isChecked());
    EXPECT_TRUE(grid->isChecked());
    // Clicking the selected one again keeps it selected.
    grid->trigger();
    EXPECT_TRUE(grid->isChecked());
    // Placed again, an item still selects once per click.
    toolbar->setItemIdentifiers(toolbar->itemIdentifiers());
    find->trigger();
    EXPECT_TRUE(find->isChecked());
    EXPECT_FALSE(grid->isChecked());
}

TEST_F(Toolbars, AnAutosavingToolbarComesBackAsTheUserLeftIt)
{
    {
        const auto toolbar = makeToolbar(true);
        toolbar->removeItemAtIndex(0);
        toolbar->insertItemWithItemIdentifier(ToolbarItem::SpaceItemIdentifier, 0);
    }
    const Value saved = defaults()->objectForKey(QStringLiteral("NSToolbar Configuration Test"));
    ASSERT_TRUE(saved.isDictionary());
    const auto toolbar = makeToolbar(true);
    EXPECT_EQ(toolbar->itemIdentifiers().first(), ToolbarItem::SpaceItemIdentifier);
    EXPECT_FALSE(toolbar->itemIdentifiers().contains(QStringLiteral("open")));

    // One that does not autosave ignores the saved configuration.
    EXPECT_EQ(makeToolbar(false)->itemIdentifiers().first(), QStringLiteral("open"));
}

TEST_F(Toolbars, ItemsAreValidatedThroughTheirTargets)
{
    auto target = std::make_shared<Target>();
    for (const char* name : {"open", "find", "grid"})
        UserInterfaceItem::of(delegate.items[QString::fromLatin1(name)]).setTarget(target.get());
    const auto toolbar = makeToolbar();
    ToolbarItem* open = delegate.items[QStringLiteral("open")];
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(delegate.items[QStringLiteral("find")]->isEnabled());
    // "grid:" has no taker at all.
    EXPECT_FALSE(delegate.items[QStringLiteral("grid")]->isEnabled());
    target->canOpen = true;
    toolbar->validateVisibleItems();
    EXPECT_TRUE(open->isEnabled());
    open->trigger();
    EXPECT_EQ(target->opened, 1);
    // A stale enabled state does not send an action the target now refuses.
    target->canOpen = false;
    open->trigger();
    EXPECT_EQ(target->opened, 1);
}

TEST_F(Toolbars, AWindowShowsOneToolbarAndGivesItUp)
{
    struct Row {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } rows[] = {
        {"main window", [] { return std::make_unique<QMainWindow>(); }},
        {"window with a layout",
         [] {
             auto window = std::make_unique<QWidget>();
             (new QVBoxLayout(window.get()))->addWidget(new QListWidget);
             return window;
         }},
        {"window without a layout", [] { return std::make_unique<QWidget>(); }},
    };
    for (const Row& row : rows) {
        auto window = row.make();
        auto* first = makeToolbar().release();
        auto second = makeToolbar();
        Toolbar::setToolbarOfWindow(window.get(), first);
        window->show();
        EXPECT_EQ(Toolbar::ofWindow(window.get()), first) << row.name;
        EXPECT_TRUE(first->isVisible()) << row.name;
        Toolbar::setToolbarOfWindow(window.get(), second.get());
        EXPECT_EQ(Toolbar::ofWindow(window.get()), second.get()) << row.name;
        // The first is off the window, not deleted.
        EXPECT_EQ(first->parent(), nullptr) << row.name;
        EXPECT_FALSE(first->isVisible()) << row.name;
        delete first;
        Toolbar::setToolbarOfWindow(window.get(), nullptr);
        EXPECT_EQ(Toolbar::ofWindow(window.get()), nullptr) << row.name;
        EXPECT_EQ(second->parent(), nullptr) << row.name;
    }
}

TEST_F(Toolbars, TheCustomisationDialogArrangesTheAllowedItems)
{
    const auto toolbar = makeToolbar(true);
    {
        platform::ToolbarCustomizationDialog dialog(toolbar.get());
        QListWidget* palette = dialog.paletteList();
        ASSERT_EQ(palette->count(), delegate.allowed.size());
        EXPECT_EQ(palette->item(0)->text(), QStringLiteral("Label open"));
        EXPECT_EQ(palette->item(4)->text(), QStringLiteral("Separator"));
        EXPECT_EQ(dialog.arrangedIdentifiers(), toolbar->itemIdentifiers());

        // "open" is placed already and allows no duplicate; a space does.
        dialog.toolbarList()->setCurrentRow(-1);
        palette->setCurrentRow(0);
        dialog.addSelectedPaletteItem();
        EXPECT_EQ(dialog.arrangedIdentifiers().count(QStringLiteral("open")), 1);
        palette->setCurrentRow(5);
        dialog.addSelectedPaletteItem();
        dialog.addSelectedPaletteItem();
        EXPECT_EQ(dialog.arrangedIdentifiers().count(ToolbarItem::SpaceItemIdentifier), 2);

        dialog.toolbarList()->setCurrentRow(0);
        dialog.removeSelectedToolbarItem();  // "open"
        dialog.toolbarList()->setCurrentRow(0);
        dialog.moveSelectedToolbarItem(1);  // the separator after "find"
        EXPECT_EQ(dialog.arrangedIdentifiers().mid(0, 2),
                  (QStringList{QStringLiteral("find"), ToolbarItem::SeparatorItemIdentifier}));
        // Cancel leaves the toolbar as it was.
        dialog.done(QDialog::Rejected);
        EXPECT_EQ(toolbar->itemIdentifiers(), delegate.defaults);
    }
    platform::ToolbarCustomizationDialog dialog(toolbar.get());
    dialog.toolbarList()->setCurrentRow(0);
    dialog.removeSelectedToolbarItem();
    const QStringList arranged = dialog.arrangedIdentifiers();
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(toolbar->itemIdentifiers(), arranged);
    EXPECT_EQ(makeToolbar(true)->itemIdentifiers(), arranged);

    platform::ToolbarCustomizationDialog again(toolbar.get());
    again.useDefaultSet();
    again.done(QDialog::Accepted);
    EXPECT_EQ(toolbar->itemIdentifiers(), delegate.defaults);
}

TEST_F(Toolbars, TheCustomiseItemOpensTheDialogAsASheet)
{
    delegate.defaults.append(ToolbarItem::CustomizeToolbarItemIdentifier);
    QMainWindow window;
    window.resize(700, 300);
    Toolbar* toolbar = makeToolbar().release();
    Toolbar::setToolbarOfWindow(&window, toolbar);
    window.show();
    toolbar->items().back()->trigger();
    QWidget* sheet = platform::Application::shared().attachedSheet(&window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(dynamic_cast<platform::ToolbarCustomizationDialog*>(sheet));
    // A second click while it is open queues no second dialog (none shows
    // once this one ends).
    toolbar->items().back()->trigger();
    EXPECT_EQ(platform::Application::shared().attachedSheet(&window), sheet);
    platform::Application::shared().endSheet(sheet, QDialog::Rejected);
    EXPECT_FALSE(platform::Application::shared().attachedSheet(&window));
}

} // namespace toolbartest
