#pragma once

// The preview stage of a copy, import, merge or rebuild: the destination as
// it will look after the commit, in a library browser that shows photos of
// several libraries (each thumbnail subtitled with its library's name) and
// lets nothing be dragged out; and in the header the commit button
// (rightmost), "View Duplicates" when duplicates are being removed, "View
// Log" when there is a log, "Cancel", and for tasks whose settings can still
// change the back button "Change Setup".
//
// Going back to the settings after the user changed duplicate actions by
// hand first asks (error 1502, "Discard Actions" or "Cancel"), since a new
// preview loses those choices.
//
// "View Log": with Alt and Ctrl the log opens in its default application,
// with Alt alone it is revealed in the file manager, else the task shows its
// log stage.
//
// Form "Preview" (outlet browserContainerView). The represented object must
// be a VLListItem adopting VLPreviewableListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QWidget;
class VLArchiveViewController;
class VLListItem;
class VLPreviewableListItem;

class VLPreviewViewController : public ZRViewController,
                                public VLViewMode,
                                public VLSearchable,
                                public VLZoomable,
                                public VLSortable,
                                public VLStatusMessage,
                                public VLSelection,
                                public VLShowMenuBuilder,
                                public VLHeaderInfo,
                                public VLHeaderRightButtons,
                                public VLHeaderBackButton
{
    PLATFORM_OBJECT(VLPreviewViewController, ZRViewController)

public:
    static QString browserKey() { return QStringLiteral("archiveViewController"); }
    // The code of the warning before duplicate choices made by hand are lost.
    static constexpr std::int64_t DiscardDuplicateActionsWarning = 1502;

    explicit VLPreviewViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLPreviewViewController() override;

    // "Preview".
    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // Also requires VLPreviewableListItem.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLListItem> listItem() const;
    VLPreviewableListItem* previewableListItem() const;
    std::shared_ptr<VLArchiveViewController> archiveViewController() const { return m_archiveViewController; }
    QWidget* browserContainerView() const;

    // ---- passed to and from the browser

    bool buildShowMenu(QMenu& menu) override;
    platform::ValueArray selectedItems() const override;
    std::int32_t viewMode() const override;
    void setViewMode(std::int32_t viewMode) override;
    platform::PredicatePtr filterPredicate() const override;
    void setFilterPredicate(const platform::PredicatePtr& predicate) override;
    float zoomValue() const override;
    void setZoomValue(float zoomValue) override;
    QString statusMessage() const override;
    QStringList availableSortKeys() const override;
    QString localizedTitleForKey(const QString& key) const override;

    // ---- header

    // "<Verb> — Preview".
    QString headerTitle() const override;
    // The commit button first (the header draws it rightmost), then "View
    // Duplicates", "View Log" and "Cancel"; none without an item.
    std::vector<std::shared_ptr<platform::BarButtonItem>> rightBarButtonItems() const override;
    // "Change Setup" for items that can change their settings, else null.
    QString backButtonTitle() const override;
    // Back to the settings, asking first when duplicate choices were made by hand.
    void handleHeaderBackButtonClick() override;

    // ---- actions

    void commitChanges(const platform::Value& sender);
    void cancel(const platform::Value& sender);
    void showDuplicates(const platform::Value& sender);
    // By the keyboard modifiers held now.
    void showLog(const platform::Value& sender);
    void showLogWithModifiers(Qt::KeyboardModifiers modifiers);

    // Tests only: replaces the file manager that reveals the log (none: the platform's).
    using FileRevealer = std::function<bool(const QString& path)>;
    static void setFileRevealerForTesting(FileRevealer revealer);

protected:
    void zr_viewDidLoad() override;

private:
    std::shared_ptr<VLArchiveViewController> m_archiveViewController;
};
