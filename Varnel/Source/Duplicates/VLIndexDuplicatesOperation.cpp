#include "Varnel/Source/Duplicates/VLIndexDuplicatesOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Duplicates/VLChecksumIndexer.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLPropertyIndexer.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Predicate.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace vlindexduplicatesoperation {

const QString CollectPhotosSegment = QStringLiteral("collectPhotos");
const QString IndexDuplicatesSegment = QStringLiteral("indexDuplicates");

// Loads every photo of the loaded snapshot with its files in one fetch, which
// also fills the snapshot's photo list, so that asking each photo for its
// image does not read its files one at a time. A failure leaves them to load
// photo by photo, as they would anyway. A snapshot searched before has them
// in memory: nothing is fetched again.
void prefetchImageFiles(VLArchive& archive)
{
    const QString photoEntity = QStringLiteral("VLPhoto");
    const QString imageFiles = QStringLiteral("imageFiles");
    if (archive.hasCachedObjectsForEntityName(photoEntity)) {
        const auto photos = archive.photos();
        if (photos && std::none_of(photos->begin(), photos->end(), [&](VLPhoto* photo) {
                return photo->hasFaultForRelationshipNamed(imageFiles);
            }))
            return;
    }
    (void)archive.cacheObjectsForEntityNamePrefetching(photoEntity, {imageFiles});
}

// Whether the run will ask the disk about the file: an image file asks
// whether it exists, and then its size and date, once per object in memory
// (VLImageFile); what it knows already it does not ask again.
bool willAskDisk(const VLImageFile* file)
{
    switch (file->existence()) {
    case VLImageFileExistence::Missing:
        return false;
    case VLImageFileExistence::Exists:
        return !file->fetchedAttributes();
    default:
        return true;
    }
}

// Reads the status of every file the run will ask about (each photo's image
// and the file that stands for it) once, several at a time, instead of
// asking whether it exists and then its size and date one file after
// another.
void prefetchFileStatuses(VLFileManager& files, const std::vector<VLPhoto*>& photos, bool analyzeOriginals,
                          int threads)
{
    QStringList paths;
    paths.reserve(qsizetype(photos.size()));
    for (VLPhoto* photo : photos) {
        VLImageFile* image = photo->image();
        VLImageFile* indexed = photo->imageToIndexForDuplicatesAnalyzingOriginals(analyzeOriginals);
        if (image && willAskDisk(image))
            paths.append(image->path());
        if (indexed && indexed != image && willAskDisk(indexed))
            paths.append(indexed->path());
    }
    if (!paths.isEmpty())
        files.prefetchStatusesOfPaths(paths, threads);
}

} // namespace vlindexduplicatesoperation

const platform::Class& VLIndexDuplicatesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLIndexDuplicatesOperation>(QStringLiteral("VLIndexDuplicatesOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLIndexDuplicatesOperation);

VLIndexDuplicatesOperation::VLIndexDuplicatesOperation()
    : VLIndexDuplicatesOperation(std::vector<std::shared_ptr<VLArchive>>())
{
}

VLIndexDuplicatesOperation::VLIndexDuplicatesOperation(const std::vector<std::shared_ptr<VLArchive>>& archives)
    : m_duplicateAnalysis(std::make_shared<VLDuplicateAnalysis>())
    , m_archivesToIndex(archives)
{
    setRequiresOperationLock(false);
    setKnowsPercentComplete(true);
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.localizedTitle"),
                                                        QStringLiteral("Finding Duplicates")));
}

VLIndexDuplicatesOperation::~VLIndexDuplicatesOperation() = default;

void VLIndexDuplicatesOperation::createIndexers()
{
    std::vector<std::shared_ptr<VLDuplicateIndexer>> indexers;
    if (m_analyzeOriginals)
        indexers.push_back(std::make_shared<VLPropertyIndexer>(QStringList{QStringLiteral("guid")}));
    auto checksumIndexer = std::make_shared<VLChecksumIndexer>();
    checksumIndexer->setAnalyzeOriginals(m_analyzeOriginals);
    if (m_hashingThreadCount > 0)
        checksumIndexer->setHashingThreadCount(m_hashingThreadCount);
    indexers.push_back(checksumIndexer);
    if (m_enableFilenameDateIndexer) {
        indexers.push_back(
            std::make_shared<VLPropertyIndexer>(QStringList{QStringLiteral("baseFilename"), QStringLiteral("date")}));
    }
    m_duplicateIndexers = indexers;
}

platform::ErrorPtr VLIndexDuplicatesOperation::collectPhotos()
{
    beginSegment(vlindexduplicatesoperation::CollectPhotosSegment);
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLIndexDuplicatesOperation.progress.loadingPhotos"), QStringLiteral("Loading photos…")));
    m_photosToSearch.clear();
    const float share = m_archivesToIndex.empty() ? 0.0f : 1.0f / static_cast<float>(m_archivesToIndex.size());
    platform::ErrorPtr error;
    for (const auto& archive : m_archivesToIndex) {
        error = loadArchive(archive, [](VLArchiveLoadOperation& loader) {
            loader.setAssignOriginalLibraryPath(true);
            loader.setLoadSmartAlbumFilters(true);
            loader.setLoadAllPlaceAttributes(true);
            loader.setLoadAllDetectedFaceAttributes(true);
            loader.setLoadImageAdjustments(true);
        });
        if (!error) {
            vlindexduplicatesoperation::prefetchImageFiles(*archive);
            const auto photos = archive->photos();
            std::vector<VLPhoto*> shown;
            for (VLPhoto* photo : photos ? *photos : std::vector<VLPhoto*>()) {
                if (!photo->showInLibraryValue())
                    continue;
                if (m_filterPredicate && !m_filterPredicate->evaluateWithObject(platform::Value::fromObject(photo)))
                    continue;
                shown.push_back(photo);
            }
            vlindexduplicatesoperation::prefetchFileStatuses(fileManager(), shown, m_analyzeOriginals,
                                                             statusThreadCount());
            for (VLPhoto* photo : shown) {
                VLImageFile* image = photo->image();
                if (!image || !image->fileExists()) {
                    logInfoString(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLIndexDuplicatesOperation.log.fileMissing"),
                        QStringLiteral("File missing, not analyzing photo at %@"), image ? image->path() : QString()));
                    continue;
                }
                // The current image's own size: a version-9 snapshot leaves
                // the photo's size empty for a photo without a preview.
                if (image->fileSize().value_or(0) <= 0) {
                    logInfoString(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLIndexDuplicatesOperation.log.zeroBytes"),
                        QStringLiteral("File contains 0 bytes of data, not analyzing photo at %@"), image->path()));
                    continue;
                }
                m_photosToSearch.insert(photo);
            }
        }
        incrementSegmentPercentComplete(share);
        if (!error)
            error = checkForCancellation();
        if (error)
            break;
    }
    endSegment(vlindexduplicatesoperation::CollectPhotosSegment);
    return error;
}

platform::ErrorPtr VLIndexDuplicatesOperation::indexDuplicates()
{
    beginSegment(vlindexduplicatesoperation::IndexDuplicatesSegment);
    QStringList settings;
    settings << (m_analyzeOriginals
                     ? ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.settings.analyzeOriginal"),
                                                         QStringLiteral("analyze original"))
                     : ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.settings.analyzeModified"),
                                                         QStringLiteral("analyze modified")));
    if (m_enableFilenameDateIndexer) {
        settings << ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.settings.matchFilenameDate"),
                                                      QStringLiteral("also match on filename + date"));
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.log.analyzingPhotos"),
                                                    QStringLiteral("Analyzing photos… (%@)"),
                                                    settings.join(QStringLiteral(", "))));
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLIndexDuplicatesOperation.progress.findingDuplicates"), QStringLiteral("Finding duplicates…")));
    m_duplicateAnalysis->setPhotosToSearch(m_photosToSearch);
    const float share = m_duplicateIndexers.empty() ? 0.0f : 1.0f / static_cast<float>(m_duplicateIndexers.size());
    platform::ErrorPtr error;
    for (const auto& indexer : m_duplicateIndexers) {
        indexer->setDuplicateAnalysis(m_duplicateAnalysis);
        // Mock mode reaches the indexers' own file questions.
        indexer->setShouldUseMockFilesystem(shouldUseMockFilesystem());
        performSubOperation(indexer, share, &error);
        if (error)
            break;
    }
    endSegment(vlindexduplicatesoperation::IndexDuplicatesSegment);
    return error;
}

int VLIndexDuplicatesOperation::statusThreadCount() const
{
    return m_hashingThreadCount > 0 ? m_hashingThreadCount : VLChecksumIndexer::DefaultHashingThreadCount;
}

void VLIndexDuplicatesOperation::calculateSegmentCosts()
{
    setCost(20, vlindexduplicatesoperation::CollectPhotosSegment);
    setCost(80, vlindexduplicatesoperation::IndexDuplicatesSegment);
}

platform::Value VLIndexDuplicatesOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const platform::Value result(m_duplicateAnalysis);
    m_duplicateAnalysis->setLogger(logger());
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLIndexDuplicatesOperation.log.findingDuplicates"),
                                                    QStringLiteral("Finding duplicates…")));
    if (VLChecksumIndexer::alwaysUseExistingChecksum())
        logInfoString(QStringLiteral("*** Using checksums from checksum database only ***"));
    createIndexers();
    // Files may change after the run: later questions go to the disk again,
    // also when the run ends by an exception.
    struct ForgetStatuses {
        ~ForgetStatuses() { fileManager().forgetPrefetchedStatuses(); }
    } forgetStatuses;
    platform::ErrorPtr failure = collectPhotos();
    if (!failure)
        failure = indexDuplicates();
    if (error)
        *error = failure;
    return result;
}
