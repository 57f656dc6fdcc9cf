#include "Varnel/Source/Commit/VLCopyFacesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include <algorithm>
#include <vector>

using platform::ErrorPtr;
using platform::Value;
using Record = VLFaceDatabase::Record;

namespace vlcopyfacesoperation {

Value copyRecordValue(const Record& record, const QString& key)
{
    const auto it = record.find(key);
    return it == record.end() ? Value() : it->second;
}

// Later values replace earlier ones under the same key.
void copyAddValues(Record& record, const Record& values)
{
    for (const auto& [key, value] : values)
        record[key] = value;
}

ErrorPtr faceCopyError(const QString& description, const ErrorPtr& underlying)
{
    return ZRError::errorWithDomainCodeDescriptionUnderlyingError(VLErrorDomain, VLFaceCopyError, description,
                                                                  underlying);
}

// New photos whose source rows are read at once.
constexpr std::size_t PrefetchPhotoCount = 100;

} // namespace vlcopyfacesoperation

using namespace vlcopyfacesoperation;


const platform::Class& VLCopyFacesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLCopyFacesOperation>(QStringLiteral("VLCopyFacesOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCopyFacesOperation);

VLCopyFacesOperation::VLCopyFacesOperation(std::shared_ptr<VLArchive> changedArchive)
    : m_changedArchive(std::move(changedArchive))
{
    setKnowsPercentComplete(true);
    setPercentComplete(0.0f);
}

VLCopyFacesOperation::~VLCopyFacesOperation() = default;

Value VLCopyFacesOperation::performOperationWithError(ErrorPtr* error)
{
    const QString message =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.progress.copyingFaces"),
                                          QStringLiteral("Copying faces…"));
    setProgressMessage(message);
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.log.copyingFaces"),
                                                    QStringLiteral("Copying faces…")));
    ErrorPtr failure = quitIPhotoAndWait();
    std::unique_ptr<VLLibraryWriteLock> lock;
    const std::shared_ptr<VLLibrary> destination = m_changedArchive ? m_changedArchive->library() : nullptr;
    if (!failure && !destination)
        failure = errorWithDescription(QStringLiteral("The faces have no destination library"));
    // iPhoto must not open the library while its faces are written.
    if (!failure)
        lock = VLLibraryWriteLock::lockLibrary(*destination, &failure);
    if (!failure)
        failure = openDatabases();
    if (!failure)
        failure = copyNamedFaces();
    if (!failure)
        failure = copyDetectedFaces();
    if (!failure)
        failure = m_destinationFaceDatabase->commitTransaction();
    // Closing discards a transaction that was not committed.
    const ErrorPtr closing = closeDatabases();
    if (!failure)
        failure = closing;
    if (failure && error)
        *error = failure;
    return {};
}

std::shared_ptr<VLFaceDatabase> VLCopyFacesOperation::faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library,
                                                                             bool readOnly, ErrorPtr* error)
{
    const QString path = library->path();
    if (const auto it = m_sourceDatabases.find(path); it != m_sourceDatabases.end())
        return it->second;
    std::shared_ptr<VLFaceDatabase> database = VLFaceDatabase::faceDatabaseForLibrary(library, readOnly);
    if (!database) {
        if (error)
            *error = ZRError::errorWithDomain(
                VLErrorDomain, VLFaceDatabaseUnavailableError,
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.openDatabaseError.description"),
                                                  QStringLiteral("Face database error")),
                ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLCopyFacesOperation.openDatabaseError.recoverySuggestion"),
                    QStringLiteral("Unable to open a faces database for the library at %@"), path),
                std::nullopt, nullptr, nullptr, false);
        return nullptr;
    }
    database->setLogger(logger());
    const ErrorPtr opening = database->openDatabase();
    m_sourceDatabases[path] = database;
    if (opening && error)
        *error = opening;
    return database;
}

ErrorPtr VLCopyFacesOperation::openDatabases()
{
    ErrorPtr error;
    m_destinationFaceDatabase = faceDatabaseForLibrary(m_changedArchive->library(), false, &error);
    if (!error && m_destinationFaceDatabase)
        error = m_destinationFaceDatabase->beginTransaction();
    return error;
}

ErrorPtr VLCopyFacesOperation::closeDatabases()
{
    ErrorPtr first;
    for (const auto& [path, database] : m_sourceDatabases) {
        if (ErrorPtr error = database->closeDatabase(); error && !first)
            first = error;
    }
    return first;
}

Record VLCopyFacesOperation::normalizedValuesForKeys(const QSet<QString>& keys, const VLManagedObject& object)
{
    Record values;
    for (const QString& key : keys) {
        const Value value = object.valueForKey(key);
        values[key] = value.hasValue() ? value : Value::null();
    }
    return values;
}

ErrorPtr VLCopyFacesOperation::copyNamedFace(VLNamedFace& namedFace)
{
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.log.copyFaceInfo"),
                                                    QStringLiteral("Copying face info for “%@”"), namedFace.name()));
    Record info = normalizedValuesForKeys({QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("fullName")},
                                          namedFace);
    ErrorPtr error;
    const Record extra = m_destinationFaceDatabase->extraInfoForNewNamedFace(&error);
    if (error)
        return error;
    copyAddValues(info, extra);
    const std::int64_t key = m_destinationFaceDatabase->createNamedFaceWithInfo(info, &error);
    if (error)
        return error;
    // From here on the face carries the key the destination knows it by.
    namedFace.setId(key);
    return nullptr;
}

ErrorPtr VLCopyFacesOperation::copyNamedFaces()
{
    const auto namedFaces = m_changedArchive->namedFaces();
    if (!namedFaces)
        return nullptr;
    for (VLNamedFace* namedFace : *namedFaces) {
        if (!namedFace->isInserted())
            continue;
        if (ErrorPtr error = copyNamedFace(*namedFace))
            return error;
    }
    return nullptr;
}

std::shared_ptr<VLFaceDatabase> VLCopyFacesOperation::sourceFaceDatabaseForPhoto(VLPhoto& photo, ErrorPtr* error)
{
    const std::shared_ptr<VLLibrary> library = photo.originalLibrary();
    if (!library) {
        // One photo of an unknown library fails alone; the faces of the others are copied.
        if (error)
            *error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCopyFacesOperation.missingLibraryError"),
                QStringLiteral("The library the photo came from (%@) is not in the catalogue"),
                photo.originalLibraryPath()));
        return nullptr;
    }
    return faceDatabaseForLibrary(library, true, error);
}

ErrorPtr VLCopyFacesOperation::copyFeaturesForDetectedFace(VLDetectedFace& face, const Record& newFace)
{
    VLFaceDatabase& destination = *m_destinationFaceDatabase;
    ErrorPtr pending;
    const auto photo = face.photo();
    const std::shared_ptr<VLFaceDatabase> source = photo ? sourceFaceDatabaseForPhoto(*photo, &pending) : nullptr;
    if (!pending && !source)
        pending = errorWithDescription(QStringLiteral("The face belongs to no photo"));
    const QString savepoint = QStringLiteral("faceFeatures");
    if (!pending)
        pending = destination.markSavepointWithName(savepoint);
    if (pending)
        return pending;
    const auto features = source->featuresForDetectedFace(VLFaceDatabase::detectedFaceValues(face), &pending);
    const Record identifier = destination.featureFaceIdentifierForDetectedFace(newFace);
    if (features) {
        for (const Record& feature : *features) {
            Record record;
            for (const QString& key : {QStringLiteral("featureIndex"), QStringLiteral("x"), QStringLiteral("y"),
                                       QStringLiteral("confidence")}) {
                const Value value = copyRecordValue(feature, key);
                record[key] = value.hasValue() ? value : Value::null();
            }
            copyAddValues(record, identifier);
            ErrorPtr rowError;
            copyAddValues(record, destination.extraInfoForNewFaceFeature(&rowError));
            if (rowError || !destination.createFeatureWithInfo(record, &rowError))
                pending = logError(rowError);
            if (pending)
                break;
        }
    }
    if (pending) {
        (void)destination.rollbackSavepointWithName(savepoint);
        (void)destination.commitSavepointWithName(savepoint);
        return pending;
    }
    return destination.commitSavepointWithName(savepoint);
}

ErrorPtr VLCopyFacesOperation::copyBlobForDetectedFace(VLDetectedFace& face, const Record& newFace)
{
    VLFaceDatabase& destination = *m_destinationFaceDatabase;
    ErrorPtr pending;
    const auto photo = face.photo();
    const std::shared_ptr<VLFaceDatabase> source = photo ? sourceFaceDatabaseForPhoto(*photo, &pending) : nullptr;
    if (!pending && !source)
        pending = errorWithDescription(QStringLiteral("The face belongs to no photo"));
    const QString savepoint = QStringLiteral("faceBlob");
    if (!pending)
        pending = destination.markSavepointWithName(savepoint);
    if (pending)
        return pending;
    const auto blob = source->blobInfoForDetectedFace(VLFaceDatabase::detectedFaceValues(face), &pending);
    if (!pending) {
        Record record = destination.featureFaceIdentifierForDetectedFace(newFace);
        if (blob) {
            for (const QString& key : {QStringLiteral("recogBuffer"), QStringLiteral("histogram64Buffer")}) {
                if (const Value value = copyRecordValue(*blob, key); value.hasValue())
                    record[key] = value;
            }
        }
        (void)destination.createBlobWithInfo(record, &pending);
    }
    if (pending) {
        (void)destination.rollbackSavepointWithName(savepoint);
        (void)destination.commitSavepointWithName(savepoint);
        return pending;
    }
    return destination.commitSavepointWithName(savepoint);
}

ErrorPtr VLCopyFacesOperation::copyDetectedFace(VLPhoto& photo, VLDetectedFace& face, VLFaceDatabase& source,
                                                const Record& photoIdentifier, std::int64_t faceCounter, bool* copied)
{
    VLFaceDatabase& destination = *m_destinationFaceDatabase;
    const QString savepoint = QStringLiteral("detectedFace");
    // Without the savepoint a failed feature or blob could not take the face's row back.
    if (ErrorPtr markError = destination.markSavepointWithName(savepoint))
        return markError;
    const QString entity = VLFaceDatabase::DetectedFaceEntity;
    const QSet<QString> keys =
        destination.keysToCopyForEntityName(entity).intersect(source.keysToCopyForEntityName(entity));
    const VLNamedFace* namedFace = face.namedFace();
    if (namedFace && !namedFace->name().isEmpty())
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.log.copyingFace"),
                                                        QStringLiteral("Copying face “%@” in photo %@"),
                                                        namedFace->name(), photo.name()));
    else
        logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.log.copyingUnnamedFace"),
                                                        QStringLiteral("Copying unnamed face in photo %@"),
                                                        photo.name()));
    ErrorPtr error;
    Record record = destination.extraInfoForNewDetectedFace(&error);
    copyAddValues(record, normalizedValuesForKeys(keys, face));
    copyAddValues(record, photoIdentifier);
    record[QStringLiteral("faceIndex")] = Value(static_cast<long long>(faceCounter));
    if (namedFace) {
        const Value key = namedFace->valueForKey(QStringLiteral("id"));
        record[QStringLiteral("faceKey")] = key.hasValue() ? key : Value::null();
    } else {
        record.erase(QStringLiteral("faceKey"));
    }

    if (!error)
        (void)destination.createDetectedFaceWithInfo(record, &error);
    if (!error)
        error = copyFeaturesForDetectedFace(face, record);
    if (!error)
        error = copyBlobForDetectedFace(face, record);
    if (!error)
        error = destination.recordAuxiliaryDataForDetectedFace(record);
    if (error) {
        (void)destination.rollbackSavepointWithName(savepoint);
        (void)destination.commitSavepointWithName(savepoint);
        return logError(faceCopyError(
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.faceCopyError.description"),
                                              QStringLiteral("Detected face #%d could not be copied"),
                                              face.faceIndexValue()),
            error));
    }
    error = destination.commitSavepointWithName(savepoint);
    *copied = !error;
    return error;
}

void VLCopyFacesOperation::prefetchSourceRows(VLFaceDatabase& source, std::size_t photoPosition)
{
    // The destination is written meanwhile: its rows are read as they stand.
    if (&source == m_destinationFaceDatabase.get())
        return;
    std::set<const VLPhoto*>& prefetched = m_prefetchedPhotos[&source];
    VLPhoto* photo = m_newPhotos.at(photoPosition);
    if (prefetched.count(photo))
        return;
    prefetched.clear();
    const QString origin = photo->originalLibraryPath();
    std::vector<Record> faces;
    for (std::size_t position = photoPosition;
         position < m_newPhotos.size() && prefetched.size() < PrefetchPhotoCount; ++position) {
        VLPhoto* next = m_newPhotos[position];
        if (next->originalLibraryPath() != origin)
            continue;
        prefetched.insert(next);
        for (VLDetectedFace* face : next->faces())
            faces.push_back(VLFaceDatabase::detectedFaceValues(*face));
    }
    source.prefetchRowsForDetectedFaces(faces);
}

ErrorPtr VLCopyFacesOperation::copyFacesOfPhoto(VLPhoto& photo, std::size_t photoPosition)
{
    VLFaceDatabase& destination = *m_destinationFaceDatabase;
    ErrorPtr pending;
    const std::shared_ptr<VLFaceDatabase> source = sourceFaceDatabaseForPhoto(photo, &pending);
    if (!pending && source)
        prefetchSourceRows(*source, photoPosition);
    const std::int64_t photoID = photo.idValue();
    Record photoIdentifier;
    if (!pending)
        photoIdentifier = destination.detectedFacePhotoIdentifierForPhotoID(photoID, &pending);
    if (!pending)
        pending = destination.prepareToCopyFacesForPhotoID(photoID);
    if (!pending) {
        std::vector<VLDetectedFace*> faces = photo.faces().toVector();
        std::stable_sort(faces.begin(), faces.end(), [](const VLDetectedFace* a, const VLDetectedFace* b) {
            return a->faceIndexValue() < b->faceIndexValue();
        });
        std::int64_t faceCounter = 0;
        for (VLDetectedFace* face : faces) {
            bool copied = false;
            pending = copyDetectedFace(photo, *face, *source, photoIdentifier, faceCounter, &copied);
            // A failed face that was logged takes no index.
            if (copied)
                ++faceCounter;
            if (pending)
                break;
        }
    }
    return pending;
}

ErrorPtr VLCopyFacesOperation::copyDetectedFaces()
{
    std::vector<VLPhoto*>& newPhotos = m_newPhotos;
    newPhotos.clear();
    if (const auto photos = m_changedArchive->photos()) {
        for (VLPhoto* photo : *photos) {
            if (photo->isInserted() && !photo->hasTemporaryID() && !photo->faces().empty())
                newPhotos.push_back(photo);
        }
    }
    const double share = newPhotos.empty() ? 0.0 : 1.0 / static_cast<double>(newPhotos.size());
    for (std::size_t position = 0; position < newPhotos.size(); ++position) {
        VLPhoto* photo = newPhotos[position];
        if (ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        ErrorPtr pending = copyFacesOfPhoto(*photo, position);
        if (!pending)
            pending = m_destinationFaceDatabase->markFaceDetectionPerformedForPhotoID(photo->idValue());
        incrementPercentCompleteByNumber(Value(share));
        if (pending)
            pending = logError(faceCopyError(
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCopyFacesOperation.photoFacesCopyError.description"),
                                                  QStringLiteral("Detected faces could not be copied for the photo “%@”"),
                                                  photo->name()),
                pending));
        if (pending)
            return pending;
    }
    return nullptr;
}
