#pragma once

// A small progress window: a message, a bar, a secondary message and a Cancel
// button, from the form "ZRProgress". Shown as a sheet on a visible parent
// window, else centred on the screen in front.
//
// The bar of an indeterminate window moves only while the event loop turns:
// a caller that blocks the main thread turns it in short slices meanwhile
// (the update check does, every 0.1 s).
//
// Beginning on a window that already shows a sheet ends that sheet with
// return code -2 first, unless dismissExistingSheets() is false; then the
// progress sheet waits its turn as sheets do. Main thread.

#include "Platform/UI/WindowController.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {
class Value;
}

namespace Ui {
class ZRProgress;
}

class ZRProgressController : public platform::WindowController
{
    PLATFORM_OBJECT(ZRProgressController, platform::WindowController)

public:
    // The return code an existing sheet is ended with.
    static constexpr int DismissedSheetReturnCode = -2;

    // Loads the window at once.
    ZRProgressController();
    ~ZRProgressController() override;

    QProgressBar* progressIndicator() const;
    QLabel* progressMessageTextField() const;
    QLabel* secondaryMessageTextField() const;
    QPushButton* cancelButton() const;

    bool dismissExistingSheets() const { return m_dismissExistingSheets; }
    void setDismissExistingSheets(bool dismiss) { m_dismissExistingSheets = dismiss; }

    void setMaxValue(double value);
    void setMinValue(double value);
    // The bar's value; the bar is redrawn at once.
    void setDoubleValue(double value);
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return m_indeterminate; }
    // The main message, redrawn at once.
    void setProgressMessage(const QString& message);
    // The secondary message, redrawn with the window's next update.
    void setSecondaryMessage(const QString& message);

    QWidget* parentWindow() const;
    void setParentWindow(QWidget* window);

    // Widens or narrows the window so that the message fits with 5 pixels to
    // spare: the width changes by the needed width minus the message field's
    // width; the origin stays.
    void sizeToFit();

    void beginProgress();
    void beginProgressWithWindow(QWidget* window);
    // Ends the sheet (or hides the window) and closes it; may begin again.
    void endProgress();
    void progressSheetDidEnd(int returnCode);

    // A disabled Cancel button is hidden (its place kept); an enabled one shown.
    void setCancelButtonEnabled(bool enabled);
    // The Cancel button's action: nothing here; subclasses that cancel override it.
    virtual void cancel(const platform::Value& sender);

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    void applyBarValue();
    void layOutWindow();

    std::unique_ptr<Ui::ZRProgress> m_ui;
    QPointer<QWidget> m_parentWindow;
    bool m_dismissExistingSheets = true;
    bool m_indeterminate = true;
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_doubleValue = 0.0;
};
