#pragma once

// A small pane where the user picks libraries by dragging them in: the
// merge, duplicate-search and comparison setups take their libraries this
// way. The picked libraries live in the owner's model: the owner binds
// "libraries" to an array of its own (bind()), and the picker edits that
// array through its array controller, so the owner's indexed accessors run.
//
// Use: make it with std::make_shared for the window controller, set
// isVertical, acceptsFileDrops, libraryManager and the item sizes, load and
// place the view, bind "libraries", set the empty message, add it as a child
// pane. Layout fields changed after the view has loaded take effect at the
// next refreshCollectionViewSettings().
//
// Drops (enabled only):
// - libraries from the library list ("com.quillfen.varn.library", each a
//   reference to a catalogued library) are linked in, in pasteboard order,
//   at the drop gap; libraries already picked, and repeats within the drag,
//   are skipped;
// - with acceptsFileDrops and a libraryManager, library folders and
//   packages from the file manager are copied in: only the dropped paths
//   that are libraries are handed to the catalogue (each found in it or
//   added), in the order dropped; the catalogue's first refusal (a library
//   in the trash, 1106, ...) is shown as a sheet on the picker's window, and
//   the libraries it handed back before it are still inserted, except those
//   already picked.
// Anything else is refused. Disabled, the list is drawn at half opacity.
// Main thread.

#include "Varnel/Source/Shell/VLLibraryPickerCollectionView.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/Binding.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <limits>
#include <memory>
#include <vector>

class VLLibrary;
class VLLibraryManager;
class QMenu;
class QMimeData;
class QPoint;

namespace platform {
class ArrayController;
class ArrayTableModel;
} // namespace platform

class VLLibraryPickerController : public ZRViewController, public VLLibraryPickerCollectionView::Delegate
{
    PLATFORM_OBJECT(VLLibraryPickerController, ZRViewController)

public:
    // The pasteboard type of catalogued libraries.
    static QString libraryPasteboardType(); // "com.quillfen.varn.library"

    explicit VLLibraryPickerController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLLibraryPickerController() override;

    // "LibraryPicker".
    QString viewNibName() const override;

    // "libraries" makes the array controller's content follow the array at
    // `keyPath` of `object` (options are not used); any other binding is
    // the picker's own key kept equal to the value there.
    void bind(const QString& binding, platform::Object& object, const QString& keyPath,
              const platform::BindingOptions& options = {});
    void unbind(const QString& binding);

    // Applies the layout fields to the list: one column (isVertical) or one
    // row, the item sizes, the scroller along the flow.
    void refreshCollectionViewSettings();

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Kept by the list; both load the view first.
    QString emptyDisplayMessage() const;
    void setEmptyDisplayMessage(const QString& message);

    // Takes the library out of the picked ones (the owner's array).
    void removeLibrary(const std::shared_ptr<VLLibrary>& library);
    // The picked libraries, in order.
    std::vector<std::shared_ptr<VLLibrary>> pickedLibraries() const;
    // The menu the list shows for a right click at `position` (viewport
    // coordinates): "Remove “name”" for the library there, disabled while
    // the picker is; null off the items. The caller owns it.
    QMenu* contextMenuAt(const QPoint& position);

    // Drops (see the class comment). The operation is None, Link (libraries
    // from the list) or Copy (library folders); a drop goes before the index.
    platform::DragOperation collectionViewValidateDropProposedIndexDropOperation(
        VLLibraryPickerCollectionView& view, const platform::DraggingInfo& info, std::size_t* proposedIndex,
        VLLibraryPickerCollectionView::DropOperation* dropOperation) override;
    bool collectionViewAcceptDropIndexDropOperation(
        VLLibraryPickerCollectionView& view, const platform::DraggingInfo& info, std::size_t index,
        VLLibraryPickerCollectionView::DropOperation dropOperation) override;

    VLLibraryPickerCollectionView* libraryCollectionView() const { return m_libraryCollectionView; }
    void setLibraryCollectionView(VLLibraryPickerCollectionView* view);
    std::shared_ptr<platform::ArrayController> librariesArrayController() const { return m_librariesArrayController; }
    // A null controller is refused (the picker always has one).
    void setLibrariesArrayController(const std::shared_ptr<platform::ArrayController>& controller);
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager; }
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& manager) { m_libraryManager = manager; }
    bool acceptsFileDrops() const { return m_acceptsFileDrops; }
    void setAcceptsFileDrops(bool accepts)
    {
        assignObserved(m_acceptsFileDrops, accepts, QStringLiteral("acceptsFileDrops"));
    }
    bool isVertical() const { return m_isVertical; }
    void setIsVertical(bool vertical) { assignObserved(m_isVertical, vertical, QStringLiteral("isVertical")); }
    double minItemWidth() const { return m_minItemWidth; }
    void setMinItemWidth(double width) { assignObserved(m_minItemWidth, width, QStringLiteral("minItemWidth")); }
    double minItemHeight() const { return m_minItemHeight; }
    void setMinItemHeight(double height) { assignObserved(m_minItemHeight, height, QStringLiteral("minItemHeight")); }
    double maxItemWidth() const { return m_maxItemWidth; }
    void setMaxItemWidth(double width) { assignObserved(m_maxItemWidth, width, QStringLiteral("maxItemWidth")); }
    double maxItemHeight() const { return m_maxItemHeight; }
    void setMaxItemHeight(double height) { assignObserved(m_maxItemHeight, height, QStringLiteral("maxItemHeight")); }

protected:
    void zr_viewDidLoad() override;

private:
    // The catalogued libraries the pasteboard names, in order, each once.
    std::vector<std::shared_ptr<VLLibrary>> librariesOnPasteboard(const QMimeData& pasteboard) const;
    bool fileDropsAllowed() const;
    bool isPicked(const VLLibrary& library) const;
    void insertLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries, std::size_t index);

    QPointer<VLLibraryPickerCollectionView> m_libraryCollectionView;
    std::shared_ptr<platform::ArrayController> m_librariesArrayController;
    QPointer<platform::ArrayTableModel> m_model;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::vector<std::pair<QString, platform::Binding>> m_bindings;
    bool m_enabled = true;
    bool m_acceptsFileDrops = false;
    bool m_isVertical = true;
    double m_minItemWidth = 100;
    double m_minItemHeight = 40;
    double m_maxItemWidth = 200;
    double m_maxItemHeight = 60;
};
