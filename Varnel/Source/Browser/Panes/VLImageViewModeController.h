#pragma once

// The common base of the photo view modes, the grid and the list, which the
// photo browser shows one per tab and feeds as their data source and
// delegate.
//
// It holds what both share: the photos and groups taken from the data source
// (reloadData()), the filter and the two sort descriptors, the zoom value and
// its pinch gesture, the mode flags, the contextual menu, the status text of
// the pane and three contextual actions on the clicked photo (reveal its
// current file, its original file, or its event). Subclasses supply the
// photo view, the selection, the filtered photos and the clicked photos, and
// tell observers when the last three change ("selectedPhotos",
// "filteredPhotos"); "statusMessage" is re-announced with each of them and
// with "photos".
//
// Pinches: Qt's native zoom gesture (handleNativeGesture()) becomes begin,
// magnify and end; the zoom moves by the gesture's total magnification from
// its value at the start and never leaves 0 to 1 (setZoomValue() itself does
// not clamp; subclasses extend it to resize).
//
// The data source and the delegate are not owned. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QMenu;
class QNativeGestureEvent;
class VLGridViewGroup;
class VLImageFile;
class VLImageViewModeDataSource;
class VLImageViewModeDelegate;
class VLPhoto;

namespace platform {
class UserInterfaceItem;
} // namespace platform

class VLImageViewModeController : public ZRViewController,
                                  public VLStatusMessage,
                                  public VLZoomable,
                                  public VLSortable,
                                  public VLSearchable,
                                  public VLShowMenuBuilder
{
    PLATFORM_OBJECT(VLImageViewModeController, ZRViewController)

public:
    using GroupList = std::vector<std::shared_ptr<VLGridViewGroup>>;

    explicit VLImageViewModeController(const std::shared_ptr<ZRWindowController>& windowController);
    VLImageViewModeController(const QString& nibName, const std::shared_ptr<ZRWindowController>& windowController);
    ~VLImageViewModeController() override;

    // ---- sorting and menus

    // Base: the key with its first letter upper-cased.
    QString localizedTitleForKey(const QString& key) const override;
    // Base: none.
    QStringList availableSortKeys() const override;
    // Base: adds nothing and answers false.
    bool buildShowMenu(QMenu& menu) override;

    // ---- data

    // photos and eventGroups from the data source (none without one).
    // Subclasses extend it.
    virtual void reloadData();
    std::shared_ptr<VLImageViewModeDataSource> dataSource() const { return m_dataSource.lock(); }
    // Held weakly; reloads.
    virtual void setDataSource(const std::shared_ptr<VLImageViewModeDataSource>& dataSource);
    std::shared_ptr<VLImageViewModeDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VLImageViewModeDelegate>& delegate) { m_delegate = delegate; }

    const std::vector<VLPhoto*>& photos() const { return m_photos; }
    void setPhotos(const std::vector<VLPhoto*>& photos);
    const std::optional<GroupList>& eventGroups() const { return m_eventGroups; }
    void setEventGroups(const std::optional<GroupList>& groups);

    // The selection in display order, the photos passing the filter as shown,
    // and the photos a contextual action applies to: the subclass's.
    virtual std::vector<VLPhoto*> selectedPhotos() const;
    virtual void setSelectedPhotos(const std::vector<VLPhoto*>& photos);
    virtual std::vector<VLPhoto*> filteredPhotos() const;
    virtual std::vector<VLPhoto*> clickedPhotos() const;
    virtual bool isSortedManually() const;

    // None: no search is active.
    platform::PredicatePtr filterPredicate() const override;
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    std::optional<platform::SortDescriptor> photoSortDescriptor() const;
    virtual void setPhotoSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor);
    std::optional<platform::SortDescriptor> eventSortDescriptor() const;
    virtual void setEventSortDescriptor(const std::optional<platform::SortDescriptor>& descriptor);

    bool multiLibraryMode() const { return m_multiLibraryMode; }
    void setMultiLibraryMode(bool on);
    bool allowDragging() const { return m_allowDragging; }
    void setAllowDragging(bool on);
    bool canDisplayEventGroups() const { return m_canDisplayEventGroups; }
    void setCanDisplayEventGroups(bool on);

    // The photo view's contextual menu (not owned: it belongs to the view).
    QMenu* imageViewContextualMenu() const;
    void setImageViewContextualMenu(QMenu* menu);

    // ---- focus (base: no photo view)

    virtual bool imageViewIsFirstResponder() const;
    virtual void makeImageViewFirstResponder();

    // ---- contextual actions (validated by validate_<action>)

    bool validateMenuItem(platform::UserInterfaceItem* item) override;
    // One clicked photo whose current file exists.
    bool validate_revealSelectedFile(platform::UserInterfaceItem* item);
    void revealSelectedFile(const platform::Value& sender);
    // One clicked photo whose original file exists.
    bool validate_revealSelectedOriginalFile(platform::UserInterfaceItem* item);
    void revealSelectedOriginalFile(const platform::Value& sender);
    // One clicked photo and a delegate that shows events.
    bool validate_showEvent(platform::UserInterfaceItem* item);
    void showEvent(const platform::Value& sender);

    // ---- zoom

    float zoomValue() const override { return m_zoomValue; }
    // Stores the value as given; subclasses extend it to resize.
    void setZoomValue(float zoomValue) override;
    void beginGestureWithEvent();
    // `magnification` is the event's change since the previous one.
    void magnifyWithEvent(double magnification);
    void endGestureWithEvent();
    // Qt's native zoom gesture as the three above; false for other events.
    bool handleNativeGesture(const QNativeGestureEvent& event);

    // ---- status

    // "12 photos", "Found 3 matches in 12 photos, 2 selected".
    QString statusMessage() const override;

protected:
    // Shows the file selected in the file manager; tests record instead.
    virtual void revealFileInFileViewer(const QString& path);

private:
    VLPhoto* singleClickedPhoto() const;
    static QString existingPath(VLImageFile* file);

    std::weak_ptr<VLImageViewModeDataSource> m_dataSource;
    std::weak_ptr<VLImageViewModeDelegate> m_delegate;
    std::vector<VLPhoto*> m_photos;
    std::optional<GroupList> m_eventGroups;

    mutable std::mutex m_mutex;  // the filter and the sort descriptors
    platform::PredicatePtr m_filterPredicate;
    std::optional<platform::SortDescriptor> m_photoSortDescriptor;
    std::optional<platform::SortDescriptor> m_eventSortDescriptor;

    float m_zoomValue = 0.0f;
    bool m_multiLibraryMode = false;
    bool m_allowDragging = false;
    bool m_canDisplayEventGroups = false;
    QPointer<QMenu> m_imageViewContextualMenu;

    float m_magnifyStartZoom = 0.0f;
    float m_magnifyAccumulatedChange = 0.0f;
};
