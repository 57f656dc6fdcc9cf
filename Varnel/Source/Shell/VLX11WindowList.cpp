#include "Varnel/Source/Shell/VLX11WindowList.h"

#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace vlx11windowlist {

Q_LOGGING_CATEGORY(lcWindowList, "varnel.shell.windowlist")

// The longest stacking list read, in windows: far beyond any desktop.
constexpr std::uint32_t MaximumWindows = 65536;

// _NET_RESTACK_WINDOW's source indication: a pager's, the one window managers
// follow without focus-stealing checks; the request stands for the user, who
// started the task in this window.
constexpr std::uint32_t SourcePager = 2;

template<typename Reply>
struct FreeReply
{
    void operator()(Reply* reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

QString ownerFromRunningApplications(std::uint32_t pid)
{
    const auto running = platform::RunningApplications::applicationWithProcessID(static_cast<pid_t>(pid));
    return running && running->application ? running->application->name : QString();
}

} // namespace vlx11windowlist

using vlx11windowlist::ReplyPtr;

std::shared_ptr<VLX11WindowList> VLX11WindowList::forApplication()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_shared<VLX11WindowList>(x11->connection());
}

VLX11WindowList::VLX11WindowList(xcb_connection_t* connection, OwnerNameLookup lookup)
    : m_connection(connection), m_lookup(lookup ? std::move(lookup) : vlx11windowlist::ownerFromRunningApplications)
{
}

VLX11WindowList::~VLX11WindowList() = default;

std::uint32_t VLX11WindowList::atom(const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 1, std::uint16_t(std::strlen(name)), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::uint32_t VLX11WindowList::rootOf(std::uint32_t window)
{
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

bool VLX11WindowList::isViewable(std::uint32_t window)
{
    const ReplyPtr<xcb_get_window_attributes_reply_t> state(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return state && state->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool VLX11WindowList::managerSupports(std::uint32_t root, std::uint32_t wanted)
{
    const xcb_atom_t supported = atom("_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE)
        return false;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, root, supported, XCB_ATOM_ATOM, 0, vlx11windowlist::MaximumWindows), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

std::vector<VLWindowDescription> VLX11WindowList::windowsAbove(std::uint32_t windowNumber)
{
    const xcb_window_t root = rootOf(windowNumber);
    const xcb_atom_t stackingAtom = atom("_NET_CLIENT_LIST_STACKING");
    if (root == XCB_WINDOW_NONE || stackingAtom == XCB_ATOM_NONE)
        return {};
    const ReplyPtr<xcb_get_property_reply_t> stacking(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, root, stackingAtom, XCB_ATOM_WINDOW, 0, vlx11windowlist::MaximumWindows),
        nullptr));
    if (!stacking || stacking->format != 32 || stacking->type != XCB_ATOM_WINDOW)
        return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    const auto* found = std::find(windows, windows + count, windowNumber);
    if (found == windows + count || !isViewable(windowNumber))
        return {};

    // Front to back: the list runs bottom to top. Every request is sent
    // before the first answer is read.
    std::vector<xcb_window_t> above(std::make_reverse_iterator(windows + count), std::make_reverse_iterator(found + 1));
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> pids;
    attributes.reserve(above.size());
    pids.reserve(above.size());
    for (const xcb_window_t window : above) {
        attributes.push_back(xcb_get_window_attributes(m_connection, window));
        pids.push_back(xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    }
    std::vector<VLWindowDescription> descriptions;
    std::map<std::uint32_t, QString> owners;
    for (std::size_t i = 0; i < above.size(); ++i) {
        // A window gone since the list was read answers with an error, no reply.
        const ReplyPtr<xcb_get_window_attributes_reply_t> state(
            xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr));
        const ReplyPtr<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_connection, pids[i], nullptr));
        if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        VLWindowDescription description;
        description.windowNumber = above[i];
        if (pidAtom != XCB_ATOM_NONE && pid && pid->format == 32 && pid->type == XCB_ATOM_CARDINAL
            && xcb_get_property_value_length(pid.get()) == 4) {
            const std::uint32_t process = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
            if (process != 0) {
                auto owner = owners.find(process);
                if (owner == owners.end())
                    owner = owners.emplace(process, m_lookup(process)).first;
                description.ownerName = owner->second;
            }
        }
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

void VLX11WindowList::orderWindowAbove(std::uint32_t windowNumber, std::uint32_t sibling)
{
    const xcb_window_t root = rootOf(windowNumber);
    const xcb_atom_t restack = atom("_NET_RESTACK_WINDOW");
    if (root != XCB_WINDOW_NONE && managerSupports(root, restack)) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = windowNumber;
        message.type = restack;
        message.data.data32[0] = vlx11windowlist::SourcePager;
        message.data.data32[1] = sibling;
        message.data.data32[2] = XCB_STACK_MODE_ABOVE;
        xcb_send_event(m_connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        const xcb_void_cookie_t cookie = xcb_configure_window_checked(
            m_connection, windowNumber, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        // Refused when the two are not siblings (a manager's frames between them).
        if (const ReplyPtr<xcb_generic_error_t> error{xcb_request_check(m_connection, cookie)})
            qCWarning(vlx11windowlist::lcWindowList, "The window %u could not be ordered above %u (X error %d)",
                      windowNumber, sibling, int(error->error_code));
    }
    xcb_flush(m_connection);
}
