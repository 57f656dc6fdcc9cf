#pragma once

// A split view: subviews side by side (or one above the other) with a
// divider between each two, over QSplitter, and a delegate that may
//   - hold each divider between a minimum and a maximum position
//     (splitViewConstrainMin/MaxCoordinateOfSubviewAt(), in the split view's
//     coordinates along its orientation; the proposed value by default);
//   - lay the subviews out itself when the split view changes size
//     (splitViewResizeSubviewsWithOldSize(), when it answers true to
//     respondsToSplitViewResizeSubviewsWithOldSize()); the subviews' frames
//     it sets become the dividers' positions;
//   - give a divider an extra grip (splitViewAdditionalEffectiveRectOfDividerAtIndex(),
//     a rectangle in the split view): a press there on a subview drags that
//     divider as its own handle does;
//   - hear that the subviews were resized (splitViewDidResizeSubviews()),
//     after every layout and every divider move.
// With an autosave name the dividers' positions are kept in the standard
// user defaults under "SplitView Positions <name>" (an array of numbers) and
// applied at the first layout that has room for them; a stored value of
// another kind, or positions outside the split view, are ignored.
// drawDividerInRect() draws each divider (a line); subclasses may draw
// nothing.
//
// The delegate is not owned and must outlive the split view or be cleared
// first. Main thread.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QSplitter>

#include <optional>
#include <vector>

class QPainter;

namespace platform {

class SplitView;

class SplitViewDelegate
{
public:
    virtual ~SplitViewDelegate();

    virtual double splitViewConstrainMinCoordinateOfSubviewAt(SplitView& splitView, double proposedMinimum,
                                                              int dividerIndex);
    virtual double splitViewConstrainMaxCoordinateOfSubviewAt(SplitView& splitView, double proposedMaximum,
                                                              int dividerIndex);
    // Whether the delegate lays the subviews out itself; false by default.
    virtual bool respondsToSplitViewResizeSubviewsWithOldSize() const;
    virtual void splitViewResizeSubviewsWithOldSize(SplitView& splitView, const QSize& oldSize);
    // An extra grip of the divider, in the split view; none (null) by default.
    virtual QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(SplitView& splitView, int dividerIndex);
    virtual void splitViewDidResizeSubviews(SplitView& splitView);
};

class SplitView : public QSplitter
{
public:
    explicit SplitView(QWidget* parent = nullptr);
    ~SplitView() override;

    SplitViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(SplitViewDelegate* delegate) { m_delegate = delegate; }

    bool isVertical() const { return orientation() == Qt::Vertical; }
    int dividerThickness() const { return handleWidth(); }
    int dividerCount() const { return std::max(0, count() - 1); }
    // The divider's leading edge along the orientation; -1 for no such divider.
    int positionOfDividerAtIndex(int index) const;
    // Moves the divider there, within the delegate's limits; did-resize follows.
    void setPositionOfDividerAtIndex(int position, int index);
    // The position the divider may take for a proposed one.
    int constrainedPositionOfDividerAtIndex(int proposed, int index);

    // The delegate's layout when it has one, else the base's; then did-resize.
    void adjustSubviews();

    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString& name);
    static QString autosaveKey(const QString& name);

    virtual void drawDividerInRect(QPainter& painter, const QRect& rect) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Handle;

    void subviewsDidResize();
    void savePositions() const;
    bool applySavedPositions();

    SplitViewDelegate* m_delegate = nullptr;
    QString m_autosaveName;
    bool m_savedPositionsPending = false;
    bool m_resizing = false;
    // Laid out once while visible and not empty.
    bool m_laidOut = false;
    // The divider dragged by an extra grip, and where in it the press was.
    int m_gripDivider = -1;
    int m_gripOffset = 0;
};

} // namespace platform
