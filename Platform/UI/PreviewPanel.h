#pragma once

// The preview panel: one window that shows a single item of a list at a
// time, large, for a quick look before the user copies or trashes a photo.
//
// Who fills the panel is settled when it is ordered front: the sender when it
// accepts control, else the first responder of the active window's responder
// chain (ResponderChain.h) that is a PreviewPanelController and accepts. The
// controller that gains control gets beginPreviewPanelControl() (where it
// sets itself as data source and delegate), the one that loses it
// endPreviewPanelControl(); then the panel reloads. While the panel is
// visible, a focus change to another window whose chain holds an accepting
// controller hands control over the same way. Ordering out ends control.
//
// What is shown for the current item: its file, decoded off the main thread
// reduced to the size of the panel's screen (libjpeg decodes JPEGs at 1/2,
// 1/4 or 1/8, so a 48-megapixel photo never exists in memory whole) and
// scaled to fit the window (never enlarged); a movie's poster frame; the
// "missing" picture when the item has no local file or its file does not
// exist; the unreadable picture, with a message, when the file exists but
// gives no picture (damaged, of no known type, or beyond the decoding
// limits). Nothing is shown without items.
//
// Keys while the panel has the focus: the delegate's previewPanelHandleEvent()
// is asked first; then Left and Up show the previous item, Right and Down the
// next one (no wrapping), Escape and space order the panel out. Closing the
// window orders it out too.
//
// The data source, delegate and controller are held weakly. Main thread only.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <cstddef>
#include <memory>

class QEvent;
class QWidget;

namespace platform {

class PreviewPanel;

// One item the panel shows. A data source may hand out a subclass to carry
// its own object along, to find it again in the delegate (dynamic_cast).
class PreviewItem
{
public:
    virtual ~PreviewItem();

    QUrl previewItemURL;     // the file shown; empty or not a local file: "missing"
    QString previewItemTitle;  // shown under the picture and as the window title
};

class PreviewPanelDataSource
{
public:
    virtual ~PreviewPanelDataSource();

    virtual std::size_t numberOfPreviewItemsInPreviewPanel(PreviewPanel& panel) = 0;
    // Asked only for indexes below the count of the last reload; null shows
    // nothing.
    virtual std::shared_ptr<const PreviewItem> previewPanelPreviewItemAtIndex(PreviewPanel& panel,
                                                                             std::size_t index) = 0;
};

class PreviewPanelDelegate
{
public:
    virtual ~PreviewPanelDelegate();

    // Where the item is on screen, in global coordinates (y down); null when
    // it is not shown (the default). The panel opens centred on the screen
    // that holds it.
    virtual QRectF previewPanelSourceFrameOnScreenForPreviewItem(PreviewPanel& panel, const PreviewItem& item);
    // Answers true to take the event (a key press or release reaching the
    // panel) away from the panel; false (the default) leaves it to the panel.
    virtual bool previewPanelHandleEvent(PreviewPanel& panel, QEvent& event);
};

// What a responder adopts to fill the panel. Defaults refuse control and do
// nothing.
class PreviewPanelController
{
public:
    virtual ~PreviewPanelController();

    virtual bool acceptsPreviewPanelControl(PreviewPanel& panel);
    virtual void beginPreviewPanelControl(PreviewPanel& panel);
    virtual void endPreviewPanelControl(PreviewPanel& panel);
};

class PreviewPanel
{
public:
    // Which picture is shown for the current item.
    enum class Content {
        None,         // no items, or the data source handed out no item
        Loading,      // the file is being decoded
        Image,        // the file's picture
        MoviePoster,  // a movie's first frame
        Missing,      // the "missing" picture: the file does not exist
        Unreadable,   // the unreadable picture: the file gives no picture
    };

    // Said under the unreadable picture.
    static QString unreadableMessage();

    // The application's panel, made on first use (needs a QApplication).
    static PreviewPanel& sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    // A panel of its own (tests; the application uses the shared one).
    PreviewPanel();
    ~PreviewPanel();
    PreviewPanel(const PreviewPanel&) = delete;
    PreviewPanel& operator=(const PreviewPanel&) = delete;

    std::shared_ptr<PreviewPanelDataSource> dataSource() const;
    void setDataSource(const std::shared_ptr<PreviewPanelDataSource>& dataSource);
    std::shared_ptr<PreviewPanelDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<PreviewPanelDelegate>& delegate);
    // The controller in control; null while nobody is.
    std::shared_ptr<PreviewPanelController> currentController() const;

    // Shows the panel, brings it to the front and settles the controller.
    void orderFront(const std::shared_ptr<PreviewPanelController>& sender = {});
    // Hides the panel and ends control.
    void orderOut();
    bool isVisible() const;
    // Looks for a controller again in the active window's responder chain;
    // the current one stays when none accepts.
    void updateController();

    // Asks the data source again for the count and the current item; the
    // current index stays, clamped to the new count.
    void reloadData();
    // The count of the last reload.
    std::size_t numberOfPreviewItems() const;
    // 0 without items.
    std::size_t currentPreviewItemIndex() const;
    // Clamped to the count; shows that item.
    void setCurrentPreviewItemIndex(std::size_t index);
    // Null without items.
    std::shared_ptr<const PreviewItem> currentPreviewItem() const;
    // Asks the data source again for the current item only.
    void refreshCurrentPreviewItem();

    Content content() const;
    // The picture shown before it is scaled to the window (the decoded file,
    // the poster frame, the "missing" or the unreadable picture); null for
    // None and Loading.
    QImage displayedImage() const;
    // The delegate's answer for the current item at the last reload.
    QRectF sourceFrameOnScreen() const;

    // Shown for items without a usable file: by default the main bundle's
    // image resource "missing", else a drawn placeholder.
    QImage missingImage() const;
    void setMissingImage(const QImage& image);
    // Shown for files that give no picture: a drawn damaged page.
    QImage unreadableImage() const;

    // The panel's window (for key events in tests and for screenshots).
    QWidget* window() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
