#include "Varnel/Source/Readers/VLCachedLoadOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QSet>

namespace vlcachedloadoperation {

using platform::Value;
using platform::ValueDictionary;

const QString VersionNumberKey = QStringLiteral("versionNumber");
const QString ArchiveModificationDateKey = QStringLiteral("archiveModificationDate");
const QString LibraryPathKey = QStringLiteral("libraryPath");

// Whether the stored model identification is the model's: the version
// identifiers as a set, and every entity's version hash.
bool isStoreCompatible(const ValueDictionary& metadata, const platform::ManagedObjectModel& model)
{
    const auto identifiers = metadata.find(platform::StoreModelVersionIdentifiersKey);
    QSet<QString> stored;
    if (identifiers != metadata.end()) {
        for (const Value& identifier : identifiers->second.array())
            stored.insert(identifier.toString());
    }
    const QStringList& own = model.versionIdentifiers();
    if (stored != QSet<QString>(own.begin(), own.end()))
        return false;

    const auto hashes = metadata.find(platform::StoreModelVersionHashesKey);
    if (hashes == metadata.end() || !hashes->second.isDictionary())
        return false;
    const ValueDictionary& storedHashes = hashes->second.dictionary();
    const std::map<QString, QByteArray> ownHashes = model.entityVersionHashesByName();
    if (storedHashes.size() != ownHashes.size())
        return false;
    for (const auto& [name, hash] : ownHashes) {
        const auto found = storedHashes.find(name);
        if (found == storedHashes.end() || !found->second.isData() || found->second.toData() != hash)
            return false;
    }
    return true;
}

} // namespace vlcachedloadoperation

using platform::Value;
using platform::ValueDictionary;

const VLArchiveLoadOperationClass& VLCachedLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLCachedLoadOperation> cls(
        platform::ClassBuilder<VLCachedLoadOperation>(QStringLiteral("VLCachedLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCachedLoadOperation);

VLCachedLoadOperation::VLCachedLoadOperation() = default;
VLCachedLoadOperation::~VLCachedLoadOperation() = default;

std::int64_t VLCachedLoadOperation::scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
{
    const auto library = archive ? archive->library() : nullptr;
    if (!library)
        return -1;
    if (library->isVirtual())
        return 100;
    // The library's saved store holds a display snapshot: only a display
    // snapshot may be handed it.
    if (archive->archiveType() != VLArchiveTypeDisplay)
        return -1;
    const QUrl storeURL = library->sqlStoreURL();
    if (archive->useSQLiteStore() && !storeURL.isEmpty()
        && VLFileManager::currentThreadFileManager().fileManager().fileExistsAtPath(storeURL.toLocalFile())
        && VLLibrary::isValidLibraryAtPath(library->path()))
        return 50;
    return -1;
}

std::optional<platform::Date> VLCachedLoadOperation::archiveModificationDate() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library || !library->isVirtual())
        return VLArchiveLoadOperation::archiveModificationDate();
    const std::optional<platform::FileStatus> status =
        VLFileManager::currentThreadFileManager().fileManager().statusOfItemAtPath(library->sqlStoreURL().toLocalFile(),
                                                                                   true, nullptr);
    if (!status)
        return std::nullopt;
    return status->modificationDate;
}

platform::ErrorPtr VLCachedLoadOperation::loadArchive()
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    const QString path = library ? library->sqlStoreURL().toLocalFile() : QString();
    const QString libraryName = library ? library->name() : QString();
    takeDataDateOfRead();

    const std::shared_ptr<const platform::ManagedObjectModel> model = VLManagedObject::displayManagedObjectModel();
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    setPersistentStoreCoordinator(coordinator);

    platform::ErrorPtr error;
    std::shared_ptr<platform::PersistentStore> store;
    const std::optional<ValueDictionary> metadata =
        platform::PersistentStoreCoordinator::metadataForPersistentStoreAtPath(path, &error);
    if (!metadata) {
        if (!error)
            error = cocoaError(static_cast<std::int32_t>(platform::CocoaError::FileReadNoSuchFile),
                               platform::format(QStringLiteral("No snapshot store at %@"), path));
    } else if (vlcachedloadoperation::isStoreCompatible(*metadata, *model)) {
        store = coordinator->addPersistentStore(path, &error);
    } else {
        error = readerError(1302, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCachedLoadOperation.dataModelChanged"),
                                                                 QStringLiteral("Cached data for library “%@” is obselete, discarding"),
                                                                 libraryName));
        // A virtual library's store is the library itself: it stays, whatever model wrote it.
        if (library && !library->isVirtual())
            (void)platform::PersistentStoreCoordinator::destroyPersistentStoreAtPath(path);
    }

    if (!error && store) {
        const auto storedPath = metadata->find(vlcachedloadoperation::LibraryPathKey);
        if (storedPath != metadata->end() && storedPath->second.toString() != library->path()) {
            error = readerError(1304, ZRLocalizedStringWithDefaultValue(
                                       QStringLiteral("VLCachedLoadOperation.cacheMissing"),
                                       QStringLiteral("Library has moved since data was last cached, reloading from the "
                                                      "current library database")));
        }
    }
    ValueDictionary storeMetadata;
    if (!error && store)
        storeMetadata = coordinator->metadataForPersistentStore(store);
    if (!error && store && !library->isVirtual()) {
        const auto storedDate = storeMetadata.find(vlcachedloadoperation::ArchiveModificationDateKey);
        const std::optional<platform::Date> dataDate = dataDateOfRead();
        if (storedDate == storeMetadata.end() || !storedDate->second.isDate()
            || (dataDate && storedDate->second.toDate() < *dataDate)) {
            error = readerError(1303, ZRLocalizedStringWithDefaultValue(
                                       QStringLiteral("VLCachedLoadOperation.dataOutOfDate"),
                                       QStringLiteral("Cached data for library “%@” is out of date, reloading from the "
                                                      "current library database"),
                                       libraryName));
        }
    }

    if (!error && store) {
        setPersistentStore(store);
        ::setArchive(*coordinator, snapshot);
        const auto version = storeMetadata.find(vlcachedloadoperation::VersionNumberKey);
        if (version != storeMetadata.end() && version->second.isString())
            setVersionNumber(ZRVersionNumber::versionWithString(version->second.string()));
        setManagedObjectContext(platform::ManagedObjectContext::create(coordinator));
        setDidLoadNewData(true);
        return nullptr;
    }
    setPersistentStore(nullptr);
    setPersistentStoreCoordinator(nullptr);
    setManagedObjectContext(nullptr);
    return error;
}
