#include "Varnel/Source/Shell/VLMainWindow.h"

#include "Varnel/Source/Shell/VLMainWindowDelegate.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Toolbar.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace vlmainwindow {

const QString GeometryKey = QStringLiteral("geometry");
const QString StateKey = QStringLiteral("state");

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace vlmainwindow

VLMainWindow::VLMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Key events go to the focus widget; the window hears the modifiers of
    // all of its widgets from the application.
    qApp->installEventFilter(this);
}

VLMainWindow::~VLMainWindow()
{
    qApp->removeEventFilter(this);
}

QString VLMainWindow::frameDefaultsKey() const
{
    return QStringLiteral("NSWindow Frame ") + m_frameAutosaveName;
}

void VLMainWindow::saveStateToUserDefaults() const
{
    if (m_frameAutosaveName.isEmpty())
        return;
    platform::ValueDictionary saved{
        {vlmainwindow::GeometryKey, platform::Value(saveGeometry())},
        {vlmainwindow::StateKey, platform::Value(saveState())},
    };
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(std::move(saved)), frameDefaultsKey());
}

bool VLMainWindow::restoreStateFromUserDefaults()
{
    if (m_frameAutosaveName.isEmpty())
        return false;
    const platform::Value saved = platform::UserDefaults::standardUserDefaults()->objectForKey(frameDefaultsKey());
    if (!saved.isDictionary())
        return false;
    const QByteArray geometry = saved.value(vlmainwindow::GeometryKey).toData();
    const QByteArray state = saved.value(vlmainwindow::StateKey).toData();
    // Data from disk may be anything: Qt refuses what it cannot read.
    const bool restoredGeometry = !geometry.isEmpty() && restoreGeometry(geometry);
    const bool restoredState = !state.isEmpty() && restoreState(state);
    if (!restoredGeometry && !restoredState)
        return false;
    if (auto* delegate = dynamic_cast<VLMainWindowDelegate*>(m_delegate.lock().get()))
        delegate->windowFinishedRestoringState(*this);
    return true;
}

void VLMainWindow::flagsChanged(QKeyEvent*)
{
    if (platform::Toolbar* toolbar = platform::Toolbar::ofWindow(this))
        toolbar->validateVisibleItems();
}

bool VLMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key event goes to the focus widget (the window when none has the
        // focus) and, unless taken, on to its parents, passing this filter at
        // each: it is heard at its first receiver only. It reaches a widget of
        // this window only while the window is active.
        QWidget* focus = QApplication::focusWidget();
        QWidget* receiver = focus && focus->window() == this ? focus : this;
        if (watched == receiver && vlmainwindow::isModifierKey(key->key()) && !key->isAutoRepeat())
            flagsChanged(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

void VLMainWindow::closeEvent(QCloseEvent* event)
{
    saveStateToUserDefaults();
    QMainWindow::closeEvent(event);
}
