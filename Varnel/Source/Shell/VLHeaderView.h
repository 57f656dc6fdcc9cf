#pragma once

// The dark bar above the main window's content: the title of what the pane
// shows, centred; a back button at the left, optionally; at the right the
// buttons of the pane's current stage, the first added rightmost and blue
// (the main action), the others white, standing right to left 10 points
// apart and 10 points from the right edge. The title field runs the whole
// width of the bar but 10 points at either end; the buttons stand over it.
//
// Buttons keep their distance to their edge when the bar resizes. Buttons
// that do not fit run off the left edge (the bar clips them); minimumWidth()
// is the width at which the centred title and both groups of buttons fit,
// which the main window keeps its width above.
//
// The title can be bound: bind("headerTitle", object, keyPath). Main thread.

#include "Platform/UI/Binding.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class VLHeaderTitleField;
class ZRGradientView;

namespace platform {
class BarButtonItem;
class Object;
} // namespace platform

class VLHeaderView : public QWidget
{
public:
    // The height the main window gives the bar.
    static constexpr int Height = 38;

    explicit VLHeaderView(QWidget* parent = nullptr);
    ~VLHeaderView() override;

    // "headerTitle".
    static QStringList exposedBindings();
    // Binds "headerTitle" to the key path of the object (one way); any other
    // name throws an invalid-argument exception.
    [[nodiscard]] platform::Binding bind(const QString& binding, platform::Object& object, const QString& keyPath,
                                         const platform::BindingOptions& options = {});

    ZRGradientView* gradientView() const { return m_gradientView; }
    VLHeaderTitleField* headerTextField() const { return m_headerTextField; }
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& rightButtons() const { return m_rightButtons; }
    std::shared_ptr<platform::BarButtonItem> backButtonItem() const { return m_backButtonItem; }

    // The title as set ("" for none).
    QString headerTitle() const;
    void setHeaderTitle(const QString& title);

    // Twice the wider button group (each button with its 10 points) plus
    // half the title. Not QWidget's minimum width, which the bar leaves alone.
    double minimumWidth() const;
    // The width of the title on one line.
    virtual double titleCellWidth() const;

    void removeAllRightButtons();
    // The item's button view, placed left of the buttons already there.
    QWidget* addRightButtonWithItem(const std::shared_ptr<platform::BarButtonItem>& item);
    QWidget* addRightButtonWithTitle(const QString& title, platform::Object* target, const QString& action);
    void removeBackButton();
    // Replaces any back button.
    QWidget* addBackButtonWithTitle(const QString& title, platform::Object* target, const QString& action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void commonInit();
    void layOutTitleField();
    int centredTop(const QWidget* view) const;

    ZRGradientView* m_gradientView = nullptr;
    VLHeaderTitleField* m_headerTextField = nullptr;
    std::vector<std::shared_ptr<platform::BarButtonItem>> m_rightButtons;
    std::shared_ptr<platform::BarButtonItem> m_backButtonItem;
};
