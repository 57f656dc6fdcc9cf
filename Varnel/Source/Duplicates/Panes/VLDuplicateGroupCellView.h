#pragma once

// The cell of one duplicate group in the duplicate browser: a grey
// background of the browser colour's white level, and the lines of the
// edges its border mask names, drawn over the cell's outermost pixels
// (1 top, 2 right, 4 bottom, 8 left). The browser decides the mask from the
// cell's row and column, so that a line between two cells is drawn once.
// A cell whose notice provider answers a text shows it as its tool tip and
// marks itself with a stripe in its left margin.
// Main thread.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class VLDuplicateGroupCellView : public QWidget
{
public:
    enum Edge : unsigned { Top = 1, Right = 2, Bottom = 4, Left = 8 };

    explicit VLDuplicateGroupCellView(QWidget* parent = nullptr);

    QColor borderColor() const { return m_borderColor; }
    // Plain accessors: they ask for no redisplay.
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    unsigned borderMask() const { return m_borderMask; }
    void setBorderMask(unsigned mask) { m_borderMask = mask; }
    // What the layer behind the cell shows.
    QColor layerBackgroundColor() const { return m_layerBackgroundColor; }
    void setLayerBackgroundColor(const QColor& color);

    // Asked at each repaint and tool tip; empty: no notice.
    void setNoticeProvider(std::function<QString()> provider) { m_noticeProvider = std::move(provider); }
    QString notice() const { return m_noticeProvider ? m_noticeProvider() : QString(); }

    // Run after each change of the cell's size (the controller resizes its row).
    void setResizeHandler(std::function<void()> handler) { m_resizeHandler = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QColor m_borderColor = Qt::black;
    unsigned m_borderMask = 0;
    QColor m_layerBackgroundColor = Qt::white;
    std::function<void()> m_resizeHandler;
    std::function<QString()> m_noticeProvider;
};
