#include "StandIns/iPhoto/IPhotoEventSurface.h"

#include "StandIns/iPhoto/Album.h"
#include "StandIns/iPhoto/IPEventObjCProxy.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/IPhotoCommandSurface.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include "StandIns/Host/HostRuntime.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <map>
#include <memory>

namespace iphotostandin {

namespace {

using EventSurfaceBody = platform::Value (*)(const platform::Value& receiver, const std::vector<platform::Value>& arguments);

[[noreturn]] void eventSurfaceRefuse(const QString& text)
{
    throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), text);
}

template <class T>
std::shared_ptr<T> eventSurfaceReceiver(const platform::Value& receiver)
{
    auto object = receiver.objectAs<T>();
    if (!object)
        eventSurfaceRefuse(QStringLiteral("unrecognized selector sent to instance"));
    return object;
}

platform::Value eventSurfaceObject(std::shared_ptr<platform::Object> object)
{
    return platform::Value(std::move(object));
}

// iPhoto's window and database state that outlives the objects handing it
// out: by library, dropped with it.
struct EventSurfaceState
{
    std::weak_ptr<platform::Object> database;
    bool eventsAlbumSelected = false;
    bool showingAllEvents = false;
    std::vector<standin::Id> selectedEvents;
    int infoMode = 0;
    bool fieldEditing = false;
    QString fieldText;
    int writeTransactions = 0;
    // Key-photo UUIDs stored into event records, by event.
    std::map<standin::Id, QString> keyPhotoUuids;
};

std::map<const PhotoLibraryDatabase*, EventSurfaceState>& eventSurfaceStates()
{
    static std::map<const PhotoLibraryDatabase*, EventSurfaceState> states;
    return states;
}

EventSurfaceState& eventSurfaceState(PhotoLibraryDatabase* database)
{
    if (!database)
        eventSurfaceRefuse(QStringLiteral("no library"));
    EventSurfaceState& state = eventSurfaceStates()[database];
    const auto self = database->shared_from_this();
    if (state.database.lock() != self) {
        state = EventSurfaceState();
        state.database = self;
    }
    return state;
}

PhotoLibraryDatabase* eventSurfaceDatabaseOf(const platform::Value& receiver)
{
    if (const auto event = receiver.objectAs<IPEventObjCProxy>())
        return event->database();
    return nullptr;
}

// ---- the objects the stand-in hands out

// Classes of their own for each of iPhoto's objects the plug-in is handed:
// each knows its library, and the folder and the note their event.
#define EVENT_SURFACE_OBJECT(Name)                                                                                                         \
    class Name : public platform::Object                                                                                                  \
    {                                                                                                                                     \
        PLATFORM_OBJECT(Name, platform::Object)                                                                                           \
    public:                                                                                                                               \
        PhotoLibraryDatabase* database = nullptr;                                                                                         \
        standin::Id event = 0;                                                                                                            \
    };

EVENT_SURFACE_OBJECT(EventSurfaceKeyList)
EVENT_SURFACE_OBJECT(EventSurfaceFolder)
EVENT_SURFACE_OBJECT(EventSurfaceNote)
EVENT_SURFACE_OBJECT(EventSurfaceEventsAlbum)
EVENT_SURFACE_OBJECT(EventSurfaceEventView)
EVENT_SURFACE_OBJECT(EventSurfaceEventViewController)
EVENT_SURFACE_OBJECT(EventSurfaceModeCell)
EVENT_SURFACE_OBJECT(EventSurfaceInfoController)
EVENT_SURFACE_OBJECT(EventSurfaceSuperInfo)
EVENT_SURFACE_OBJECT(EventSurfaceTextField)
EVENT_SURFACE_OBJECT(EventSurfaceWindow)
#undef EVENT_SURFACE_OBJECT

#define EVENT_SURFACE_CLASS(Name, HostName)                                                                                                \
    const platform::Class& Name::staticClass()                                                                                            \
    {                                                                                                                                     \
        static const platform::Class cls(platform::ClassBuilder<Name>(QStringLiteral(HostName)));                                         \
        return cls;                                                                                                                       \
    }                                                                                                                                     \
    PLATFORM_REGISTER_CLASS(Name);

EVENT_SURFACE_CLASS(EventSurfaceKeyList, "IPEventKeyList")
EVENT_SURFACE_CLASS(EventSurfaceFolder, "RKFolder")
EVENT_SURFACE_CLASS(EventSurfaceNote, "RKNote")
EVENT_SURFACE_CLASS(EventSurfaceEventsAlbum, "IPEventsAlbum")
EVENT_SURFACE_CLASS(EventSurfaceEventView, "IPEventView")
EVENT_SURFACE_CLASS(EventSurfaceEventViewController, "IPEventViewController")
EVENT_SURFACE_CLASS(EventSurfaceModeCell, "IPEventModeCell")
EVENT_SURFACE_CLASS(EventSurfaceInfoController, "IPInfoController")
EVENT_SURFACE_CLASS(EventSurfaceSuperInfo, "IPSuperInfo")
EVENT_SURFACE_CLASS(EventSurfaceTextField, "IPInfoTextField")
EVENT_SURFACE_CLASS(EventSurfaceWindow, "IPArchiveWindow")
#undef EVENT_SURFACE_CLASS

template <class T>
platform::Value eventSurfaceMake(PhotoLibraryDatabase* database, standin::Id event = 0)
{
    auto object = std::make_shared<T>();
    object->database = database;
    object->event = event;
    return eventSurfaceObject(object);
}

QString eventSurfaceText(const std::vector<platform::Value>& arguments, std::size_t index)
{
    if (index >= arguments.size() || !arguments[index].isString())
        eventSurfaceRefuse(QStringLiteral("a string was expected"));
    return arguments[index].toString();
}

const standin::ContentsEvent& eventSurfaceRecord(PhotoLibraryDatabase* database, standin::Id event)
{
    const standin::ContentsEvent* record = database ? database->eventRecord(event) : nullptr;
    if (!record)
        eventSurfaceRefuse(QStringLiteral("the event is gone"));
    return *record;
}

// ---- the database: iPhoto 8's rolls, iPhoto 9's event keys, transactions

// The rolls by key, every one of them.
platform::Value eventSurfaceRolls(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto database = eventSurfaceReceiver<PhotoLibraryDatabase>(receiver);
    std::vector<standin::Id> keys;
    for (const standin::ContentsEvent& event : database->contents().events)
        keys.push_back(event.id);
    std::sort(keys.begin(), keys.end());
    platform::ValueArray rolls;
    for (const standin::Id key : keys)
        rolls.push_back(database->eventForKey(key));
    return platform::Value(std::move(rolls));
}

platform::Value eventSurfaceAllEventKeys(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return eventSurfaceMake<EventSurfaceKeyList>(eventSurfaceReceiver<PhotoLibraryDatabase>(receiver).get());
}

platform::Value eventSurfaceKeysAsNumbers(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto list = eventSurfaceReceiver<EventSurfaceKeyList>(receiver);
    platform::ValueArray keys;
    for (const standin::ContentsEvent& event : list->database->contents().events)
        keys.push_back(platform::Value::integer(event.id));
    return platform::Value(std::move(keys));
}

platform::Value eventSurfaceWaitForVersions(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    eventSurfaceReceiver<PhotoLibraryDatabase>(receiver);
    return platform::Value();
}

platform::Value eventSurfaceBeginWrite(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    ++eventSurfaceState(eventSurfaceReceiver<PhotoLibraryDatabase>(receiver).get()).writeTransactions;
    return platform::Value();
}

platform::Value eventSurfaceEndWrite(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    EventSurfaceState& state = eventSurfaceState(eventSurfaceReceiver<PhotoLibraryDatabase>(receiver).get());
    if (state.writeTransactions == 0)
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("no write transaction to end"));
    --state.writeTransactions;
    return platform::Value();
}

// ---- iPhoto 9's event proxy over its event record; the stand-in's event stands for its record

platform::Value eventSurfaceAllocEvent(const platform::Value&, const std::vector<platform::Value>&)
{
    return eventSurfaceObject(std::make_shared<IPEventObjCProxy>());
}

platform::Value eventSurfaceInitWithEvent(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    eventSurfaceReceiver<IPEventObjCProxy>(receiver);
    if (arguments.empty() || !arguments[0].objectAs<IPEventObjCProxy>())
        eventSurfaceRefuse(QStringLiteral("an event record was expected"));
    return arguments[0];
}

platform::Value eventSurfaceEventRecord(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto event = eventSurfaceReceiver<IPEventObjCProxy>(receiver);
    return event->database() ? receiver : platform::Value();
}

platform::Value eventSurfaceTitle(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value(eventSurfaceReceiver<IPEventObjCProxy>(receiver)->name());
}

// From 9.1.2 on, the event proxy's photos are those shown: none from the trash.
platform::Value eventSurfaceShownPhotos(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto event = eventSurfaceReceiver<IPEventObjCProxy>(receiver);
    platform::ValueArray shown;
    for (const platform::Value& photo : event->photos()) {
        if (const auto proxy = photo.objectAs<IPPhotoObjCProxy>(); proxy && !proxy->isInTrash())
            shown.push_back(photo);
    }
    return platform::Value(std::move(shown));
}

platform::Value eventSurfaceShowInLibrary(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto photo = eventSurfaceReceiver<IPPhotoObjCProxy>(receiver);
    return platform::Value(photo->record() != nullptr);
}

platform::Value eventSurfaceIsInTrash(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value(eventSurfaceReceiver<IPPhotoObjCProxy>(receiver)->isInTrash());
}

// ---- iPhoto 9's folder of an event: its name, notes and poster version

std::shared_ptr<EventSurfaceFolder> eventSurfaceFolder(const platform::Value& receiver)
{
    const auto folder = eventSurfaceReceiver<EventSurfaceFolder>(receiver);
    eventSurfaceRecord(folder->database, folder->event);
    return folder;
}

platform::Value eventSurfaceFolderName(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto folder = eventSurfaceFolder(receiver);
    return platform::Value(eventSurfaceRecord(folder->database, folder->event).name);
}

platform::Value eventSurfaceRenameFolder(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto folder = eventSurfaceFolder(receiver);
    standin::EventChanges changes;
    changes.name = eventSurfaceText(arguments, 0);
    folder->database->changeEvent(folder->event, changes);
    return platform::Value();
}

// The event's comment is the folder's note "comment"; none while it is empty.
platform::Value eventSurfaceNotes(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto folder = eventSurfaceFolder(receiver);
    platform::ValueDictionary notes;
    if (!eventSurfaceRecord(folder->database, folder->event).comment.isEmpty())
        notes[QStringLiteral("comment")] = eventSurfaceMake<EventSurfaceNote>(folder->database, folder->event);
    return platform::Value(std::move(notes));
}

void eventSurfaceSetComment(PhotoLibraryDatabase* database, standin::Id event, const QString& text)
{
    (void)eventSurfaceRecord(database, event);  // refuses a note of no library or no event
    standin::EventChanges changes;
    changes.comment = text;
    database->changeEvent(event, changes);
}

platform::Value eventSurfaceNoteText(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto note = eventSurfaceReceiver<EventSurfaceNote>(receiver);
    return platform::Value(eventSurfaceRecord(note->database, note->event).comment);
}

platform::Value eventSurfaceSetNoteText(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto note = eventSurfaceReceiver<EventSurfaceNote>(receiver);
    eventSurfaceSetComment(note->database, note->event, eventSurfaceText(arguments, 0));
    return platform::Value();
}

platform::Value eventSurfaceAllocNote(const platform::Value&, const std::vector<platform::Value>&)
{
    return eventSurfaceObject(std::make_shared<EventSurfaceNote>());
}

// initWithNote:propertyKey:data:attachedToModel: a new note of a folder.
platform::Value eventSurfaceInitNote(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto note = eventSurfaceReceiver<EventSurfaceNote>(receiver);
    if (arguments.size() != 4)
        eventSurfaceRefuse(QStringLiteral("four arguments were expected"));
    const QString text = eventSurfaceText(arguments, 0);
    const auto folder = arguments[3].objectAs<EventSurfaceFolder>();
    if (!folder || eventSurfaceText(arguments, 1) != QLatin1String("comment"))
        eventSurfaceRefuse(QStringLiteral("a folder's comment was expected"));
    eventSurfaceSetComment(folder->database, folder->event, text);
    note->database = folder->database;
    note->event = folder->event;
    return receiver;
}

platform::Value eventSurfacePosterUuid(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto folder = eventSurfaceFolder(receiver);
    const standin::Id key = eventSurfaceRecord(folder->database, folder->event).keyPhoto;
    return key ? platform::Value(QStringLiteral("StandInVersion-%1").arg(key)) : platform::Value();
}

// Only inside a write transaction, as iPhoto's database wants.
platform::Value eventSurfaceChangePoster(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto folder = eventSurfaceFolder(receiver);
    if (eventSurfaceState(folder->database).writeTransactions == 0)
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("a change outside a write transaction"));
    const QString uuid = eventSurfaceText(arguments, 0);
    const standin::Id photo = uuid.startsWith(QLatin1String("StandInVersion-")) ? uuid.mid(15).toLongLong() : 0;
    if (!photo)
        eventSurfaceRefuse(QStringLiteral("a version's UUID was expected"));
    standin::EventChanges changes;
    changes.keyPhoto = photo;
    folder->database->changeEvent(folder->event, changes);
    return platform::Value();
}

// ---- iPhoto 8's window: the album list, the events view, the info pane

// The album list's album of that name; the events album under iPhoto's own text for it.
platform::Value eventSurfaceAlbumWithName(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    PhotoLibraryDatabase* database = IPhotoCommandSurface::controllerDatabase(receiver);
    if (!database)
        eventSurfaceRefuse(QStringLiteral("unrecognized selector sent to instance"));
    const QString name = eventSurfaceText(arguments, 0);
    const auto bundle = platform::Bundle::main();
    const QString events = bundle ? bundle->localizedStringForKey(QStringLiteral("AEvents"), QString()) : QStringLiteral("AEvents");
    if (name == events)
        return eventSurfaceMake<EventSurfaceEventsAlbum>(database);
    for (const standin::ContentsAlbum& album : database->contents().albums) {
        if (album.name == name)
            return database->albumForKey(album.id);
    }
    return platform::Value();
}

platform::Value eventSurfaceSelectAlbum(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    PhotoLibraryDatabase* database = IPhotoCommandSurface::controllerDatabase(receiver);
    if (!database || arguments.empty())
        eventSurfaceRefuse(QStringLiteral("an album was expected"));
    EventSurfaceState& state = eventSurfaceState(database);
    state.eventsAlbumSelected = static_cast<bool>(arguments[0].objectAs<EventSurfaceEventsAlbum>());
    state.selectedEvents.clear();
    state.fieldEditing = false;
    return platform::Value();
}

template <class T>
platform::Value eventSurfaceWindowPart(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    PhotoLibraryDatabase* database = IPhotoCommandSurface::controllerDatabase(receiver);
    if (!database) {
        if (const auto part = receiver.objectAs<EventSurfaceInfoController>())
            database = part->database;
        else if (const auto field = receiver.objectAs<EventSurfaceTextField>())
            database = field->database;
    }
    if (!database)
        eventSurfaceRefuse(QStringLiteral("unrecognized selector sent to instance"));
    return eventSurfaceMake<T>(database);
}

platform::Value eventSurfaceSwitchToEventView(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    if (!IPhotoCommandSurface::controllerDatabase(receiver))
        eventSurfaceRefuse(QStringLiteral("unrecognized selector sent to instance"));
    return platform::Value();
}

// The event view controller's own outlets by key: its "show all" button cell.
platform::Value eventSurfaceViewControllerValue(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto controller = eventSurfaceReceiver<EventSurfaceEventViewController>(receiver);
    if (eventSurfaceText(arguments, 0) != QLatin1String("mModeAllButtonCell"))
        return platform::Value();
    return eventSurfaceMake<EventSurfaceModeCell>(controller->database);
}

platform::Value eventSurfaceSelectViewMode(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto controller = eventSurfaceReceiver<EventSurfaceEventViewController>(receiver);
    eventSurfaceState(controller->database).showingAllEvents = !arguments.empty() && arguments[0].objectAs<EventSurfaceModeCell>();
    return platform::Value();
}

platform::Value eventSurfaceSelectNone(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto view = eventSurfaceReceiver<EventSurfaceEventView>(receiver);
    EventSurfaceState& state = eventSurfaceState(view->database);
    state.selectedEvents.clear();
    state.fieldEditing = false;
    return platform::Value();
}

// selectEvents:selected: events of the events album, by key; others are not there to select.
platform::Value eventSurfaceSelectEvents(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto view = eventSurfaceReceiver<EventSurfaceEventView>(receiver);
    if (arguments.size() != 2 || !arguments[0].isArray())
        eventSurfaceRefuse(QStringLiteral("a list of event keys was expected"));
    EventSurfaceState& state = eventSurfaceState(view->database);
    if (!state.eventsAlbumSelected)
        return platform::Value();
    for (const platform::Value& key : arguments[0].array()) {
        const standin::Id event = key.toInt64();
        if (view->database->eventRecord(event) && arguments[1].toBool())
            state.selectedEvents.push_back(event);
    }
    return platform::Value();
}

platform::Value eventSurfaceSetInfoMode(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto controller = eventSurfaceReceiver<EventSurfaceInfoController>(receiver);
    if (arguments.size() != 2)
        eventSurfaceRefuse(QStringLiteral("two arguments were expected"));
    eventSurfaceState(controller->database).infoMode = static_cast<int>(arguments[0].toInt64());
    return platform::Value();
}

// The info pane's fields by key: the selected event's name field.
platform::Value eventSurfaceSuperInfoValue(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto info = eventSurfaceReceiver<EventSurfaceSuperInfo>(receiver);
    if (eventSurfaceText(arguments, 0) != QLatin1String("mCaptionEdit"))
        return platform::Value();
    return eventSurfaceMake<EventSurfaceTextField>(info->database);
}

platform::Value eventSurfaceSetStringValue(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto field = eventSurfaceReceiver<EventSurfaceTextField>(receiver);
    EventSurfaceState& state = eventSurfaceState(field->database);
    if (state.fieldEditing)
        state.fieldText = eventSurfaceText(arguments, 0);
    return platform::Value();
}

// The field takes typing while it is first responder; the window becoming
// first responder ends the edit, and the one selected event shown in the
// info pane takes the text as its name.
platform::Value eventSurfaceMakeFirstResponder(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto window = eventSurfaceReceiver<EventSurfaceWindow>(receiver);
    EventSurfaceState& state = eventSurfaceState(window->database);
    if (!arguments.empty() && arguments[0].objectAs<EventSurfaceTextField>()) {
        const bool oneEventShown = state.eventsAlbumSelected && state.selectedEvents.size() == 1 && state.infoMode == 1;
        state.fieldEditing = oneEventShown;
        state.fieldText = oneEventShown ? eventSurfaceRecord(window->database, state.selectedEvents.front()).name : QString();
        return platform::Value(true);
    }
    if (state.fieldEditing && state.selectedEvents.size() == 1) {
        state.fieldEditing = false;
        standin::EventChanges changes;
        changes.name = state.fieldText;
        window->database->changeEvent(state.selectedEvents.front(), changes);
    }
    return platform::Value(true);
}

// ---- the records' fields

platform::Value eventSurfaceFolderOf(const platform::Value& record)
{
    const auto event = record.objectAs<IPEventObjCProxy>();
    return event && event->record() ? eventSurfaceMake<EventSurfaceFolder>(event->database(), event->key()) : platform::Value();
}

struct EventSurfaceEntry
{
    const char* className;
    const char* selector;
    int since; // the first version answering it, as major * 10000 + minor * 100 + patch
    int until; // the first version no longer answering it; 0: none
    EventSurfaceBody body;
    standinhost::HostMethodSide side = standinhost::HostMethodSide::Instance;
};

const EventSurfaceEntry eventSurfaceEntries[] = {
    {"PhotoLibraryDatabase", "rollsNoCopy", 80000, 90000, &eventSurfaceRolls},
    {"PhotoLibraryDatabase", "allEventKeys", 90000, 0, &eventSurfaceAllEventKeys},
    {"IPEventKeyList", "asArrayOfNumbers", 90000, 0, &eventSurfaceKeysAsNumbers},
    {"PhotoLibraryDatabase", "waitForAllVersionsToLoad", 90000, 0, &eventSurfaceWaitForVersions},
    {"PhotoLibraryDatabase", "beginWriteTransaction", 90000, 0, &eventSurfaceBeginWrite},
    {"PhotoLibraryDatabase", "endTransaction", 90000, 0, &eventSurfaceEndWrite},
    {"IPEventObjCProxy", "alloc", 90000, 0, &eventSurfaceAllocEvent, standinhost::HostMethodSide::Class},
    {"IPEventObjCProxy", "initWithEvent:", 90000, 0, &eventSurfaceInitWithEvent},
    {"IPEventObjCProxy", "event", 90000, 0, &eventSurfaceEventRecord},
    {"IPEventObjCProxy", "title", 90000, 0, &eventSurfaceTitle},
    {"IPEventObjCProxy", "photos", 90102, 0, &eventSurfaceShownPhotos},
    {"IPPhotoObjCProxy", "showInLibrary", 90000, 0, &eventSurfaceShowInLibrary},
    {"IPPhotoObjCProxy", "isInTrash", 90000, 0, &eventSurfaceIsInTrash},
    {"RKFolder", "name", 90000, 0, &eventSurfaceFolderName},
    {"RKFolder", "changeName:", 90000, 90102, &eventSurfaceRenameFolder},
    {"RKFolder", "setName:", 90102, 0, &eventSurfaceRenameFolder},
    {"RKFolder", "notesDictionary", 90000, 0, &eventSurfaceNotes},
    {"RKFolder", "posterVersionUuid", 90000, 0, &eventSurfacePosterUuid},
    {"RKFolder", "changePosterVersionUuid:", 90000, 0, &eventSurfaceChangePoster},
    {"RKNote", "note", 90000, 0, &eventSurfaceNoteText},
    {"RKNote", "setNote:", 90000, 0, &eventSurfaceSetNoteText},
    {"RKNote", "alloc", 90000, 0, &eventSurfaceAllocNote, standinhost::HostMethodSide::Class},
    {"RKNote", "initWithNote:propertyKey:data:attachedToModel:", 90000, 0, &eventSurfaceInitNote},
    {"IPWindowController", "eventView", 80000, 90000, &eventSurfaceWindowPart<EventSurfaceEventView>},
    {"IPWindowController", "eventViewController", 80000, 90000, &eventSurfaceWindowPart<EventSurfaceEventViewController>},
    {"IPWindowController", "switchToEventView", 80000, 90000, &eventSurfaceSwitchToEventView},
    {"IPWindowController", "infoController", 80000, 90000, &eventSurfaceWindowPart<EventSurfaceInfoController>},
    {"IPAlbumViewController", "albumWithName:", 80000, 90000, &eventSurfaceAlbumWithName},
    {"IPAlbumViewController", "selectAlbum:", 80000, 90000, &eventSurfaceSelectAlbum},
    {"IPEventViewController", "valueForKey:", 80000, 90000, &eventSurfaceViewControllerValue},
    {"IPEventViewController", "selectViewMode:", 80000, 90000, &eventSurfaceSelectViewMode},
    {"IPEventView", "selectNone", 80000, 90000, &eventSurfaceSelectNone},
    {"IPEventView", "selectEvents:selected:", 80000, 90000, &eventSurfaceSelectEvents},
    {"IPInfoController", "superInfo", 80000, 90000, &eventSurfaceWindowPart<EventSurfaceSuperInfo>},
    {"IPInfoController", "setMode:withAnimation:", 80000, 90000, &eventSurfaceSetInfoMode},
    {"IPSuperInfo", "valueForKey:", 80000, 90000, &eventSurfaceSuperInfoValue},
    {"IPInfoTextField", "window", 80000, 90000, &eventSurfaceWindowPart<EventSurfaceWindow>},
    {"IPInfoTextField", "setStringValue:", 80000, 90000, &eventSurfaceSetStringValue},
    {"IPArchiveWindow", "makeFirstResponder:", 80000, 90000, &eventSurfaceMakeFirstResponder},
};

int eventSurfaceVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.value(0).toInt() * 10000 + parts.value(1).toInt() * 100 + parts.value(2).toInt();
}

// The byte offsets of iPhoto 9's event record fields, as iPhoto lays them out.
struct EventSurfaceEventLayout
{
    int folder, eventID, keyPhotoUuid;
};

EventSurfaceEventLayout eventSurfaceEventLayout(int running)
{
    if (running >= 90102)
        return {124, 148, 168};
    if (running >= 90101)
        return {80, 104, 124};
    return {76, 100, 120};
}

} // namespace

int IPhotoEventSurface::openWriteTransactions(const PhotoLibraryDatabase& database)
{
    const auto found = eventSurfaceStates().find(&database);
    return found == eventSurfaceStates().end() ? 0 : found->second.writeTransactions;
}

void IPhotoEventSurface::declare(const QString& version, const QStringList& withdrawn)
{
    using standinhost::HostRuntime;
    const int running = eventSurfaceVersion(version);
    for (const EventSurfaceEntry& entry : eventSurfaceEntries) {
        const QString className = QString::fromLatin1(entry.className);
        const QString selector = QString::fromLatin1(entry.selector);
        if (running < entry.since || (entry.until != 0 && running >= entry.until) || withdrawn.contains(className + QLatin1Char(' ') + selector))
            continue;
        HostRuntime::define(className, entry.side, selector, entry.body);
    }

    const QString event = QStringLiteral("IPEventObjCProxy");
    const QString photo = QStringLiteral("IPPhotoObjCProxy");
    const auto field = [](const QString& className, const QString& name, HostRuntime::FieldReader reader) {
        HostRuntime::defineRecordField(className, name, std::move(reader));
    };
    const auto self = [](const platform::Value& record) { return record; };
    if (running < 90000) {
        // The stand-in's event stands for its roll record and its event row,
        // its photo for its photo-info record and photo row.
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8Roll"), 8, QStringLiteral("photoInfoList"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8Roll"), 12, QStringLiteral("photoInfoCount"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8Roll"), 80, QStringLiteral("eventRow"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8EventRow"), 4, QStringLiteral("uniqueID"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8EventRow"), 8, QStringLiteral("keyPhotoKey"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8EventRow"), 12, QStringLiteral("rowName"));
        HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto8EventRow"), 16, QStringLiteral("rowComment"));
        HostRuntime::defineRecordLayout(photo, QStringLiteral("IPhoto8PhotoInfo"), 12, QStringLiteral("photoRow"));
        HostRuntime::defineRecordLayout(photo, QStringLiteral("IPhoto8PhotoRow"), 16, QStringLiteral("shown"));
        HostRuntime::defineRecordLayout(photo, QStringLiteral("IPhoto8PhotoRow"), 17, QStringLiteral("shown"));
        HostRuntime::defineRecordLayout(photo, QStringLiteral("IPhoto8PhotoRow"), 18, QStringLiteral("hidden"));
        field(event, QStringLiteral("photoInfoList"), [](const platform::Value& record) {
            const auto roll = record.objectAs<IPEventObjCProxy>();
            const standin::ContentsEvent* row = roll ? roll->record() : nullptr;
            return row ? platform::Value(roll->database()->photosForKeys(row->photos)) : platform::Value();
        });
        field(event, QStringLiteral("photoInfoCount"), [](const platform::Value& record) {
            const auto roll = record.objectAs<IPEventObjCProxy>();
            const standin::ContentsEvent* row = roll ? roll->record() : nullptr;
            return row ? platform::Value::integer(std::int64_t(row->photos.size())) : platform::Value();
        });
        field(event, QStringLiteral("eventRow"), self);
        // The row's texts are never nil: empty when the event has none.
        field(event, QStringLiteral("rowName"), [](const platform::Value& record) {
            const auto roll = record.objectAs<IPEventObjCProxy>();
            return roll && roll->record() ? platform::Value(roll->name().isNull() ? QStringLiteral("") : roll->name()) : platform::Value();
        });
        field(event, QStringLiteral("rowComment"), [](const platform::Value& record) {
            const auto roll = record.objectAs<IPEventObjCProxy>();
            return roll && roll->record() ? platform::Value(roll->comment().isNull() ? QStringLiteral("") : roll->comment())
                                          : platform::Value();
        });
        // A photo out of the trash is shown.
        field(photo, QStringLiteral("shown"), [](const platform::Value& record) {
            const auto row = record.objectAs<IPPhotoObjCProxy>();
            return platform::Value::integer(row && row->record() && !row->isInTrash() ? 1 : 0);
        });
        return;
    }
    const EventSurfaceEventLayout layout = eventSurfaceEventLayout(running);
    HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto9Event"), 4, QStringLiteral("db"));
    HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto9Event"), layout.folder, QStringLiteral("folder"));
    HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto9Event"), layout.eventID, QStringLiteral("uniqueID"));
    HostRuntime::defineRecordLayout(event, QStringLiteral("IPhoto9Event"), layout.keyPhotoUuid, QStringLiteral("keyPhotoUuid"));
    field(event, QStringLiteral("db"), [](const platform::Value& record) {
        PhotoLibraryDatabase* database = eventSurfaceDatabaseOf(record);
        return database ? platform::Value(database->shared_from_this()) : platform::Value();
    });
    field(event, QStringLiteral("folder"), &eventSurfaceFolderOf);
    // What iPhoto last stored there; the key photo's UUID until then.
    field(event, QStringLiteral("keyPhotoUuid"), [](const platform::Value& record) {
        const auto proxy = record.objectAs<IPEventObjCProxy>();
        const standin::ContentsEvent* row = proxy ? proxy->record() : nullptr;
        if (!row)
            return platform::Value();
        const EventSurfaceState& state = eventSurfaceState(proxy->database());
        if (const auto stored = state.keyPhotoUuids.find(row->id); stored != state.keyPhotoUuids.end())
            return platform::Value(stored->second);
        return row->keyPhoto ? platform::Value(QStringLiteral("StandInVersion-%1").arg(row->keyPhoto)) : platform::Value();
    });
    HostRuntime::defineRecordFieldWriter(event, QStringLiteral("keyPhotoUuid"), [](const platform::Value& record, const platform::Value& value) {
        const auto proxy = record.objectAs<IPEventObjCProxy>();
        if (!proxy || !proxy->record() || !value.isString())
            eventSurfaceRefuse(QStringLiteral("a version's UUID was expected"));
        eventSurfaceState(proxy->database()).keyPhotoUuids[proxy->key()] = value.toString();
    });
    if (running < 90102) {
        HostRuntime::defineRecordLayout(photo, QStringLiteral("IPhoto9PhotoInfo"), 240, QStringLiteral("versionUuid"));
        field(photo, QStringLiteral("versionUuid"), [](const platform::Value& record) {
            const auto proxy = record.objectAs<IPPhotoObjCProxy>();
            return proxy && proxy->record() ? platform::Value(QStringLiteral("StandInVersion-%1").arg(proxy->key())) : platform::Value();
        });
    }
}

} // namespace iphotostandin
