#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/VLManagedObject/VLManagedObject.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStore.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

const platform::Class& VLArchiveLoadOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLArchiveLoadOperation>(QStringLiteral("VLArchiveLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchiveLoadOperation);

VLArchiveLoadOperation::VLArchiveLoadOperation()
    : m_loadSmartAlbumFilters(
          platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("alwaysLoadSmartAlbumFilters")))
{
}

VLArchiveLoadOperation::~VLArchiveLoadOperation() = default;

std::shared_ptr<VLArchiveLoadOperation> VLArchiveLoadOperation::defaultLoadOperationForArchive(
    const std::shared_ptr<VLArchive>& archive)
{
    // The registry of readers and their scores comes with the readers themselves.
    (void)archive;
    return nullptr;
}

std::shared_ptr<VLArchiveLoadOperation> VLArchiveLoadOperation::copyWithZone() const
{
    auto copy = std::dynamic_pointer_cast<VLArchiveLoadOperation>(objectClass().createInstance());
    if (!copy) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Cannot copy reader of class %@"), className()));
    }
    copy->setArchive(m_archive);
    copy->setLoadOnlyIfModified(m_loadOnlyIfModified);
    copy->setLogger(logger());
    copy->setLoadMode(m_loadMode);
    copy->setAssignOriginalLibraryPath(m_assignOriginalLibraryPath);
    copy->setLoadAllDetectedFaceAttributes(m_loadAllDetectedFaceAttributes);
    copy->setLoadAllPlaceAttributes(m_loadAllPlaceAttributes);
    copy->setLoadSmartAlbumFilters(m_loadSmartAlbumFilters);
    return copy;
}

platform::ValueDictionary VLArchiveLoadOperation::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLOperation::debugDictionary();
    dictionary[QStringLiteral("loadMode")] = platform::Value(m_loadMode);
    dictionary[QStringLiteral("loadOnlyIfModified")] = platform::Value(m_loadOnlyIfModified);
    dictionary[QStringLiteral("assignOriginalLibraryPath")] = platform::Value(m_assignOriginalLibraryPath);
    dictionary[QStringLiteral("loadAllDetectedFaceAttributes")] = platform::Value(m_loadAllDetectedFaceAttributes);
    dictionary[QStringLiteral("loadAllPlaceAttributes")] = platform::Value(m_loadAllPlaceAttributes);
    dictionary[QStringLiteral("loadSmartAlbumFilters")] = platform::Value(m_loadSmartAlbumFilters);
    const auto snapshot = archive();
    dictionary[QStringLiteral("archive")] = snapshot ? platform::Value(snapshot) : platform::Value::null();
    return dictionary;
}

std::shared_ptr<const platform::Notification> VLArchiveLoadOperation::contextDidSaveNotification() const
{
    return m_contextDidSaveNotification;
}

void VLArchiveLoadOperation::setContextDidSaveNotification(std::shared_ptr<const platform::Notification> notification)
{
    m_contextDidSaveNotification = std::move(notification);
}

std::shared_ptr<ZRVersionNumber> VLArchiveLoadOperation::versionNumber() const
{
    return m_versionNumber;
}

void VLArchiveLoadOperation::setVersionNumber(std::shared_ptr<ZRVersionNumber> versionNumber)
{
    m_versionNumber = std::move(versionNumber);
}

std::shared_ptr<platform::PersistentStoreCoordinator> VLArchiveLoadOperation::persistentStoreCoordinator() const
{
    return m_persistentStoreCoordinator;
}

void VLArchiveLoadOperation::setPersistentStoreCoordinator(
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator)
{
    m_persistentStoreCoordinator = std::move(coordinator);
}

std::shared_ptr<platform::PersistentStore> VLArchiveLoadOperation::persistentStore() const
{
    return m_persistentStore;
}

void VLArchiveLoadOperation::setPersistentStore(std::shared_ptr<platform::PersistentStore> store)
{
    m_persistentStore = std::move(store);
}

std::optional<platform::Date> VLArchiveLoadOperation::archiveModificationDate() const
{
    // The library data's date (AlbumData.xml, tmSync.plist) comes with the library's file paths.
    return std::nullopt;
}

bool VLArchiveLoadOperation::shouldLoad() const
{
    if (!m_loadOnlyIfModified)
        return true;
    const std::optional<platform::Date> libraryDate = archiveModificationDate();
    const auto snapshot = archive();
    const std::optional<platform::Date> snapshotDate = snapshot ? snapshot->archiveModificationDate() : std::nullopt;
    if (libraryDate && snapshotDate)
        return *snapshotDate < *libraryDate;
    if (libraryDate || snapshotDate)
        return true;
    // Neither date: a library whose data date cannot be read is not read
    // again automatically after a failed read.
    return !(snapshot && snapshot->loadError());
}

bool VLArchiveLoadOperation::setupCoreDataStack(platform::ErrorPtr* error)
{
    const auto snapshot = archive();
    if (!snapshot) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Reader has no snapshot to fill"));
    }
    platform::ErrorPtr storeError;
    if (m_persistentStoreCoordinator) {
        // Given by a chain of readers: its coordinator and store.
    } else if (m_loadMode != 0 && snapshot->persistentStoreCoordinator()) {
        m_persistentStoreCoordinator = snapshot->persistentStoreCoordinator();
        m_persistentStore = snapshot->persistentStore();
    } else {
        m_persistentStoreCoordinator = platform::PersistentStoreCoordinator::create(
            snapshot->archiveType() == VLArchiveTypeDisplay ? VLManagedObject::displayManagedObjectModel()
                                                            : VLManagedObject::transferManagedObjectModel());
        ::setArchive(*m_persistentStoreCoordinator, snapshot);
        m_persistentStore = snapshot->createNewPersistentStoreForCoordinator(*m_persistentStoreCoordinator, &storeError);
    }
    m_managedObjectContext = platform::ManagedObjectContext::create(m_persistentStoreCoordinator);
    if (error)
        *error = storeError;
    return !storeError;
}

platform::ErrorPtr VLArchiveLoadOperation::loadArchive()
{
    if (!shouldLoad())
        return nullptr;
    platform::ErrorPtr error;
    setupCoreDataStack(&error);
    if (!error)
        m_managedObjectContext->save(&error);
    setDidLoadNewData(true);
    return error;
}

platform::Value VLArchiveLoadOperation::performOperationWithError(platform::ErrorPtr* error)
{
    logDebugBlock([this] { return platform::format(QStringLiteral("Archive loader starting %@"), description()); });
    const platform::ErrorPtr loadError = loadArchive();
    if (error)
        *error = loadError;
    return platform::Value();
}
