#pragma once

// What the pane of a content pane's selected tab adopts to take part in the
// main window (VLContentViewController passes each on). A pane adopts a
// protocol by deriving from it; the content pane asks with a dynamic_cast.
// Every property must tell observers when its value changes (the content
// pane forwards those notices under the same key).

#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class VLContentViewController;
class VLListItem;

namespace platform {
class BarButtonItem;
} // namespace platform

// "headerTitle": the header bar's title; null hides the bar.
class VLHeaderInfo
{
public:
    virtual ~VLHeaderInfo();
    virtual QString headerTitle() const = 0;
};

// "rightBarButtonItems": the buttons at the right of the header bar, the
// first at the right edge.
class VLHeaderRightButtons
{
public:
    virtual ~VLHeaderRightButtons();
    virtual std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const = 0;
};

// "backButtonTitle": the back button at the left of the header bar (none
// when null); its click is handed to the pane.
class VLHeaderBackButton
{
public:
    virtual ~VLHeaderBackButton();
    virtual QString backButtonTitle() const = 0;
    virtual void handleHeaderBackButtonClick() = 0;
};

// "minimumSize": the smallest size of the content area.
class VLMinimumSize
{
public:
    virtual ~VLMinimumSize();
    virtual QSizeF minimumSize() const = 0;
};

// "viewMode": the main window's view-mode control.
class VLViewMode
{
public:
    virtual ~VLViewMode();
    virtual std::int32_t viewMode() const = 0;
    virtual void setViewMode(std::int32_t viewMode) = 0;
};

// "zoomValue": the main window's zoom control.
class VLZoomable
{
public:
    virtual ~VLZoomable();
    virtual float zoomValue() const = 0;
    virtual void setZoomValue(float zoomValue) = 0;
};

// "statusMessage": the main window's status line.
class VLStatusMessage
{
public:
    virtual ~VLStatusMessage();
    virtual QString statusMessage() const = 0;
};

// Receives the search filter (null: none).
class VLSearchable
{
public:
    virtual ~VLSearchable();
    virtual platform::PredicatePtr filterPredicate() const = 0;
    virtual void setFilterPredicate(const platform::PredicatePtr& predicate) = 0;
};

// The entries of the Sort menu.
class VLSortable
{
public:
    virtual ~VLSortable();
    virtual QStringList availableSortKeys() const = 0;
    virtual QString localizedTitleForKey(const QString& key) const = 0;
};

// What the info pane inspects.
class VLSelection
{
public:
    virtual ~VLSelection();
    virtual platform::ValueArray selectedItems() const = 0;
};

// A pane that fills the Show menu itself (buildShowMenu:); answers whether
// the menu has items to offer.
class VLShowMenuBuilder
{
public:
    virtual ~VLShowMenuBuilder();
    virtual bool buildShowMenu(QMenu& menu) = 0;
};

// The main window: takes a task item that a content pane's work produced.
class VLContentViewDelegate
{
public:
    virtual ~VLContentViewDelegate();
    // contentViewController:wantsToAddListItem:select:
    virtual bool contentViewController(VLContentViewController& contentViewController,
                                       const std::shared_ptr<VLListItem>& listItem, bool select) = 0;
};
