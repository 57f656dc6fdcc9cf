#pragma once

// The base of the program's window controllers. It holds the top-level panes
// of its window by key, owns an observation manager, and is the one place
// that threads every pane of the window into the responder chain: after the
// window controller come the top-level panes, each followed by the panes
// below it, depth first (patchResponderChain()), so that actions the window
// and its controller decline reach the panes. The chain is rebuilt from
// scratch whenever a pane anywhere in the window's trees is added, removed or
// moved. The order of the top-level panes among themselves is not defined.
//
// Held in a std::shared_ptr (std::make_shared): panes refer to it weakly.
// After its last top-level pane is removed the controller leads nowhere: its
// next responder is none.
//
// Teardown: the observation manager removes its observations first; the
// top-level panes go with the controller, then the window. Main thread only.

#include "Platform/UI/WindowController.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <vector>

class QWidget;
class ZRObservationManager;
class ZRViewController;

class ZRWindowController : public platform::WindowController
{
    PLATFORM_OBJECT(ZRWindowController, platform::WindowController)

public:
    explicit ZRWindowController(QWidget* window = nullptr);
    ~ZRWindowController() override;

    // In no particular order.
    std::vector<std::shared_ptr<ZRViewController>> subcontrollers() const;
    std::shared_ptr<ZRViewController> subcontrollerForKey(const QString& key) const;
    // Replaces the pane held under the key. No view state is handed over:
    // the caller sets and restores it.
    void addSubcontroller(const std::shared_ptr<ZRViewController>& pane, const QString& key);
    // The pane's view stays where it is; callers take it out of the window.
    void removeSubcontrollerForKey(const QString& key);

    // Rebuilds the chain below the window controller; with no top-level pane
    // nothing changes.
    void patchResponderChain();

    ZRObservationManager& observationManager() const { return *m_observationManager; }

protected:
    void windowDidLoad() override;

private:
    std::shared_ptr<ZRWindowController> sharedSelf();

    std::map<QString, std::shared_ptr<ZRViewController>> m_subcontrollers;
    std::shared_ptr<ZRObservationManager> m_observationManager;
};
