#pragma once

// The main window. While it is the active window, a modifier key (Alt, Ctrl,
// Shift, Meta) going down or up makes its toolbar validate its visible items
// at once, so that items that depend on the modifiers (Remove Library turning
// into Delete Library with Alt) follow them without the mouse moving.
//
// Its geometry and dock and toolbar state are saved in the user defaults under
// "NSWindow Frame <frame autosave name>" when it closes (or when asked) and
// restored by restoreStateFromUserDefaults(); after a restore the delegate is
// told (windowFinishedRestoringState()) when it adopts VLMainWindowDelegate.
// Main thread only.

#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

#include <memory>

class QKeyEvent;

namespace platform {
class Object;
} // namespace platform

class VLMainWindow : public QMainWindow
{
public:
    explicit VLMainWindow(QWidget* parent = nullptr);
    ~VLMainWindow() override;

    // Held weakly; the owner keeps it.
    std::shared_ptr<platform::Object> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { m_delegate = delegate; }

    // Empty: nothing is saved or restored.
    QString frameAutosaveName() const { return m_frameAutosaveName; }
    void setFrameAutosaveName(const QString& name) { m_frameAutosaveName = name; }
    // "NSWindow Frame <name>".
    QString frameDefaultsKey() const;

    void saveStateToUserDefaults() const;
    // Restores what was saved, then tells the delegate; false (and no
    // delegate call) when nothing usable was saved.
    bool restoreStateFromUserDefaults();

    // A modifier key went down or up: the toolbar validates its visible items.
    void flagsChanged(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::weak_ptr<platform::Object> m_delegate;
    QString m_frameAutosaveName;
};
