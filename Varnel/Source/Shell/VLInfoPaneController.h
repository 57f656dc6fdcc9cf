#pragma once

// The info pane below the library list: a title bar and one inspector that
// describes the selection (form "InfoPane": "titleTextField",
// "titleBackgroundView", "infoContainerView").
//
// setSelectedItems() asks the inspector registry (VLInspector) for the class
// of the new selection; an inspector of another class than the current one
// replaces it (the old one leaves the child key "currentInspector" and its
// observations end with it), one of the same class stays and is only handed
// the items. A single item whose class chain has no inspector is a broken
// invariant ("Could not find VLInspector class for items %@").
//
// The title follows "infoPaneTitle" (the inspector's title, observable,
// following "currentInspector.localizedInfoPanelTitle"). The title bar's
// gradient is made again when the pane's window becomes or stops being the
// active window: 0.57 to 0.91 grey (bottom to top) while active, else 0.85
// to 0.95.
//
// Made by the main window for its window controller. Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QRect>

#include <memory>

class QLabel;
class QWidget;
class VLInspector;

class VLInfoPaneController : public ZRViewController
{
    PLATFORM_OBJECT(VLInfoPaneController, ZRViewController)

public:
    static QString currentInspectorKey() { return QStringLiteral("currentInspector"); }

    explicit VLInfoPaneController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLInfoPaneController() override;

    QString viewNibName() const override;

    platform::ValueArray selectedItems() const { return m_selectedItems; }
    // Stores the items and shows them (refreshContentView()).
    void setSelectedItems(const platform::ValueArray& items);
    // Chooses the inspector for the selection and hands it the items.
    void refreshContentView();

    std::shared_ptr<VLInspector> currentInspector() const { return m_currentInspector; }
    QString infoPaneTitle() const;

    // The title bar's frame in the pane's view; empty without the form.
    QRect titleRect() const;
    // Makes the title bar's gradient for the window's active state.
    void refreshTitleBackground();

    QLabel* titleTextField() const;
    QLabel* titleBackgroundView() const;
    QWidget* infoContainerView() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    class ActivationFilter;

    void setCurrentInspector(const std::shared_ptr<VLInspector>& inspector);

    platform::ValueArray m_selectedItems;
    std::shared_ptr<VLInspector> m_currentInspector;
};
