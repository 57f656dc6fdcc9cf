#include "Platform/UI/Application.h"

#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/UI/ResponderChain.h"
#include "Platform/UI/UserInterfaceItem.h"
#include "Platform/UI/WindowController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <list>

namespace platform {

namespace {

// Puts `sheet` at the top centre of `window`, as a sheet hangs from its title bar.
void placeSheetOnWindow(QWidget* sheet, QWidget* window)
{
    sheet->ensurePolished();
    if (!sheet->testAttribute(Qt::WA_Resized))
        sheet->adjustSize();
    const QRect frame = window->geometry();
    // Client areas on both sides: the sheet has no title bar of its own to allow for.
    sheet->setGeometry(frame.x() + (frame.width() - sheet->width()) / 2, frame.y(), sheet->width(), sheet->height());
}

// Centres an application-modal dialog over the active window, or on the screen.
void centreModalDialog(QWidget* dialog)
{
    dialog->ensurePolished();
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    QRect area;
    if (QWidget* active = QApplication::activeWindow(); active && active != dialog)
        area = active->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace

// ---- sheets

// One sheet, from beginSheet() to its end.
struct SheetSession
{
    QPointer<QWidget> sheet;
    QPointer<QWidget> window;
    const QWidget* windowKey = nullptr;  // still valid as a key after the window is gone
    Application::SheetHandler handler;
    std::shared_ptr<ModalTestHook::Entry> record;
    QList<QMetaObject::Connection> connections;
    bool shown = false;
    bool ended = false;
};

// Watches a window that has sheets: closing or deleting it ends them.
class SheetWindowWatcher : public QObject
{
public:
    SheetWindowWatcher(QWidget* window, std::function<void()> windowWentAway)
        : QObject(window)
        , m_window(window)
        , m_windowWentAway(std::move(windowWentAway))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !m_window->isMinimized())
            m_windowWentAway();
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_windowWentAway;
};

class Application::Sheets
{
public:
    // Sessions in order of beginning; per window the first is on screen.
    std::list<std::shared_ptr<SheetSession>> sessions;

    std::shared_ptr<SheetSession> current(const QWidget* windowKey) const
    {
        for (const auto& session : sessions)
            if (session->windowKey == windowKey && session->shown)
                return session;
        return nullptr;
    }

    std::shared_ptr<SheetSession> sessionOf(const QWidget* sheet) const
    {
        for (const auto& session : sessions)
            if (session->sheet == sheet && !session->ended)
                return session;
        return nullptr;
    }

    void begin(QWidget* sheet, QWidget* window, SheetHandler handler)
    {
        auto session = std::make_shared<SheetSession>();
        session->sheet = sheet;
        session->window = window;
        session->windowKey = window;
        session->handler = std::move(handler);
        sessions.push_back(session);
        if (window)
            watch(window);
        const std::weak_ptr<SheetSession> weak = session;
        // A sheet deleted before it ended ends its session.
        session->connections.append(QObject::connect(sheet, &QObject::destroyed, [this, weak] {
            if (auto s = weak.lock())
                end(s, ModalResponseStop);
        }));
        if (!current(window))
            show(session);
    }

    // Closing or deleting the window ends its sheets; one watcher per window.
    void watch(QWidget* window)
    {
        static const QString watcherName = QStringLiteral("platform.SheetWindowWatcher");
        if (window->findChild<QObject*>(watcherName, Qt::FindDirectChildrenOnly))
            return;
        const QWidget* key = window;
        auto* watcher = new SheetWindowWatcher(window, [this, key] { endAllOfWindow(key); });
        watcher->setObjectName(watcherName);
        QObject::connect(window, &QObject::destroyed, [this, key] { endAllOfWindow(key); });
    }

    void show(const std::shared_ptr<SheetSession>& session)
    {
        QWidget* sheet = session->sheet;
        QWidget* window = session->window;
        if (!sheet || (session->windowKey && !window))
            return;
        session->shown = true;
        if (window) {
            sheet->setParent(window, (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Sheet);
            sheet->setWindowModality(Qt::WindowModal);
            placeSheetOnWindow(sheet, window);
        } else {
            sheet->setWindowModality(Qt::ApplicationModal);
            centreModalDialog(sheet);
        }
        const std::weak_ptr<SheetSession> weak = session;
        if (auto* dialog = qobject_cast<QDialog*>(sheet)) {
            // A dialog that finishes by itself ends its sheet with its result.
            session->connections.append(QObject::connect(dialog, &QDialog::finished, dialog, [this, weak](int result) {
                if (auto s = weak.lock())
                    end(s, result);
            }));
            if (window)
                dialog->open();
            else
                dialog->show();
        } else {
            sheet->show();
        }
        if (ModalTestHook* hook = ModalTestHook::current()) {
            session->record = hook->recordShown(sheet, true);
            if (const auto answer = hook->takeAnswer())
                QTimer::singleShot(0, sheet, [this, weak, answer = *answer] {
                    const auto s = weak.lock();
                    if (!s || s->ended || !s->sheet)
                        return;
                    ModalTestHook::applyAnswer(s->sheet, answer, [this, weak](int code) {
                        if (auto target = weak.lock())
                            end(target, code);
                    });
                });
        }
    }

    // Runs the handler (the sheet still on screen), then hides the sheet and
    // shows the window's next one. Once per session.
    void end(const std::shared_ptr<SheetSession>& session, int returnCode)
    {
        if (session->ended)
            return;
        session->ended = true;
        for (const auto& connection : std::as_const(session->connections))
            QObject::disconnect(connection);
        session->connections.clear();
        if (session->record)
            session->record->end(returnCode);
        if (SheetHandler handler = std::move(session->handler))
            invokeCatchingExceptions([&] { handler(returnCode); }, QStringLiteral("sheet completion handler"));
        if (QWidget* sheet = session->sheet.data()) {
            if (auto* dialog = qobject_cast<QDialog*>(sheet)) {
                if (dialog->isVisible())
                    dialog->done(returnCode);
            } else {
                sheet->hide();
            }
        }
        sessions.remove(session);
        // Before the next sheet shows, so that observers see the window free.
        if (QWidget* window = session->window.data())
            NotificationCenter::defaultCenter()->postNotification(WindowDidEndSheetNotification,
                                                                  WindowController::forWindow(window));
        showNext(session->windowKey);
    }

    void showNext(const QWidget* windowKey)
    {
        if (current(windowKey))
            return;
        for (const auto& session : sessions)
            if (session->windowKey == windowKey && !session->shown) {
                show(session);
                return;
            }
    }

    void endAllOfWindow(const QWidget* windowKey)
    {
        std::vector<std::shared_ptr<SheetSession>> ending;
        for (const auto& session : sessions)
            if (session->windowKey == windowKey)
                ending.push_back(session);
        // Waiting sheets first go out of the queue, so that ending the one on
        // screen shows none of them.
        for (const auto& session : ending)
            session->shown = true;
        for (const auto& session : ending)
            end(session, ModalResponseStop);
    }
};

// ---- the application

ApplicationTerminationDelegate::~ApplicationTerminationDelegate() = default;

const Class& Application::staticClass()
{
    static const Class cls(ClassBuilder<Application>(QStringLiteral("Application")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Application);

Application& Application::shared()
{
    static const std::shared_ptr<Application> application = [] {
        ModalTestHook::installFromEnvironment();
        return std::make_shared<Application>();
    }();
    return *application;
}

Application::Application()
    : m_sheets(std::make_unique<Sheets>())
    , m_applicationWatcher(std::make_unique<QObject>())
{
    postApplicationNotices();
}

void Application::postApplicationNotices()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    QObject::connect(application, &QGuiApplication::applicationStateChanged, m_applicationWatcher.get(),
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             NotificationCenter::defaultCenter()->postNotification(ApplicationDidBecomeActiveNotification,
                                                                                   nullptr);
                         else if (state == Qt::ApplicationInactive)
                             NotificationCenter::defaultCenter()->postNotification(ApplicationDidResignActiveNotification,
                                                                                   nullptr);
                     });
    QObject::connect(application, &QCoreApplication::aboutToQuit, m_applicationWatcher.get(), [] {
        NotificationCenter::defaultCenter()->postNotification(ApplicationWillTerminateNotification, nullptr);
    });
}

Application::~Application() = default;

QWidget* Application::keyWindow()
{
    return QApplication::activeWindow();
}

Object* Application::targetForAction(const QString& action, Object* target, QWidget* window) const
{
    if (action.isEmpty())
        return nullptr;
    if (target)
        return target->respondsToSelector(action) ? target : nullptr;
    return ResponderChain(window).firstResponderTo(action);
}

bool Application::sendAction(const QString& action, Object* target, const Value& sender, QWidget* window)
{
    if (action.isEmpty())
        return false;
    ResponderChain chain(window);
    Object* taker = target ? (target->respondsToSelector(action) ? target : nullptr) : chain.firstResponderTo(action);
    if (!taker)
        return false;
    invokeCatchingExceptions([&] { taker->performSelector(action, {sender}); },
                             QStringLiteral("action %1").arg(action));
    return true;
}

bool Application::sendAction(const QString& action, Object* target, const Value& sender)
{
    return sendAction(action, target, sender, keyWindow());
}

bool Application::sendItemAction(UserInterfaceItem& item)
{
    QWidget* window = keyWindow();
    if (!validateItem(item, QStringLiteral("validateUserInterfaceItem:"), window))
        return false;
    return sendAction(item.action(), item.target(), Value::fromObject(&item), window);
}

bool Application::validateItem(UserInterfaceItem& item, const QString& validatorSelector, QWidget* window) const
{
    const QString action = item.action();
    if (action.isEmpty())
        return false;
    ResponderChain chain(window);
    Object* target = item.target();
    Object* taker = target ? (target->respondsToSelector(action) ? target : nullptr) : chain.firstResponderTo(action);
    if (!taker)
        return false;
    for (const QString& selector : {validatorSelector, QStringLiteral("validateUserInterfaceItem:")}) {
        if (selector.isEmpty() || !taker->respondsToSelector(selector))
            continue;
        bool enabled = false;
        invokeCatchingExceptions([&] { enabled = taker->performSelector(selector, {Value::fromObject(&item)}).toBool(); },
                                 QStringLiteral("validator %1 of %2").arg(selector, action));
        return enabled;
    }
    return true;
}

void Application::validateMenu(QMenu* menu, QWidget* window) const
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        if (UserInterfaceItem* item = UserInterfaceItem::find(action))
            item->setEnabled(validateItem(*item, QStringLiteral("validateMenuItem:"), window));
    }
}

void Application::installMenuValidation(QMenu* menu, QWidget* window)
{
    QPointer<QWidget> named = window;
    const bool hasWindow = window != nullptr;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, named, hasWindow] {
        QWidget* target = hasWindow ? named.data() : keyWindow();
        invokeCatchingExceptions([&] { Application::shared().validateMenu(menu, target); },
                                 QStringLiteral("menu validation"));
    });
}

void Application::beginSheet(QWidget* sheet, QWidget* window, SheetHandler handler)
{
    PLATFORM_ASSERT(sheet != nullptr);
    // Without a window the sheet runs application-modally, under the same rules.
    m_sheets->begin(sheet, window ? window->window() : nullptr, std::move(handler));
}

void Application::endSheet(QWidget* sheet, int returnCode)
{
    if (const auto session = m_sheets->sessionOf(sheet)) {
        m_sheets->end(session, returnCode);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(sheet))
        dialog->done(returnCode);
    else if (sheet)
        sheet->hide();
}

QWidget* Application::attachedSheet(const QWidget* window) const
{
    const auto session = window ? m_sheets->current(window->window()) : nullptr;
    return session ? session->sheet.data() : nullptr;
}

bool Application::isSheet(const QWidget* sheet) const
{
    return sheet && m_sheets->sessionOf(sheet) != nullptr;
}

int Application::runModal(QDialog* dialog)
{
    PLATFORM_ASSERT(dialog != nullptr);
    if (ModalTestHook* hook = ModalTestHook::current()) {
        const auto record = hook->recordShown(dialog, false);
        std::optional<int> result;
        const auto connection = QObject::connect(dialog, &QDialog::finished, dialog, [&result](int code) {
            if (!result)
                result = code;
        });
        dialog->setWindowModality(Qt::NonModal);
        centreModalDialog(dialog);
        dialog->show();
        const auto answer = hook->takeAnswer().value_or(ModalAnswer::defaultButton());
        ModalTestHook::applyAnswer(dialog, answer, [dialog](int code) { dialog->done(code); });
        if (!result)
            dialog->done(ModalResponseStop);
        QObject::disconnect(connection);
        const int code = result.value_or(ModalResponseStop);
        record->end(code);
        return code;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    centreModalDialog(dialog);
    return dialog->exec();
}

// ---- quitting

void Application::terminate()
{
    if (m_awaitingTerminationReply)
        return;
    auto* delegate = dynamic_cast<ApplicationTerminationDelegate*>(m_delegate.lock().get());
    TerminateReply reply = TerminateReply::Now;
    if (delegate) {
        // A delegate that throws keeps the application running.
        reply = TerminateReply::Cancel;
        invokeCatchingExceptions([&] { reply = delegate->applicationShouldTerminate(*this); },
                                 QStringLiteral("applicationShouldTerminate"));
    }
    switch (reply) {
    case TerminateReply::Now:
        quitNow();
        break;
    case TerminateReply::Later:
        m_awaitingTerminationReply = true;
        break;
    case TerminateReply::Cancel:
        break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_awaitingTerminationReply)
        return;
    m_awaitingTerminationReply = false;
    if (shouldTerminate)
        quitNow();
}

void Application::quitNow()
{
    if (m_terminator) {
        m_terminator();
        return;
    }
    // From the event loop: the caller may be deep in a handler, or the loop
    // not running yet.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

} // namespace platform
