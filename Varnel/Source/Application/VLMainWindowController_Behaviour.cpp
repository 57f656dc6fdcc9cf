// The main window's behaviour: whether the application may quit (running
// tasks are cancelled first, with the user's consent), closing the window
// (which may quit the application), quitting iPhoto from the open/quit
// command, and the limits and layout of the two split views.

#include "Varnel/Source/Application/VLMainWindowController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Commit/VLQuitOperation.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLMainWindow.h"

#include "ZRAppKit/ZRResponderAdditions.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/SplitView.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

namespace vlmainwindowcontrollerbehaviour {

const QString ListItemStateKey = QStringLiteral("listItemState");
// The list's widest and the source column's limits.
constexpr double LibraryListMaximumWidth = 400.0;
constexpr int LibraryListDefaultWidth = 260;
constexpr double LibraryListMinimumHeight = 250.0;
constexpr double InfoPaneMinimumHeight = 150.0;
// A list item's state once its task's completion was handled.
constexpr std::int64_t FinishedState = 2;
constexpr std::int64_t CancellingState = 1;

bool quitOnMainWindowClose()
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(VLMainWindowController::quitOnMainWindowCloseKey());
}

} // namespace vlmainwindowcontrollerbehaviour

// The split views' delegates, the window's close filter and the waits for
// cancelling tasks; made with the window, gone with the controller.
class VLMainWindowController::Behaviour : public QObject
{
public:
    // Passes a split view's questions to the controller. The source column
    // lays its subviews out in the standard way, so only the main split
    // view's delegate takes the layout on.
    class SplitDelegate : public platform::SplitViewDelegate
    {
    public:
        SplitDelegate(Behaviour& owner, bool laysOut)
            : m_owner(owner)
            , m_laysOut(laysOut)
        {
        }

        double splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMinimum,
                                                          int dividerIndex) override
        {
            const auto controller = m_owner.controller();
            return controller ? controller->splitViewConstrainMinCoordinateOfSubviewAt(splitView, proposedMinimum,
                                                                                        dividerIndex)
                              : proposedMinimum;
        }
        double splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView& splitView, double proposedMaximum,
                                                          int dividerIndex) override
        {
            const auto controller = m_owner.controller();
            return controller ? controller->splitViewConstrainMaxCoordinateOfSubviewAt(splitView, proposedMaximum,
                                                                                        dividerIndex)
                              : proposedMaximum;
        }
        bool respondsToSplitViewResizeSubviewsWithOldSize() const override { return m_laysOut; }
        void splitViewResizeSubviewsWithOldSize(platform::SplitView& splitView, const QSize& oldSize) override
        {
            if (const auto controller = m_owner.controller())
                controller->splitViewResizeSubviewsWithOldSize(splitView, oldSize);
        }
        QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView& splitView, int dividerIndex) override
        {
            const auto controller = m_owner.controller();
            return controller ? controller->splitViewAdditionalEffectiveRectOfDividerAtIndex(splitView, dividerIndex)
                              : QRect();
        }

    private:
        Behaviour& m_owner;
        const bool m_laysOut;
    };

    // One wait for a cancelling task to finish.
    struct Wait
    {
        platform::ObservationToken token;
        bool fired = false;
    };

    explicit Behaviour(VLMainWindowController& controller)
        : m_controller(controller.sharedController())
        , m_mainDelegate(*this, true)
        , m_sourceDelegate(*this, false)
    {
        m_mainSplitView = controller.mainSplitView();
        m_sourceSplitView = controller.sourceSplitView();
        m_window = controller.window();
        if (m_mainSplitView)
            m_mainSplitView->setDelegate(&m_mainDelegate);
        if (m_sourceSplitView)
            m_sourceSplitView->setDelegate(&m_sourceDelegate);
        if (m_window)
            m_window->installEventFilter(this);
    }

    ~Behaviour() override
    {
        // The split views outlive this object: they go with the window.
        if (m_mainSplitView && m_mainSplitView->delegate() == &m_mainDelegate)
            m_mainSplitView->setDelegate(nullptr);
        if (m_sourceSplitView && m_sourceSplitView->delegate() == &m_sourceDelegate)
            m_sourceSplitView->setDelegate(nullptr);
        for (const auto& wait : m_waits)
            wait->token.reset();
    }

    std::shared_ptr<VLMainWindowController> controller() const { return m_controller.lock(); }

    // Runs `then` once, on the first change of the item's state to finished.
    void waitUntilFinished(const std::shared_ptr<VLListItem>& item, std::function<void()> then)
    {
        using namespace vlmainwindowcontrollerbehaviour;
        auto wait = std::make_shared<Wait>();
        m_waits.push_back(wait);
        const std::weak_ptr<Wait> weakWait = wait;
        const std::weak_ptr<VLListItem> weakItem = item;
        const QPointer<Behaviour> owner = this;
        wait->token = platform::observe(
            *item, ListItemStateKey, platform::ObservingOption::New,
            [weakWait, weakItem, owner, then = std::move(then)](platform::Object&, const platform::KeyValueChange&) {
                const auto current = weakWait.lock();
                const auto waited = weakItem.lock();
                if (!current || current->fired || !waited || waited->listItemState() != FinishedState)
                    return;
                current->fired = true;
                // The observation is being delivered now: it ends from the loop.
                platform::MainQueue::async([current, owner] {
                    current->token.reset();
                    if (owner)
                        owner->forget(current);
                });
                then();
            });
    }

    // The window closes without asking again: the readiness said yes.
    void closeWindowAfterReadiness()
    {
        if (!m_window)
            return;
        m_closingAfterReadiness = true;
        m_window->close();
        m_closingAfterReadiness = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        const auto owner = controller();
        if (!owner)
            return false;
        if (!m_closingAfterReadiness && !owner->windowShouldClose(*m_window)) {
            event->ignore();
            return true;
        }
        owner->windowWillClose(*m_window);
        return false;
    }

private:
    void forget(const std::shared_ptr<Wait>& wait)
    {
        m_waits.erase(std::remove(m_waits.begin(), m_waits.end(), wait), m_waits.end());
    }

    std::weak_ptr<VLMainWindowController> m_controller;
    SplitDelegate m_mainDelegate;
    SplitDelegate m_sourceDelegate;
    QPointer<platform::SplitView> m_mainSplitView;
    QPointer<platform::SplitView> m_sourceSplitView;
    QPointer<QWidget> m_window;
    std::vector<std::shared_ptr<Wait>> m_waits;
    bool m_closingAfterReadiness = false;
};

void VLMainWindowController::setupBehaviour()
{
    m_behaviour = std::make_unique<Behaviour>(*this);
}

VLMainWindowController::Behaviour* VLMainWindowController::behaviour() const
{
    return static_cast<Behaviour*>(m_behaviour.get());
}

// ---- quitting

int VLMainWindowController::determineTerminationReadinessWithCompletionHandler(
    const TerminationReadinessHandler& handler)
{
    using namespace vlmainwindowcontrollerbehaviour;
    // A finished item is never offered for cancelling, whatever its
    // canCancel() says: some items answer true after their task ended.
    std::shared_ptr<VLListItem> item;
    for (const std::shared_ptr<VLListItem>& candidate : allListItems()) {
        if (candidate && candidate->listItemState() != FinishedState && candidate->canCancel()) {
            item = candidate;
            break;
        }
    }
    if (!item)
        return 1;

    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    auto askAgain = [weakSelf, handler] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        const int readiness = self->determineTerminationReadinessWithCompletionHandler(handler);
        if (readiness != 2 && handler)
            handler(readiness);
    };

    if (item->listItemState() == CancellingState) {
        if (Behaviour* waits = behaviour())
            waits->waitUntilFinished(item, askAgain);
        return 2;
    }

    if (m_libraryListController)
        m_libraryListController->selectListItem(item, true, false);
    item->cancelWithUserConfirmation(true, [askAgain, handler](bool cancelled) {
        if (!cancelled) {
            if (handler)
                handler(0);
            return;
        }
        askAgain();
    });
    return 2;
}

bool VLMainWindowController::windowShouldClose(QWidget&)
{
    if (!vlmainwindowcontrollerbehaviour::quitOnMainWindowClose())
        return true;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    const int readiness = determineTerminationReadinessWithCompletionHandler([weakSelf](int answer) {
        if (answer != 1)
            return;
        if (const auto self = weakSelf.lock(); self && self->behaviour())
            self->behaviour()->closeWindowAfterReadiness();
    });
    return readiness == 1;
}

void VLMainWindowController::windowWillClose(QWidget&)
{
    if (vlmainwindowcontrollerbehaviour::quitOnMainWindowClose())
        platform::Application::shared().terminate();
}

void VLMainWindowController::quitIPhoto()
{
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    // The block runs on the task's thread.
    VLQuitOperation::quitIPhotoWithCompletionBlock([weakSelf](const std::shared_ptr<VLQuitOperation>& task) {
        const platform::ErrorPtr error = task->operationError();
        if (!error)
            return;
        platform::MainQueue::async([weakSelf, error] {
            const auto self = weakSelf.lock();
            if (!self || !self->isWindowLoaded())
                return;
            QWidget* frame = self->window();
            frame->show();
            frame->raise();
            frame->activateWindow();
            // "Try Again" of a quit that timed out recovers: quit once more.
            zr_presentError(*self, error, frame, [weakSelf](const platform::ErrorPtr& result) {
                if (result)
                    return;
                if (const auto again = weakSelf.lock())
                    again->quitIPhoto();
            });
        });
    });
}

// ---- split views

double VLMainWindowController::splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView& splitView,
                                                                          double proposedMinimum, int dividerIndex)
{
    using namespace vlmainwindowcontrollerbehaviour;
    if (dividerIndex != 0)
        return proposedMinimum;
    if (&splitView == mainSplitView())
        return LibraryListMinimumWidth;
    if (&splitView == sourceSplitView())
        return LibraryListMinimumHeight;
    return proposedMinimum;
}

double VLMainWindowController::splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView& splitView,
                                                                          double proposedMaximum, int dividerIndex)
{
    using namespace vlmainwindowcontrollerbehaviour;
    if (dividerIndex != 0)
        return proposedMaximum;
    if (&splitView == mainSplitView()) {
        const QMainWindow* frame = mainWindow();
        const double width = frame && frame->centralWidget() ? frame->centralWidget()->width() : splitView.width();
        const double paneMinimum = m_contentController ? m_contentController->minimumSize().width() : 0.0;
        return std::min(width - paneMinimum, LibraryListMaximumWidth);
    }
    if (&splitView == sourceSplitView())
        return splitView.height() - InfoPaneMinimumHeight;
    return proposedMaximum;
}

void VLMainWindowController::splitViewResizeSubviewsWithOldSize(platform::SplitView& splitView, const QSize& oldSize)
{
    if (&splitView != mainSplitView() || splitView.count() < 2) {
        splitView.refresh();
        return;
    }
    QWidget* left = splitView.widget(0);
    QWidget* right = splitView.widget(1);
    const QSize newSize = splitView.size();
    const int divider = splitView.dividerThickness();
    int leftWidth = left->width();
    // Until the first layout with room (a position saved under the split
    // view's name comes after it), the list is squeezed into whatever size
    // the split view had: it takes its usual width.
    if (oldSize.isEmpty()) {
        leftWidth = leftWidth <= LibraryListMinimumWidth
            ? vlmainwindowcontrollerbehaviour::LibraryListDefaultWidth
            : std::min(leftWidth, static_cast<int>(vlmainwindowcontrollerbehaviour::LibraryListMaximumWidth));
    }
    int rightWidth = right->width() + (newSize.width() - oldSize.width());
    if (leftWidth + rightWidth + divider > newSize.width())
        rightWidth = newSize.width() - leftWidth - divider;
    // A shrinking window narrows the list before the pane goes below its minimum.
    const int contentMinimum = static_cast<int>(std::ceil(minContentSize().width()));
    if (oldSize.width() > newSize.width() && rightWidth < contentMinimum) {
        const int difference = std::min(contentMinimum - rightWidth, std::max(0, leftWidth));
        leftWidth -= difference;
        rightWidth += difference;
    }
    left->setGeometry(0, 0, std::max(0, leftWidth), newSize.height());
    right->setGeometry(std::max(0, leftWidth) + divider, 0, std::max(0, rightWidth), newSize.height());
}

QRect VLMainWindowController::splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView& splitView, int)
{
    // The list has no drag handle of its own here: only the info pane's
    // title bar is a grip, of the source column's divider.
    if (&splitView != sourceSplitView() || !m_infoController || !m_infoController->isViewLoaded())
        return QRect();
    QWidget* pane = m_infoController->view();
    const QRect title = m_infoController->titleRect();
    if (title.isEmpty() || !pane || !splitView.isAncestorOf(pane))
        return QRect();
    return QRect(pane->mapTo(&splitView, title.topLeft()), title.size());
}
