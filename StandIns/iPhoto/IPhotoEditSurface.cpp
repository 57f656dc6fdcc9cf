#include "StandIns/iPhoto/IPhotoEditSurface.h"

#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/IPhotoCommandSurface.h"
#include "StandIns/iPhoto/IPhotoLogging.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"

#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AEStatus.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Processes/ApplicationRegistry.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <mutex>

namespace iphotostandin {

namespace {

using EditSurfaceBody = platform::Value (*)(const platform::Value& receiver, const std::vector<platform::Value>& arguments);

// iPhoto 9's master and image proxy state of one photo; what they answer is
// read from the library each time.
class EditSurfaceMaster : public platform::Object
{
    PLATFORM_OBJECT(EditSurfaceMaster, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
    standin::Id photo = 0;
};

class EditSurfaceProxyState : public platform::Object
{
    PLATFORM_OBJECT(EditSurfaceProxyState, platform::Object)
public:
    PhotoLibraryDatabase* database = nullptr;
    standin::Id photo = 0;
};

const platform::Class& EditSurfaceMaster::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<EditSurfaceMaster>(QStringLiteral("RKMaster")));
    return cls;
}
PLATFORM_REGISTER_CLASS(EditSurfaceMaster);

const platform::Class& EditSurfaceProxyState::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<EditSurfaceProxyState>(QStringLiteral("RKImageProxyState")));
    return cls;
}
PLATFORM_REGISTER_CLASS(EditSurfaceProxyState);

template <class T>
std::shared_ptr<T> editReceiver(const platform::Value& receiver)
{
    auto object = receiver.objectAs<T>();
    if (!object)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("unrecognized selector sent to instance"));
    return object;
}

// The photo a version method is sent to, with the point of that method passed.
std::shared_ptr<IPPhotoObjCProxy> editPhoto(const platform::Value& receiver, const char* selector)
{
    auto photo = editReceiver<IPPhotoObjCProxy>(receiver);
    if (!photo->database())
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("the photo has no library"));
    photo->database()->checkpoint(QStringLiteral("edit.") + QLatin1String(selector));
    return photo;
}

template <class T>
std::shared_ptr<T> editPart(const platform::Value& receiver, const char* selector)
{
    auto part = editReceiver<T>(receiver);
    if (!part->database)
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("no library"));
    part->database->checkpoint(QStringLiteral("edit.") + QLatin1String(selector));
    return part;
}

const platform::Value& editArgument(const std::vector<platform::Value>& arguments)
{
    if (arguments.empty())
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("an argument was expected"));
    return arguments[0];
}

// ---- the version (the photo)

platform::Value editMaster(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto photo = editPhoto(receiver, "master");
    auto master = std::make_shared<EditSurfaceMaster>();
    master->database = photo->database();
    master->photo = photo->key();
    return platform::Value(std::static_pointer_cast<platform::Object>(master));
}

platform::Value editImageProxyState(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto photo = editPhoto(receiver, "imageProxyState");
    auto state = std::make_shared<EditSurfaceProxyState>();
    state->database = photo->database();
    state->photo = photo->key();
    return platform::Value(std::static_pointer_cast<platform::Object>(state));
}

platform::Value editEditState(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto photo = editPhoto(receiver, "editState");
    return platform::Value::integer(photo->database()->versionEdit(photo->key()).editState);
}

platform::Value editSetEditState(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto photo = editPhoto(receiver, "setEditState:");
    const platform::Value& state = editArgument(arguments);
    if (!state.isNumber())
        throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("An edit state must be a number."));
    standin::PhotoChanges changes;
    changes.editState = static_cast<int>(state.toInt64());
    photo->database()->changePhoto(photo->key(), changes);
    return platform::Value();
}

platform::Value editSetEditListData(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto photo = editPhoto(receiver, "setEditListData:");
    standin::PhotoChanges changes;
    changes.editList = arguments.empty() || arguments[0].isNone() ? QByteArray() : arguments[0].toData();
    photo->database()->changePhoto(photo->key(), changes);
    return platform::Value();
}

platform::Value editPhotoName(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    return platform::Value(editReceiver<IPPhotoObjCProxy>(receiver)->name());
}

// iPhoto 8: the current image's file (the edited one when there is one).
platform::Value editPhotoImagePath(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const QString path = editPhoto(receiver, "imagePath")->path();
    return path.isEmpty() ? platform::Value() : platform::Value(path);
}

// ---- the master and the database

platform::Value editMasterImagePath(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto master = editPart<EditSurfaceMaster>(receiver, "imagePath");
    const QString path = master->database->versionEdit(master->photo).masterImagePath;
    return path.isEmpty() ? platform::Value() : platform::Value(path);
}

platform::Value editMasterDatabase(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto master = editPart<EditSurfaceMaster>(receiver, "rkDatabase");
    return platform::Value(master->database->shared_from_this());
}

platform::Value editSetExternallyEditable(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto master = editPart<EditSurfaceMaster>(receiver, "setIsExternallyEditable:");
    standin::PhotoChanges changes;
    changes.externallyEditable = editArgument(arguments).toBool();
    master->database->changePhoto(master->photo, changes);
    return platform::Value();
}

platform::Value editPreviewsDirectoryPath(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto database = editReceiver<PhotoLibraryDatabase>(receiver);
    return platform::Value(QDir(database->libraryPath()).filePath(QStringLiteral("Previews")));
}

// ---- the image proxy state

platform::Value editFullSizePreviewPath(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    const auto state = editPart<EditSurfaceProxyState>(receiver, "fullSizePreviewPath");
    const QString path = state->database->versionEdit(state->photo).fullSizePreviewPath;
    return path.isEmpty() ? platform::Value() : platform::Value(path);
}

platform::Value editSetFullSizePreviewPath(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    const auto state = editPart<EditSurfaceProxyState>(receiver, "setFullSizePreviewPath:");
    const platform::Value& path = editArgument(arguments);
    if (!path.isString())
        throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("A preview path must be text."));
    standin::PhotoChanges changes;
    changes.fullSizePreviewPath = path.toString();
    state->database->changePhoto(state->photo, changes);
    return platform::Value();
}

// ---- the window controller: external edits

PhotoLibraryDatabase* editControllerDatabase(const platform::Value& receiver, const char* selector)
{
    PhotoLibraryDatabase* database = IPhotoCommandSurface::controllerDatabase(receiver);
    if (!database)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("unrecognized selector sent to instance"));
    database->checkpoint(QStringLiteral("edit.") + QLatin1String(selector));
    return database;
}

double editNow()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

platform::Value editRecordExternallyEditedImage(const platform::Value& receiver, const std::vector<platform::Value>& arguments)
{
    PhotoLibraryDatabase* database = editControllerDatabase(receiver, "recordExternallyEditedImage:time:");
    const auto photo = arguments.empty() ? nullptr : arguments[0].objectAs<IPPhotoObjCProxy>();
    if (!photo || arguments.size() < 2)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("a photo record and a time were expected"));
    database->externalEdits().push_back({photo->key(), arguments[1].toDouble()});
    return platform::Value();
}

// The file iPhoto watches for an external edit of the photo: the full-size
// preview (iPhoto 9) or the current image (iPhoto 8).
QString editWatchedFile(PhotoLibraryDatabase& database, standin::Id photo)
{
    if (database.libraryVersion().format == standin::LibraryFormat::IPhoto8) {
        const standin::ContentsPhoto* record = database.photoRecord(photo);
        return record ? record->imagePath : QString();
    }
    const QString preview = database.versionEdit(photo).fullSizePreviewPath;
    return preview.isEmpty() ? QString() : QDir(database.libraryPath()).filePath(QStringLiteral("Previews/") + preview);
}

platform::Value editUpdateExternallyEditedImages(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    PhotoLibraryDatabase* database = editControllerDatabase(receiver, "updateExternallyEditedImages");
    std::vector<PhotoLibraryDatabase::ExternalEdit> edits;
    edits.swap(database->externalEdits());
    for (const PhotoLibraryDatabase::ExternalEdit& edit : edits) {
        const QString file = editWatchedFile(*database, edit.photo);
        const QFileInfo info(file);
        if (file.isEmpty() || !info.isFile())
            continue;
        const double changed = platform::Date::fromQDateTime(info.lastModified().toUTC()).timeIntervalSinceReferenceDate();
        if (changed < edit.since)
            continue;
        if (database->libraryVersion().format == standin::LibraryFormat::IPhoto8
            && file.startsWith(QDir(database->libraryPath()).filePath(QStringLiteral("Modified/")))) {
            // The edited file is taken again as the photo's current image.
            database->recordEditedVersion(edit.photo, {.imagePath = file});
        } else {
            database->regenerateImages({edit.photo}, standin::RegenerateKind::Thumbnails);
            if (database->libraryVersion().format != standin::LibraryFormat::IPhoto8) {
                standin::PhotoChanges changes;
                changes.editState = 2;
                database->changePhoto(edit.photo, changes);
            }
        }
    }
    return platform::Value();
}

std::mutex editOpenerMutex;
IPhotoEditSurface::EditorOpener editOpener;

platform::Value editImageInExternalEditor(const platform::Value& receiver, const std::vector<platform::Value>&)
{
    PhotoLibraryDatabase* database = editControllerDatabase(receiver, "editImageInExternalEditor:");
    const auto application = standinhost::HostRuntime::sendToClass(QStringLiteral("NSApplication"), QStringLiteral("sharedApplication"))
                                 .objectAs<PhotoApplication>();
    const std::vector<std::int64_t> selected = application ? application->selectedPhotoKeys() : std::vector<std::int64_t>();
    if (selected.empty())
        return platform::Value();
    const standin::Id photo = selected.front();
    const standin::ContentsPhoto* record = database->photoRecord(photo);
    if (!record)
        throw ScriptError(platform::aestatus::NoSuchObject, QStringLiteral("No such photo."));
    // An edited photo is edited again in its file under Modified; otherwise
    // that file is made from the original first.
    const QString modified = QDir(database->libraryPath()).filePath(QStringLiteral("Modified/"));
    if (!record->imagePath.startsWith(modified))
        database->recordEditedVersion(photo, {.imagePath = record->originalPath});
    record = database->photoRecord(photo);
    const QString file = record ? record->imagePath : QString();
    database->externalEdits().push_back({photo, editNow()});
    const platform::Value editor = standinhost::defaultsObject(QStringLiteral("ExternalEditorPath"));
    if (!editor.isString() || editor.toString().isEmpty() || file.isEmpty())
        return platform::Value();
    IPhotoEditSurface::EditorOpener opener;
    {
        std::lock_guard lock(editOpenerMutex);
        opener = editOpener;
    }
    if (opener)
        opener(editor.toString(), file);
    else
        IPhotoEditSurface::openWithEditor(editor.toString(), file);
    return platform::Value();
}

struct EditSurfaceEntry
{
    const char* className;
    const char* selector;
    int since; // the first version answering it, as major * 10000 + minor * 100 + patch
    int until; // the first version no longer answering it; 0: none
    EditSurfaceBody body;
};

const EditSurfaceEntry editSurfaceEntries[] = {
    {"IPPhotoObjCProxy", "master", 90000, 0, &editMaster},
    {"IPPhotoObjCProxy", "imageProxyState", 90000, 0, &editImageProxyState},
    {"IPPhotoObjCProxy", "editState", 90000, 0, &editEditState},
    {"IPPhotoObjCProxy", "setEditState:", 90000, 0, &editSetEditState},
    {"IPPhotoObjCProxy", "setEditListData:", 90000, 0, &editSetEditListData},
    {"IPPhotoObjCProxy", "name", 80000, 0, &editPhotoName},
    {"IPPhotoObjCProxy", "imagePath", 80000, 90000, &editPhotoImagePath},
    {"RKMaster", "imagePath", 90000, 0, &editMasterImagePath},
    {"RKMaster", "rkDatabase", 90000, 0, &editMasterDatabase},
    {"RKMaster", "setIsExternallyEditable:", 90000, 0, &editSetExternallyEditable},
    {"PhotoLibraryDatabase", "previewsDirectoryPath", 90000, 0, &editPreviewsDirectoryPath},
    {"RKImageProxyState", "fullSizePreviewPath", 90000, 0, &editFullSizePreviewPath},
    {"RKImageProxyState", "setFullSizePreviewPath:", 90000, 0, &editSetFullSizePreviewPath},
    {"IPWindowController", "recordExternallyEditedImage:time:", 80000, 0, &editRecordExternallyEditedImage},
    {"IPWindowController", "updateExternallyEditedImages", 80000, 0, &editUpdateExternallyEditedImages},
    {"IPWindowController", "editImageInExternalEditor:", 80000, 90000, &editImageInExternalEditor},
};

int editSurfaceVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.value(0).toInt() * 10000 + parts.value(1).toInt() * 100 + parts.value(2).toInt();
}

} // namespace

void IPhotoEditSurface::declare(const QString& version, const QStringList& withdrawn)
{
    const int running = editSurfaceVersion(version);
    for (const EditSurfaceEntry& entry : editSurfaceEntries) {
        const QString className = QString::fromLatin1(entry.className);
        const QString selector = QString::fromLatin1(entry.selector);
        if (running < entry.since || (entry.until != 0 && running >= entry.until) || withdrawn.contains(className + QLatin1Char(' ') + selector))
            continue;
        standinhost::HostRuntime::define(className, standinhost::HostMethodSide::Instance, selector, entry.body);
    }
}

void IPhotoEditSurface::setEditorOpenerForTesting(EditorOpener opener)
{
    std::lock_guard lock(editOpenerMutex);
    editOpener = std::move(opener);
}

bool IPhotoEditSurface::openWithEditor(const QString& editor, const QString& file)
{
    platform::ErrorPtr error;
    const auto application = platform::ApplicationRegistry::applicationAtPath(editor, &error);
    if (!application) {
        qCWarning(lcEditSurface).noquote() << "The external editor" << editor << "cannot be opened:"
                                           << (error ? error->localizedDescription() : QString());
        return false;
    }
    // A running editor takes the file as an open request; iPhoto does not wait for it.
    if (const auto running = platform::RunningApplications::applicationWithBundleIdentifier(application->bundleIdentifier);
        running && running->application && running->application->bundlePath == application->bundlePath) {
        platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
            platform::fourCC("aevt"), platform::fourCC("odoc"),
            platform::AEDescriptor::create(platform::aetype::BundleID, application->bundleIdentifier.toUtf8()), 1, 0);
        platform::AEDescriptor list = platform::AEDescriptor::createList();
        list.putItem(0, platform::AEDescriptor::create(platform::fourCC("furl"), QUrl::fromLocalFile(file).toEncoded()));
        event.putKeyedItem(platform::aetype::KeyDirectObject, list);
        if (platform::AESendMessage(event, nullptr, platform::kAENoReply, 60) == platform::aestatus::NoError)
            return true;
        qCInfo(lcEditSurface) << "The running editor did not take the file; it is launched again";
    }
    if (platform::RunningApplications::launch(*application, {file}, {}, platform::LaunchFlags::Background, &error) == 0) {
        qCWarning(lcEditSurface).noquote() << "The external editor" << editor << "could not be launched:"
                                           << (error ? error->localizedDescription() : QString());
        return false;
    }
    return true;
}

} // namespace iphotostandin
