// The front-window pass: which windows above the main window make it move,
// and where to. What is checked:
//  - one table over a window list of the test's own (a stacking order with
//    owners): windows behind the main window, other applications' windows
//    and windows not on screen are ignored; with several iPhoto windows the
//    main window ends directly above the last of them in the list;
//  - the enforcer with the pass installed keeps running while iPhoto's
//    window is behind the main window and stops at the first pass that finds
//    one in front; offscreen there is no window list and nothing moves;
//  - the X11 list on a real X server (Xvfb, when installed): the stacking
//    list and owners read from the root window and the windows' properties,
//    a direct restack without a window manager, and _NET_RESTACK_WINDOW sent
//    to a manager that supports it; and, in a child on Qt's xcb platform,
//    the application's own list with a shown window's winId().
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Shell/VLFrontWindowPass.h"
#include "Varnel/Source/Shell/VLX11WindowList.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace vlfrontwindowpasstest {

using namespace std::chrono_literals;

constexpr std::uint32_t Main = 100;

// A window of the fake list: number, owner, whether it is on screen.
struct FakeWindow
{
    std::uint32_t number = 0;
    QString owner;
    bool onScreen = true;

    bool operator==(const FakeWindow&) const = default;
};

// A window server of the test's own: one stacking order, bottom to top.
class FakeWindowList final : public VLWindowServerList
{
public:
    explicit FakeWindowList(std::vector<FakeWindow> stacking) : stacking(std::move(stacking)) {}

    std::vector<VLWindowDescription> windowsAbove(std::uint32_t windowNumber) override
    {
        ++reads;
        const auto found = position(windowNumber);
        if (found == stacking.end() || !found->onScreen)
            return {};
        std::vector<VLWindowDescription> above;
        for (auto it = stacking.rbegin(); it.base() != found + 1; ++it) {
            if (it->onScreen)
                above.push_back({it->number, it->owner});
        }
        return above;
    }

    void orderWindowAbove(std::uint32_t windowNumber, std::uint32_t sibling) override
    {
        orders.emplace_back(windowNumber, sibling);
        const auto moving = position(windowNumber);
        if (moving == stacking.end() || position(sibling) == stacking.end())
            return;
        const FakeWindow window = *moving;
        stacking.erase(moving);
        stacking.insert(position(sibling) + 1, window);
    }

    // Brings a window to the top, as iPhoto activated does.
    void raise(std::uint32_t windowNumber)
    {
        const auto found = position(windowNumber);
        const FakeWindow window = *found;
        stacking.erase(found);
        stacking.push_back(window);
    }

    std::vector<std::uint32_t> numbers() const
    {
        std::vector<std::uint32_t> result;
        for (const FakeWindow& window : stacking)
            result.push_back(window.number);
        return result;
    }

    std::vector<FakeWindow> stacking;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> orders;
    int reads = 0;

private:
    std::vector<FakeWindow>::iterator position(std::uint32_t windowNumber)
    {
        return std::find_if(stacking.begin(), stacking.end(),
                            [&](const FakeWindow& window) { return window.number == windowNumber; });
    }
};

FakeWindow mainWindow()
{
    return {Main, QStringLiteral("Varnel")};
}

FakeWindow iPhoto(std::uint32_t number, bool onScreen = true)
{
    return {number, QStringLiteral("iPhoto"), onScreen};
}

FakeWindow other(std::uint32_t number, const char* owner)
{
    return {number, QString::fromUtf8(owner)};
}

TEST(VLFrontWindowPassTest, ordersTheMainWindowAboveIPhotosWindowsInFrontOfIt)
{
    using Orders = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Row {
        const char* what;
        std::uint32_t mainWindowID;
        std::vector<FakeWindow> before;  // bottom to top
        bool ordered;
        std::vector<std::uint32_t> after;
        Orders orders;
    };
    const std::vector<Row> rows = {
        {"an iPhoto window behind the main window is ignored", Main, {iPhoto(1), mainWindow()}, false, {1, Main}, {}},
        {"windows of other applications above the main window are ignored", Main,
         {mainWindow(), other(2, "Finder"), other(3, "iPhoto Library Manager"), other(4, "")}, false, {Main, 2, 3, 4}, {}},
        {"an iPhoto window in front: the main window goes directly above it", Main, {mainWindow(), iPhoto(1)}, true,
         {1, Main}, {{Main, 1}}},
        {"among other windows, the main window goes directly above iPhoto's and no higher", Main,
         {other(5, "Mail"), mainWindow(), iPhoto(1), other(2, "Finder")}, true, {5, 1, Main, 2}, {{Main, 1}}},
        {"several iPhoto windows: the main window ends directly above the last of them in the list", Main,
         {mainWindow(), iPhoto(1), other(2, "Finder"), iPhoto(3)}, true, {1, Main, 2, 3}, {{Main, 3}, {Main, 1}}},
        {"an iPhoto window that is not on screen is ignored", Main, {mainWindow(), iPhoto(1, false)}, false, {Main, 1},
         {}},
        {"the main window not on screen: nothing moves", Main, {iPhoto(1)}, false, {1}, {}},
        {"no main window yet (number 0): nothing is read or moved", 0, {mainWindow(), iPhoto(1)}, false, {Main, 1}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeWindowList list(row.before);
        EXPECT_EQ(VLPerformFrontWindowPass(list, row.mainWindowID), row.ordered);
        EXPECT_EQ(list.numbers(), row.after);
        EXPECT_EQ(list.orders, row.orders);
    }
}

TEST(VLFrontWindowPassTest, theEnforcerStopsAtTheFirstPassWithIPhotoInFront)
{
    const auto enforcer = std::make_shared<VLFrontWindowEnforcer>();
    enforcer->setMainWindowID(Main);
    const auto list = std::make_shared<FakeWindowList>(std::vector<FakeWindow>{iPhoto(1), mainWindow(), other(2, "Finder")});
    enforcer->setEnforcementPass(VLWindowServerEnforcementPass(enforcer, list));

    // iPhoto behind the main window: passes come and go, the timer runs on.
    enforcer->startEnforcing();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return list->reads >= 3; }, 10s));
    EXPECT_TRUE(enforcer->isEnforcing());
    EXPECT_TRUE(list->orders.empty());

    // iPhoto's window comes to the front: the next pass puts the main window
    // above it and ends the enforcing.
    list->raise(1);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !enforcer->isEnforcing(); }, 10s));
    EXPECT_EQ(list->numbers(), (std::vector<std::uint32_t>{2, 1, Main}));
    const int readsWhenStopped = list->reads;
    platform::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(list->reads, readsWhenStopped) << "no pass after the enforcing ended";

    // Started again for a later launch, it enforces again.
    list->raise(1);
    enforcer->startEnforcing();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !enforcer->isEnforcing(); }, 10s));
    EXPECT_EQ(list->numbers(), (std::vector<std::uint32_t>{2, 1, Main}));
}

TEST(VLFrontWindowPassTest, offscreenThereIsNoWindowListAndPassesDoNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(VLX11WindowList::forApplication(), nullptr);
    const auto enforcer = std::make_shared<VLFrontWindowEnforcer>();
    enforcer->setMainWindowID(Main);
    const auto pass = VLWindowServerEnforcementPass(enforcer);
    EXPECT_FALSE(pass());
}

// --- On a real X server --------------------------------------------------

template<typename Reply>
struct FreeReply
{
    void operator()(Reply* reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// An Xvfb of the test's own on a display it chooses; stopped when the object goes.
class VirtualDisplay
{
public:
    // Empty when started, else why not.
    QString start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return QStringLiteral("Xvfb is not installed (Debian package xvfb): the X11 window list is not run");
        m_server.setProgram(program);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("320x240x24")});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return QStringLiteral("Xvfb did not start: %1").arg(m_server.errorString());
        // It writes its display number once it accepts connections.
        QByteArray number;
        while (!number.contains('\n')) {
            if (!m_server.waitForReadyRead(30000))
                return QStringLiteral("Xvfb named no display: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
            number += m_server.readAllStandardOutput();
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return {};
    }

    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// A connection with the few requests the test makes.
class Connection
{
public:
    explicit Connection(const QString& display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Connection() { xcb_disconnect(m_connection); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name)
    {
        const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A top-level window owned by `pid` (none when 0), mapped or not.
    xcb_window_t window(std::uint32_t pid, bool mapped = true)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &pid);
        if (mapped)
            xcb_map_window(m_connection, window);
        return window;
    }

    void setRootList(const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom(name), type, 32,
                            std::uint32_t(values.size()), values.data());
        sync();
    }

    // The server's stacking of the given windows, bottom to top.
    std::vector<xcb_window_t> stackingOf(const std::vector<xcb_window_t>& windows)
    {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        std::vector<xcb_window_t> order;
        if (!tree)
            return order;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (std::find(windows.begin(), windows.end(), children[i]) != windows.end())
                order.push_back(children[i]);
        }
        return order;
    }

    // Every request answered.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

constexpr std::uint32_t IPhotoProcess = 4242;
constexpr std::uint32_t OtherProcess = 777;
constexpr std::uint32_t OwnProcess = 99;

QString ownerOf(std::uint32_t pid)
{
    static const std::map<std::uint32_t, QString> owners{{IPhotoProcess, QStringLiteral("iPhoto")},
                                                         {OtherProcess, QStringLiteral("Finder")},
                                                         {OwnProcess, QStringLiteral("Varnel")}};
    const auto found = owners.find(pid);
    return found == owners.end() ? QString() : found->second;
}

TEST(VLFrontWindowPassTest, readsAndRestacksOnAnXServer)
{
    VirtualDisplay display;
    if (const QString problem = display.start(); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    Connection x(display.display());
    ASSERT_TRUE(x.ok()) << "no connection to " << display.display().toStdString();

    // Created bottom to top: an iPhoto window behind, the main window, a
    // window of another application, an unmapped iPhoto window, an iPhoto
    // window, a window without owner, another iPhoto window.
    const xcb_window_t behind = x.window(IPhotoProcess);
    const xcb_window_t mainID = x.window(OwnProcess);
    const xcb_window_t finder = x.window(OtherProcess);
    const xcb_window_t hidden = x.window(IPhotoProcess, false);
    const xcb_window_t front = x.window(IPhotoProcess);
    const xcb_window_t ownerless = x.window(0);
    const xcb_window_t top = x.window(IPhotoProcess);
    const std::vector<xcb_window_t> all{behind, mainID, finder, hidden, front, ownerless, top};
    x.setRootList("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, all);
    ASSERT_EQ(x.stackingOf(all), all);

    VLX11WindowList list(x.get(), ownerOf);
    const std::vector<VLWindowDescription> expectedAbove{
        {top, QStringLiteral("iPhoto")}, {ownerless, QString()}, {front, QStringLiteral("iPhoto")},
        {finder, QStringLiteral("Finder")}};
    EXPECT_EQ(list.windowsAbove(mainID), expectedAbove);
    EXPECT_TRUE(list.windowsAbove(hidden).empty()) << "a window not on screen has nothing above it";

    // No window manager: the main window is configured directly, above the
    // top iPhoto window, then above the lower one, where it stays.
    EXPECT_TRUE(VLPerformFrontWindowPass(list, mainID));
    x.sync();
    const std::vector<xcb_window_t> after{behind, finder, hidden, front, mainID, ownerless, top};
    EXPECT_EQ(x.stackingOf(all), after);

    // A window manager that supports _NET_RESTACK_WINDOW is asked instead,
    // and the window stays where it is until the manager moves it.
    Connection manager(display.display());
    ASSERT_TRUE(manager.ok());
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(ReplyPtr<xcb_generic_error_t>(xcb_request_check(
                  manager.get(), xcb_change_window_attributes_checked(manager.get(), manager.root(), XCB_CW_EVENT_MASK,
                                                                      &redirect))),
              nullptr);
    manager.setRootList("_NET_SUPPORTED", XCB_ATOM_ATOM, {manager.atom("_NET_CLIENT_LIST_STACKING"),
                                                          manager.atom("_NET_RESTACK_WINDOW")});
    // Above the main window now, as the manager lists it: the window
    // without owner and the top iPhoto window.
    x.setRootList("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, after);
    EXPECT_TRUE(VLPerformFrontWindowPass(list, mainID));
    x.sync();
    manager.sync();
    std::vector<std::array<std::uint32_t, 4>> requests;
    while (xcb_generic_event_t* event = xcb_poll_for_event(manager.get())) {
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == manager.atom("_NET_RESTACK_WINDOW"))
                requests.push_back({message->window, message->data.data32[0], message->data.data32[1],
                                    message->data.data32[2]});
        }
        std::free(event);
    }
    // Asked as a pager asks (source 2), directly above the iPhoto window.
    EXPECT_EQ(requests, (std::vector<std::array<std::uint32_t, 4>>{{mainID, 2, top, XCB_STACK_MODE_ABOVE}}));
    EXPECT_EQ(x.stackingOf(all), after) << "the manager decides; nothing was configured directly";
}

// The application's own connection: run in a child of this program on the
// xcb platform, so that the list comes from Qt's X11 interface and the main
// window's number is its winId().
constexpr char ChildVariable[] = "VLFRONTWINDOWPASSTEST_ON_X11";

TEST(VLFrontWindowPassTest, theApplicationsOwnWindowOnX11)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const auto application = VLX11WindowList::forApplication();
        ASSERT_NE(application, nullptr);
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11->connection();

        QWidget window;
        window.resize(120, 80);
        window.show();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return window.windowHandle()->isExposed(); }, 10s));
        const auto mainID = static_cast<std::uint32_t>(window.winId());

        // A window of "iPhoto" (this process, as the lookup says) above it.
        Connection x(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(x.ok());
        const xcb_window_t iPhotoWindow = x.window(std::uint32_t(QCoreApplication::applicationPid()));
        x.setRootList("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {mainID, iPhotoWindow});
        ASSERT_EQ(x.stackingOf({mainID, iPhotoWindow}), (std::vector<xcb_window_t>{mainID, iPhotoWindow}));

        // Through the application's list: found above the main window, no
        // owner (this process is no running application).
        EXPECT_EQ(application->windowsAbove(mainID), (std::vector<VLWindowDescription>{{iPhotoWindow, QString()}}));

        VLX11WindowList list(connection, [](std::uint32_t pid) {
            return pid == std::uint32_t(QCoreApplication::applicationPid()) ? QStringLiteral("iPhoto") : QString();
        });
        EXPECT_TRUE(VLPerformFrontWindowPass(list, mainID));
        x.sync();
        EXPECT_EQ(x.stackingOf({mainID, iPhotoWindow}), (std::vector<xcb_window_t>{iPhotoWindow, mainID}));
        return;
    }

    VirtualDisplay display;
    if (const QString problem = display.start(); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VLFrontWindowPassTest.theApplicationsOwnWindowOnX11")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace vlfrontwindowpasstest
