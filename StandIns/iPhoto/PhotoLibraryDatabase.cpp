#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include "StandIns/iPhoto/Album.h"
#include "StandIns/iPhoto/IPEventObjCProxy.h"
#include "StandIns/iPhoto/IPKeyword.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/IPhotoLogging.h"
#include "StandIns/iPhoto/KeywordManager.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"

#include "StandIns/Common/StandInTestControls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <set>

namespace iphotostandin {

namespace {

QString databaseErrorText(const platform::ErrorPtr& error)
{
    return error ? error->localizedDescription() : QStringLiteral("The library refused the change.");
}

template <typename Map, typename Object>
platform::Value cachedHostObject(Map& cache, standin::Id key, bool exists,
                                 const std::function<std::shared_ptr<Object>()>& make)
{
    if (!exists)
        return platform::Value();
    auto& slot = cache[key];
    if (!slot)
        slot = make();
    return platform::Value(std::static_pointer_cast<platform::Object>(slot));
}

} // namespace

const platform::Class& PhotoLibraryDatabase::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<PhotoLibraryDatabase>(QStringLiteral("PhotoLibraryDatabase"))
            .attribute<&PhotoLibraryDatabase::libraryPath>(QStringLiteral("libraryPath"))
            .orderedToMany<&PhotoLibraryDatabase::photos>(QStringLiteral("photos"))
            .orderedToMany<&PhotoLibraryDatabase::events>(QStringLiteral("events"))
            .orderedToMany<&PhotoLibraryDatabase::events>(QStringLiteral("rolls"))
            .method<&PhotoLibraryDatabase::photoForKey>(QStringLiteral("photoForKey:"))
            .method<&PhotoLibraryDatabase::eventForKey>(QStringLiteral("rollForKey:"))
            .method<&PhotoLibraryDatabase::eventForKey>(QStringLiteral("eventForKey:"))
            .method<&PhotoLibraryDatabase::albumForKey>(QStringLiteral("albumForKey:"))
            .method<&PhotoLibraryDatabase::keywordForKey>(QStringLiteral("keywordForKey:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(PhotoLibraryDatabase);

PhotoLibraryDatabase::PhotoLibraryDatabase() = default;
PhotoLibraryDatabase::~PhotoLibraryDatabase() = default;

std::shared_ptr<PhotoLibraryDatabase> PhotoLibraryDatabase::open(const QString& path, const standin::LibraryVersion& version,
                                                                 platform::ErrorPtr* error)
{
    const bool iPhoto8 = version.format == standin::LibraryFormat::IPhoto8;
    const QFileInfo folder(path);
    const bool empty = !folder.exists() || (folder.isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    if (empty) {
        qCInfo(lcPhotoLibraryDatabase) << "Creating an empty library at" << path;
        const bool created = iPhoto8 ? standin::IPhoto8Library::create(path, version, error)
                                     : standin::RedRockLibrary::create(path, version, error);
        if (!created)
            return nullptr;
    }
    std::unique_ptr<standin::StandInLibrary> library;
    if (iPhoto8)
        library = standin::IPhoto8Library::open(path, version, error);
    else
        library = standin::RedRockLibrary::open(path, version, error);
    if (!library)
        return nullptr;
    return withLibrary(std::move(library), error);
}

std::shared_ptr<PhotoLibraryDatabase> PhotoLibraryDatabase::withLibrary(std::unique_ptr<standin::StandInLibrary> library,
                                                                        platform::ErrorPtr* error)
{
    auto database = std::make_shared<PhotoLibraryDatabase>();
    database->m_library = std::move(library);
    if (!database->reload(error))
        return nullptr;
    return database;
}

QString PhotoLibraryDatabase::libraryPath() const
{
    return m_library ? m_library->path() : QString();
}

standin::LibraryVersion PhotoLibraryDatabase::libraryVersion() const
{
    return m_library ? m_library->version() : standin::LibraryVersion();
}

bool PhotoLibraryDatabase::reload(platform::ErrorPtr* error)
{
    if (!m_library)
        return false;
    auto contents = m_library->readContents(error);
    if (!contents)
        return false;
    m_contents = std::move(*contents);
    reindex();
    return true;
}

bool PhotoLibraryDatabase::refresh(platform::ErrorPtr* error)
{
    if (!m_library)
        return false;
    // A failed read may have left the contents part changed: the indexes
    // follow whatever they now hold.
    const bool read = m_library->refreshContents(m_contents, error) || reload(error);
    reindex();
    return read;
}

void PhotoLibraryDatabase::reindex()
{
    m_photoIndex.clear();
    m_eventIndex.clear();
    m_albumIndex.clear();
    m_keywordIndex.clear();
    m_photoIndex.reserve(m_contents.photos.size());
    for (std::size_t i = 0; i < m_contents.photos.size(); ++i)
        m_photoIndex[m_contents.photos[i].id] = i;
    for (std::size_t i = 0; i < m_contents.events.size(); ++i)
        m_eventIndex[m_contents.events[i].id] = i;
    for (std::size_t i = 0; i < m_contents.albums.size(); ++i)
        m_albumIndex[m_contents.albums[i].id] = i;
    m_keywordIndex.reserve(m_contents.keywords.size());
    for (std::size_t i = 0; i < m_contents.keywords.size(); ++i)
        m_keywordIndex[m_contents.keywords[i].id] = i;
}

void PhotoLibraryDatabase::close()
{
    if (!m_library)
        return;
    try {
        commitChanges();
    } catch (const ScriptError& error) {
        qCWarning(lcPhotoLibraryDatabase) << "The last command's changes were not written:" << error.text();
    }
    platform::ErrorPtr error;
    if (auto* iPhoto8 = dynamic_cast<standin::IPhoto8Library*>(m_library.get()); iPhoto8 && !iPhoto8->flushAlbumData(&error))
        qCWarning(lcPhotoLibraryDatabase) << "Writing the album data failed:" << databaseErrorText(error);
    if (auto* redRock = dynamic_cast<standin::RedRockLibrary*>(m_library.get()); redRock && !redRock->flushAlbumData(&error))
        qCWarning(lcPhotoLibraryDatabase) << "Writing the album data failed:" << databaseErrorText(error);
    m_library.reset();
}

const standin::ContentsPhoto* PhotoLibraryDatabase::photoRecord(standin::Id key) const
{
    const auto found = m_photoIndex.find(key);
    return found == m_photoIndex.end() ? nullptr : &m_contents.photos[found->second];
}

const standin::ContentsEvent* PhotoLibraryDatabase::eventRecord(standin::Id key) const
{
    const auto found = m_eventIndex.find(key);
    return found == m_eventIndex.end() ? nullptr : &m_contents.events[found->second];
}

const standin::ContentsAlbum* PhotoLibraryDatabase::albumRecord(standin::Id key) const
{
    const auto found = m_albumIndex.find(key);
    return found == m_albumIndex.end() ? nullptr : &m_contents.albums[found->second];
}

const standin::ContentsKeyword* PhotoLibraryDatabase::keywordRecord(standin::Id key) const
{
    const auto found = m_keywordIndex.find(key);
    return found == m_keywordIndex.end() ? nullptr : &m_contents.keywords[found->second];
}

platform::Value PhotoLibraryDatabase::photoForKey(std::int64_t key) const
{
    return cachedHostObject<decltype(m_photos), IPPhotoObjCProxy>(m_photos, key, photoRecord(key) != nullptr, [&] {
        return std::make_shared<IPPhotoObjCProxy>(const_cast<PhotoLibraryDatabase*>(this), key);
    });
}

platform::Value PhotoLibraryDatabase::eventForKey(std::int64_t key) const
{
    return cachedHostObject<decltype(m_events), IPEventObjCProxy>(m_events, key, eventRecord(key) != nullptr, [&] {
        return std::make_shared<IPEventObjCProxy>(const_cast<PhotoLibraryDatabase*>(this), key);
    });
}

platform::Value PhotoLibraryDatabase::albumForKey(std::int64_t key) const
{
    const standin::ContentsAlbum* record = albumRecord(key);
    return cachedHostObject<decltype(m_albums), Album>(m_albums, key, record != nullptr, [&]() -> std::shared_ptr<Album> {
        if (record->type == QLatin1String("fldr"))
            return std::make_shared<FolderAlbum>(const_cast<PhotoLibraryDatabase*>(this), key);
        if (record->type == QLatin1String("smrt"))
            return std::make_shared<FilterAlbum>(const_cast<PhotoLibraryDatabase*>(this), key);
        return std::make_shared<Album>(const_cast<PhotoLibraryDatabase*>(this), key);
    });
}

platform::Value PhotoLibraryDatabase::keywordForKey(std::int64_t key) const
{
    return cachedHostObject<decltype(m_keywords), IPKeyword>(m_keywords, key, keywordRecord(key) != nullptr, [&] {
        return std::make_shared<IPKeyword>(const_cast<PhotoLibraryDatabase*>(this), key);
    });
}

platform::Value PhotoLibraryDatabase::keywordWithName(const QString& name) const
{
    for (const standin::ContentsKeyword& keyword : m_contents.keywords) {
        if (keyword.name == name)
            return keywordForKey(keyword.id);
    }
    return platform::Value();
}

platform::ValueArray PhotoLibraryDatabase::photosForKeys(const std::vector<standin::Id>& keys) const
{
    platform::ValueArray result;
    result.reserve(keys.size());
    for (standin::Id key : keys) {
        platform::Value photo = photoForKey(key);
        if (!photo.isNone())
            result.push_back(std::move(photo));
    }
    return result;
}

platform::ValueArray PhotoLibraryDatabase::photos() const
{
    platform::ValueArray result;
    result.reserve(m_contents.photos.size());
    for (const standin::ContentsPhoto& photo : m_contents.photos) {
        if (!photo.inTrash)
            result.push_back(photoForKey(photo.id));
    }
    return result;
}

platform::ValueArray PhotoLibraryDatabase::allPhotos() const
{
    platform::ValueArray result;
    result.reserve(m_contents.photos.size());
    for (const standin::ContentsPhoto& photo : m_contents.photos)
        result.push_back(photoForKey(photo.id));
    return result;
}

platform::ValueArray PhotoLibraryDatabase::events() const
{
    platform::ValueArray result;
    for (const standin::ContentsEvent& event : m_contents.events)
        result.push_back(eventForKey(event.id));
    return result;
}

platform::ValueArray PhotoLibraryDatabase::albums() const
{
    platform::ValueArray result;
    for (const standin::ContentsAlbum& album : m_contents.albums)
        result.push_back(albumForKey(album.id));
    return result;
}

platform::ValueArray PhotoLibraryDatabase::keywords() const
{
    platform::ValueArray result;
    for (const standin::ContentsKeyword& keyword : m_contents.keywords)
        result.push_back(keywordForKey(keyword.id));
    return result;
}

void PhotoLibraryDatabase::requireWritable() const
{
    if (!m_library)
        throw ScriptError(scripterror::Failed, QStringLiteral("No library is open."));
    if (m_importing)
        throw ScriptError(scripterror::Busy, QStringLiteral("iPhoto is importing; try again when the import has ended."));
}

template <typename Change>
void PhotoLibraryDatabase::change(const Change& apply)
{
    requireWritable();
    if (!m_batchOpen) {
        if (m_transactionHook)
            m_transactionHook(QStringLiteral("transaction.begin"));
        if (m_commandDepth > 0) {
            platform::ErrorPtr batchError;
            m_batchOpen = m_library->beginChanges(&batchError);
            if (!m_batchOpen)
                qCWarning(lcPhotoLibraryDatabase) << "The command's changes are written one by one:" << databaseErrorText(batchError);
        }
    }
    platform::ErrorPtr error;
    const bool done = apply(error);
    if (!m_batchOpen && m_transactionHook)
        m_transactionHook(QStringLiteral("transaction.end"));
    platform::ErrorPtr readError;
    if (!refresh(&readError))
        qCWarning(lcPhotoLibraryDatabase) << "Reading the library back failed:" << databaseErrorText(readError);
    if (!done) {
        const bool missing = error && error->code() == static_cast<std::int64_t>(standin::LibraryErrorCode::NoSuchObject);
        throw ScriptError(missing ? platform::aestatus::NoSuchObject : scripterror::Failed, databaseErrorText(error));
    }
}

void PhotoLibraryDatabase::beginCommand()
{
    ++m_commandDepth;
}

void PhotoLibraryDatabase::endCommand()
{
    if (m_commandDepth > 0)
        --m_commandDepth;
    if (m_commandDepth == 0)
        commitChanges();
}

void PhotoLibraryDatabase::commitChanges()
{
    if (!m_batchOpen)
        return;
    m_batchOpen = false;
    platform::ErrorPtr error;
    const bool committed = m_library->endChanges(&error);
    if (m_transactionHook)
        m_transactionHook(QStringLiteral("transaction.end"));
    if (committed)
        return;
    // Nothing of the command's changes was written: the contents go back to the library's.
    platform::ErrorPtr readError;
    if (!reload(&readError))
        qCWarning(lcPhotoLibraryDatabase) << "Reading the library back failed:" << databaseErrorText(readError);
    throw ScriptError(scripterror::Failed, databaseErrorText(error));
}

void PhotoLibraryDatabase::changePhoto(standin::Id photo, const standin::PhotoChanges& changes)
{
    change([&](platform::ErrorPtr& error) { return m_library->changePhoto(photo, changes, &error); });
}

standin::VersionEdit PhotoLibraryDatabase::versionEdit(standin::Id photo) const
{
    auto* redRock = dynamic_cast<standin::RedRockLibrary*>(m_library.get());
    if (!redRock)
        throw ScriptError(scripterror::Failed, QStringLiteral("This library keeps no versions."));
    platform::ErrorPtr error;
    const auto edit = redRock->versionEdit(photo, &error);
    if (!edit) {
        const bool missing = error && error->code() == static_cast<std::int64_t>(standin::LibraryErrorCode::NoSuchObject);
        throw ScriptError(missing ? platform::aestatus::NoSuchObject : scripterror::Failed, databaseErrorText(error));
    }
    return *edit;
}

void PhotoLibraryDatabase::recordEditedVersion(standin::Id photo, const standin::EditedVersion& edit)
{
    change([&](platform::ErrorPtr& error) { return m_library->recordEditedVersion(photo, edit, &error); });
}

void PhotoLibraryDatabase::changeEvent(standin::Id event, const standin::EventChanges& changes)
{
    change([&](platform::ErrorPtr& error) { return m_library->changeEvent(event, changes, &error); });
}

void PhotoLibraryDatabase::setAlbumComment(standin::Id album, const QString& comment)
{
    change([&](platform::ErrorPtr& error) { return m_library->setAlbumAnnotation(album, comment, &error); });
}

void PhotoLibraryDatabase::setAlbumSortOrder(standin::Id album, int order)
{
    change([&](platform::ErrorPtr& error) { return m_library->setAlbumSortOrder(album, order, &error); });
}

void PhotoLibraryDatabase::movePhotosToTrash(const std::vector<standin::Id>& photos)
{
    change([&](platform::ErrorPtr& error) { return m_library->movePhotosToTrash(photos, &error); });
}

void PhotoLibraryDatabase::addPhotosToAlbum(standin::Id album, const std::vector<standin::Id>& photos)
{
    change([&](platform::ErrorPtr& error) { return m_library->addPhotosToAlbum(album, photos, &error); });
}

void PhotoLibraryDatabase::removePhotosFromAlbum(standin::Id album, const std::vector<standin::Id>& photos)
{
    const standin::ContentsAlbum* record = albumRecord(album);
    if (!record)
        throw ScriptError(platform::aestatus::NoSuchObject, QStringLiteral("Can't get album %1.").arg(album));
    const std::set<standin::Id> removed(photos.begin(), photos.end());
    std::vector<standin::Id> kept;
    for (standin::Id photo : record->photos) {
        if (!removed.count(photo))
            kept.push_back(photo);
    }
    // The library empties an album in one change and fills it in another.
    change([&](platform::ErrorPtr& error) {
        return m_library->removeAllPhotosFromAlbum(album, &error)
            && (kept.empty() || m_library->addPhotosToAlbum(album, kept, &error));
    });
}

void PhotoLibraryDatabase::assignKeywords(const std::vector<standin::Id>& keywords, const std::vector<standin::Id>& photos)
{
    change([&](platform::ErrorPtr& error) { return m_library->assignKeywords(keywords, photos, &error); });
}

void PhotoLibraryDatabase::recordPlaceLookup(standin::Id photo)
{
    change([&](platform::ErrorPtr& error) { return m_library->recordPlaceLookup(photo, &error); });
}

standin::Id PhotoLibraryDatabase::findOrAddKeyword(const QString& name)
{
    standin::Id keyword = 0;
    change([&](platform::ErrorPtr& error) {
        const std::optional<standin::Id> found = m_library->findOrAddKeyword(name, &error);
        keyword = found.value_or(0);
        return found.has_value();
    });
    return keyword;
}

standin::Id PhotoLibraryDatabase::addAlbum(const standin::NewAlbum& album)
{
    standin::Id made = 0;
    change([&](platform::ErrorPtr& error) {
        const std::optional<standin::Id> added = m_library->addAlbum(album, &error);
        made = added.value_or(0);
        return added.has_value();
    });
    return made;
}

void PhotoLibraryDatabase::moveAlbum(standin::Id album, standin::Id folder, int index)
{
    change([&](platform::ErrorPtr& error) { return m_library->moveAlbum(album, folder, index, &error); });
}

void PhotoLibraryDatabase::regenerateImages(const std::vector<standin::Id>& photos, standin::RegenerateKind kind)
{
    if (qEnvironmentVariableIsSet(standin::StandInTestControls::EnvironmentVariable)) {
        const QString record = qEnvironmentVariable("VARNEL_STANDIN_REGENERATION_RECORD");
        QFile file(record);
        if (!record.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QByteArray line = QByteArray::number(QCoreApplication::applicationPid())
                + (kind == standin::RegenerateKind::FaceTiles ? " faceTiles" : " thumbnails");
            for (standin::Id photo : photos)
                line += ' ' + QByteArray::number(photo);
            file.write(line + '\n');
        }
    }
    change([&](platform::ErrorPtr& error) { return m_library->regenerateImages(photos, kind, &error); });
    m_regenerationRequests.push_back({kind, photos});
}

std::shared_ptr<KeywordManager> PhotoLibraryDatabase::keywordManager() const
{
    if (!m_keywordManager)
        m_keywordManager = std::make_shared<KeywordManager>(const_cast<PhotoLibraryDatabase*>(this));
    return m_keywordManager;
}

void PhotoLibraryDatabase::beginImport()
{
    // The import writes on its own, after the changes made before it.
    commitChanges();
    m_importing = true;
}

void PhotoLibraryDatabase::endImport()
{
    m_importing = false;
    // What the import added (the whole library when another process changed it).
    platform::ErrorPtr error;
    if (!refresh(&error))
        qCWarning(lcPhotoLibraryDatabase) << "Reading the library after the import failed:" << databaseErrorText(error);
}

} // namespace iphotostandin
