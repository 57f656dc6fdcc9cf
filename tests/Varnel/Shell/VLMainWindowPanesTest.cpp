// Real panes in a tab pane below the header bar of a real main window,
// offscreen: a stage's pane comes back as a new pane in the same place, and
// the responder chain follows the selected tab.

#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Shell/VLMainWindow.h"

#include "ZRAppKit/ViewControllers/ZRTabViewController.h"
#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/UI/ResponderChain.h"
#include "support/TestSupport.h"

#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vlmainwindowpanestest {

bool inChain(QWidget* window, const platform::Object* responder)
{
    const auto& responders = platform::ResponderChain(window).responders();
    return std::find(responders.begin(), responders.end(), responder) != responders.end();
}

TEST(VLMainWindowPanes, aTaskPaneBelowTheHeaderSwitchesStagesWithRealPanes)
{
    auto* window = new VLMainWindow;
    auto windowController = std::make_shared<ZRWindowController>(window);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new VLHeaderView;
    header->setFixedHeight(VLHeaderView::Height);
    layout->addWidget(header);

    auto tabPane = std::make_shared<ZRTabViewController>(windowController);
    layout->addWidget(tabPane->view());
    window->setCentralWidget(content);
    windowController->addSubcontroller(tabPane, QStringLiteral("content"));
    tabPane->addTabItem(ZRTabViewItem::create<VLLibraryPickerController>(QStringLiteral("setup")));
    tabPane->addTabItem(ZRTabViewItem::create<ZRViewController>(QStringLiteral("log")));
    window->resize(900, 600);
    window->show();

    tabPane->setSelectedTabItem(tabPane->tabItemForIdentifier(QStringLiteral("setup")));
    header->setHeaderTitle(QStringLiteral("Family — Setup"));
    header->addRightButtonWithTitle(QStringLiteral("Merge"), nullptr, QStringLiteral("merge:"));
    std::weak_ptr<ZRViewController> picker = tabPane->selectedViewController();
    ASSERT_NE(std::dynamic_pointer_cast<VLLibraryPickerController>(picker.lock()), nullptr);
    EXPECT_EQ(picker.lock()->view()->geometry(), tabPane->view()->rect());
    EXPECT_EQ(tabPane->view()->y(), VLHeaderView::Height) << "the pane sits below the bar";
    EXPECT_EQ(picker.lock()->windowController(), windowController);
    EXPECT_TRUE(inChain(window, picker.lock().get()));

    tabPane->setSelectedTabItem(tabPane->tabItemForIdentifier(QStringLiteral("log")));
    header->setHeaderTitle(QStringLiteral("Family — Log"));
    header->removeAllRightButtons();
    EXPECT_TRUE(picker.expired());
    EXPECT_TRUE(inChain(window, tabPane->selectedViewController().get()));
    EXPECT_EQ(tabPane->view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    tabPane->setSelectedTabItem(tabPane->tabItemForIdentifier(QStringLiteral("setup")));
    const auto again = tabPane->selectedViewController();
    EXPECT_NE(std::dynamic_pointer_cast<VLLibraryPickerController>(again), nullptr);
    EXPECT_EQ(again->view()->geometry(), tabPane->view()->rect());
    EXPECT_TRUE(again->view()->isVisible());
    EXPECT_TRUE(tabPane->currentViewState().contains(QStringLiteral("setup")));
    EXPECT_TRUE(tabPane->currentViewState().contains(QStringLiteral("log")));

    windowController->removeSubcontrollerForKey(QStringLiteral("content"));
}

} // namespace vlmainwindowpanestest
