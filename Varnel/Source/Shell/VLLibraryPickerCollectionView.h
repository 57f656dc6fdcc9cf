#pragma once

// The list of a library picker: its libraries as items in one column or one
// row (no wrapping), with drops between items and, while it shows no item,
// a grey message in its middle.
//
// Drags are judged by the delegate: while something is dragged over the
// view, the view proposes the gap nearest the pointer along the flow (before
// the item under the pointer's first half, after its second half; after the
// last item elsewhere) and asks validateDrop(), which answers the operation
// and may move the proposal; the view then marks that gap with its drop
// indicator. A drop goes to acceptDrop() with the gap last validated.
//
// Opacity: below 1 the view's content is drawn faded into the window's
// background by that much, as if the view were drawn at that opacity over
// it (the dimmed look of a disabled picker).
//
// The message: while the view has no rows and the message is not empty, the
// view's background is filled and the message drawn centred in the visible
// area less 17 points on each side, in the system font at 18 points, grey,
// wrapped to the area's width. Main thread.

#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QString>
#include <QtWidgets/QListView>

#include <cstddef>

class VLLibraryPickerCollectionView : public QListView
{
public:
    // Where a drop lands: on the item at the index, or in the gap before it.
    enum class DropOperation { On, Before };

    class Delegate
    {
    public:
        virtual ~Delegate();
        // The operation for the drag; may change the proposed index and operation.
        virtual platform::DragOperation collectionViewValidateDropProposedIndexDropOperation(
            VLLibraryPickerCollectionView& view, const platform::DraggingInfo& info, std::size_t* proposedIndex,
            DropOperation* dropOperation) = 0;
        // Whether anything was added.
        virtual bool collectionViewAcceptDropIndexDropOperation(VLLibraryPickerCollectionView& view,
                                                                const platform::DraggingInfo& info, std::size_t index,
                                                                DropOperation dropOperation) = 0;
    };

    explicit VLLibraryPickerCollectionView(QWidget* parent = nullptr);
    ~VLLibraryPickerCollectionView() override;

    // Not owned; null refuses every drop.
    Delegate* delegate() const { return m_delegate; }
    void setDelegate(Delegate* delegate) { m_delegate = delegate; }

    QString emptyDisplayMessage() const { return m_emptyDisplayMessage; }
    void setEmptyDisplayMessage(const QString& message);

    // 1 (the default) draws the content as it is; clamped to 0...1.
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    // True while the view has no rows and a message to show.
    bool showsEmptyDisplayMessage() const;

    // The gap the view proposes for a pointer at `position` (viewport
    // coordinates), and whether the pointer is over an item.
    std::size_t proposedIndexAt(const QPoint& position, DropOperation* dropOperation) const;
    // The gap marked by the drop indicator while a drag is over the view; none otherwise.
    bool hasDropIndicator() const { return m_indicatorShown; }
    std::size_t dropIndicatorIndex() const { return m_indicatorIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void judgeDrag(QDragMoveEvent* event);
    void clearIndicator();
    QRect indicatorRect() const;

    Delegate* m_delegate = nullptr;
    QString m_emptyDisplayMessage;
    double m_alphaValue = 1.0;
    bool m_indicatorShown = false;
    std::size_t m_indicatorIndex = 0;
};
