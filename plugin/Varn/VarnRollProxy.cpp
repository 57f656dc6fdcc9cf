#include "plugin/Varn/VarnRollProxy.h"

#include "plugin/Varn/VarnHost.h"
#include "plugin/Varn/VarnRecords.h"

#include <algorithm>
#include <exception>
#include <string>

extern "C" {
extern int varnMajorVersionNumber;
extern int varnSecondVersionNumber;
extern int varnThirdVersionNumber;
const char* ZRLocalizedString(const char* key);
}

namespace varn {

namespace {

constexpr const char* RollProxyClass = "VARNRollProxy";

// What one proxy holds: iPhoto 8's roll record, or iPhoto 9's event proxy.
struct RollProxy
{
    HostValue roll;
    HostValue eventProxy;
};

void rollProxyDestroy(void* state)
{
    delete static_cast<RollProxy*>(state);
}

// A new proxy object; nothing when the host could not make one.
HostValue rollProxyMake(HostValue roll, HostValue eventProxy)
{
    auto* state = new RollProxy{std::move(roll), std::move(eventProxy)};
    return HostValue(host->makeObject(RollProxyClass, state, &rollProxyDestroy));
}

const RollProxy* rollProxyOf(const VarnHostValue* receiver)
{
    return static_cast<const RollProxy*>(host->objectState(receiver, RollProxyClass));
}

bool rollIsIPhoto9()
{
    return varnMajorVersionNumber >= 9;
}

// 9.1.2 and later.
bool rollIsIPhoto912OrLater()
{
    if (varnMajorVersionNumber != 9)
        return varnMajorVersionNumber > 9;
    return varnSecondVersionNumber > 1 || (varnSecondVersionNumber == 1 && varnThirdVersionNumber >= 2);
}

bool rollTruth(const HostValue& value)
{
    switch (value.kind()) {
    case VarnHostValueBoolean:
        return host->booleanValue(value.get()) != 0;
    case VarnHostValueInteger:
        return host->integerValue(value.get()) != 0;
    default:
        return false;
    }
}

HostValue rollSendIfAnswered(const VarnHostValue* receiver, const char* selector, std::initializer_list<const VarnHostValue*> arguments = {})
{
    if (!receiver || !host->respondsToSelector(receiver, selector))
        return HostValue();
    return send(receiver, selector, arguments);
}

HostValue rollFirstDocument()
{
    const HostValue application = send(HostValue::string("NSApplication").get(), "sharedApplication");
    const HostValue documents = send(application.get(), "documents");
    if (host->count(documents.get()) == 0)
        return HostValue();
    return HostValue(host->arrayItem(documents.get(), 0));
}

// ---- the records behind a proxy

HostValue rollEventRow(const RollProxy& proxy)
{
    return hostRecordField(proxy.roll.get(), "IPhoto8Roll", "eventRow");
}

HostValue rollEventRecord(const RollProxy& proxy)
{
    return rollSendIfAnswered(proxy.eventProxy.get(), "event");
}

HostValue rollFolder(const RollProxy& proxy)
{
    const HostValue event = rollEventRecord(proxy);
    return hostRecordField(event.get(), "IPhoto9Event", "folder");
}

HostValue rollDatabase(const RollProxy& proxy)
{
    const HostValue event = rollEventRecord(proxy);
    return hostRecordField(event.get(), "IPhoto9Event", "database");
}

// The version object of a photo-info record.
HostValue rollVersionOf(const VarnHostValue* record)
{
    return hostRecordField(record, "IPhoto9PhotoInfo", "version");
}

std::int64_t rollEventID(const RollProxy& proxy)
{
    HostValue id;
    if (rollIsIPhoto9()) {
        const HostValue event = rollEventRecord(proxy);
        id = hostRecordField(event.get(), "IPhoto9Event", "eventID");
    } else {
        const HostValue row = rollEventRow(proxy);
        id = hostRecordField(row.get(), "IPhoto8EventRow", "eventID");
    }
    return host->integerValue(id.get());
}

// ---- the methods

using RollBody = VarnHostValue* (*)(const RollProxy& proxy, const VarnHostValue* const* arguments, size_t count);

// A method as the host calls it: nothing it throws crosses into the host, and
// a receiver that is no proxy answers nothing.
template <RollBody Body>
VarnHostValue* rollMethod(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    try {
        const RollProxy* proxy = rollProxyOf(receiver);
        return proxy ? Body(*proxy, arguments, count) : nullptr;
    } catch (const std::exception& exception) {
        log(std::string("an event accessor failed: ") + exception.what());
    } catch (...) {
        log("an event accessor failed");
    }
    return nullptr;
}

const VarnHostValue* rollArgument(const VarnHostValue* const* arguments, size_t count, size_t index = 0)
{
    return arguments && index < count ? arguments[index] : nullptr;
}

VarnHostValue* rollRkFolder(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    return rollIsIPhoto9() ? rollFolder(proxy).release() : nullptr;
}

VarnHostValue* rollDb(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    return rollIsIPhoto9() ? rollDatabase(proxy).release() : nullptr;
}

VarnHostValue* rollEventIDMethod(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    return host->makeInteger(rollEventID(proxy));
}

VarnHostValue* rollName(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    if (rollIsIPhoto9())
        return rollSendIfAnswered(proxy.eventProxy.get(), "title").release();
    const HostValue row = rollEventRow(proxy);
    return hostRecordField(row.get(), "IPhoto8EventRow", "name").release();
}

// The folder's note "comment" (iPhoto 9).
HostValue rollCommentNote(const HostValue& folder)
{
    const HostValue notes = rollSendIfAnswered(folder.get(), "notesDictionary");
    return notes.kind() == VarnHostValueDictionary ? notes.item("comment") : HostValue();
}

VarnHostValue* rollAnnotation(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    if (rollIsIPhoto9()) {
        const HostValue note = rollCommentNote(rollFolder(proxy));
        return rollSendIfAnswered(note.get(), "note").release();
    }
    const HostValue row = rollEventRow(proxy);
    return hostRecordField(row.get(), "IPhoto8EventRow", "annotation").release();
}

// iPhoto 9 only: the folder's note, made when it has none.
VarnHostValue* rollSetAnnotation(const RollProxy& proxy, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostValue* text = rollArgument(arguments, count);
    if (!rollIsIPhoto9() || host->kind(text) != VarnHostValueString)
        return nullptr;
    const HostValue folder = rollFolder(proxy);
    if (!folder)
        return nullptr;
    if (const HostValue note = rollCommentNote(folder)) {
        send(note.get(), "setNote:", {text});
        return nullptr;
    }
    const HostValue made = send(HostValue::string("RKNote").get(), "alloc");
    const HostValue key = HostValue::string("comment");
    send(made.get(), "initWithNote:propertyKey:data:attachedToModel:", {text, key.get(), nullptr, folder.get()});
    return nullptr;
}

VarnHostValue* rollKeyPhotoKey(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    if (!rollIsIPhoto9()) {
        const HostValue row = rollEventRow(proxy);
        return host->makeInteger(host->integerValue(hostRecordField(row.get(), "IPhoto8EventRow", "keyPhotoKey").get()));
    }
    const HostValue folder = rollFolder(proxy);
    const HostValue database = rollDatabase(proxy);
    const HostValue uuid = rollSendIfAnswered(folder.get(), "posterVersionUuid");
    const HostValue record = uuid ? rollSendIfAnswered(database.get(), "photoForUID:", {uuid.get()}) : HostValue();
    const HostValue version = rollVersionOf(record.get());
    const HostValue key = rollSendIfAnswered(version.get(), "modelId");
    return host->makeInteger(host->integerValue(key.get()));
}

// iPhoto 9 only; a key the library does not know changes nothing.
VarnHostValue* rollSetKeyPhotoKey(const RollProxy& proxy, const VarnHostValue* const* arguments, size_t count)
{
    if (!rollIsIPhoto9())
        return nullptr;
    const HostValue database = rollDatabase(proxy);
    const HostValue record = rollSendIfAnswered(database.get(), "photoForKey:", {rollArgument(arguments, count)});
    if (!record)
        return nullptr;
    HostValue uuid;
    if (rollIsIPhoto912OrLater())
        uuid = rollSendIfAnswered(rollVersionOf(record.get()).get(), "uuid");
    else
        uuid = hostRecordField(record.get(), "IPhoto9PhotoInfo", "versionUuid");
    const HostValue folder = rollFolder(proxy);
    const HostValue event = rollEventRecord(proxy);
    if (!uuid || !folder || !event)
        return nullptr;
    send(database.get(), "beginWriteTransaction");
    const HostValue copy(host->copyValue(uuid.get()));
    if (!setHostRecordField(event.get(), "IPhoto9Event", "keyPhotoUuid", copy.get()))
        log("the event's key photo could not be stored in its record");
    send(folder.get(), "changePosterVersionUuid:", {uuid.get()});
    send(database.get(), "endTransaction");
    return nullptr;
}

// iPhoto 8 renames an event through its window: the events album selected,
// the event alone selected, its info shown, the name typed into the info
// field and taken as the window becomes first responder. A window not in
// that state changes nothing.
VarnHostValue* rollSetRollAttribute(const RollProxy& proxy, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostValue* value = rollArgument(arguments, count, 0);
    const VarnHostValue* key = rollArgument(arguments, count, 1);
    if (host->kind(key) != VarnHostValueString)
        return nullptr;
    const HostValue document = rollFirstDocument();
    const HostValue controller = rollSendIfAnswered(document.get(), "controller");
    if (!controller)
        return nullptr;
    for (const char* selector : {"eventView", "eventViewController", "switchToEventView", "infoController", "albumViewController"}) {
        if (!host->respondsToSelector(controller.get(), selector))
            return nullptr;
    }
    const HostValue albums = send(controller.get(), "albumViewController");
    const HostValue eventsName = HostValue::string(ZRLocalizedString("AEvents"));
    const HostValue eventsAlbum = rollSendIfAnswered(albums.get(), "albumWithName:", {eventsName.get()});
    rollSendIfAnswered(albums.get(), "selectAlbum:", {eventsAlbum.get()});

    const HostValue eventViewController = send(controller.get(), "eventViewController");
    if (host->respondsToSelector(eventViewController.get(), "selectViewMode:")) {
        const HostValue cellKey = HostValue::string("mModeAllButtonCell");
        const HostValue cell = rollSendIfAnswered(eventViewController.get(), "valueForKey:", {cellKey.get()});
        send(eventViewController.get(), "selectViewMode:", {cell.get()});
    }
    const HostValue eventView = send(controller.get(), "eventView");
    if (!host->respondsToSelector(eventView.get(), "selectEvents:selected:"))
        return nullptr;
    send(eventView.get(), "selectNone");
    HostValue ids(host->makeArray());
    const HostValue id(host->makeInteger(rollEventID(proxy)));
    host->arrayAppend(ids.get(), id.get());
    const HostValue yes(host->makeBoolean(1));
    send(eventView.get(), "selectEvents:selected:", {ids.get(), yes.get()});

    const HostValue info = send(controller.get(), "infoController");
    if (host->respondsToSelector(info.get(), "superInfo") && host->respondsToSelector(info.get(), "setMode:withAnimation:")) {
        const HostValue mode(host->makeInteger(1));
        const HostValue no(host->makeBoolean(0));
        send(info.get(), "setMode:withAnimation:", {mode.get(), no.get()});
    }
    const HostValue superInfo = rollSendIfAnswered(info.get(), "superInfo");
    const HostValue field = rollSendIfAnswered(superInfo.get(), "valueForKey:", {key});
    if (!field)
        return nullptr;
    const HostValue window = rollSendIfAnswered(field.get(), "window");
    if (!window)
        return nullptr;
    send(window.get(), "makeFirstResponder:", {field.get()});
    send(field.get(), "setStringValue:", {value});
    send(window.get(), "makeFirstResponder:", {window.get()});
    return nullptr;
}

VarnHostValue* rollSetName(const RollProxy& proxy, const VarnHostValue* const* arguments, size_t count)
{
    const VarnHostValue* name = rollArgument(arguments, count);
    if (host->kind(name) != VarnHostValueString)
        return nullptr;
    if (!rollIsIPhoto9()) {
        const HostValue key = HostValue::string("mCaptionEdit");
        const VarnHostValue* passed[] = {name, key.get()};
        return rollSetRollAttribute(proxy, passed, 2);
    }
    const HostValue folder = rollFolder(proxy);
    rollSendIfAnswered(folder.get(), rollIsIPhoto912OrLater() ? "setName:" : "changeName:", {name});
    return nullptr;
}

// The photos shown: iPhoto 8's rows flagged shown, iPhoto 9's event photos
// (before 9.1.2 those shown in the library and out of the trash).
HostValue rollVisiblePhotos(const RollProxy& proxy)
{
    HostValue photos(host->makeArray());
    if (!rollIsIPhoto9()) {
        const HostValue list = hostRecordField(proxy.roll.get(), "IPhoto8Roll", "photoInfoListStart");
        const HostValue end = hostRecordField(proxy.roll.get(), "IPhoto8Roll", "photoInfoListEnd");
        const std::int64_t listed = std::max<std::int64_t>(0, host->integerValue(end.get()));
        const size_t count = std::min<size_t>(host->count(list.get()), static_cast<size_t>(listed));
        for (size_t i = 0; i < count; ++i) {
            const HostValue record(host->arrayItem(list.get(), i));
            const HostValue row = hostRecordField(record.get(), "IPhoto8PhotoInfo", "photoRow");
            if (!row || !rollTruth(hostRecordField(row.get(), "IPhoto8PhotoRow", "shown"))
                || !rollTruth(hostRecordField(row.get(), "IPhoto8PhotoRow", "shownToo")))
                continue;
            const HostValue photo = send(HostValue::string("IPPhotoObjCProxy").get(), "proxyWithPhotoInfo:", {record.get()});
            if (photo)
                host->arrayAppend(photos.get(), photo.get());
        }
        return photos;
    }
    if (rollIsIPhoto912OrLater()) {
        if (rollEventRecord(proxy))
            rollSendIfAnswered(rollDatabase(proxy).get(), "waitForAllVersionsToLoad");
        HostValue all = rollSendIfAnswered(proxy.eventProxy.get(), "photos");
        return host->kind(all.get()) == VarnHostValueArray ? std::move(all) : std::move(photos);
    }
    const HostValue all = rollSendIfAnswered(proxy.eventProxy.get(), "photos");
    for (size_t i = 0; i < host->count(all.get()); ++i) {
        const HostValue photo(host->arrayItem(all.get(), i));
        const HostValue record = rollSendIfAnswered(photo.get(), "photoInfo");
        const HostValue version = rollVersionOf(record.get());
        if (rollTruth(rollSendIfAnswered(version.get(), "showInLibrary")) && !rollTruth(rollSendIfAnswered(version.get(), "isInTrash")))
            host->arrayAppend(photos.get(), photo.get());
    }
    return photos;
}

VarnHostValue* rollAeVisibleImageRecs(const RollProxy& proxy, const VarnHostValue* const*, size_t)
{
    return rollVisiblePhotos(proxy).release();
}

// ---- the application's element

HostValue rollAlbums()
{
    if (!finishedLaunching)
        return HostValue();
    const HostValue document = rollFirstDocument();
    const HostValue albumManager = rollSendIfAnswered(document.get(), "albumMgr");
    const HostValue database = rollSendIfAnswered(albumManager.get(), "db");
    if (!database)
        return HostValue();
    HostValue proxies(host->makeArray());
    if (host->respondsToSelector(database.get(), "rollsNoCopy")) {
        const HostValue rolls = send(database.get(), "rollsNoCopy");
        for (size_t i = 0; i < host->count(rolls.get()); ++i) {
            HostValue roll(host->arrayItem(rolls.get(), i));
            const HostValue proxy = rollProxyMake(std::move(roll), HostValue());
            if (proxy)
                host->arrayAppend(proxies.get(), proxy.get());
        }
        return proxies;
    }
    if (!host->respondsToSelector(database.get(), "allEventKeys") || !host->respondsToSelector(database.get(), "rollForKey:"))
        return HostValue();
    const HostValue keys = rollSendIfAnswered(send(database.get(), "allEventKeys").get(), "asArrayOfNumbers");
    const HostValue eventClass = HostValue::string("IPEventObjCProxy");
    for (size_t i = 0; i < host->count(keys.get()); ++i) {
        const HostValue key(host->arrayItem(keys.get(), i));
        const HostValue event = send(database.get(), "rollForKey:", {key.get()});
        if (!event)
            continue;
        HostValue eventProxy = send(send(eventClass.get(), "alloc").get(), "initWithEvent:", {event.get()});
        if (!eventProxy)
            continue;
        const HostValue proxy = rollProxyMake(HostValue(), std::move(eventProxy));
        const RollProxy* made = rollProxyOf(proxy.get());
        if (made && host->count(rollVisiblePhotos(*made).get()) > 0)
            host->arrayAppend(proxies.get(), proxy.get());
    }
    return proxies;
}

VarnHostValue* rollAlbumsMethod(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    try {
        return rollAlbums().release();
    } catch (const std::exception& exception) {
        log(std::string("listing the events failed: ") + exception.what());
    } catch (...) {
        log("listing the events failed");
    }
    return nullptr;
}

} // namespace

void registerRollProxies()
{
    if (!host->declareClass(RollProxyClass, nullptr)) {
        log("the host refused the class VARNRollProxy");
        return;
    }
    const struct
    {
        const char* selector;
        VarnHostMethod method;
    } methods[] = {
        {"rkFolder", &rollMethod<&rollRkFolder>},
        {"db", &rollMethod<&rollDb>},
        {"eventID", &rollMethod<&rollEventIDMethod>},
        {"annotation", &rollMethod<&rollAnnotation>},
        {"setAnnotation:", &rollMethod<&rollSetAnnotation>},
        {"keyPhotoKey", &rollMethod<&rollKeyPhotoKey>},
        {"setKeyPhotoKey:", &rollMethod<&rollSetKeyPhotoKey>},
        {"name", &rollMethod<&rollName>},
        {"setName:", &rollMethod<&rollSetName>},
        {"setRollAttribute:forKey:", &rollMethod<&rollSetRollAttribute>},
        {"aeVisibleImageRecs", &rollMethod<&rollAeVisibleImageRecs>},
    };
    for (const auto& entry : methods) {
        if (!host->addMethod(RollProxyClass, VarnHostInstanceMethod, entry.selector, entry.method, nullptr))
            log(std::string("the host refused the event accessor ") + entry.selector);
    }
    // On the root class, as the application's class is the host's own.
    if (!host->addMethod("NSObject", VarnHostInstanceMethod, "varnRollAlbums", &rollAlbumsMethod, nullptr))
        log("the host refused the accessor varnRollAlbums");
}

} // namespace varn
