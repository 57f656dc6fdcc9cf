#include "Varnel/Source/ShellServices/VLScriptingServer.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/ShellServices/VLScriptingTerminology.h"
#include "Varnel/Source/ShellServices/VLSingleInstance.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Files/Trash.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using platform::AEDescriptor;
using platform::AEScriptCommand;
using platform::AEStatus;
using platform::FourCharCode;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;
using namespace vlscripting;

namespace {

// One object (or property of one) that a specifier names.
struct ScriptReference {
    enum class Kind { Application, Library, Album, Photo, Event, Property };
    Kind kind = Kind::Application;
    std::shared_ptr<VLLibrary> library;
    // The album, photo or event, of the library's display snapshot.
    VLManagedObject* object = nullptr;
    // Kind::Property: the property, and the kind of its owner (named by the fields above).
    FourCharCode property;
    Kind ownerKind = Kind::Application;
};
using Kind = ScriptReference::Kind;

enum class Outcome { Done, Wait, Failed };

// Waiting for one snapshot after another, a script never waits longer than
// this many loads.
constexpr int MaximumWaits = 64;

std::shared_ptr<VLLibraryManager>& installedManager()
{
    static std::shared_ptr<VLLibraryManager> manager;
    return manager;
}

std::mutex shortcutOpenerMutex;
VLScriptingServer::ShortcutOpener& shortcutOpener()
{
    static VLScriptingServer::ShortcutOpener opener;
    return opener;
}

// The code of a library that cannot be made where it was asked for.
constexpr std::int32_t NoLocationError = 1104;
constexpr std::int32_t LibraryInTrashError = 1106;

// A file URL of a script: 'furl', or text holding a file URL or an absolute
// path. Nothing for anything else.
std::optional<QUrl> scriptFileURL(const AEDescriptor& value)
{
    QUrl url;
    if (value.type() == FileURLType) {
        url = QUrl::fromEncoded(value.data(), QUrl::StrictMode);
    } else {
        const std::optional<QString> text = aeTextValue(value);
        if (!text || text->isEmpty())
            return std::nullopt;
        url = text->startsWith(u'/') ? QUrl::fromLocalFile(*text) : QUrl(*text, QUrl::StrictMode);
    }
    if (!url.isValid() || !url.isLocalFile() || !url.toLocalFile().startsWith(u'/'))
        return std::nullopt;
    return url;
}

FourCharCode classOfKind(Kind kind)
{
    switch (kind) {
    case Kind::Application: return ApplicationClass;
    case Kind::Library: return LibraryClass;
    case Kind::Album: return AlbumClass;
    case Kind::Photo: return PhotoClass;
    case Kind::Event: return EventClass;
    case Kind::Property: break;
    }
    return PropertyClass;
}

QString objectName(const ScriptReference& reference)
{
    switch (reference.kind) {
    case Kind::Library: return reference.library->name();
    case Kind::Album: return static_cast<VLAlbum*>(reference.object)->name();
    case Kind::Photo: return static_cast<VLPhoto*>(reference.object)->name();
    case Kind::Event: return static_cast<VLEvent*>(reference.object)->name();
    default: return QString();
    }
}

std::int64_t objectID(const ScriptReference& reference)
{
    if (reference.kind == Kind::Photo)
        return static_cast<VLPhoto*>(reference.object)->idValue();
    return static_cast<VLContainer*>(reference.object)->idValue();
}

FourCharCode typeCodeOf(const AEDescriptor& descriptor)
{
    std::uint32_t code = 0;
    if (descriptor.dataSize() == sizeof code)
        descriptor.getData(&code, sizeof code);
    return FourCharCode(code);
}

AEDescriptor typeDescriptor(FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(aetype::Type, &value, sizeof value);
}

// Performs one command. While a display snapshot loads it keeps the command
// suspended and itself alive (through its observation), and performs the
// command again from the start once the load has ended.
class ScriptEvaluation : public std::enable_shared_from_this<ScriptEvaluation>
{
public:
    ScriptEvaluation(std::shared_ptr<VLLibraryManager> manager, std::shared_ptr<AEScriptCommand> command)
        : m_manager(std::move(manager))
        , m_command(std::move(command))
    {
    }

    AEDescriptor perform();

private:
    AEDescriptor performOnce();
    AEDescriptor getData();
    AEDescriptor setData();
    AEDescriptor count();
    AEDescriptor make();
    void open();

    Outcome resolve(const AEDescriptor& specifier, std::vector<ScriptReference>& result, bool& many);
    Outcome select(const std::vector<ScriptReference>& containers, FourCharCode elementClass, FourCharCode form,
                   const AEDescriptor& keyData, std::vector<ScriptReference>& result, bool& many);
    Outcome elements(const ScriptReference& container, FourCharCode elementClass, std::vector<ScriptReference>& result);
    // The library's display snapshot is current: Done; loading: Wait; not loadable: Failed.
    Outcome snapshotReady(const std::shared_ptr<VLLibrary>& library);
    AEDescriptor valueOf(const ScriptReference& reference);
    AEDescriptor specifierOf(const ScriptReference& reference) const;

    Outcome fail(AEStatus number, const QString& text)
    {
        m_errorNumber = number;
        m_errorText = text;
        return Outcome::Failed;
    }
    void waitForSnapshot();

    const std::shared_ptr<VLLibraryManager> m_manager;
    const std::shared_ptr<AEScriptCommand> m_command;
    AEStatus m_errorNumber = aestatus::NoError;
    QString m_errorText;
    // The library whose snapshot the command waits for.
    std::shared_ptr<VLLibrary> m_waitingFor;
    // Loads are asked for once per library and command.
    std::set<const VLLibrary*> m_loadsRequested;
    int m_waits = 0;
    bool m_rerunQueued = false;
    // The open command answers by itself.
    bool m_handedOver = false;
    platform::ObservationToken m_loadObservation;
};

AEDescriptor ScriptEvaluation::perform()
{
    m_errorNumber = aestatus::NoError;
    m_errorText.clear();
    m_waitingFor.reset();
    const AEDescriptor result = performOnce();
    if (m_handedOver)
        return result;
    if (m_waitingFor) {
        if (++m_waits <= MaximumWaits) {
            waitForSnapshot();
            return AEDescriptor();
        }
        fail(aestatus::EventFailed, QStringLiteral("The library “%1” is still being read.").arg(m_waitingFor->name()));
    }
    if (m_errorNumber != aestatus::NoError) {
        m_command->setScriptErrorNumber(m_errorNumber);
        m_command->setScriptErrorString(m_errorText);
    }
    // A command suspended for a load answers now; one never suspended is
    // answered by the handler with this result.
    m_command->resumeExecutionWithResult(result);
    return result;
}

void ScriptEvaluation::waitForSnapshot()
{
    m_command->suspendExecution();
    const std::shared_ptr<VLArchive> archive = m_waitingFor->displayArchive();
    m_rerunQueued = false;
    // The observation holds this evaluation until the load has ended.
    const std::shared_ptr<ScriptEvaluation> self = shared_from_this();
    m_loadObservation = platform::observe(
        *archive, QStringLiteral("isLoading"), platform::ObservingOption::New,
        [self](platform::Object& observed, const platform::KeyValueChange&) {
            if (static_cast<VLArchive&>(observed).isLoading() || self->m_rerunQueued)
                return;
            self->m_rerunQueued = true;
            // After the snapshot has finished telling its observers.
            platform::MainQueue::async([self] {
                self->m_loadObservation = platform::ObservationToken();
                try {
                    self->perform();
                } catch (const std::exception& exception) {
                    // Out of the handler now: answered here as the event server would.
                    const auto* own = dynamic_cast<const platform::Exception*>(&exception);
                    self->m_command->setScriptErrorNumber(aestatus::EventFailed);
                    self->m_command->setScriptErrorString(own ? own->reason() : QString::fromUtf8(exception.what()));
                    self->m_command->resumeExecutionWithResult(AEDescriptor());
                }
            });
        });
}

AEDescriptor ScriptEvaluation::performOnce()
{
    AEDescriptor value;
    const FourCharCode eventClass = m_command->event().attribute(aetype::KeyEventClass, aetype::Type, value)
                                        == aestatus::NoError
                                    ? typeCodeOf(value)
                                    : FourCharCode();
    const FourCharCode eventID = m_command->event().attribute(aetype::KeyEventID, aetype::Type, value)
                                         == aestatus::NoError
                                     ? typeCodeOf(value)
                                     : FourCharCode();
    if (eventClass == CoreSuite && eventID == GetDataEvent)
        return getData();
    if (eventClass == CoreSuite && eventID == SetDataEvent)
        return setData();
    if (eventClass == CoreSuite && eventID == CountEvent)
        return count();
    if (eventClass == CoreSuite && eventID == CreateEvent)
        return make();
    if (eventClass == RequiredSuite && eventID == OpenEvent) {
        open();
        return AEDescriptor();
    }
    fail(aestatus::EventNotHandled, QString());
    return AEDescriptor();
}

AEDescriptor ScriptEvaluation::getData()
{
    std::vector<ScriptReference> references;
    bool many = false;
    if (resolve(m_command->directParameter(), references, many) != Outcome::Done)
        return AEDescriptor();
    std::vector<AEDescriptor> values;
    values.reserve(references.size());
    for (const ScriptReference& reference : references) {
        values.push_back(valueOf(reference));
        if (m_errorNumber != aestatus::NoError)
            return AEDescriptor();
    }
    if (!many)
        return values.empty() ? AEDescriptor() : values.front();
    AEDescriptor list = AEDescriptor::createList();
    for (const AEDescriptor& item : values)
        list.putItem(0, item);
    return list;
}

AEDescriptor ScriptEvaluation::setData()
{
    std::vector<ScriptReference> references;
    bool many = false;
    if (resolve(m_command->directParameter(), references, many) != Outcome::Done)
        return AEDescriptor();
    const AEDescriptor data = m_command->parameter(DataParameter);
    for (const ScriptReference& reference : references) {
        if (reference.kind != Kind::Property || reference.ownerKind != Kind::Library
            || reference.property != URLProperty) {
            fail(NotModifiableError, QStringLiteral("Can't set that."));
            return AEDescriptor();
        }
    }
    const std::optional<QString> text = aeTextValue(data);
    if (!text || text->isEmpty()) {
        fail(aestatus::WrongDataType, QStringLiteral("A library's file URL must be a file URL or a path."));
        return AEDescriptor();
    }
    const QUrl url = text->startsWith(u'/') ? QUrl::fromLocalFile(*text) : QUrl(*text);
    if (!url.isLocalFile() || !url.toLocalFile().startsWith(u'/')) {
        fail(aestatus::WrongDataType, QStringLiteral("A library's file URL must be a file URL or a path."));
        return AEDescriptor();
    }
    // A record may point only at a library folder that no other record holds:
    // the record's saved iPhoto preferences are written into that folder.
    const QString path = VLLibraryIdentity::canonicalPath(url.toLocalFile());
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir() || !VLLibrary::isValidLibraryAtPath(path)) {
        fail(aestatus::WrongDataType, QStringLiteral("A library's file URL must name a library folder."));
        return AEDescriptor();
    }
    std::set<const VLLibrary*> targets;
    for (const ScriptReference& reference : references)
        targets.insert(reference.library.get());
    for (const std::shared_ptr<VLLibrary>& library : m_manager->libraries()) {
        const bool held = VLLibraryIdentity::isSameLibrary(library->path(), path);
        if (held && (!targets.count(library.get()) || targets.size() > 1)) {
            fail(NotModifiableError, QStringLiteral("Another library of the catalogue is at that folder."));
            return AEDescriptor();
        }
    }
    if (targets.size() > 1) {
        fail(NotModifiableError, QStringLiteral("Two libraries cannot be at one folder."));
        return AEDescriptor();
    }
    for (const ScriptReference& reference : references)
        reference.library->setPath(path);
    return AEDescriptor();
}

AEDescriptor ScriptEvaluation::count()
{
    std::vector<ScriptReference> references;
    bool many = false;
    if (resolve(m_command->directParameter(), references, many) != Outcome::Done)
        return AEDescriptor();
    const AEDescriptor* elementClass = m_command->event().itemForKey(ClassParameter);
    std::int64_t total = 0;
    if (!elementClass) {
        total = std::int64_t(references.size());
    } else {
        for (const ScriptReference& container : references) {
            std::vector<ScriptReference> found;
            if (elements(container, typeCodeOf(*elementClass), found) != Outcome::Done)
                return AEDescriptor();
            total += std::int64_t(found.size());
        }
    }
    return platform::aeIntegerDescriptor(total);
}

AEDescriptor ScriptEvaluation::make()
{
    const AEDescriptor* elementClass = m_command->event().itemForKey(ClassParameter);
    if (!elementClass || typeCodeOf(*elementClass) != LibraryClass) {
        fail(aestatus::EventFailed, QStringLiteral("Only libraries can be made."));
        return AEDescriptor();
    }

    // Everything the command names is checked before anything is made.
    std::optional<QUrl> location;
    std::optional<QString> name;
    if (const AEDescriptor* properties = m_command->event().itemForKey(PropertiesParameter)) {
        if (!properties->isRecord()) {
            fail(aestatus::WrongDataType, QStringLiteral("The properties of a new library must be a record."));
            return AEDescriptor();
        }
        if (const AEDescriptor* url = properties->itemForKey(URLProperty)) {
            location = scriptFileURL(*url);
            if (!location) {
                fail(aestatus::WrongDataType, QStringLiteral("A library's file URL must be a file URL or a path."));
                return AEDescriptor();
            }
        }
        if (const AEDescriptor* text = properties->itemForKey(NameProperty)) {
            name = aeTextValue(*text);
            if (!name) {
                fail(aestatus::WrongDataType, QStringLiteral("A library's name must be text."));
                return AEDescriptor();
            }
        }
    }

    // The place: among the libraries (beginning or end), or before or after one of them.
    FourCharCode position = EndPosition;
    std::shared_ptr<VLLibrary> neighbour;
    if (const AEDescriptor* place = m_command->event().itemForKey(InsertHereParameter)) {
        const AEDescriptor* object = place->type() == InsertionLocationType ? place->itemForKey(InsertionObjectKey)
                                                                            : nullptr;
        const AEDescriptor* kpos = place->type() == InsertionLocationType ? place->itemForKey(InsertionPositionKey)
                                                                          : nullptr;
        if (!object || !kpos) {
            fail(aestatus::WrongDataType, QStringLiteral("A new library can only be placed among the libraries."));
            return AEDescriptor();
        }
        position = typeCodeOf(*kpos);
        if (position != BeforePosition && position != AfterPosition && position != BeginningPosition
            && position != EndPosition) {
            fail(aestatus::WrongDataType, QStringLiteral("A new library can only be placed among the libraries."));
            return AEDescriptor();
        }
        std::vector<ScriptReference> references;
        bool many = false;
        if (resolve(*object, references, many) != Outcome::Done)
            return AEDescriptor();
        const bool amongLibraries =
            (references.size() == 1 && references.front().kind == Kind::Application)
            || (many && std::all_of(references.begin(), references.end(),
                                    [](const ScriptReference& r) { return r.kind == Kind::Library; }));
        if (amongLibraries) {
            position = position == BeforePosition || position == BeginningPosition ? BeginningPosition : EndPosition;
        } else if (references.size() == 1 && references.front().kind == Kind::Library
                   && (position == BeforePosition || position == AfterPosition)) {
            neighbour = references.front().library;
        } else {
            fail(aestatus::WrongDataType, QStringLiteral("A new library can only be placed among the libraries."));
            return AEDescriptor();
        }
    }

    platform::ErrorPtr error;
    const std::shared_ptr<VLLibrary> library = VLScriptingServer::newLibrary(*m_manager, location, name, &error);
    if (!library) {
        fail(static_cast<AEStatus>(error ? error->code() : aestatus::EventFailed),
             error ? error->localizedDescription() : QString());
        return AEDescriptor();
    }

    const std::vector<std::shared_ptr<VLLibrary>> libraries = m_manager->libraries();
    std::uint32_t index = position == BeginningPosition ? 0 : std::uint32_t(libraries.size());
    if (neighbour) {
        const auto found = std::find(libraries.begin(), libraries.end(), neighbour);
        if (found == libraries.end()) {
            fail(aestatus::NoSuchObject, QStringLiteral("The library to place the new one beside has left."));
            return AEDescriptor();
        }
        index = std::uint32_t(found - libraries.begin()) + (position == AfterPosition ? 1 : 0);
    }
    VLScriptingServer::insertInLibraries(*m_manager, library, index);
    return library->objectSpecifier();
}

// The files of an open request (as a second start of the program sends
// them): file URLs, alone or in a list, an empty list naming none. False
// for anything else.
bool requestedFiles(const AEDescriptor& direct, QStringList* paths)
{
    const auto take = [paths](const AEDescriptor& item) {
        if (item.type() != FileURLType)
            return false;
        const QUrl url = QUrl::fromEncoded(item.data());
        if (url.isLocalFile())
            paths->append(url.toLocalFile());
        return true;
    };
    if (!direct.isList())
        return take(direct);
    std::int32_t count = 0;
    direct.count(count);
    for (std::int32_t index = 1; index <= count; ++index) {
        if (!take(*direct.itemAt(index)))
            return false;
    }
    return true;
}

void ScriptEvaluation::open()
{
    // Files handed over by a second start: the library folders among them join the catalogue.
    if (QStringList paths; requestedFiles(m_command->directParameter(), &paths)) {
        VLScriptingServer::openFiles(paths, m_manager);
        return;
    }
    std::vector<ScriptReference> references;
    bool many = false;
    if (resolve(m_command->directParameter(), references, many) != Outcome::Done)
        return;
    if (references.size() != 1 || references.front().kind != Kind::Library) {
        fail(aestatus::WrongDataType, QStringLiteral("Only one library at a time can be opened."));
        return;
    }
    m_handedOver = true;
    references.front().library->handleOpenScriptCommand(m_command);
}

Outcome ScriptEvaluation::resolve(const AEDescriptor& specifier, std::vector<ScriptReference>& result, bool& many)
{
    result.clear();
    many = false;
    if (specifier.type() == aetype::Null) {
        result.push_back(ScriptReference());
        return Outcome::Done;
    }
    if (specifier.isList()) {
        // A list of specifiers names what each of them names.
        many = true;
        std::int32_t items = 0;
        specifier.count(items);
        for (std::int32_t index = 1; index <= items; ++index) {
            std::vector<ScriptReference> named;
            bool itemMany = false;
            if (const Outcome outcome = resolve(*specifier.itemAt(index), named, itemMany); outcome != Outcome::Done)
                return outcome;
            result.insert(result.end(), named.begin(), named.end());
        }
        return Outcome::Done;
    }
    if (specifier.type() != aetype::ObjectSpecifier)
        return fail(aestatus::WrongDataType, QStringLiteral("That is no object."));
    const AEDescriptor* desiredClass = specifier.itemForKey(aetype::KeyDesiredClass);
    const AEDescriptor* container = specifier.itemForKey(aetype::KeyContainer);
    const AEDescriptor* form = specifier.itemForKey(aetype::KeyForm);
    const AEDescriptor* keyData = specifier.itemForKey(aetype::KeyData);
    if (!desiredClass || !form || !keyData)
        return fail(aestatus::WrongDataType, QStringLiteral("That is no object."));

    std::vector<ScriptReference> containers;
    bool containersMany = false;
    const Outcome outcome = resolve(container ? *container : AEDescriptor(), containers, containersMany);
    if (outcome != Outcome::Done)
        return outcome;
    many = containersMany;

    if (typeCodeOf(*form) == PropertyForm) {
        const FourCharCode property = typeCodeOf(*keyData);
        for (const ScriptReference& owner : containers) {
            if (owner.kind == Kind::Property)
                return fail(aestatus::NoSuchObject, QStringLiteral("A property has no properties."));
            ScriptReference reference = owner;
            reference.kind = Kind::Property;
            reference.ownerKind = owner.kind;
            reference.property = property;
            result.push_back(std::move(reference));
        }
        return Outcome::Done;
    }
    return select(containers, typeCodeOf(*desiredClass), typeCodeOf(*form), *keyData, result, many);
}

Outcome ScriptEvaluation::select(const std::vector<ScriptReference>& containers, FourCharCode elementClass,
                                 FourCharCode form, const AEDescriptor& keyData, std::vector<ScriptReference>& result,
                                 bool& many)
{
    for (const ScriptReference& container : containers) {
        // A photo by its id is looked up, not searched for among every photo.
        if (form == UniqueIDForm && elementClass == PhotoClass && container.kind == Kind::Library) {
            if (const Outcome ready = snapshotReady(container.library); ready != Outcome::Done)
                return ready;
            const std::optional<QString> identifier = aeTextValue(keyData);
            VLPhoto* photo = identifier ? container.library->valueInScriptingPhotosWithUniqueID(*identifier) : nullptr;
            if (!photo)
                return fail(aestatus::NoSuchObject, QStringLiteral("Can't get that photo."));
            ScriptReference reference;
            reference.kind = Kind::Photo;
            reference.library = container.library;
            reference.object = photo;
            result.push_back(std::move(reference));
            continue;
        }

        std::vector<ScriptReference> candidates;
        if (const Outcome outcome = elements(container, elementClass, candidates); outcome != Outcome::Done)
            return outcome;
        if (form == IndexForm) {
            std::int64_t index = 0;
            if (keyData.type() == aetype::AbsoluteOrdinal) {
                const FourCharCode ordinal = typeCodeOf(keyData);
                if (ordinal == AllOrdinal) {
                    many = true;
                    result.insert(result.end(), candidates.begin(), candidates.end());
                    continue;
                }
                const auto size = std::int64_t(candidates.size());
                if (ordinal == FirstOrdinal)
                    index = 1;
                else if (ordinal == LastOrdinal)
                    index = size;
                else if (ordinal == MiddleOrdinal)
                    index = (size + 1) / 2;
                else if (ordinal == AnyOrdinal)
                    index = size > 0 ? 1 + std::int64_t(QRandomGenerator::global()->bounded(quint64(size))) : 0;
                else
                    return fail(BadKeyFormError, QStringLiteral("That index is not understood."));
            } else {
                const std::optional<std::int64_t> number = platform::aeIntegerValue(keyData);
                if (!number)
                    return fail(aestatus::WrongDataType, QStringLiteral("An index must be a number."));
                index = *number < 0 ? std::int64_t(candidates.size()) + *number + 1 : *number;
            }
            if (index < 1 || index > std::int64_t(candidates.size()))
                return fail(IllegalIndexError, QStringLiteral("Invalid index."));
            result.push_back(candidates[std::size_t(index - 1)]);
            continue;
        }
        if (form == NameForm || form == UniqueIDForm) {
            const std::optional<QString> key = form == NameForm || elementClass == LibraryClass
                                                   ? aeTextValue(keyData)
                                                   : std::optional<QString>();
            const std::optional<std::int64_t> id = key ? std::nullopt : platform::aeIntegerValue(keyData);
            if (!key && !id)
                return fail(aestatus::WrongDataType, QStringLiteral("That identifier is not understood."));
            bool found = false;
            for (const ScriptReference& candidate : candidates) {
                const bool matches = form == NameForm                ? objectName(candidate) == *key
                                     : candidate.kind == Kind::Library ? candidate.library->GUID() == *key
                                                                       : objectID(candidate) == *id;
                if (matches) {
                    result.push_back(candidate);
                    found = true;
                    break;
                }
            }
            if (!found)
                return fail(aestatus::NoSuchObject, QStringLiteral("Can't get that object."));
            continue;
        }
        return fail(BadKeyFormError, QStringLiteral("Objects can't be named that way."));
    }
    return Outcome::Done;
}

Outcome ScriptEvaluation::elements(const ScriptReference& container, FourCharCode elementClass,
                                   std::vector<ScriptReference>& result)
{
    result.clear();
    if (container.kind == Kind::Application && elementClass == LibraryClass) {
        for (const std::shared_ptr<VLLibrary>& library : m_manager->libraries()) {
            ScriptReference reference;
            reference.kind = Kind::Library;
            reference.library = library;
            result.push_back(std::move(reference));
        }
        return Outcome::Done;
    }
    if (container.kind != Kind::Library
        || (elementClass != AlbumClass && elementClass != PhotoClass && elementClass != EventClass))
        return fail(aestatus::NoSuchObject, QStringLiteral("Can't get those elements."));
    if (const Outcome ready = snapshotReady(container.library); ready != Outcome::Done)
        return ready;

    const auto add = [&](Kind kind, const auto& objects) {
        result.reserve(objects.size());
        for (VLManagedObject* object : objects) {
            ScriptReference reference;
            reference.kind = kind;
            reference.library = container.library;
            reference.object = object;
            result.push_back(std::move(reference));
        }
    };
    if (elementClass == AlbumClass)
        add(Kind::Album, container.library->scriptingAlbums());
    else if (elementClass == PhotoClass)
        add(Kind::Photo, container.library->scriptingPhotos());
    else
        add(Kind::Event, container.library->scriptingEvents());
    return Outcome::Done;
}

Outcome ScriptEvaluation::snapshotReady(const std::shared_ptr<VLLibrary>& library)
{
    const std::shared_ptr<VLArchive> archive = library->displayArchive();
    if (!archive)
        return fail(aestatus::NoSuchObject, QStringLiteral("The library “%1” has no contents.").arg(library->name()));
    if (m_loadsRequested.insert(library.get()).second) {
        try {
            archive->loadWithDefaultOperationInBackground(true, true, {});
        } catch (const platform::Exception& exception) {
            // No reader for the folder: the script hears why, as from a handler.
            return fail(aestatus::EventFailed, exception.reason());
        }
    }
    if (archive->isLoading()) {
        m_waitingFor = library;
        return Outcome::Wait;
    }
    if (!archive->isLoaded()) {
        if (const platform::ErrorPtr error = archive->loadError())
            return fail(static_cast<AEStatus>(error->code()), error->localizedDescription());
        return fail(aestatus::EventFailed,
                    QStringLiteral("The contents of the library “%1” could not be read.").arg(library->name()));
    }
    return Outcome::Done;
}

AEDescriptor ScriptEvaluation::specifierOf(const ScriptReference& reference) const
{
    switch (reference.kind) {
    case Kind::Application:
        return AEDescriptor();
    case Kind::Library:
        return reference.library->objectSpecifier();
    default:
        return AEDescriptor::createObjectSpecifier(classOfKind(reference.kind), reference.library->objectSpecifier(),
                                                   UniqueIDForm, platform::aeIntegerDescriptor(objectID(reference)));
    }
}

AEDescriptor ScriptEvaluation::valueOf(const ScriptReference& reference)
{
    if (reference.kind != Kind::Property)
        return specifierOf(reference);
    ScriptReference owner = reference;
    owner.kind = reference.ownerKind;
    if (reference.property == ClassProperty)
        return typeDescriptor(classOfKind(owner.kind));
    if (owner.kind != Kind::Application) {
        if (reference.property == NameProperty)
            return platform::aeTextDescriptor(objectName(owner));
        if (reference.property == IDProperty) {
            return owner.kind == Kind::Library ? platform::aeTextDescriptor(owner.library->GUID())
                                               : platform::aeIntegerDescriptor(objectID(owner));
        }
        if (reference.property == URLProperty && owner.kind == Kind::Library)
            return AEDescriptor::create(FileURLType, owner.library->URL().toEncoded());
    }
    fail(aestatus::NoSuchObject, QStringLiteral("Can't get that property."));
    return AEDescriptor();
}

AEDescriptor performCommand(const std::shared_ptr<AEScriptCommand>& command)
{
    std::shared_ptr<VLLibraryManager> manager = installedManager();
    if (!manager)
        manager = VLLibraryManager::sharedManager();
    return std::make_shared<ScriptEvaluation>(std::move(manager), command)->perform();
}

constexpr std::pair<FourCharCode, FourCharCode> ServedEvents[] = {
    {CoreSuite, GetDataEvent},
    {CoreSuite, SetDataEvent},
    {CoreSuite, CountEvent},
    {CoreSuite, CreateEvent},
    {RequiredSuite, OpenEvent},
};

} // namespace

bool VLScriptingServer::start(const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                              platform::ErrorPtr* error)
{
    return start(QStringList(), filesToOpen, bundleIdentifier, error);
}

bool VLScriptingServer::start(const QStringList& urlsToOpen, const QList<QUrl>& filesToOpen,
                              const QString& bundleIdentifier, platform::ErrorPtr* error)
{
    if (VLSingleInstance::claim(urlsToOpen, filesToOpen, bundleIdentifier, error) != VLSingleInstance::Claim::Running)
        return false;
    if (!platform::AEEventServer::isServing())
        (void)platform::AEEventServer::start(bundleIdentifier);
    installHandlers();
    return true;
}

void VLScriptingServer::installHandlers(const std::shared_ptr<VLLibraryManager>& manager)
{
    installedManager() = manager;
    for (const auto& [eventClass, eventID] : ServedEvents)
        platform::AEEventServer::installEventHandler(eventClass, eventID, AEScriptCommand::handler(performCommand));
}

void VLScriptingServer::removeHandlers()
{
    for (const auto& [eventClass, eventID] : ServedEvents)
        platform::AEEventServer::removeEventHandler(eventClass, eventID);
    installedManager().reset();
}

std::shared_ptr<VLLibrary> VLScriptingServer::newLibrary(VLLibraryManager& manager, const std::optional<QUrl>& location,
                                                         const std::optional<QString>& name, platform::ErrorPtr* error)
{
    if (!location) {
        platform::setError(error, errorWithDomainCodeDescriptionRecoverySuggestion(
                                      VLErrorDomain, NoLocationError,
                                      ZRLocalizedStringWithDefaultValue(
                                          QStringLiteral("VLAppController.applescriptNewLibrary.noLocationMessage"),
                                          QStringLiteral("No location was specified for the new library")),
                                      QString()));
        return nullptr;
    }
    const QString path = QFileInfo(location->toLocalFile()).absoluteFilePath();
    // A library made in a trash goes when the trash is emptied, and the
    // catalogue never takes one from there.
    if (platform::isInTrash(path) || platform::isInTrash(QFileInfo(path).absolutePath())) {
        platform::setError(
            error, errorWithDomainCodeDescriptionRecoverySuggestion(
                       VLErrorDomain, LibraryInTrashError,
                       ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryManager.libraryInTrashError.description"),
                                                         QStringLiteral("Library in trash")),
                       ZRLocalizedStringWithDefaultValue(
                           QStringLiteral("VLScriptingServer.newLibraryInTrash.recoverySuggestion"),
                           QStringLiteral("A library cannot be made in the trash. Choose a folder outside it."))));
        return nullptr;
    }
    platform::ErrorPtr failure;
    const std::shared_ptr<VLLibrary> library = manager.libraryWithPath(path, true, true, &failure);
    if (!library) {
        platform::setError(error, failure ? failure : errorWithDomainCodeDescriptionRecoverySuggestion(
                                                          VLErrorDomain, NoLocationError,
                                                          QStringLiteral("The library could not be made."), QString()));
        return nullptr;
    }
    if (name)
        library->setName(*name);
    return library;
}

void VLScriptingServer::insertInLibraries(VLLibraryManager& manager, const std::shared_ptr<VLLibrary>& library,
                                          std::uint32_t index)
{
    if (!library)
        return;
    const std::vector<std::shared_ptr<VLLibrary>> libraries = manager.libraries();
    const auto found = std::find(libraries.begin(), libraries.end(), library);
    if (found != libraries.end()) {
        const auto place = std::uint32_t(found - libraries.begin());
        manager.removeObjectFromLibrariesAtIndex(place);
        if (place < index)
            --index;
    }
    manager.insertObjectInLibrariesAtIndex(library, std::min(index, manager.countOfLibraries()));
}

void VLScriptingServer::setShortcutOpener(ShortcutOpener opener)
{
    std::lock_guard lock(shortcutOpenerMutex);
    shortcutOpener() = std::move(opener);
}

bool VLScriptingServer::isShortcutPath(const QString& path)
{
    return QFileInfo(path).suffix() == QLatin1String("vlshortcut");
}

void VLScriptingServer::openFiles(const QStringList& paths, const std::shared_ptr<VLLibraryManager>& manager)
{
    std::shared_ptr<VLLibraryManager> catalogue = manager ? manager : installedManager();
    if (!catalogue)
        catalogue = VLLibraryManager::sharedManager();
    QStringList libraries;
    const auto addLibraries = [&] {
        if (!libraries.isEmpty())
            (void)catalogue->addLibrariesFromPaths(libraries, nullptr);
        libraries.clear();
    };
    for (const QString& path : paths) {
        if (isShortcutPath(path) && QFileInfo(path).isFile()) {
            addLibraries();
            ShortcutOpener opener;
            {
                std::lock_guard lock(shortcutOpenerMutex);
                opener = shortcutOpener();
            }
            if (opener)
                (void)opener(path);
        } else if (QFileInfo(path).isDir() && VLLibrary::isValidLibraryAtPath(path)) {
            libraries.append(path);
        }
    }
    addLibraries();
}
