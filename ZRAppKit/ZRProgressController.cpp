#include "ZRAppKit/ZRProgressController.h"

#include "ui_ZRProgress.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The bar counts in steps of this many parts of its range.
constexpr int ProgressBarSteps = 10000;

// Escape presses the Cancel button (when it can be pressed) instead of
// closing the window under its owner.
class ZRProgressEscapeFilter : public QObject
{
public:
    ZRProgressEscapeFilter(QDialog* dialog, QPushButton* cancelButton)
        : QObject(dialog)
        , m_cancelButton(cancelButton)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (m_cancelButton && m_cancelButton->isEnabled() && m_cancelButton->isVisible())
            m_cancelButton->click();
        return true;
    }

private:
    QPointer<QPushButton> m_cancelButton;
};

} // namespace

const platform::Class& ZRProgressController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRProgressController>(QStringLiteral("ZRProgressController"))
            .method<&ZRProgressController::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRProgressController);

ZRProgressController::ZRProgressController()
{
    window();
}

ZRProgressController::~ZRProgressController()
{
    if (QWidget* panel = isWindowLoaded() ? window() : nullptr) {
        if (platform::Application::shared().isSheet(panel))
            platform::Application::shared().endSheet(panel, platform::ModalResponseStop);
        // Shown as a sheet, it became a child of the parent window; it goes with us.
        delete panel;
    }
}

void ZRProgressController::loadWindow()
{
    auto* dialog = new QDialog;
    m_ui = std::make_unique<Ui::ZRProgress>();
    m_ui->setupUi(dialog);
    QObject::connect(m_ui->cancelButton, &QPushButton::clicked, dialog, [this] { cancel(platform::Value()); });
    new ZRProgressEscapeFilter(dialog, m_ui->cancelButton);
    setWindow(dialog);
}

void ZRProgressController::windowDidLoad()
{
    // The bar moves by the style's animation, driven by the event loop.
    m_ui->progressIndicator->setRange(0, 0);
}

QProgressBar* ZRProgressController::progressIndicator() const
{
    return m_ui->progressIndicator;
}

QLabel* ZRProgressController::progressMessageTextField() const
{
    return m_ui->progressMessageTextField;
}

QLabel* ZRProgressController::secondaryMessageTextField() const
{
    return m_ui->secondaryMessageTextField;
}

QPushButton* ZRProgressController::cancelButton() const
{
    return m_ui->cancelButton;
}

void ZRProgressController::setMaxValue(double value)
{
    m_maxValue = value;
    applyBarValue();
}

void ZRProgressController::setMinValue(double value)
{
    m_minValue = value;
    applyBarValue();
}

void ZRProgressController::setDoubleValue(double value)
{
    m_doubleValue = value;
    applyBarValue();
    m_ui->progressIndicator->repaint();
}

void ZRProgressController::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    applyBarValue();
    m_ui->progressIndicator->repaint();
}

void ZRProgressController::applyBarValue()
{
    QProgressBar* bar = m_ui->progressIndicator;
    if (m_indeterminate) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, ProgressBarSteps);
    const double span = m_maxValue - m_minValue;
    double fraction = span > 0 ? (m_doubleValue - m_minValue) / span : 0.0;
    if (!std::isfinite(fraction))
        fraction = 0.0;
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * ProgressBarSteps)));
}

void ZRProgressController::setProgressMessage(const QString& message)
{
    m_ui->progressMessageTextField->setText(message);
    m_ui->progressMessageTextField->repaint();
}

void ZRProgressController::setSecondaryMessage(const QString& message)
{
    m_ui->secondaryMessageTextField->setText(message);
}

QWidget* ZRProgressController::parentWindow() const
{
    return m_parentWindow.data();
}

void ZRProgressController::setParentWindow(QWidget* window)
{
    m_parentWindow = window;
}

void ZRProgressController::layOutWindow()
{
    if (QLayout* layout = window()->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

void ZRProgressController::sizeToFit()
{
    QWidget* panel = window();
    layOutWindow();
    QLabel* field = m_ui->progressMessageTextField;
    const float needed = static_cast<float>(field->fontMetrics().horizontalAdvance(field->text()) + 5);
    const float current = static_cast<float>(field->width());
    const int change = static_cast<int>(std::lround(needed - current));
    if (change == 0)
        return;
    const QRect frame = panel->geometry();
    panel->setGeometry(frame.x(), frame.y(), frame.width() + change, frame.height());
    layOutWindow();
    panel->update();
}

void ZRProgressController::beginProgress()
{
    beginProgressWithWindow(m_parentWindow);
}

void ZRProgressController::beginProgressWithWindow(QWidget* parent)
{
    QWidget* panel = window();
    platform::Application& application = platform::Application::shared();
    if (parent && parent->isVisible()) {
        if (m_dismissExistingSheets) {
            if (QWidget* sheet = application.attachedSheet(parent); sheet && sheet != panel) {
                application.endSheet(sheet, DismissedSheetReturnCode);
                sheet->close();
            }
        }
        // The controller outlives its sheet: its teardown ends it.
        application.beginSheet(panel, parent, [this](int returnCode) { progressSheetDidEnd(returnCode); });
    } else {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
        }
        panel->show();
        panel->raise();
        panel->activateWindow();
    }
}

void ZRProgressController::endProgress()
{
    QWidget* panel = window();
    platform::Application& application = platform::Application::shared();
    if (application.isSheet(panel))
        application.endSheet(panel, platform::ModalResponseStop);
    panel->close();
}

void ZRProgressController::progressSheetDidEnd(int)
{
}

void ZRProgressController::setCancelButtonEnabled(bool enabled)
{
    QPushButton* button = m_ui->cancelButton;
    button->setEnabled(enabled);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->setVisible(enabled);
}

void ZRProgressController::cancel(const platform::Value&)
{
}
