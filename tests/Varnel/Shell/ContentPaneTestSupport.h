#pragma once

// Helpers the content-pane tests share: a task running the test's body, a
// list item's delegate that shows each error as a real sheet on a window
// (answered by the modal test hook) and counts them, and a window that holds
// a header bar over a content pane, the way the main window lays them out.

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRAppKit/ZRErrorSheetPresenter.h"
#include "ZRFoundation/ZRErrorPresenter.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/Value.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace contentpanetest {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault fails instead of hanging.
inline constexpr auto Patience = std::chrono::milliseconds(30s);

// Registers the shell's panes once per process.
inline void startShell()
{
    static const bool started = [] {
        VLInterfaceStartUp();
        return true;
    }();
    (void)started;
}

// Runs the main loop for the blocks queued so far.
inline void pump()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, Patience);
}

// A task that reports what the test's body reports, then waits until the
// test releases it (or it is cancelled).
class TestTask : public VLOperation
{
public:
    using Body = std::function<platform::ErrorPtr(TestTask& task)>;

    explicit TestTask(Body body = nullptr)
        : m_body(std::move(body))
    {
        setRequiresOperationLock(false);
    }

    void release() { m_released = true; }
    bool isWaiting() const { return m_waiting; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override
    {
        if (m_body) {
            if (const platform::ErrorPtr failure = m_body(*this)) {
                platform::setError(error, failure);
                return platform::Value();
            }
        }
        m_waiting = true;
        while (!m_released) {
            if (const platform::ErrorPtr cancelled = checkForCancellation()) {
                platform::setError(error, cancelled);
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        m_waiting = false;
        return platform::Value();
    }

private:
    Body m_body;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_waiting{false};
};

// The library list's part: shows each error as a sheet on the window and
// hands the recovery's result back.
class SheetListDelegate : public VLListItemDelegate
{
public:
    explicit SheetListDelegate(QWidget* window)
        : m_window(window)
    {
    }

    void displayError(const platform::ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        ZRErrorSheetPresenter presenter(m_window);
        zr_presentError(presenter, error, [completionHandler](const platform::ErrorPtr& result) {
            if (completionHandler)
                completionHandler(result);
        });
    }

    // How many errors of the domain and code were shown.
    int count(std::int64_t code) const
    {
        int found = 0;
        for (const auto& error : shown)
            found += error && error->code() == code ? 1 : 0;
        return found;
    }

    std::vector<platform::ErrorPtr> shown;

private:
    QWidget* m_window;
};

// A window with a header bar over the content pane's view, as the main
// window has them; the pane is a top-level pane of the window's controller.
class PaneWindow
{
public:
    explicit PaneWindow(int width = 700, int height = 420)
        : window(new QWidget)
        , windowController(std::make_shared<ZRWindowController>(window))
        , header(new VLHeaderView)
    {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header->setFixedHeight(VLHeaderView::Height);
        layout->addWidget(header);
        window->resize(width, height);
    }
    ~PaneWindow()
    {
        titleWatch.reset();
        if (pane) {
            pane->setHeaderView(nullptr);
            pane->setRepresentedObject(platform::Value());
            windowController->removeSubcontrollerForKey(QStringLiteral("content"));
        }
        // The window controller deletes the window.
    }
    PaneWindow(const PaneWindow&) = delete;
    PaneWindow& operator=(const PaneWindow&) = delete;

    // Loads the pane's view below the bar, then gives it the bar and the item.
    void show(const std::shared_ptr<VLContentViewController>& content, const std::shared_ptr<VLListItem>& item)
    {
        pane = content;
        window->layout()->addWidget(pane->view());
        windowController->addSubcontroller(pane, QStringLiteral("content"));
        pane->setHeaderView(header);
        // As the main window does: the bar again whenever the title changes.
        titleWatch = platform::observe(*pane, QStringLiteral("headerTitle"), {},
                                       [this](platform::Object&, const platform::KeyValueChange&) {
                                           pane->setHeaderView(header);
                                       });
        pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(item)));
        window->show();
    }

    QWidget* window;
    std::shared_ptr<ZRWindowController> windowController;
    VLHeaderView* header;
    std::shared_ptr<VLContentViewController> pane;
    platform::ObservationToken titleWatch;
};

} // namespace contentpanetest
