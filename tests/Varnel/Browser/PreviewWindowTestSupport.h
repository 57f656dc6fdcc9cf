#pragma once

// A window holding a header bar over the transfer preview pane, the bar
// filled from the pane's answers as the main window fills it.

#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/UI/BarButtonItem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>

namespace previewwindowtest {

class PreviewWindow
{
public:
    PreviewWindow()
        : window(new QWidget)
        , windowController(std::make_shared<ZRWindowController>(window))
        , header(new VLHeaderView)
    {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header->setFixedHeight(VLHeaderView::Height);
        layout->addWidget(header);
        window->resize(1100, 700);
        pane = std::make_shared<VLPreviewViewController>(windowController);
        windowController->addSubcontroller(pane, QStringLiteral("content"));
        layout->addWidget(pane->view());
    }
    ~PreviewWindow()
    {
        pane->setRepresentedObject(platform::Value());
        windowController->removeSubcontrollerForKey(QStringLiteral("content"));
    }
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    void show(const std::shared_ptr<VLListItem>& item)
    {
        pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(item)));
        header->setHeaderTitle(pane->headerTitle());
        header->removeAllRightButtons();
        for (const auto& button : pane->rightBarButtonItems())
            header->addRightButtonWithItem(button);
        header->removeBackButton();
        if (!pane->backButtonTitle().isEmpty())
            header->addBackButtonWithTitle(pane->backButtonTitle(), nullptr, QString());
        window->show();
        QCoreApplication::processEvents();
    }

    QStringList buttonTitles() const
    {
        QStringList titles;
        for (const auto& item : pane->rightBarButtonItems())
            titles << item->title();
        return titles;
    }

    std::shared_ptr<platform::BarButtonItem> button(const QString& title) const
    {
        for (const auto& item : pane->rightBarButtonItems())
            if (item->title() == title)
                return item;
        return nullptr;
    }

    QWidget* window;
    std::shared_ptr<ZRWindowController> windowController;
    VLHeaderView* header;
    std::shared_ptr<VLPreviewViewController> pane;
};

} // namespace previewwindowtest
