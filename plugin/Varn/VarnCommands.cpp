#include "plugin/Varn/VarnCommands.h"

#include "plugin/Varn/VarnEditCommand.h"
#include "plugin/Varn/VarnHost.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

extern "C" {
const char* ZRLocalizedString(const char* key);
extern int varnMajorVersionNumber;
extern int varnSecondVersionNumber;
}

namespace varn {

namespace {

// The library document: the first of the application's documents.
HostValue commandDocument()
{
    const HostValue application = send(HostValue::string("NSApplication").get(), "sharedApplication");
    const HostValue documents = send(application.get(), "documents");
    if (host->count(documents.get()) == 0)
        return HostValue();
    return HostValue(host->arrayItem(documents.get(), 0));
}

// The receiver's answer to the selector, when it answers it; nothing otherwise.
HostValue commandAsk(const VarnHostValue* receiver, const char* selector)
{
    if (!receiver || !host->respondsToSelector(receiver, selector))
        return HostValue();
    return send(receiver, selector);
}

bool commandHasParameter(const VarnHostCommand* command, const char* keyword)
{
    return HostValue(host->commandRawParameter(command, keyword)).get() != nullptr;
}

std::string commandDescription(const VarnHostValue* value)
{
    switch (host->kind(value)) {
    case VarnHostValueNone:
        return "(null)";
    case VarnHostValueString:
        return host->stringValue(value);
    case VarnHostValueInteger:
        return std::to_string(host->integerValue(value));
    case VarnHostValueArray: {
        std::string text = "(";
        for (size_t i = 0; i < host->count(value); ++i) {
            const HostValue item(host->arrayItem(value, i));
            text += (i ? ", " : "") + commandDescription(item.get());
        }
        return text + ")";
    }
    case VarnHostValueObject: {
        const HostValue description = send(value, "description");
        return description.kind() == VarnHostValueString ? description.text() : "<object>";
    }
    default:
        return "<value>";
    }
}

// ---- 'ADDK': a new keyword

VarnHostValue* performNewKeyword(VarnHostCommand* command)
{
    const HostValue document = commandDocument();
    const HostValue database = commandAsk(document.get(), "db");
    const HostValue manager = commandAsk(database.get(), "keywordMgr");
    if (!manager)
        return nullptr;
    const HostValue name(host->commandDirectParameter(command));
    HostValue keyword;
    if (name.kind() == VarnHostValueString) {
        if (host->respondsToSelector(manager.get(), "findOrAddKeywordToKeywordListByString:")) {
            send(manager.get(), "findOrAddKeywordToKeywordListByString:", {name.get()});
        } else if (host->respondsToSelector(manager.get(), "findOrAddKeywordByString:")) {
            keyword = send(manager.get(), "findOrAddKeywordByString:", {name.get()});
            if (host->respondsToSelector(manager.get(), "keywordList") && host->respondsToSelector(manager.get(), "setKeywordList:")) {
                const HostValue list = send(manager.get(), "keywordList");
                bool listed = false;
                for (size_t i = 0; i < host->count(list.get()) && !listed; ++i)
                    listed = HostValue(host->arrayItem(list.get(), i)).isString(name.text().c_str());
                if (!listed) {
                    HostValue extended(list.kind() == VarnHostValueArray ? host->copyValue(list.get()) : host->makeArray());
                    host->arrayAppend(extended.get(), name.get());
                    send(manager.get(), "setKeywordList:", {extended.get()});
                }
            }
        }
    }
    if (commandHasParameter(command, "DBUG")) {
        const HostValue keywords = commandAsk(manager.get(), "keywords");
        const HostValue list = commandAsk(manager.get(), "keywordList");
        const std::string text = "scriptCommand = " + std::string("VARNNewKeywordScriptCommand") + "; keywords = " + commandDescription(keywords.get())
                                 + "; keywordList = " + commandDescription(list.get());
        return host->makeString(text.c_str());
    }
    return keyword.release();
}

// ---- 'NEWA': a new album, folder or smart album

// The album to put a new one of the group after: the last of its group, or nothing.
HostValue lastAlbumInGroup(std::int64_t group, const HostValue& manager)
{
    const HostValue number(host->makeInteger(group));
    if (host->respondsToSelector(manager.get(), "lastAlbumInGroup:"))
        return send(manager.get(), "lastAlbumInGroup:", {number.get()});
    if (!host->respondsToSelector(manager.get(), "endIndexOfGroup:") || !host->respondsToSelector(manager.get(), "albumAtIndex:"))
        return HostValue();
    const HostValue index = send(manager.get(), "endIndexOfGroup:", {number.get()});
    if (index.kind() != VarnHostValueInteger || host->integerValue(index.get()) == INT64_MAX)
        return HostValue();
    return send(manager.get(), "albumAtIndex:", {index.get()});
}

std::string commandFormat(const char* format, const std::string& value)
{
    std::string text = format;
    const std::size_t at = text.find("%@");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// A boolean of an archived dictionary: a number's truth; NO when absent.
bool commandTruth(const HostValue& value)
{
    switch (value.kind()) {
    case VarnHostValueBoolean:
        return host->booleanValue(value.get()) != 0;
    case VarnHostValueInteger:
        return host->integerValue(value.get()) != 0;
    case VarnHostValueReal:
        return host->realValue(value.get()) != 0.0;
    default:
        return false;
    }
}

// An archive from another library, decoded by the host in strict mode:
// only the property-list kinds and the classes named are made. Nothing and
// the decoder's reason when it cannot be read.
HostValue commandUnarchive(const VarnHostValue* data, bool keyed, std::initializer_list<const char*> classes, std::string* problem)
{
    const std::vector<const char*> allowed(classes);
    VarnHostValue* reason = nullptr;
    HostValue root(host->unarchiveStrictly(data, keyed ? 1 : 0, allowed.data(), allowed.size(), &reason));
    const HostValue held(reason);
    if (!root)
        *problem = held ? held.text() : std::string("The smart album's data could not be read.");
    return root;
}

// Gives a new smart album the conditions the event's 'ALDT' carries: iPhoto
// 8's switches and filters, iPhoto 9's query. False and the reason when the
// data cannot be read; the album is then not added.
bool commandApplySmartAlbumData(VarnHostCommand* command, const HostValue& album, std::string* problem)
{
    const HostValue data(host->commandRawParameterData(command, "ALDT"));
    if (varnMajorVersionNumber < 9) {
        const HostValue settings = commandUnarchive(data.get(), false, {}, problem);
        if (!settings)
            return false;
        if (settings.kind() != VarnHostValueDictionary) {
            *problem = "The smart album's data holds no dictionary.";
            return false;
        }
        const struct
        {
            const char* key;
            const char* setter;
        } switches[] = {{"matchAllFilters", "setMatchAllFilters:"},
                        {"activeFilterBar", "setActiveFilterBar:"},
                        {"keepRollsTogether", "setKeepRollsTogether:"}};
        for (const auto& entry : switches) {
            const HostValue on(host->makeBoolean(commandTruth(settings.item(entry.key)) ? 1 : 0));
            send(album.get(), entry.setter, {on.get()});
        }
        const HostValue filterData = settings.item("filterArrayData");
        if (!filterData)
            return true;
        const HostValue filters = commandUnarchive(filterData.get(), false, {"Filter", "KeyMgr"}, problem);
        if (!filters)
            return false;
        if (filters.kind() != VarnHostValueArray) {
            *problem = "The smart album's conditions are not a list.";
            return false;
        }
        for (size_t i = 0; i < host->count(filters.get()); ++i)
            send(album.get(), "addFilter:", {HostValue(host->arrayItem(filters.get(), i)).get()});
        return true;
    }
    const HostValue info = commandUnarchive(data.get(), true, {"HgLockedDictionary", "HgLockedArray", "HgLockedSet"}, problem);
    if (!info)
        return false;
    if (info.kind() != VarnHostValueDictionary) {
        *problem = "The smart album's query holds no dictionary.";
        return false;
    }
    const HostValue allocated = send(HostValue::string("RKMultiItemQuery").get(), "alloc");
    const HostValue query = send(allocated.get(), "initWithInfoDictionary:", {info.get()});
    if (!query) {
        *problem = "The smart album's query could not be made.";
        return false;
    }
    send(album.get(), "setFilter:", {query.get()});
    return true;
}

VarnHostValue* performNewAlbum(VarnHostCommand* command)
{
    const HostValue document = commandDocument();
    const HostValue manager = commandAsk(document.get(), "albumMgr");
    if (!manager || !host->respondsToSelector(manager.get(), "addAlbum:withName:afterAlbum:")
        || !host->respondsToSelector(manager.get(), "archiveAlbum"))
        return nullptr;
    const auto fail = [command](const std::string& text) -> VarnHostValue* {
        host->setCommandError(command, 6, text.c_str());
        return nullptr;
    };
    const HostValue name(host->commandDirectParameter(command));
    if (name.kind() != VarnHostValueString)
        return fail(commandFormat("Invalid album name %@", commandDescription(name.get())));
    const HostValue type(host->commandArgument(command, "AlbumType"));
    std::int64_t code = 0x616c626d; // 'albm'
    if (type) {
        if (type.kind() != VarnHostValueInteger)
            return fail(commandFormat("Invalid album type %@", commandDescription(type.get())));
        code = host->integerValue(type.get());
    }
    const char* className = nullptr;
    std::int64_t group = 0;
    switch (code) {
    case 0x616c626d: // 'albm'
        className = "Album";
        group = 8192;
        break;
    case 0x666c6472: // 'fldr'
        className = "FolderAlbum";
        group = 2048;
        break;
    case 0x736d7274: // 'smrt'
        className = "FilterAlbum";
        group = 4096;
        break;
    default:
        return fail(commandFormat("Invalid album type %@", std::to_string(code)));
    }
    HostValue after = lastAlbumInGroup(group, manager);
    if (!after)
        after = send(manager.get(), "archiveAlbum");
    const HostValue album = send(HostValue::string(className).get(), "new");
    if (!album)
        return fail(std::string("Could not make an album of the class ") + className);
    send(album.get(), "setName:", {name.get()});
    const HostValue yes(host->makeBoolean(1));
    send(album.get(), "setPersistent:", {yes.get()});
    const HostValue database = send(manager.get(), "db");
    send(album.get(), "setDB:", {database.get()});
    if (code == 0x736d7274 && commandHasParameter(command, "ALDT")) {
        std::string problem;
        if (!commandApplySmartAlbumData(command, album, &problem))
            return fail(problem);
    }
    const HostValue added = send(manager.get(), "addAlbum:withName:afterAlbum:", {album.get(), name.get(), after.get()});
    if (!added)
        return fail("The album could not be added to the library.");
    return host->retain(album.get());
}

// ---- 'ASSK': keywords assigned to photos through iPhoto's own commands

// A one-entry parameter dictionary for a host command.
HostValue commandParameters(std::initializer_list<std::pair<const char*, const VarnHostValue*>> entries)
{
    HostValue parameters(host->makeDictionary());
    for (const auto& [keyword, value] : entries) {
        if (value)
            host->dictionarySet(parameters.get(), keyword, value);
    }
    return parameters;
}

// Runs one of iPhoto's commands; its error number (0: none) and text.
int commandRunHost(const char* eventClass, const char* eventID, const HostValue& parameters, std::string* errorText = nullptr)
{
    int number = 0;
    VarnHostValue* text = nullptr;
    HostValue(host->performHostCommandWithError(eventClass, eventID, parameters.get(), &number, &text));
    const HostValue held(text);
    if (errorText)
        *errorText = held.text();
    return number;
}

VarnHostValue* performAssignKeyword(VarnHostCommand* command)
{
    const HostValue keywordSpecifiers(host->commandSpecifiers(command, "----"));
    HostValue keywords(host->makeArray());
    for (size_t i = 0; i < host->count(keywordSpecifiers.get()); ++i) {
        const HostValue specifier(host->arrayItem(keywordSpecifiers.get(), i));
        const HostValue found = send(specifier.get(), "objectsByEvaluatingSpecifier");
        for (size_t j = 0; j < host->count(found.get()); ++j)
            host->arrayAppend(keywords.get(), HostValue(host->arrayItem(found.get(), j)).get());
    }
    HostValue photos(host->commandSpecifiers(command, "PHOT"));
    if (!photos)
        photos = HostValue(host->makeArray());

    int failedNumber = 0;
    std::string failedText;
    for (size_t i = 0; i < host->count(photos.get()); ++i) {
        const HostValue photo(host->arrayItem(photos.get(), i));
        const int selected = commandRunHost("iPho", "isal", commandParameters({{"----", photo.get()}}));
        if (selected != 0 && failedNumber == 0) {
            failedNumber = selected;
            failedText = ZRLocalizedString("Could not select photo");
        }
        if (failedNumber != 0)
            continue;
        for (size_t k = 0; k < host->count(keywords.get()); ++k) {
            const HostValue keyword(host->arrayItem(keywords.get(), k));
            const HostValue name = send(keyword.get(), "name");
            // A keyword left off the photo must not pass as assigned.
            std::string text;
            const int assigned = commandRunHost("iPho", "akwd", commandParameters({{"strg", name.get()}}), &text);
            if (assigned != 0 && failedNumber == 0) {
                failedNumber = assigned;
                failedText = text;
            }
        }
    }
    if (commandHasParameter(command, "DBUG")) {
        const std::string text = "scriptCommand = VARNAssignKeywordScriptCommand, keywordSpecifiers = " + commandDescription(keywordSpecifiers.get())
                                 + ", keywords = " + commandDescription(keywords.get()) + ", photos = " + commandDescription(photos.get());
        return host->makeString(text.c_str());
    }
    if (failedNumber != 0)
        host->setCommandError(command, failedNumber, failedText.c_str());
    return nullptr;
}

// ---- 'ADD ': photos into an album, or an album into a folder

bool commandIsKindOf(const VarnHostValue* object, const char* className)
{
    if (host->kind(object) != VarnHostValueObject)
        return false;
    const HostValue name = HostValue::string(className);
    const HostValue answer = send(object, "isKindOfClass:", {name.get()});
    return host->booleanValue(answer.get()) != 0;
}

bool commandSameObject(const VarnHostValue* one, const VarnHostValue* other)
{
    const HostValue first(host->recordField(one, "uniqueID"));
    const HostValue second(host->recordField(other, "uniqueID"));
    return first && second && host->integerValue(first.get()) == host->integerValue(second.get());
}

void commandMoveAlbumIntoFolder(const HostValue& album, const HostValue& folder)
{
    if (!commandIsKindOf(folder.get(), "FolderAlbum") || commandSameObject(album.get(), folder.get()))
        return;
    const HostValue controller = commandAsk(commandDocument().get(), "controller");
    const HostValue albums = commandAsk(controller.get(), "albumViewController");
    if (!albums || !host->respondsToSelector(albums.get(), "moveAlbum:beforeIndex:newParent:"))
        return;
    if (host->respondsToSelector(albums.get(), "_recursiveExpandItem:group:subgroup:")) {
        const HostValue group = send(folder.get(), "group");
        const HostValue subgroup = send(folder.get(), "subgroup");
        send(albums.get(), "_recursiveExpandItem:group:subgroup:", {folder.get(), group.get(), subgroup.get()});
    } else if (host->respondsToSelector(albums.get(), "_recursiveExpandAlbum:group:")) {
        const HostValue group = send(folder.get(), "group");
        send(albums.get(), "_recursiveExpandAlbum:group:", {folder.get(), group.get()});
    } else if (host->respondsToSelector(albums.get(), "_recursiveExpandAlbum:")) {
        send(albums.get(), "_recursiveExpandAlbum:", {folder.get()});
    }
    // iPhoto 9.4 puts a moved album first; before, it goes last.
    std::int64_t index = 0;
    if (!(varnMajorVersionNumber >= 9 && varnSecondVersionNumber >= 4))
        index = static_cast<std::int64_t>(host->count(send(folder.get(), "aeChildren").get()));
    const HostValue at(host->makeInteger(index));
    send(albums.get(), "moveAlbum:beforeIndex:newParent:", {album.get(), at.get(), folder.get()});
}

VarnHostValue* performAdd(VarnHostCommand* command)
{
    const HostValue entries(host->commandSpecifiers(command, "----"));
    if (host->count(entries.get()) == 0)
        return nullptr;
    const HostValue container(host->commandArgument(command, "ToContainer"));
    const HostValue first(host->arrayItem(entries.get(), 0));
    const HostValue named = send(first.get(), "objectsByEvaluatingSpecifier");
    if (host->count(named.get()) == 1) {
        const HostValue object(host->arrayItem(named.get(), 0));
        if (commandIsKindOf(object.get(), "Album")) {
            commandMoveAlbumIntoFolder(object, container);
            return nullptr;
        }
    }
    // Every photo that can be added is; the first failed add's error is the
    // reply's, so that a photo left out of the album is never taken as added.
    int failedNumber = 0;
    std::string failedText;
    for (size_t i = 0; i < host->count(entries.get()); ++i) {
        const HostValue entry(host->arrayItem(entries.get(), i));
        std::string text;
        const int added = commandRunHost("iPho", "iadd", commandParameters({{"----", entry.get()}, {"insh", container.get()}}), &text);
        if (added != 0 && failedNumber == 0) {
            failedNumber = added;
            failedText = text;
        }
    }
    if (failedNumber != 0)
        host->setCommandError(command, failedNumber, failedText.c_str());
    return nullptr;
}

// ---- 'TRSH': photos to iPhoto's trash, one remove each

// Every photo that can be removed is; the first failed remove's error is
// the reply's, so that a photo left in the library is never taken as trashed.
VarnHostValue* performMoveToTrash(VarnHostCommand* command)
{
    const HostValue photos(host->commandSpecifiers(command, "----"));
    int failedNumber = 0;
    std::string failedText;
    for (size_t i = 0; i < host->count(photos.get()); ++i) {
        const HostValue photo(host->arrayItem(photos.get(), i));
        std::string text;
        const int removed = commandRunHost("iPho", "remv", commandParameters({{"----", photo.get()}}), &text);
        if (removed != 0 && failedNumber == 0) {
            failedNumber = removed;
            failedText = text;
        }
    }
    if (failedNumber != 0)
        host->setCommandError(command, failedNumber, failedText.c_str());
    return nullptr;
}

// ---- 'RGFC': thumbnails or face tiles rebuilt

VarnHostValue* performRegenerateFaces(VarnHostCommand* command)
{
    // The photos the specifiers name; anything else is passed over.
    const HostValue specifiers(host->commandSpecifiers(command, "----"));
    HostValue photos(host->makeArray());
    for (size_t i = 0; i < host->count(specifiers.get()); ++i) {
        const HostValue specifier(host->arrayItem(specifiers.get(), i));
        const HostValue found = send(specifier.get(), "objectsByEvaluatingSpecifier");
        for (size_t j = 0; j < host->count(found.get()); ++j) {
            const HostValue object(host->arrayItem(found.get(), j));
            if (host->respondsToSelector(object.get(), "photoInfo"))
                host->arrayAppend(photos.get(), object.get());
        }
    }
    const HostValue thumbType(host->commandArgument(command, "thumbType"));
    const bool thumbnails = host->booleanValue(thumbType.get()) != 0;
    const HostValue database = commandAsk(commandDocument().get(), "db");

    bool regenerated = false;
    if (varnMajorVersionNumber >= 9 && varnSecondVersionNumber >= 3) {
        if (host->classRespondsToSelector("IPGenerateThumbsOperation", VarnHostInstanceMethod,
                                          "initWithPhotosNeedingThumbs:photosNeedingFaceTiles:forLibrary:")
            && host->classRespondsToSelector("HgRidList", VarnHostClassMethod, "listFromNumbers:")) {
            HostValue numbers(host->makeArray());
            for (size_t i = 0; i < host->count(photos.get()); ++i) {
                const HostValue photo(host->arrayItem(photos.get(), i));
                host->arrayAppend(numbers.get(), HostValue(host->recordField(photo.get(), "uniqueID")).get());
            }
            const HostValue list = send(HostValue::string("HgRidList").get(), "listFromNumbers:", {numbers.get()});
            const HostValue allocated = send(HostValue::string("IPGenerateThumbsOperation").get(), "alloc");
            const HostValue operation = send(allocated.get(), "initWithPhotosNeedingThumbs:photosNeedingFaceTiles:forLibrary:",
                                             {thumbnails ? list.get() : nullptr, thumbnails ? nullptr : list.get(), database.get()});
            if (operation) {
                const HostValue yes(host->makeBoolean(1));
                if (thumbnails) {
                    send(operation.get(), "setGenerateSmallThumbs:", {yes.get()});
                    send(operation.get(), "setAutoRotate:", {yes.get()});
                } else {
                    send(operation.get(), "setGenerateFaces:", {yes.get()});
                }
                send(operation.get(), "start");
                regenerated = true;
            }
        }
    } else {
        const HostValue detector = commandAsk(database.get(), "faceDetector");
        if (detector) {
            for (size_t i = 0; i < host->count(photos.get()); ++i) {
                const HostValue photo(host->arrayItem(photos.get(), i));
                const HostValue record = send(photo.get(), "photoInfo");
                send(detector.get(), "regenerateAllFaceTilesForImage:", {record.get()});
            }
            regenerated = true;
        }
    }
    // Varnel logs a failed batch and goes on; a silent success would hide
    // that nothing was rebuilt.
    if (!regenerated)
        host->setCommandError(command, -10000, "This version of iPhoto can neither regenerate thumbnails nor face tiles.");
    return nullptr;
}

// ---- 'RVRT': no revert is defined for a photo; an honest error instead

VarnHostValue* performRevert(VarnHostCommand* command)
{
    host->setCommandError(command, -10000, "Reverting a photo to its original is not supported.");
    return nullptr;
}

// A command body as the host calls it: nothing it throws crosses into the host.
template <VarnHostValue* (*Body)(VarnHostCommand*)>
VarnHostValue* commandEntry(void*, VarnHostCommand* command)
{
    try {
        return Body(command);
    } catch (const std::exception& exception) {
        log(std::string("a command failed: ") + exception.what());
        host->setCommandError(command, -10000, exception.what());
    } catch (...) {
        log("a command failed");
        host->setCommandError(command, -10000, "The command failed.");
    }
    return nullptr;
}

} // namespace

void registerCommands()
{
    const struct
    {
        const char* commandClass;
        VarnHostCommandFunction perform;
    } commands[] = {
        {"VARNNewKeywordScriptCommand", &commandEntry<&performNewKeyword>},
        {"VARNAssignKeywordScriptCommand", &commandEntry<&performAssignKeyword>},
        {"VARNNewAlbumScriptCommand", &commandEntry<&performNewAlbum>},
        {"VARNMoveToTrashScriptCommand", &commandEntry<&performMoveToTrash>},
        {"VARNAddScriptCommand", &commandEntry<&performAdd>},
        {"VARNRegenerateFacesScriptCommand", &commandEntry<&performRegenerateFaces>},
        {"VARNRevertScriptCommand", &commandEntry<&performRevert>},
        {"VARNEditScriptCommand", &commandEntry<&performEditCommand>},
    };
    for (const auto& entry : commands) {
        if (!host->registerCommandClass(entry.commandClass, entry.perform, nullptr))
            log(std::string("the host refused the command class ") + entry.commandClass);
    }
}

} // namespace varn
