#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Commit/VLPlaceDatabase.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/SortDescriptor.h"

#include <utility>
#include <vector>

namespace vlcopyplacesoperation {

// An error of the program's own domain.
platform::ErrorPtr copyError(const QString& description)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(VLErrorDomain, -1, description, QString());
}

QString placeName(const VLPlace* place)
{
    const VLPlaceName* name = place->defaultName();
    return name ? name->string() : QString();
}

// Closes the place database however the run ends.
class ClosingGuard
{
public:
    explicit ClosingGuard(VLCopyPlacesOperation& operation) : m_operation(operation) {}
    ~ClosingGuard() { m_operation.closeDatabases(); }
    ClosingGuard(const ClosingGuard&) = delete;
    ClosingGuard& operator=(const ClosingGuard&) = delete;

private:
    VLCopyPlacesOperation& m_operation;
};

} // namespace vlcopyplacesoperation

const platform::Class& VLCopyPlacesOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLCopyPlacesOperation>(QStringLiteral("VLCopyPlacesOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCopyPlacesOperation);

VLCopyPlacesOperation::VLCopyPlacesOperation(std::shared_ptr<VLArchive> destinationArchive)
    : m_destinationArchive(std::move(destinationArchive))
{
}

VLCopyPlacesOperation::~VLCopyPlacesOperation() = default;

platform::ErrorPtr VLCopyPlacesOperation::openDatabases()
{
    const std::shared_ptr<VLLibrary> library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    m_destinationDatabase = VLPlaceDatabase::placeDatabaseForLibrary(library, false);
    if (!m_destinationDatabase) {
        return vlcopyplacesoperation::copyError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCopyPlacesOperation.error.noPlaceDatabase"),
            QStringLiteral("Places cannot be copied into the library “%@”: its version has no place database"),
            library ? library->name() : QString()));
    }
    m_destinationDatabase->setLogger(logger());
    return m_destinationDatabase->openDatabase();
}

void VLCopyPlacesOperation::closeDatabases()
{
    if (m_destinationDatabase)
        m_destinationDatabase->closeDatabase();
    m_destinationDatabase.reset();
}

platform::ErrorPtr VLCopyPlacesOperation::copyPlace(VLPlace* place)
{
    std::set<const VLPlace*> chain;
    return copyPlaceInChain(place, chain);
}

platform::ErrorPtr VLCopyPlacesOperation::copyPlaceInChain(VLPlace* place, std::set<const VLPlace*>& chain)
{
    using vlcopyplacesoperation::placeName;
    if (place->idValue() >= 0)
        return nullptr;
    if (m_failedPlaces.count(place))
        return nullptr;
    if (!chain.insert(place).second) {
        m_failedPlaces.insert(place);
        return logError(vlcopyplacesoperation::copyError(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCopyPlacesOperation.error.placeLoop"),
            QStringLiteral("The places above “%@” contain it again; it was not copied"), placeName(place))));
    }
    if (VLPlace* parent = place->parent(); parent && parent->idValue() < 0) {
        if (platform::ErrorPtr error = copyPlaceInChain(parent, chain))
            return error;
        if (parent->idValue() < 0) {
            // A place whose parent could not be created would point at no row.
            m_failedPlaces.insert(place);
            logErrorString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCopyPlacesOperation.log.parentNotCopied"),
                QStringLiteral("Not copying place info for “%@”: its parent place “%@” could not be copied"),
                placeName(place), placeName(parent)));
            return nullptr;
        }
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyPlacesOperation.log.copyingPlaceInfo"),
                                                    QStringLiteral("Copying place info for “%@”"), placeName(place)));
    platform::ErrorPtr error;
    const std::int64_t identifier = m_destinationDatabase->createPlace(place, &error);
    if (identifier != 0)
        place->setIdValue(identifier);
    else
        m_failedPlaces.insert(place);
    return error ? logError(error) : nullptr;
}

platform::ErrorPtr VLCopyPlacesOperation::copyPlaces()
{
    const auto places = m_destinationArchive->fetchAllObjectsForEntityName(
        QStringLiteral("VLPlace"), {platform::SortDescriptor(QStringLiteral("id"), true)});
    if (!places)
        return nullptr;
    std::vector<VLPlace*> userPlaces;
    for (platform::ManagedObject* object : *places) {
        auto* place = dynamic_cast<VLPlace*>(object);
        if (place && place->idValue() < 0 && place->userDefinedValue())
            userPlaces.push_back(place);
    }
    for (VLPlace* place : userPlaces) {
        if (platform::ErrorPtr error = checkForCancellation())
            return error;
        if (platform::ErrorPtr error = copyPlace(place))
            return error;
    }
    return nullptr;
}

platform::ErrorPtr VLCopyPlacesOperation::copyPlacesInTransaction()
{
    // What the run may change, to be given back should its transaction be lost.
    std::vector<std::pair<VLManagedObject*, std::int64_t>> identifiers;
    if (const auto places = m_destinationArchive->fetchAllObjectsForEntityName(QStringLiteral("VLPlace"))) {
        for (platform::ManagedObject* object : *places) {
            auto* place = dynamic_cast<VLPlace*>(object);
            if (!place || place->idValue() >= 0)
                continue;
            identifiers.emplace_back(place, place->idValue());
            for (VLPlaceName* name : place->placeNames().toVector())
                identifiers.emplace_back(name, name->idValue());
        }
    }
    if (platform::ErrorPtr error = m_destinationDatabase->beginChanges())
        return error;
    platform::ErrorPtr error = copyPlaces();
    // Kept also after a cancel or an error that ended the loop: each place
    // created is whole.
    if (platform::ErrorPtr commitError = m_destinationDatabase->commitChanges()) {
        (void)m_destinationDatabase->rollbackChanges();
        for (const auto& [object, identifier] : identifiers) {
            if (auto* place = dynamic_cast<VLPlace*>(object))
                place->setIdValue(identifier);
            else if (auto* name = dynamic_cast<VLPlaceName*>(object))
                name->setIdValue(identifier);
        }
        return commitError;
    }
    return error;
}

platform::Value VLCopyPlacesOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const QString message = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCopyPlacesOperation.progress.copyingPlaceInformation"),
        QStringLiteral("Copying place information…"));
    updateProgressMessage(message);
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyPlacesOperation.log.copyingPlaceInformation"),
                                                    QStringLiteral("Copying place information…")));
    m_failedPlaces.clear();

    platform::ErrorPtr failure = quitIPhotoAndWait();
    std::unique_ptr<VLLibraryWriteLock> lock;
    if (!failure) {
        const std::shared_ptr<VLLibrary> library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
        if (library)
            lock = VLLibraryWriteLock::lockLibrary(*library, &failure);
    }
    if (!failure) {
        vlcopyplacesoperation::ClosingGuard closing(*this);
        failure = openDatabases();
        if (!failure)
            failure = copyPlacesInTransaction();
    }
    platform::setError(error, failure);
    return {};
}
