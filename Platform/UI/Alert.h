#pragma once

// An alert of our own: a message in bold, informative text below it, an
// optional suppression check box and buttons. QMessageBox is not used: it
// orders buttons by role, and callers here rely on the order they add them.
//
// Buttons appear right to left in the order they are added: the first is
// the rightmost and the default (Return); its return code is
// AlertFirstButtonReturn (1000), the next 1001, 1002, and so on. A button
// titled "Cancel" also answers Escape. The suppression check box reads "Do
// not show this message again" unless retitled; read its state after the
// answer.
//
// The alert runs as a sheet on a window (beginSheetModalForWindow(): the
// handler receives the button's return code while the alert is still on
// screen, then it goes) or application-modally (runModal(), over the
// active window or centred when there is none). An alert shown as a sheet
// is kept alive until its handler has run. The test hook records alerts with
// their texts and buttons (ModalTestHook.h). Main thread.

#include "Platform/Foundation/Object.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QCheckBox;
class QDialog;
class QPushButton;
class QWidget;

namespace platform {

class AlertPanel;

class Alert : public Object
{
    PLATFORM_OBJECT(Alert, Object)

public:
    enum class Style { Warning, Informational, Critical };
    // How the test hook files the alert.
    enum class Purpose { Alert, ErrorSheet };

    Alert();
    ~Alert() override;

    QString messageText() const { return m_messageText; }
    void setMessageText(const QString& text);
    QString informativeText() const { return m_informativeText; }
    void setInformativeText(const QString& text);
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style);

    QPushButton* addButtonWithTitle(const QString& title);
    // In the order they were added.
    QList<QPushButton*> buttons() const;
    QStringList buttonTitles() const;

    bool showsSuppressionButton() const { return m_showsSuppressionButton; }
    void setShowsSuppressionButton(bool shows);
    QCheckBox* suppressionButton() const;

    Purpose purpose() const { return m_purpose; }
    void setPurpose(Purpose purpose) { m_purpose = purpose; }

    // The alert's window, laid out with the texts and buttons of the moment.
    QDialog* window() const;
    void layout();

    void beginSheetModalForWindow(QWidget* window, std::function<void(int returnCode)> handler);
    int runModal();

private:
    friend class AlertPanel;
    void buttonClicked(int index);

    QString m_messageText;
    QString m_informativeText;
    Style m_style = Style::Warning;
    bool m_showsSuppressionButton = false;
    Purpose m_purpose = Purpose::Alert;
    QPointer<AlertPanel> m_panel;
    QList<QPushButton*> m_buttons;
};

} // namespace platform
