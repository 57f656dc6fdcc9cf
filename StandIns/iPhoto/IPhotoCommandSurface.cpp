#include "StandIns/iPhoto/IPhotoCommandSurface.h"

#include "StandIns/iPhoto/Album.h"
#include "StandIns/iPhoto/AlbumManager.h"
#include "StandIns/iPhoto/Filter.h"
#include "StandIns/iPhoto/IPEventObjCProxy.h"
#include "StandIns/iPhoto/IPhotoEditSurface.h"
#include "StandIns/iPhoto/IPhotoEventSurface.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/KeywordManager.h"
#include "StandIns/iPhoto/PhotoDocument.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/RKMultiItemQuery.h"

#include "StandIns/Host/HostRuntime.h"
#include "StandIns/Library/IPhoto8Schema.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/TypedStreamArchiver.h"

#include <limits>

namespace iphotostandin {

namespace {

using CommandSurfaceBody = platform::Value (*)(const platform::Value& receiver, const std::vector<platform::Value>& arguments);

template <class T>
std::shared_ptr<T> commandSurfaceReceiver(const platform::Value& receiver)
{
    auto object = receiver.objectAs<T>();
    if (!object)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("unrecognized selector sent to instance"));
    return object;
}

QString commandSurfaceText(const std::vector<platform::Value>& arguments, std::size_t index)
{
    if (index >= arguments.size() || !arguments[index].isString())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a string was expected"));
    return arguments[index].toString();
}

platform::Value commandSurfaceKeywordManager(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value(std::static_pointer_cast<platform::Object>(commandSurfaceReceiver<PhotoLibraryDatabase>(receiver)->keywordManager()));
}

platform::Value commandSurfaceFindOrAddKeyword(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    return commandSurfaceReceiver<KeywordManager>(receiver)->findOrAddKeyword(commandSurfaceText(arguments, 0));
}

platform::Value commandSurfaceFindOrAddKeywordToList(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    commandSurfaceReceiver<KeywordManager>(receiver)->findOrAddKeywordToList(commandSurfaceText(arguments, 0));
    return platform::Value();
}

platform::Value commandSurfaceKeywordList(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    platform::ValueArray names;
    for (const QString& name : commandSurfaceReceiver<KeywordManager>(receiver)->keywordList())
        names.push_back(platform::Value(name));
    return platform::Value(std::move(names));
}

platform::Value commandSurfaceSetKeywordList(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto manager = commandSurfaceReceiver<KeywordManager>(receiver);
    if (arguments.empty() || !arguments[0].isArray())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a list of names was expected"));
    QStringList names;
    for (const platform::Value& name : arguments[0].array())
        names << name.toString();
    manager->setKeywordList(names);
    return platform::Value();
}

// ---- albums

// iPhoto's album groups, by container type.
std::int64_t commandSurfaceGroupOfType(const QString& type)
{
    if (type == QLatin1String("albm"))
        return 8192;
    if (type == QLatin1String("fldr"))
        return 2048;
    if (type == QLatin1String("smrt"))
        return 4096;
    return 0;
}

std::int64_t commandSurfaceGroupOf(const Album& album)
{
    if (!album.isUnsaved())
        return album.record() ? commandSurfaceGroupOfType(album.record()->type) : 0;
    if (dynamic_cast<const FolderAlbum*>(&album))
        return 2048;
    if (dynamic_cast<const FilterAlbum*>(&album))
        return 4096;
    return 8192;
}

std::int64_t commandSurfaceInteger(const std::vector<platform::Value>& arguments, std::size_t index)
{
    if (index >= arguments.size() || arguments[index].kind() != platform::Value::Kind::Integer)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a number was expected"));
    return arguments[index].toInt64();
}

PhotoLibraryDatabase* commandSurfaceDatabaseOf(const AlbumManager& manager)
{
    const auto database = manager.db().objectAs<PhotoLibraryDatabase>();
    if (!database)
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("the album manager has no library"));
    return database.get();
}

// The index in the manager's albums of the last top-level album of the group; -1: none.
std::int64_t commandSurfaceEndIndex(const AlbumManager& manager, std::int64_t group)
{
    const auto& albums = commandSurfaceDatabaseOf(manager)->contents().albums;
    std::int64_t found = -1;
    // iPhoto 8's own albums (its Last 12 Months is an album too) are in groups of their own.
    const bool iPhoto8 = commandSurfaceDatabaseOf(manager)->libraryVersion().format == standin::LibraryFormat::IPhoto8;
    for (std::size_t i = 0; i < albums.size(); ++i) {
        if (iPhoto8 && albums[i].id >= standin::IPhoto8Album::Library)
            continue;
        if (albums[i].parent == 0 && commandSurfaceGroupOfType(albums[i].type) == group)
            found = std::int64_t(i);
    }
    return found;
}

template <class T>
platform::Value commandSurfaceNewAlbum(const platform::Value&, const std::vector<platform::Value>&)
{
    return platform::Value(std::static_pointer_cast<platform::Object>(std::make_shared<T>()));
}

std::shared_ptr<Album> commandSurfaceUnsavedAlbum(const platform::Value& receiver)
{
    const auto album = commandSurfaceReceiver<Album>(receiver);
    if (!album->isUnsaved())
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("the album is in the library already"));
    return album;
}

platform::Value commandSurfaceSetAlbumName(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    commandSurfaceUnsavedAlbum(receiver)->setPendingName(commandSurfaceText(arguments, 0));
    return platform::Value();
}

platform::Value commandSurfaceIgnore(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    commandSurfaceReceiver<platform::Object>(receiver);
    return platform::Value();
}

platform::Value commandSurfaceAlbumGroup(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value::integer(commandSurfaceGroupOf(*commandSurfaceReceiver<Album>(receiver)));
}

platform::Value commandSurfaceAlbumSubgroup(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    commandSurfaceReceiver<Album>(receiver);
    return platform::Value::integer(0);
}

platform::Value commandSurfaceArchiveAlbum(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto manager = commandSurfaceReceiver<AlbumManager>(receiver);
    for (const standin::ContentsAlbum& album : commandSurfaceDatabaseOf(*manager)->contents().albums) {
        if (album.type == QLatin1String("aral"))
            return manager->albumForKey(album.id);
    }
    return platform::Value();
}

platform::Value commandSurfaceLastAlbumInGroup(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto manager = commandSurfaceReceiver<AlbumManager>(receiver);
    const std::int64_t index = commandSurfaceEndIndex(*manager, commandSurfaceInteger(arguments, 0));
    return index < 0 ? platform::Value() : manager->albumAtIndex(index);
}

platform::Value commandSurfaceEndIndexOfGroup(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const std::int64_t index = commandSurfaceEndIndex(*commandSurfaceReceiver<AlbumManager>(receiver), commandSurfaceInteger(arguments, 0));
    return platform::Value::integer(index < 0 ? std::numeric_limits<std::int64_t>::max() : index);
}

// The smart album's conditions as the library keeps them: iPhoto 8's
// filters as a typed stream (an album without any keeps an empty list),
// iPhoto 9's query dictionary keyed (none without a query).
QByteArray commandSurfaceArchivedConditions(const FilterAlbum& album, standin::LibraryFormat format)
{
    platform::ErrorPtr error;
    QByteArray bytes;
    if (format == standin::LibraryFormat::IPhoto8) {
        platform::ValueArray filters;
        for (const auto& filter : album.pending().filters)
            filters.push_back(platform::Value(std::static_pointer_cast<platform::Object>(filter)));
        bytes = platform::TypedStreamArchiver::archivedData(platform::Value(std::move(filters)), &error);
    } else {
        if (!album.pending().query)
            return QByteArray();
        bytes = platform::KeyedArchiver::archivedData(platform::Value(album.pending().query->infoDictionary()), &error);
    }
    if (bytes.isEmpty())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"),
                                  QStringLiteral("The smart album's conditions cannot be archived: %1")
                                      .arg(error ? error->localizedDescription() : QString()));
    return bytes;
}

// Adds a new album to the library right after `after` at the top level
// (first without one there), in one change; the album stands for its row
// from then on.
platform::Value commandSurfaceAddAlbum(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto manager = commandSurfaceReceiver<AlbumManager>(receiver);
    const auto album = commandSurfaceUnsavedAlbum(arguments.empty() ? platform::Value() : arguments[0]);
    PhotoLibraryDatabase* database = commandSurfaceDatabaseOf(*manager);
    standin::NewAlbum added{.name = commandSurfaceText(arguments, 1)};
    if (const auto after = arguments.size() > 2 ? arguments[2].objectAs<Album>() : nullptr; after && !after->isUnsaved())
        added.after = after->key();
    if (dynamic_cast<FolderAlbum*>(album.get())) {
        added.kind = standin::AlbumKind::Folder;
    } else if (const auto* smart = dynamic_cast<FilterAlbum*>(album.get())) {
        added.kind = standin::AlbumKind::SmartAlbum;
        added.conditions = commandSurfaceArchivedConditions(*smart, database->libraryVersion().format);
        added.matchAllFilters = smart->pending().matchAllFilters;
        added.activeFilterBar = smart->pending().activeFilterBar;
        added.keepRollsTogether = smart->pending().keepRollsTogether;
    }
    const standin::Id made = database->addAlbum(added);
    album->setSaved(database, made);
    return platform::Value(std::static_pointer_cast<platform::Object>(album));
}

// ---- smart albums: iPhoto 8's switches and filters, iPhoto 9's query

std::shared_ptr<FilterAlbum> commandSurfaceUnsavedSmartAlbum(const platform::Value& receiver)
{
    const auto album = std::dynamic_pointer_cast<FilterAlbum>(commandSurfaceUnsavedAlbum(receiver));
    if (!album)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("unrecognized selector sent to instance"));
    return album;
}

template <bool FilterAlbum::Pending::*Switch>
platform::Value commandSurfaceSetSmartSwitch(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    commandSurfaceUnsavedSmartAlbum(receiver)->pending().*Switch = !arguments.empty() && arguments[0].toBool();
    return platform::Value();
}

platform::Value commandSurfaceAddFilter(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto album = commandSurfaceUnsavedSmartAlbum(receiver);
    auto filter = arguments.empty() ? nullptr : arguments[0].objectAs<Filter>();
    if (!filter)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a filter was expected"));
    album->pending().filters.push_back(std::move(filter));
    return platform::Value();
}

platform::Value commandSurfaceSetQuery(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto album = commandSurfaceUnsavedSmartAlbum(receiver);
    auto query = arguments.empty() ? nullptr : arguments[0].objectAs<RKMultiItemQuery>();
    if (!query)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a query was expected"));
    album->pending().query = std::move(query);
    return platform::Value();
}

platform::Value commandSurfaceAllocQuery(const platform::Value&, const std::vector<platform::Value>&)
{
    return platform::Value(std::static_pointer_cast<platform::Object>(std::make_shared<RKMultiItemQuery>()));
}

platform::Value commandSurfaceInitQuery(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto query = commandSurfaceReceiver<RKMultiItemQuery>(receiver);
    if (arguments.empty() || !arguments[0].isDictionary())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a query dictionary was expected"));
    query->setInfoDictionary(arguments[0].dictionary());
    return receiver;
}

// ---- thumbnails and face tiles

// The host's face detector and thumbnail operation, and the list of photo
// IDs the operation takes: small objects of the command surface's own.
class CommandSurfaceFaceDetector : public platform::Object
{
    PLATFORM_OBJECT(CommandSurfaceFaceDetector, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
};

class CommandSurfaceRidList : public platform::Object
{
    PLATFORM_OBJECT(CommandSurfaceRidList, platform::Object)
public:
    std::vector<standin::Id> photos;
};

class CommandSurfaceThumbsOperation : public platform::Object
{
    PLATFORM_OBJECT(CommandSurfaceThumbsOperation, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
    std::vector<standin::Id> thumbnails;
    std::vector<standin::Id> faceTiles;
    bool generateSmallThumbs = false;
    bool generateFaces = false;
};

const platform::Class& CommandSurfaceFaceDetector::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CommandSurfaceFaceDetector>(QStringLiteral("IPFaceDetector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CommandSurfaceFaceDetector);

const platform::Class& CommandSurfaceRidList::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CommandSurfaceRidList>(QStringLiteral("HgRidList")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CommandSurfaceRidList);

const platform::Class& CommandSurfaceThumbsOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CommandSurfaceThumbsOperation>(QStringLiteral("IPGenerateThumbsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CommandSurfaceThumbsOperation);

platform::Value commandSurfaceObject(std::shared_ptr<platform::Object> object)
{
    return platform::Value(std::move(object));
}

platform::Value commandSurfacePhotoInfo(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    // The stand-in's photo stands for its own record.
    commandSurfaceReceiver<IPPhotoObjCProxy>(receiver);
    return receiver;
}

platform::Value commandSurfaceFaceDetectorOf(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    auto detector = std::make_shared<CommandSurfaceFaceDetector>();
    detector->database = commandSurfaceReceiver<PhotoLibraryDatabase>(receiver).get();
    return commandSurfaceObject(detector);
}

platform::Value commandSurfaceRegenerateFaceTiles(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto detector = commandSurfaceReceiver<CommandSurfaceFaceDetector>(receiver);
    const auto photo = arguments.empty() ? nullptr : arguments[0].objectAs<IPPhotoObjCProxy>();
    if (!photo)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a photo record was expected"));
    detector->database->regenerateImages({photo->key()}, standin::RegenerateKind::FaceTiles);
    return platform::Value();
}

platform::Value commandSurfaceListFromNumbers(const platform::Value&, const std::vector<platform::Value>& arguments)
{
    auto list = std::make_shared<CommandSurfaceRidList>();
    if (!arguments.empty() && arguments[0].isArray()) {
        for (const platform::Value& number : arguments[0].array())
            list->photos.push_back(number.toInt64() - ScriptIDOffset);
    }
    return commandSurfaceObject(list);
}

platform::Value commandSurfaceAllocThumbsOperation(const platform::Value&, const std::vector<platform::Value>&)
{
    return commandSurfaceObject(std::make_shared<CommandSurfaceThumbsOperation>());
}

platform::Value commandSurfaceInitThumbsOperation(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto operation = commandSurfaceReceiver<CommandSurfaceThumbsOperation>(receiver);
    if (arguments.size() != 3)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("three arguments were expected"));
    if (const auto thumbs = arguments[0].objectAs<CommandSurfaceRidList>())
        operation->thumbnails = thumbs->photos;
    if (const auto tiles = arguments[1].objectAs<CommandSurfaceRidList>())
        operation->faceTiles = tiles->photos;
    const auto database = arguments[2].objectAs<PhotoLibraryDatabase>();
    if (!database)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a library was expected"));
    operation->database = database.get();
    return receiver;
}

template <bool CommandSurfaceThumbsOperation::*Flag>
platform::Value commandSurfaceSetThumbsFlag(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    commandSurfaceReceiver<CommandSurfaceThumbsOperation>(receiver).get()->*Flag = !arguments.empty() && arguments[0].toBool();
    return platform::Value();
}

platform::Value commandSurfaceStartThumbsOperation(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto operation = commandSurfaceReceiver<CommandSurfaceThumbsOperation>(receiver);
    if (!operation->database)
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("the operation was not initialized"));
    if (operation->generateSmallThumbs && !operation->thumbnails.empty())
        operation->database->regenerateImages(operation->thumbnails, standin::RegenerateKind::Thumbnails);
    if (operation->generateFaces && !operation->faceTiles.empty())
        operation->database->regenerateImages(operation->faceTiles, standin::RegenerateKind::FaceTiles);
    return platform::Value();
}

// ---- the window: the album list's view controller

class CommandSurfaceWindowController : public platform::Object
{
    PLATFORM_OBJECT(CommandSurfaceWindowController, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
};

class CommandSurfaceAlbumViewController : public platform::Object
{
    PLATFORM_OBJECT(CommandSurfaceAlbumViewController, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
};

const platform::Class& CommandSurfaceWindowController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CommandSurfaceWindowController>(QStringLiteral("IPWindowController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CommandSurfaceWindowController);

const platform::Class& CommandSurfaceAlbumViewController::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CommandSurfaceAlbumViewController>(QStringLiteral("IPAlbumViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(CommandSurfaceAlbumViewController);

platform::Value commandSurfaceIsKindOfClass(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const QString name = commandSurfaceText(arguments, 0);
    return platform::Value(standinhost::HostRuntime::classChain(standinhost::HostRuntime::classNameOf(receiver)).contains(name));
}

platform::Value commandSurfaceDocumentController(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    auto controller = std::make_shared<CommandSurfaceWindowController>();
    controller->database = commandSurfaceReceiver<PhotoDocument>(receiver)->database().get();
    return commandSurfaceObject(controller);
}

platform::Value commandSurfaceAlbumViewControllerOf(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    auto controller = std::make_shared<CommandSurfaceAlbumViewController>();
    controller->database = commandSurfaceReceiver<CommandSurfaceWindowController>(receiver)->database;
    return commandSurfaceObject(controller);
}

std::shared_ptr<Album> commandSurfaceSavedAlbum(const std::vector<platform::Value>& arguments, std::size_t index)
{
    const auto album = index < arguments.size() ? arguments[index].objectAs<Album>() : nullptr;
    if (!album || album->isUnsaved())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("an album of the library was expected"));
    return album;
}

platform::Value commandSurfaceExpandFolder(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto controller = commandSurfaceReceiver<CommandSurfaceAlbumViewController>(receiver);
    controller->database->noteFolderExpanded(commandSurfaceSavedAlbum(arguments, 0)->key());
    return platform::Value();
}

platform::Value commandSurfaceMoveAlbum(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto controller = commandSurfaceReceiver<CommandSurfaceAlbumViewController>(receiver);
    const auto album = commandSurfaceSavedAlbum(arguments, 0);
    const std::int64_t index = commandSurfaceInteger(arguments, 1);
    const auto folder = commandSurfaceSavedAlbum(arguments, 2);
    controller->database->moveAlbum(album->key(), folder->key(), int(index));
    return platform::Value();
}

platform::Value commandSurfaceChildren(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto folder = commandSurfaceReceiver<Album>(receiver);
    platform::ValueArray children;
    if (folder->isUnsaved())
        return platform::Value(std::move(children));
    for (const standin::ContentsAlbum& album : folder->database()->contents().albums) {
        if (album.parent == folder->key())
            children.push_back(folder->database()->albumForKey(album.id));
    }
    return platform::Value(std::move(children));
}

// ---- what the scripting additions read and set

// An album's attributes by iPhoto's keys; its comment is "AAnnotation".
platform::Value commandSurfaceAlbumAttribute(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto album = commandSurfaceReceiver<Album>(receiver);
    if (album->isUnsaved() || commandSurfaceText(arguments, 0) != QLatin1String("AAnnotation"))
        return platform::Value();
    return platform::Value(album->comment());
}

platform::Value commandSurfaceSetAlbumAttribute(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto album = commandSurfaceReceiver<Album>(receiver);
    if (arguments.size() != 2 || !arguments[1].isString())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a value and a key were expected"));
    if (arguments[1].toString() == QLatin1String("AAnnotation") && !album->isUnsaved())
        album->setComment(arguments[0].isString() ? arguments[0].toString() : QString());
    return platform::Value();
}

platform::Value commandSurfaceAlbumSortOrder(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value::integer(commandSurfaceReceiver<Album>(receiver)->sortOrder());
}

// sortBy:direction:honorRolls:applyCurrentSort: (iPhoto 9) and
// sortBy:ascending:honorRolls:applyCurrentSort: (iPhoto 8): the order is kept.
platform::Value commandSurfaceSortAlbum(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto album = commandSurfaceReceiver<Album>(receiver);
    if (arguments.size() != 4)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("four arguments were expected"));
    album->setSortOrder(static_cast<int>(commandSurfaceInteger(arguments, 0)));
    return platform::Value();
}

template <void (IPPhotoObjCProxy::*Setter)(bool)>
platform::Value commandSurfaceSetPhotoFlag(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    (commandSurfaceReceiver<IPPhotoObjCProxy>(receiver).get()->*Setter)(!arguments.empty() && arguments[0].toBool());
    return platform::Value();
}

// ---- photos by database key

platform::Value commandSurfacePhotoForKey(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    return commandSurfaceReceiver<PhotoLibraryDatabase>(receiver)->photoForKey(commandSurfaceInteger(arguments, 0));
}

// The stand-in's photo stands for its photo-info record: the proxy is the record.
platform::Value commandSurfaceProxyWithPhotoInfo(const platform::Value&, const std::vector<platform::Value>& arguments)
{
    if (arguments.empty() || !arguments[0].objectAs<IPPhotoObjCProxy>())
        return platform::Value();
    return arguments[0];
}

// The scripting system's own lookup by unique ID: iPhoto's photo keys
// ("imageRec", "photos") find photos, trashed ones too; other keys nothing.
platform::Value commandSurfaceValueWithUniqueID(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto application = commandSurfaceReceiver<PhotoApplication>(receiver);
    const QString key = commandSurfaceText(arguments, 1);
    if (key != QLatin1String("imageRec") && key != QLatin1String("imageRecs") && key != QLatin1String("photos"))
        return platform::Value();
    return application->valueInPhotosWithUniqueID(commandSurfaceInteger(arguments, 0));
}

// ---- key photos of iPhoto 9's events, by the version's UUID

// The stand-in's version UUID: its photo's key in a form of its own.
QString commandSurfaceVersionUuid(standin::Id photo)
{
    return QStringLiteral("StandInVersion-%1").arg(photo);
}

standin::Id commandSurfacePhotoOfUuid(const QString& uuid)
{
    return uuid.startsWith(QLatin1String("StandInVersion-")) ? uuid.mid(15).toLongLong() : 0;
}

platform::Value commandSurfaceVersionUuidOf(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value(commandSurfaceVersionUuid(commandSurfaceReceiver<IPPhotoObjCProxy>(receiver)->key()));
}

platform::Value commandSurfaceModelId(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value::integer(commandSurfaceReceiver<IPPhotoObjCProxy>(receiver)->key());
}

platform::Value commandSurfacePhotoForUid(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto database = commandSurfaceReceiver<PhotoLibraryDatabase>(receiver);
    const standin::Id photo = commandSurfacePhotoOfUuid(commandSurfaceText(arguments, 0));
    return photo ? database->photoForKey(photo) : platform::Value();
}

platform::Value commandSurfaceEventDatabase(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    PhotoLibraryDatabase* database = commandSurfaceReceiver<IPEventObjCProxy>(receiver)->database();
    return database ? platform::Value(database->shared_from_this()) : platform::Value();
}

platform::Value commandSurfaceKeyPhotoUid(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const std::int64_t key = commandSurfaceReceiver<IPEventObjCProxy>(receiver)->keyPhotoKey();
    return key ? platform::Value(commandSurfaceVersionUuid(key)) : platform::Value();
}

platform::Value commandSurfaceSetKeyPhotoUid(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto event = commandSurfaceReceiver<IPEventObjCProxy>(receiver);
    const standin::Id photo = commandSurfacePhotoOfUuid(commandSurfaceText(arguments, 0));
    if (!photo)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a version's UUID was expected"));
    event->setKeyPhotoKey(photo);
    return platform::Value();
}

struct CommandSurfaceEntry
{
    const char* className;
    const char* selector;
    int since; // the first version answering it, as major * 10000 + minor * 100 + patch
    int until; // the first version no longer answering it; 0: none
    CommandSurfaceBody body;
    standinhost::HostMethodSide side = standinhost::HostMethodSide::Instance;
};

const CommandSurfaceEntry commandSurfaceEntries[] = {
    {"PhotoLibraryDatabase", "keywordMgr", 80000, 0, &commandSurfaceKeywordManager},
    {"KeywordManager", "findOrAddKeywordByString:", 80000, 0, &commandSurfaceFindOrAddKeyword},
    {"KeywordManager", "findOrAddKeywordToKeywordListByString:", 90000, 0, &commandSurfaceFindOrAddKeywordToList},
    {"KeywordManager", "keywordList", 80000, 0, &commandSurfaceKeywordList},
    {"KeywordManager", "setKeywordList:", 80000, 0, &commandSurfaceSetKeywordList},
    {"Album", "new", 80000, 0, &commandSurfaceNewAlbum<Album>, standinhost::HostMethodSide::Class},
    {"FolderAlbum", "new", 80000, 0, &commandSurfaceNewAlbum<FolderAlbum>, standinhost::HostMethodSide::Class},
    {"FilterAlbum", "new", 80000, 0, &commandSurfaceNewAlbum<FilterAlbum>, standinhost::HostMethodSide::Class},
    {"Album", "setName:", 80000, 0, &commandSurfaceSetAlbumName},
    {"Album", "setPersistent:", 80000, 0, &commandSurfaceIgnore},
    {"Album", "setDB:", 80000, 0, &commandSurfaceIgnore},
    {"Album", "group", 80000, 0, &commandSurfaceAlbumGroup},
    {"Album", "subgroup", 80000, 0, &commandSurfaceAlbumSubgroup},
    {"AlbumManager", "archiveAlbum", 80000, 0, &commandSurfaceArchiveAlbum},
    {"AlbumManager", "lastAlbumInGroup:", 90000, 0, &commandSurfaceLastAlbumInGroup},
    {"AlbumManager", "endIndexOfGroup:", 80000, 0, &commandSurfaceEndIndexOfGroup},
    {"AlbumManager", "addAlbum:withName:afterAlbum:", 80000, 0, &commandSurfaceAddAlbum},
    {"FilterAlbum", "setMatchAllFilters:", 80000, 90000, &commandSurfaceSetSmartSwitch<&FilterAlbum::Pending::matchAllFilters>},
    {"FilterAlbum", "setActiveFilterBar:", 80000, 90000, &commandSurfaceSetSmartSwitch<&FilterAlbum::Pending::activeFilterBar>},
    {"FilterAlbum", "setKeepRollsTogether:", 80000, 90000, &commandSurfaceSetSmartSwitch<&FilterAlbum::Pending::keepRollsTogether>},
    {"FilterAlbum", "addFilter:", 80000, 90000, &commandSurfaceAddFilter},
    {"FilterAlbum", "setFilter:", 90000, 0, &commandSurfaceSetQuery},
    {"RKMultiItemQuery", "alloc", 90000, 0, &commandSurfaceAllocQuery, standinhost::HostMethodSide::Class},
    {"RKMultiItemQuery", "initWithInfoDictionary:", 90000, 0, &commandSurfaceInitQuery},
    {"IPPhotoObjCProxy", "photoInfo", 80000, 0, &commandSurfacePhotoInfo},
    {"PhotoLibraryDatabase", "faceDetector", 80000, 0, &commandSurfaceFaceDetectorOf},
    {"IPFaceDetector", "regenerateAllFaceTilesForImage:", 80000, 0, &commandSurfaceRegenerateFaceTiles},
    {"HgRidList", "listFromNumbers:", 90300, 0, &commandSurfaceListFromNumbers, standinhost::HostMethodSide::Class},
    {"IPGenerateThumbsOperation", "alloc", 90300, 0, &commandSurfaceAllocThumbsOperation, standinhost::HostMethodSide::Class},
    {"IPGenerateThumbsOperation", "initWithPhotosNeedingThumbs:photosNeedingFaceTiles:forLibrary:", 90300, 0,
     &commandSurfaceInitThumbsOperation},
    {"IPGenerateThumbsOperation", "setGenerateSmallThumbs:", 90300, 0,
     &commandSurfaceSetThumbsFlag<&CommandSurfaceThumbsOperation::generateSmallThumbs>},
    {"IPGenerateThumbsOperation", "setAutoRotate:", 90300, 0, &commandSurfaceIgnore},
    {"IPGenerateThumbsOperation", "setGenerateFaces:", 90300, 0, &commandSurfaceSetThumbsFlag<&CommandSurfaceThumbsOperation::generateFaces>},
    {"IPGenerateThumbsOperation", "start", 90300, 0, &commandSurfaceStartThumbsOperation},
    {"NSObject", "isKindOfClass:", 80000, 0, &commandSurfaceIsKindOfClass},
    {"PhotoDocument", "controller", 80000, 0, &commandSurfaceDocumentController},
    {"IPWindowController", "albumViewController", 80000, 0, &commandSurfaceAlbumViewControllerOf},
    {"IPAlbumViewController", "moveAlbum:beforeIndex:newParent:", 80000, 0, &commandSurfaceMoveAlbum},
    {"IPAlbumViewController", "_recursiveExpandAlbum:", 80000, 90000, &commandSurfaceExpandFolder},
    {"IPAlbumViewController", "_recursiveExpandAlbum:group:", 90000, 90400, &commandSurfaceExpandFolder},
    {"IPAlbumViewController", "_recursiveExpandItem:group:subgroup:", 90400, 0, &commandSurfaceExpandFolder},
    {"Album", "aeChildren", 80000, 0, &commandSurfaceChildren},
    {"PhotoLibraryDatabase", "photoForKey:", 80000, 0, &commandSurfacePhotoForKey},
    {"IPPhotoObjCProxy", "proxyWithPhotoInfo:", 80000, 0, &commandSurfaceProxyWithPhotoInfo, standinhost::HostMethodSide::Class},
    {"PhotoApplication", "valueWithUniqueID:inPropertyWithKey:", 80000, 0, &commandSurfaceValueWithUniqueID},
    {"IPPhotoObjCProxy", "uuid", 90000, 0, &commandSurfaceVersionUuidOf},
    {"IPPhotoObjCProxy", "modelId", 90000, 0, &commandSurfaceModelId},
    {"PhotoLibraryDatabase", "photoForUID:", 90000, 0, &commandSurfacePhotoForUid},
    {"IPEventObjCProxy", "db", 90000, 0, &commandSurfaceEventDatabase},
    {"IPEventObjCProxy", "keyPhotoUID", 90000, 0, &commandSurfaceKeyPhotoUid},
    {"IPEventObjCProxy", "setKeyPhotoUID:notify:", 90000, 0, &commandSurfaceSetKeyPhotoUid},
    {"Album", "attributeForKey:", 80000, 0, &commandSurfaceAlbumAttribute},
    {"Album", "setAttribute:forKey:", 80000, 0, &commandSurfaceSetAlbumAttribute},
    {"Album", "sortOrder", 80000, 0, &commandSurfaceAlbumSortOrder},
    {"Album", "sortBy:ascending:honorRolls:applyCurrentSort:", 80000, 90000, &commandSurfaceSortAlbum},
    {"Album", "sortBy:direction:honorRolls:applyCurrentSort:", 90000, 0, &commandSurfaceSortAlbum},
    {"IPPhotoObjCProxy", "setIsHidden:", 90000, 0, &commandSurfaceSetPhotoFlag<&IPPhotoObjCProxy::setHidden>},
    {"IPPhotoObjCProxy", "setIsFlagged:", 90000, 0, &commandSurfaceSetPhotoFlag<&IPPhotoObjCProxy::setFlagged>},
};

int commandSurfaceVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.value(0).toInt() * 10000 + parts.value(1).toInt() * 100 + parts.value(2).toInt();
}

} // namespace

PhotoLibraryDatabase* IPhotoCommandSurface::controllerDatabase(const platform::Value& controller)
{
    if (const auto window = controller.objectAs<CommandSurfaceWindowController>())
        return window->database;
    if (const auto albums = controller.objectAs<CommandSurfaceAlbumViewController>())
        return albums->database;
    return nullptr;
}

void IPhotoCommandSurface::declare(const QString& version, const QStringList& withdrawn)
{
    const int running = commandSurfaceVersion(version);
    // iPhoto 9's locked containers are plain ones to anything that reads them.
    if (running >= 90000) {
        for (const char* plain : {"NSMutableDictionary", "NSMutableArray", "NSMutableSet"})
            standinhost::HostRuntime::declareClass(QString::fromLatin1(plain));
        standinhost::HostRuntime::declareClass(QStringLiteral("HgLockedDictionary"), QStringLiteral("NSMutableDictionary"));
        standinhost::HostRuntime::declareClass(QStringLiteral("HgLockedArray"), QStringLiteral("NSMutableArray"));
        standinhost::HostRuntime::declareClass(QStringLiteral("HgLockedSet"), QStringLiteral("NSMutableSet"));
    }
    for (const CommandSurfaceEntry& entry : commandSurfaceEntries) {
        const QString className = QString::fromLatin1(entry.className);
        const QString selector = QString::fromLatin1(entry.selector);
        if (running < entry.since || (entry.until != 0 && running >= entry.until) || withdrawn.contains(className + QLatin1Char(' ') + selector))
            continue;
        standinhost::HostRuntime::define(className, entry.side, selector, entry.body);
    }
    // The photo's records: the stand-in's photo stands for its photo-info
    // record, its version (iPhoto 9) and its photo row (iPhoto 8).
    using standinhost::HostRuntime;
    const auto photoSelf = [](const platform::Value& record) { return record; };
    if (running >= 90000) {
        HostRuntime::defineRecordField(QStringLiteral("IPPhotoObjCProxy"), QStringLiteral("version"), photoSelf);
        // Where iPhoto 9's photo-info record keeps its version.
        const int versionOffset = running >= 90302 ? 140 : running >= 90300 ? 136 : 128;
        HostRuntime::defineRecordLayout(QStringLiteral("IPPhotoObjCProxy"), QStringLiteral("IPhoto9PhotoInfo"), versionOffset,
                                        QStringLiteral("version"));
    } else {
        HostRuntime::defineRecordField(QStringLiteral("IPPhotoObjCProxy"), QStringLiteral("photoRow"), photoSelf);
        HostRuntime::defineRecordField(QStringLiteral("IPPhotoObjCProxy"), QStringLiteral("hidden"), [](const platform::Value& record) {
            const auto photo = record.objectAs<IPPhotoObjCProxy>();
            return platform::Value::integer(photo && photo->hidden() ? 1 : 0);
        });
    }
    IPhotoEventSurface::declare(version, withdrawn);
    IPhotoEditSurface::declare(version, withdrawn);
}

} // namespace iphotostandin
