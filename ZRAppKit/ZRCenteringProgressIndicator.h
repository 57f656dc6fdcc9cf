#pragma once

// A progress indicator that keeps itself centred in its parent: whenever the
// parent is resized, the indicator keeps its size and moves to the parent's
// origin plus half the difference of the sizes in each direction (a
// fraction of a pixel goes down, to the left and up). Layouts must not
// manage it. Main thread.

#include <QtWidgets/QProgressBar>

class QSize;

class ZRCenteringProgressIndicator : public QProgressBar
{
public:
    explicit ZRCenteringProgressIndicator(QWidget* parent = nullptr);
    ~ZRCenteringProgressIndicator() override;

    // Centres the indicator in its parent; the old size plays no part.
    void resizeWithOldSuperviewSize(const QSize& oldSize);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    QWidget* m_watched = nullptr;
};
