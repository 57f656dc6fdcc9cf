#include "Varnel/Source/Transfer/VLPhotoTransferVersion9Operation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLReaderDatabase.h"
#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/CompoundPredicate.h"

#include <unordered_set>

using platform::ErrorPtr;
using platform::Value;

namespace vlphototransferversion9 {

// The major version of a snapshot's library format; 0 when it has none.
std::uint32_t majorVersion(const VLArchive& archive)
{
    std::shared_ptr<ZRVersionNumber> version = archive.versionNumber();
    if (!version) {
        if (const auto library = archive.library())
            version = library->versionNumber();
    }
    return version ? version->majorVersionNumber() : 0;
}

} // namespace vlphototransferversion9

const VLPhotoTransferOperationClass& VLPhotoTransferVersion9Operation::staticClass()
{
    static const VLPhotoTransferOperationClass cls(
        platform::ClassBuilder<VLPhotoTransferVersion9Operation>(QStringLiteral("VLPhotoTransferVersion9Operation")),
        [](const ArchiveList& sources, const std::shared_ptr<VLArchive>& destination,
           const std::shared_ptr<VLDuplicateAnalysis>& analysis) {
            return std::make_shared<VLPhotoTransferVersion9Operation>(sources, destination, analysis);
        });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferVersion9Operation);

VLPhotoTransferVersion9Operation::VLPhotoTransferVersion9Operation(ArchiveList sourceArchives,
                                                                   std::shared_ptr<VLArchive> destinationArchive,
                                                                   std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis)
    : VLPhotoTransferOperation(std::move(sourceArchives), std::move(destinationArchive), std::move(duplicateAnalysis))
{
}

VLPhotoTransferVersion9Operation::~VLPhotoTransferVersion9Operation()
{
    closeDatabases();
}

bool VLPhotoTransferVersion9Operation::doesSupportCopyingSmartAlbumFromLibraryWithVersion(
    const ZRVersionNumber* version) const
{
    return (version ? version->majorVersionNumber() : 0) >= 9;
}

Value VLPhotoTransferVersion9Operation::performOperationWithError(ErrorPtr* error)
{
    const Value result = VLPhotoTransferOperation::performOperationWithError(error);
    // Private copies of a database can be large: they go as soon as the
    // preview is built, not when the task item lets the operation go.
    closeDatabases();
    return result;
}

void VLPhotoTransferVersion9Operation::closeDatabases()
{
    m_connections.clear();
    if (m_databases)
        m_databases->close();
    m_databases.reset();
}

std::shared_ptr<ZRSqliteDatabase> VLPhotoTransferVersion9Operation::propertiesDatabase(const QString& path,
                                                                                      ErrorPtr* error)
{
    if (const auto found = m_connections.constFind(path); found != m_connections.constEnd())
        return *found;
    if (!m_databases)
        m_databases = std::make_unique<VLReaderDatabase>(logger());
    std::shared_ptr<ZRSqliteDatabase> database = m_databases->open(path, error);
    if (database)
        m_connections.insert(path, database);
    return database;
}

std::optional<platform::ValueSet> VLPhotoTransferVersion9Operation::matchingPhotoIDs(VLAnyTextFilter& filter,
                                                                                     VLArchive& archive,
                                                                                     ErrorPtr* error)
{
    ErrorPtr failure;
    std::optional<platform::ValueSet> ids;
    const auto library = archive.library();
    const QString path = library ? library->currentIPhoto9PropertiesDatabasePath() : QString();
    if (!path.isEmpty()) {
        if (const auto database = propertiesDatabase(path, &failure)) {
            ids = filter.rkMatchingPhotoIDsInDatabase(*database, &failure);
            // Rows read before a failure are no answer either.
            if (failure)
                ids.reset();
        }
    }
    if (ids)
        return ids;
    VLSmartAlbum* album = filter.album();
    platform::ValueDictionary userInfo;
    userInfo[platform::LocalizedDescriptionKey] = Value(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPhotoTransferVersion9Operation.log.smartAlbumPredicateError"),
        QStringLiteral("A search predicate could not be created for the smart album “%@”"),
        album ? album->name() : QString()));
    if (failure)
        userInfo[platform::UnderlyingErrorKey] = platform::Error::valueFromError(failure);
    platform::setError(error, platform::Error::create(VLErrorDomain, VLPhotoTransferSmartAlbumPredicateError,
                                                      std::move(userInfo)));
    return std::nullopt;
}

platform::PredicatePtr VLPhotoTransferVersion9Operation::customPredicateForFilter(VLFilter* filter)
{
    using vlphototransferversion9::majorVersion;
    auto* anyText = dynamic_cast<VLAnyTextFilter*>(filter);
    if (!anyText)
        return nullptr;
    platform::ValueArray found;
    std::unordered_set<std::int64_t> seen;
    const auto add = [&](std::int64_t id) {
        if (seen.insert(id).second)
            found.push_back(Value(id));
    };
    // Whether a library could not be searched, so that the condition's own
    // predicate must answer for its photos.
    bool unsearched = false;

    for (const auto& source : sourceArchives()) {
        if (!source)
            continue;
        if (majorVersion(*source) != 9) {
            unsearched = true;
            continue;
        }
        ErrorPtr error;
        const auto ids = matchingPhotoIDs(*anyText, *source, &error);
        if (!ids) {
            // Logged; the refresh goes on without this library's matches.
            (void)logError(error);
            continue;
        }
        for (const Value& id : *ids) {
            if (VLPhoto* destinationPhoto = destinationPhotoForSourcePhoto(source->photoWithID(id.toInt64())))
                add(destinationPhoto->idValue());
        }
    }

    // The destination's own photos are in its library's databases, where
    // iPhoto will find them after the commit as it always did.
    const std::shared_ptr<VLArchive> destination = destinationArchive();
    if (destination && destination->library()) {
        if (majorVersion(*destination) == 9) {
            ErrorPtr error;
            // Taken as they are: the snapshot's photos carry their library's
            // ids, and the copies' temporary ids are negative. (A lookup per
            // id would fetch every photo each time, the destination's caches
            // being off while the preview is built.)
            if (const auto ids = matchingPhotoIDs(*anyText, *destination, &error)) {
                for (const Value& id : *ids)
                    add(id.toInt64());
            } else {
                (void)logError(error);
            }
        } else {
            unsearched = true;
        }
    }

    const platform::ValueSet ids = platform::ValueSet::fromDistinctValues(std::move(found));
    if (unsearched || anyText->isNegated())
        return anyText->predicateWithMatchingPhotoIDs(ids, anyText->managedObjectContext());
    return platform::ComparisonPredicate::create(platform::Expression::keyPath(QStringLiteral("id")),
                                                 platform::Expression::constant(Value(ids)),
                                                 platform::PredicateOperatorType::In);
}
