#include "Varnel/Source/Duplicates/VLChecksumIndexer.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumHashingPool.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRMD5Operation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace vlchecksumindexer {

const QString IndexPhotosSegment = QStringLiteral("indexPhotos");
const QString UpdateDuplicateGroupsSegment = QStringLiteral("updateDuplicateGroups");
constexpr int DigestSize = 16;
// Stores per transaction: one synchronous write per batch, not per file.
constexpr std::uint32_t StoresPerTransaction = 256;

platform::ErrorPtr checksumError(const QString& path, const platform::ErrorPtr& cause)
{
    platform::ValueDictionary userInfo;
    userInfo[platform::LocalizedDescriptionKey] = platform::Value(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLChecksumIndexer.checksumError"),
        QStringLiteral("The photo at %@ could not be checksummed because an error occurred"), path));
    if (cause)
        userInfo[platform::UnderlyingErrorKey] = platform::Error::valueFromError(cause);
    return platform::Error::create(VLErrorDomain, 1505, std::move(userInfo));
}

platform::ErrorPtr storeError(const QString& path, const QString& libraryPath, const platform::ErrorPtr& cause)
{
    platform::ValueDictionary userInfo;
    userInfo[platform::LocalizedDescriptionKey] = platform::Value(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLChecksumIndexer.checksumStoreError"),
        QStringLiteral("The checksum of the photo at %@ could not be stored; checksums of the library at %@ will not "
                       "be cached during this search (%@)"),
        path, libraryPath, cause ? cause->localizedDescription() : QString()));
    if (cause)
        userInfo[platform::UnderlyingErrorKey] = platform::Error::valueFromError(cause);
    return platform::Error::create(VLErrorDomain, 1505, std::move(userInfo));
}

// Files hashed side by side on the worker thread: each holds an open file.
constexpr std::size_t FilesReadTogether = 32;
// How far ahead of the worker thread the files to hash are announced to the kernel.
constexpr std::int64_t AnnouncedBytes = 64 * 1024 * 1024;
// How many first pieces are announced ahead of the one read.
constexpr std::size_t FirstPiecesAnnounced = 64;

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
qint64 readUpTo(QIODevice& stream, char* into, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 count = stream.read(into + total, size - total);
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

platform::ErrorPtr readError(const QIODevice& stream)
{
    return POSIXError(EIO, stream.errorString());
}

// The first byte where the two differ; `size` when they are alike throughout.
qint64 firstDifference(const char* a, const char* b, qint64 size)
{
    constexpr qint64 Stride = 4096;
    qint64 at = 0;
    while (at + Stride <= size && std::memcmp(a + at, b + at, std::size_t(Stride)) == 0)
        at += Stride;
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

// An MD5 digest taken with OpenSSL (libcrypto): its assembly hashes faster
// than Qt's, and a digest taken midway can be copied, so that files alike up
// to a byte share the hashing of the bytes before it.
class Md5
{
public:
    // False when MD5 is refused, as on a system allowing approved digests only.
    bool begin() { return m_context && EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) == 1; }
    bool add(const char* bytes, qint64 count)
    {
        return count <= 0 || (m_context && EVP_DigestUpdate(m_context.get(), bytes, std::size_t(count)) == 1);
    }
    // This digest becomes a copy of `other`, begun and fed as far as it was.
    bool copy(const Md5& other)
    {
        return m_context && other.m_context && EVP_MD_CTX_copy_ex(m_context.get(), other.m_context.get()) == 1;
    }
    // Empty on a failure.
    QByteArray result()
    {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!m_context || EVP_DigestFinal_ex(m_context.get(), bytes, &size) != 1)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

// Whether the path has other normalisation forms worth asking for: a path of
// ASCII characters, the common case, is its own decomposed and composed form.
bool mayHaveOtherForms(const QString& path)
{
    // One pass without a branch per character.
    const QChar* characters = path.constData();
    char16_t bits = 0;
    for (qsizetype i = 0, size = path.size(); i < size; ++i)
        bits |= characters[i].unicode();
    return bits >= 0x80;
}

} // namespace vlchecksumindexer

const platform::Class& VLChecksumIndexer::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLChecksumIndexer>(QStringLiteral("VLChecksumIndexer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLChecksumIndexer);

VLChecksumIndexer::VLChecksumIndexer() = default;

VLChecksumIndexer::~VLChecksumIndexer()
{
    if (m_pool)
        m_pool->stop();
    closeChecksumDatabases();
}

bool VLChecksumIndexer::useChecksumCache()
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("useChecksumCache"));
}

bool VLChecksumIndexer::alwaysUseExistingChecksum()
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(
        QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
}

// ---- databases

std::shared_ptr<VLChecksumDatabase> VLChecksumIndexer::checksumDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (!useChecksumCache() || !library)
        return nullptr;
    OpenDatabase* open = openDatabaseEntry(library->path());
    if (!open)
        return nullptr;
    if (!open->failureLine.isNull()) {
        logInfoString(open->failureLine);
        open->failureLine = QString();
    }
    return open->database;
}

VLChecksumIndexer::OpenDatabase* VLChecksumIndexer::openDatabaseEntry(const QString& libraryPath)
{
    if (const auto found = m_checksumDatabasesByLibrary.find(libraryPath); found != m_checksumDatabasesByLibrary.end())
        return &found->second;
    VLFileManager& files = fileManager();
    platform::ErrorPtr openError;
    OpenDatabase open;
    if (alwaysUseExistingChecksum()) {
        // Only read: the file manager's connection serves.
        open.database = files.checksumDatabaseForLibraryAtPath(libraryPath, &openError);
        open.storing = false;
    } else if (auto reader = VLChecksumDatabase::create(libraryPath); reader && !reader->openDatabaseForReading()) {
        // An existing database is read through a read-only connection of our
        // own: opening the writable one writes a new generation to the disk,
        // which a search that only finds its digests has no need of. It is
        // opened at the first store.
        open.database = std::move(reader);
        open.owned = true;
        open.writableAtFirstStore = true;
    } else {
        open.database = files.openWritableChecksumDatabaseForLibraryAtPath(libraryPath, &openError);
        open.owned = open.database != nullptr;
    }
    if (openError) {
        // Written at the first use by the refinement, so that reading ahead
        // does not move it.
        open.failureLine = ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLChecksumIndexer.checksumDatabaseError"),
            QStringLiteral("Could not open checksum database for library at %@, checksums will not be cached (%@)"),
            libraryPath, openError->localizedDescription());
        // A database that cannot be written (a read-only volume) may still be read.
        if (!open.database && !alwaysUseExistingChecksum())
            open.database = files.checksumDatabaseForLibraryAtPath(libraryPath, nullptr);
        open.owned = false;
        open.storing = false;
    } else if (!open.database) {
        return nullptr;  // a saved snapshot: no database, asked again next time
    }
    return &m_checksumDatabasesByLibrary.emplace(libraryPath, std::move(open)).first->second;
}

void VLChecksumIndexer::commitPendingStores(OpenDatabase& open, const QString& libraryPath)
{
    if (open.pendingStores == 0 || !open.database)
        return;
    open.pendingStores = 0;
    platform::ErrorPtr commitError;
    if (!open.database->commitUpdates(&commitError) && open.storing) {
        open.storing = false;
        logError(vlchecksumindexer::storeError(open.database->databasePath(), libraryPath, commitError));
    }
}

void VLChecksumIndexer::closeChecksumDatabases()
{
    for (auto& [libraryPath, open] : m_checksumDatabasesByLibrary) {
        commitPendingStores(open, libraryPath);
        // The file manager's connections are its own and stay open.
        if (open.owned && open.database)
            open.database->closeDatabase();
    }
    m_checksumDatabasesByLibrary.clear();
}

std::optional<VLChecksumEntry> VLChecksumIndexer::lookUpRecord(OpenDatabase& open, const QString& path,
                                                               platform::ErrorPtr* error) const
{
    VLChecksumDatabase& database = *open.database;
    if (open.prefetched) {
        const QString key = database.entryKeyForFilePath(path);
        if (open.prefetched->coversKey(key)) {
            // Read with the batch, under every form asked below.
            if (const VLChecksumEntry* entry = open.prefetched->entryForKey(key))
                return *entry;
            if (!vlchecksumindexer::mayHaveOtherForms(path))
                return std::nullopt;
            for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
                if (const VLChecksumEntry* entry =
                        open.prefetched->entryForKey(database.entryKeyForFilePath(path.normalized(form))))
                    return *entry;
            }
            return std::nullopt;
        }
    }
    platform::ErrorPtr lookupError;
    auto record = database.checksumRecordForFilePath(path, &lookupError);
    // A record written under the name on disk may be stored decomposed.
    const bool otherForms = vlchecksumindexer::mayHaveOtherForms(path);
    for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
        if (record || lookupError || !otherForms)
            break;
        const QString other = path.normalized(form);
        if (other != path)
            record = database.checksumRecordForFilePath(other, &lookupError);
    }
    if (lookupError) {
        if (error)
            *error = std::move(lookupError);
        return std::nullopt;
    }
    if (!record)
        return std::nullopt;
    VLChecksumEntry entry;
    entry.modDate = record->modDate();
    entry.fileSize = record->fileSize();
    entry.fileType = record->fileType();
    entry.checksum = record->checksum();
    return entry;
}

bool VLChecksumIndexer::openWritableDatabase(OpenDatabase& open, const QString& libraryPath)
{
    open.writableAtFirstStore = false;
    platform::ErrorPtr openError;
    auto writable = fileManager().openWritableChecksumDatabaseForLibraryAtPath(libraryPath, &openError);
    if (!writable) {
        // As when it cannot be opened at its first use: logged once, read on, nothing stored.
        open.storing = false;
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLChecksumIndexer.checksumDatabaseError"),
            QStringLiteral("Could not open checksum database for library at %@, checksums will not be cached (%@)"),
            libraryPath, openError ? openError->localizedDescription() : QString()));
        return false;
    }
    // Later lookups see the records stored through it.
    open.database->closeDatabase();
    open.database = std::move(writable);
    open.owned = true;
    return true;
}

void VLChecksumIndexer::storeRecord(OpenDatabase& open, const QString& libraryPath, VLImageFile* file,
                                    std::int64_t fileSize, const QByteArray& digest)
{
    if (!open.storing || !open.database)
        return;
    if (open.writableAtFirstStore && !openWritableDatabase(open, libraryPath))
        return;
    platform::ErrorPtr failure;
    bool stored = open.pendingStores > 0 || open.database->beginUpdates(&failure);
    if (stored) {
        VLChecksumRecord record;
        record.setFilePath(file->path());
        record.setModDate(file->modificationDate());
        record.setFileSize(fileSize);
        record.setChecksum(digest);
        record.setFileType(VLChecksumFileTypeRegular);
        stored = open.database->updateWithChecksumRecord(record, &failure);
        ++open.pendingStores;
        // A later lookup in this run finds what was stored, as the database would answer.
        if (stored && open.prefetched) {
            const QString key = open.database->entryKeyForFilePath(record.filePath());
            if (open.prefetched->coversKey(key)) {
                VLChecksumEntry entry;
                entry.modDate = record.modDate();
                entry.fileSize = record.fileSize();
                entry.fileType = record.fileType();
                entry.checksum = record.checksum();
                open.prefetched->setEntryForKey(key, entry);
            }
        }
    }
    if (!stored) {
        // The digest is good: the photo stays in its set. Storing ends for
        // this library, with one line in the log.
        open.storing = false;
        logError(vlchecksumindexer::storeError(file->path(), libraryPath, failure));
        return;
    }
    if (open.pendingStores >= vlchecksumindexer::StoresPerTransaction)
        commitPendingStores(open, libraryPath);
}

// ---- files

VLImageFile* VLChecksumIndexer::imageToIndexForPhoto(VLPhoto* photo) const
{
    return photo ? photo->imageToIndexForDuplicatesAnalyzingOriginals(m_analyzeOriginals) : nullptr;
}

QString VLChecksumIndexer::diskPathForFile(VLImageFile* file)
{
    // A run asks for each file's several times (first piece, read ahead,
    // whole): the first answer, a look at the disk, holds for the run.
    if (m_running) {
        if (const auto found = m_diskPaths.constFind(file); found != m_diskPaths.cend())
            return *found;
    }
    const QString path = file->path();
    const QString resolved = fileManager().resolvedPath(path);
    const QString onDisk = resolved.isEmpty() ? path : resolved;
    if (m_running)
        m_diskPaths.insert(file, onDisk);
    return onDisk;
}

std::shared_ptr<QIODevice> VLChecksumIndexer::openFileForDigest(const QString& path, platform::ErrorPtr* error) const
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error) {
            const int code = errno != 0 ? errno : EIO;
            *error = POSIXError(code, file->errorString());
        }
        return nullptr;
    }
    // Read straight through: the kernel may read far ahead.
    ::posix_fadvise(file->handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

QByteArray VLChecksumIndexer::digestOfFile(VLImageFile* file, std::int64_t fileSize, platform::ErrorPtr* error)
{
    const QString path = diskPathForFile(file);
    QByteArray digest;
    if (m_pool && m_pool->takeDigest(path, &digest, error))
        return digest;
    if (auto compared = m_comparedFiles.find(file); compared != m_comparedFiles.end()) {
        if (compared->state == ComparedFile::State::ToHash) {
            hashPartnerSet(std::size_t(compared->partners));
            compared = m_comparedFiles.find(file);
        }
        if (compared->state == ComparedFile::State::Digest)
            return compared->digest;
        if (compared->state == ComparedFile::State::Failed) {
            if (error)
                *error = compared->error;
            return QByteArray();
        }
    }
    platform::ErrorPtr failure;
    const std::shared_ptr<QIODevice> stream = openFileForDigest(path, &failure);
    if (!stream) {
        if (error)
            *error = failure ? failure : POSIXError(EIO, QString());
        return QByteArray();
    }
    // A cancel that came before the digest operation became the sub-operation
    // would not reach it.
    failure = checkForCancellation();
    platform::Value result;
    if (!failure) {
        auto operation = std::make_shared<ZRMD5Operation>(stream, fileSize);
        result = performSubOperation(operation, 0.0f, &failure);
        // A cancelled operation does not run at all: no digest, no error.
        if (!failure && result.toData().size() != vlchecksumindexer::DigestSize)
            failure = checkForCancellation();
        if (!failure && result.toData().size() != vlchecksumindexer::DigestSize)
            failure = POSIXError(EIO, QString());
    }
    stream->close();
    if (failure) {
        if (error)
            *error = failure;
        return QByteArray();
    }
    return result.toData();
}

QByteArray VLChecksumIndexer::calculateChecksumForImageFile(VLImageFile* file, std::int64_t fileSize,
                                                            platform::ErrorPtr* error)
{
    const auto archive = file->archive();
    const auto library = archive ? archive->library() : nullptr;
    const auto database = checksumDatabaseForLibrary(library);
    platform::ErrorPtr failure;
    QByteArray digest;
    if (database) {
        const auto record = lookUpRecord(m_checksumDatabasesByLibrary.at(library->path()), file->path(), &failure);
        // A record of the file listing may carry no digest.
        if (record && record->checksum.size() == vlchecksumindexer::DigestSize
            && (shouldUseMockFilesystem() || record->isUpToDateForFileModDate(file->modificationDate(), fileSize)))
            digest = record->checksum;
    }
    if (!failure && digest.isNull()) {
        logDebugFormat(QStringLiteral("Checksumming file %@"), file->path());
        digest = digestOfFile(file, fileSize, &failure);
        if (!failure && database && !alwaysUseExistingChecksum()) {
            const QString libraryPath = library->path();
            storeRecord(m_checksumDatabasesByLibrary.at(libraryPath), libraryPath, file, fileSize, digest);
        }
    }
    if (failure) {
        if (error)
            *error = isUserCancelledError(failure) ? failure : vlchecksumindexer::checksumError(file->path(), failure);
        return QByteArray();
    }
    return digest;
}

VLDuplicateIndexer::RefinedSets VLChecksumIndexer::performExpensiveIndexingForKey(const platform::Value& key,
                                                                                  platform::ErrorPtr* error)
{
    if (!key.isNumber())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Tried to checksum non-numeric key %@"), key));
    RefinedSets sets;
    const VLPhotoSet* photos = photosForKey(key);
    if (!photos)
        return sets;
    const VLPhotoSet members = *photos;
    // Each digest's set, found without walking the others: a size shared by
    // hundreds of different files has as many sets.
    QHash<QByteArray, std::size_t> setIndexes;
    for (VLPhoto* photo : members) {
        // Hashing a large library can be stopped between files.
        if (platform::ErrorPtr cancelled = checkForCancellation()) {
            if (error)
                *error = cancelled;
            return {};
        }
        VLImageFile* file = imageToIndexForPhoto(photo);
        if (!file)
            continue;
        // Its first piece is no other file's: it needs no digest.
        if (const auto compared = m_comparedFiles.constFind(file);
            compared != m_comparedFiles.cend() && compared->state == ComparedFile::State::WithoutPartner)
            continue;
        platform::ErrorPtr failure;
        const QByteArray digest = calculateChecksumForImageFile(file, key.toInt64(), &failure);
        if (failure) {
            // Logged and left out; a cancellation, or any error without a task log, ends the run.
            if (platform::ErrorPtr unlogged = logError(failure)) {
                if (error)
                    *error = unlogged;
                return {};
            }
            continue;
        }
        const std::size_t index = setIndexes.value(digest, sets.size());
        if (index == sets.size()) {
            setIndexes.insert(digest, index);
            sets.emplace_back(platform::Value(digest), VLPhotoSet());
        }
        sets[index].second.insert(photo);
    }
    return sets;
}

void VLChecksumIndexer::indexImageFile(VLImageFile* file)
{
    if (!file)
        return;
    logDebugFormat(QStringLiteral("Indexing path %@"), file->path());
    if (!file->fileExists()) {
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLChecksumIndexer.duplicateSkipped.fileNotFound"),
            QStringLiteral("Skipped duplicate scanning for %@ because the file could not be found."), file->path()));
        return;
    }
    file->fetchFileAttributes();
    if (const std::optional<std::int64_t> size = file->fileSize()) {
        addPhotoToIndex(file->photo(), platform::Value(static_cast<std::int64_t>(*size)));
        return;
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLChecksumIndexer.duplicateSkipped.noFileSize"),
        QStringLiteral("Skipped duplicate scanning for %@ because the file's size could not be determined."),
        file->path()));
}

void VLChecksumIndexer::indexPhoto(VLPhoto* photo)
{
    VLImageFile* file = imageToIndexForPhoto(photo);
    if (!file) {
        // An unedited RAW photo without its original: nothing stands for it.
        VLImageFile* image = photo->image();
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLChecksumIndexer.duplicateSkipped.fileNotFound"),
            QStringLiteral("Skipped duplicate scanning for %@ because the file could not be found."),
            image ? image->path() : QString()));
        return;
    }
    indexImageFile(file);
}

// ---- reading ahead

bool VLChecksumIndexer::isKeyLikelyRefined(const VLPhotoSet& photos) const
{
    if (photos.size() < 2)
        return false;
    // The base refines a key unless one existing group holds all its photos,
    // and groups only grow: a key that one group holds now is never refined.
    // Any other is, unless recording an earlier key happens to join its
    // groups into one (a photo whose other files differ in size), which
    // costs a read or a record looked up for nothing.
    const auto analysis = duplicateAnalysis();
    if (!analysis)
        return true;
    const VLDuplicateGroup* first = nullptr;
    for (VLPhoto* photo : photos) {
        const VLDuplicateGroup* group = analysis->duplicateGroupOfPhoto(photo);
        if (!group || (first && group != first))
            return true;
        first = group;
    }
    return false;
}

bool VLChecksumIndexer::isKeyCertainlyRefined(const VLPhotoSet& photos) const
{
    if (photos.size() < 2)
        return false;
    // Only this key's own recording can put an ungrouped photo in a group,
    // so a key with one is certainly refined.
    const auto analysis = duplicateAnalysis();
    return !analysis || std::any_of(photos.begin(), photos.end(), [&](VLPhoto* photo) {
               return !analysis->duplicateGroupOfPhoto(photo);
           });
}

void VLChecksumIndexer::prefetchRecords()
{
    if (!useChecksumCache())
        return;
    // Paths by library, in the order they will be refined.
    std::map<QString, QStringList> pathsByLibrary;
    // The photos of a key mostly share their snapshot: its library's list is kept at hand.
    const VLArchive* lastArchive = nullptr;
    QStringList* lastPaths = nullptr;
    for (const auto& [key, photos] : indexEntries()) {
        if (!isKeyLikelyRefined(*photos))
            continue;
        for (VLPhoto* photo : *photos) {
            VLImageFile* file = imageToIndexForPhoto(photo);
            const auto archive = file ? file->archive() : nullptr;
            if (!archive)
                continue;
            if (archive.get() != lastArchive) {
                const auto library = archive->library();
                lastArchive = archive.get();
                lastPaths = library ? &pathsByLibrary[library->path()] : nullptr;
            }
            if (lastPaths)
                lastPaths->append(file->path());
        }
    }
    for (const auto& [libraryPath, paths] : pathsByLibrary) {
        OpenDatabase* open = openDatabaseEntry(libraryPath);
        if (!open || !open->database)
            continue;
        QStringList forms;
        forms.reserve(paths.size());
        for (const QString& path : paths) {
            forms.append(path);
            if (!vlchecksumindexer::mayHaveOtherForms(path))
                continue;
            for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
                const QString other = path.normalized(form);
                if (other != path)
                    forms.append(other);
            }
        }
        // A failed batch leaves every lookup to its own query, which reports its error.
        open->prefetched = open->database->checksumEntriesForFilePaths(forms, nullptr);
    }
}

void VLChecksumIndexer::compareFirstPieces()
{
    // On the mock file system records stand in for files that are not there.
    if (shouldUseMockFilesystem())
        return;
    const bool cache = useChecksumCache();
    // The files of each size to compare, in the order the sizes are refined.
    std::vector<std::pair<std::int64_t, std::vector<VLImageFile*>>> sizes;
    for (const auto& [key, photos] : indexEntries()) {
        if (!isKeyLikelyRefined(*photos))
            continue;
        const std::int64_t fileSize = key->toInt64();
        std::vector<VLImageFile*> files;
        bool compare = true;
        for (VLPhoto* photo : *photos) {
            VLImageFile* file = imageToIndexForPhoto(photo);
            if (!file)
                continue;
            const auto archive = file->archive();
            const auto library = archive ? archive->library() : nullptr;
            OpenDatabase* open = cache && library ? openDatabaseEntry(library->path()) : nullptr;
            if (open && open->database) {
                // A file whose digest is known may be the partner of any
                // other: the size is hashed as it always was.
                platform::ErrorPtr lookupError;
                const auto record = lookUpRecord(*open, file->path(), &lookupError);
                if (lookupError
                    || (record && record->checksum.size() == vlchecksumindexer::DigestSize
                        && record->isUpToDateForFileModDate(file->modificationDate(), fileSize))) {
                    compare = false;
                    break;
                }
            }
            files.push_back(file);
        }
        if (compare && files.size() >= 2)
            sizes.emplace_back(fileSize, std::move(files));
    }
    // The first pieces of the files next in turn are announced to the
    // kernel, so that the disk reads several at once.
    std::size_t nextSize = 0, nextFile = 0;
    std::size_t announced = 0, read = 0;
    const auto announce = [&] {
        while (announced < read + vlchecksumindexer::FirstPiecesAnnounced && nextSize < sizes.size()) {
            const QString path = diskPathForFile(sizes[nextSize].second[nextFile]);
            if (++nextFile == sizes[nextSize].second.size()) {
                ++nextSize;
                nextFile = 0;
            }
            ++announced;
            const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0)
                continue;
            ::posix_fadvise(descriptor, 0, FirstPieceSize, POSIX_FADV_WILLNEED);
            ::close(descriptor);
        }
    };
    QByteArray piece(FirstPieceSize, Qt::Uninitialized);
    for (auto& [fileSize, files] : sizes) {
        // The files by their first piece, in the order they came.
        QHash<VLImageFile*, ComparedFile> compared;
        QHash<QByteArray, std::size_t> setOfPiece;
        std::vector<std::pair<QByteArray, std::vector<VLImageFile*>>> sets;
        for (VLImageFile* file : files) {
            // A cancelled search ends at the first size refined.
            if (checkForCancellation())
                return;
            announce();
            ++read;
            platform::ErrorPtr failure;
            const std::shared_ptr<QIODevice> stream = openFileForDigest(diskPathForFile(file), &failure);
            qint64 count = -1;
            if (stream) {
                count = vlchecksumindexer::readUpTo(*stream, piece.data(), FirstPieceSize);
                if (count < 0)
                    failure = vlchecksumindexer::readError(*stream);
                stream->close();
            }
            if (count < 0) {
                ComparedFile& failed = compared[file];
                failed.state = ComparedFile::State::Failed;
                failed.error = failure ? failure : POSIXError(EIO, QString());
                continue;
            }
            const QByteArray bytes(piece.constData(), count);
            const std::size_t index = setOfPiece.value(bytes, sets.size());
            if (index == sets.size()) {
                setOfPiece.insert(bytes, index);
                sets.emplace_back(bytes, std::vector<VLImageFile*>());
            }
            sets[index].second.push_back(file);
        }
        for (auto& [bytes, members] : sets) {
            if (members.size() < 2) {
                compared[members.front()].state = ComparedFile::State::WithoutPartner;
            } else if (bytes.size() < FirstPieceSize) {
                // Each ended within the piece: the files are these bytes.
                const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
                for (VLImageFile* file : members) {
                    compared[file].state = ComparedFile::State::Digest;
                    compared[file].digest = digest;
                }
            } else {
                for (VLImageFile* file : members) {
                    compared[file].state = ComparedFile::State::ToHash;
                    compared[file].partners = int(m_partnerSets.size());
                }
                m_partnerSets.push_back({.files = std::move(members), .fileSize = fileSize});
            }
        }
        m_comparedFiles.insert(compared);
    }
}

void VLChecksumIndexer::announceSetsAfter(std::size_t index)
{
    m_nextAnnouncedSet = std::max(m_nextAnnouncedSet, index + 1);
    std::int64_t ahead = 0;
    for (std::size_t next = index + 1; next < m_nextAnnouncedSet; ++next)
        ahead += m_partnerSets[next].fileSize * std::int64_t(m_partnerSets[next].files.size());
    while (m_nextAnnouncedSet < m_partnerSets.size() && ahead < vlchecksumindexer::AnnouncedBytes) {
        const PartnerSet& set = m_partnerSets[m_nextAnnouncedSet++];
        for (VLImageFile* file : set.files) {
            // Only files that read ahead on the pool are not in the sets.
            const int descriptor = ::open(QFile::encodeName(diskPathForFile(file)).constData(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0)
                continue;
            ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_WILLNEED);
            ::close(descriptor);
        }
        ahead += set.fileSize * std::int64_t(set.files.size());
    }
}

void VLChecksumIndexer::hashPartnerSet(std::size_t index)
{
    announceSetsAfter(index);
    const std::vector<VLImageFile*>& files = m_partnerSets[index].files;
    const auto hashAlone = [this, &files] {
        for (VLImageFile* file : files) {
            if (ComparedFile& compared = m_comparedFiles[file]; compared.state == ComparedFile::State::ToHash)
                compared.state = ComparedFile::State::OnItsOwn;
        }
    };
    // Too many to hold open at once: each is hashed on its own when its turn comes.
    if (files.size() > vlchecksumindexer::FilesReadTogether)
        return hashAlone();
    vlchecksumindexer::Md5 start;
    // MD5 refused (a system that allows only approved digests): the digest operation decides.
    if (!start.begin())
        return hashAlone();
    const auto settle = [this](VLImageFile* file, const QByteArray& digest, const platform::ErrorPtr& error) {
        ComparedFile& compared = m_comparedFiles[file];
        compared.state = error ? ComparedFile::State::Failed : ComparedFile::State::Digest;
        compared.digest = error ? QByteArray() : digest;
        compared.error = error;
    };
    struct Reader {
        VLImageFile* file;
        std::shared_ptr<QIODevice> stream;
    };
    // Files alike up to `offset`, each read up to there, and the digest of those bytes.
    struct Round {
        std::vector<Reader> readers;
        qint64 offset = 0;
        vlchecksumindexer::Md5 digest;
    };
    std::deque<Round> rounds;
    rounds.emplace_back();
    rounds.front().digest = std::move(start);
    const auto closeAll = [&] {
        for (const Round& round : rounds) {
            for (const Reader& reader : round.readers)
                reader.stream->close();
        }
        rounds.clear();
    };
    for (VLImageFile* file : files) {
        if (platform::ErrorPtr cancelled = checkForCancellation()) {
            closeAll();
            for (VLImageFile* each : files)
                settle(each, QByteArray(), cancelled);
            return;
        }
        platform::ErrorPtr failure;
        if (auto stream = openFileForDigest(diskPathForFile(file), &failure))
            rounds.front().readers.push_back({file, std::move(stream)});
        else
            settle(file, QByteArray(), failure ? failure : POSIXError(EIO, QString()));
    }
    const qint64 pieceSize = qint64(ZRMD5Operation::DefaultBufferSize);
    QByteArray first(pieceSize, Qt::Uninitialized);
    QByteArray other(pieceSize, Qt::Uninitialized);
    // Each round hashes its first file and compares every other with it piece
    // by piece. The files that part from it at one byte are alike up to
    // there: they make a round of their own that starts at that byte, with a
    // copy of the digest taken so far, so no byte is hashed twice.
    while (!rounds.empty()) {
        Round round = std::move(rounds.front());
        rounds.pop_front();
        std::vector<Reader> same;
        for (const Reader& reader : round.readers) {
            if (reader.stream->seek(round.offset)) {
                same.push_back(reader);
            } else {
                settle(reader.file, QByteArray(), vlchecksumindexer::readError(*reader.stream));
                reader.stream->close();
            }
        }
        if (same.empty())
            continue;
        const Reader leader = same.front();
        same.erase(same.begin());
        bool hashed = true;  // false when OpenSSL failed midway
        platform::ErrorPtr leaderFailure;
        qint64 position = round.offset;
        for (;;) {
            // Within one piece of each file, as a digest operation stops.
            if (platform::ErrorPtr cancelled = checkForCancellation()) {
                leader.stream->close();
                for (const Reader& reader : same)
                    reader.stream->close();
                closeAll();
                for (VLImageFile* file : files)
                    settle(file, QByteArray(), cancelled);
                return;
            }
            const qint64 read = vlchecksumindexer::readUpTo(*leader.stream, first.data(), pieceSize);
            if (read < 0) {
                leaderFailure = vlchecksumindexer::readError(*leader.stream);
                break;
            }
            // The files that part from the leader in this piece, by the byte where they do.
            std::vector<std::pair<qint64, Reader>> parted;
            for (auto reader = same.begin(); reader != same.end();) {
                const qint64 otherRead = vlchecksumindexer::readUpTo(*reader->stream, other.data(), pieceSize);
                if (otherRead == read && std::memcmp(first.constData(), other.constData(), std::size_t(read)) == 0) {
                    ++reader;
                    continue;
                }
                if (otherRead < 0) {
                    settle(reader->file, QByteArray(), vlchecksumindexer::readError(*reader->stream));
                    reader->stream->close();
                } else {
                    parted.emplace_back(
                        vlchecksumindexer::firstDifference(first.constData(), other.constData(), std::min(read, otherRead)),
                        *reader);
                }
                reader = same.erase(reader);
            }
            std::stable_sort(parted.begin(), parted.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            qint64 added = 0;
            for (std::size_t next = 0; next < parted.size() && hashed;) {
                const qint64 at = parted[next].first;
                hashed = round.digest.add(first.constData() + added, at - added);
                added = at;
                Round rest;
                rest.offset = position + at;
                hashed = hashed && rest.digest.copy(round.digest);
                for (; next < parted.size() && parted[next].first == at; ++next)
                    rest.readers.push_back(parted[next].second);
                rounds.push_back(std::move(rest));
            }
            hashed = hashed && round.digest.add(first.constData() + added, read - added);
            position += read;
            if (read == 0 || !hashed)
                break;
        }
        QByteArray result = hashed && !leaderFailure ? round.digest.result() : QByteArray();
        if (result.size() != vlchecksumindexer::DigestSize && !leaderFailure) {
            // OpenSSL failed: the files not yet settled are hashed on their own.
            leader.stream->close();
            for (const Reader& reader : same)
                reader.stream->close();
            closeAll();
            return hashAlone();
        }
        leader.stream->close();
        if (leaderFailure) {
            settle(leader.file, QByteArray(), leaderFailure);
            // Alike up to this piece and not yet seen whole: compared again with one another.
            if (!same.empty()) {
                Round rest;
                rest.offset = position;
                rest.readers = std::move(same);
                rest.digest = std::move(round.digest);
                rounds.push_back(std::move(rest));
            }
            continue;
        }
        settle(leader.file, result, nullptr);
        for (const Reader& reader : same) {
            reader.stream->close();
            settle(reader.file, result, nullptr);
        }
    }
}

void VLChecksumIndexer::readAhead()
{
    if (m_hashingThreadCount <= 1 || shouldUseMockFilesystem())
        return;
    // Read once for the pass: it only chooses what to read ahead, and each
    // digest still reads the setting when it is taken.
    const bool cache = useChecksumCache();
    const VLArchive* lastArchive = nullptr;
    OpenDatabase* lastOpen = nullptr;
    for (const auto& [key, photos] : indexEntries()) {
        if (!isKeyCertainlyRefined(*photos))
            continue;
        for (VLPhoto* photo : *photos) {
            VLImageFile* file = imageToIndexForPhoto(photo);
            if (!file)
                continue;
            // Files the first pieces settled, and files left alone by them, are not read ahead.
            if (const auto compared = m_comparedFiles.constFind(file);
                compared != m_comparedFiles.cend() && compared->state != ComparedFile::State::ToHash)
                continue;
            const auto archive = file->archive();
            if (!archive) {
                lastArchive = nullptr;
                lastOpen = nullptr;
            } else if (archive.get() != lastArchive) {
                const auto library = archive->library();
                lastArchive = archive.get();
                lastOpen = cache && library ? openDatabaseEntry(library->path()) : nullptr;
            }
            OpenDatabase* open = lastOpen;
            if (open && open->database) {
                platform::ErrorPtr lookupError;
                const auto record = lookUpRecord(*open, file->path(), &lookupError);
                if (lookupError)
                    continue;  // reported when the key is refined, without reading the file
                if (record && record->checksum.size() == vlchecksumindexer::DigestSize
                    && record->isUpToDateForFileModDate(file->modificationDate(), key->toInt64()))
                    continue;
            }
            const QString path = diskPathForFile(file);
            std::lock_guard lock(m_poolMutex);
            if (!m_pool) {
                m_pool = std::make_unique<VLChecksumHashingPool>(
                    m_hashingThreadCount, [this](const QString& path, platform::ErrorPtr* error) {
                        return openFileForDigest(path, error);
                    });
                if (isCancelled())
                    m_pool->cancelAll();
                if (isPaused())
                    m_pool->setPaused(true);
            }
            m_pool->enqueue(path);
        }
    }
}

// ---- ZROperation

void VLChecksumIndexer::cancel()
{
    VLDuplicateIndexer::cancel();
    // Files being read ahead stop within one piece.
    std::lock_guard lock(m_poolMutex);
    if (m_pool)
        m_pool->cancelAll();
}

void VLChecksumIndexer::pause()
{
    VLDuplicateIndexer::pause();
    std::lock_guard lock(m_poolMutex);
    if (m_pool)
        m_pool->setPaused(true);
}

void VLChecksumIndexer::unpause()
{
    VLDuplicateIndexer::unpause();
    std::lock_guard lock(m_poolMutex);
    if (m_pool)
        m_pool->setPaused(false);
}

void VLChecksumIndexer::calculateSegmentCosts()
{
    VLDuplicateIndexer::calculateSegmentCosts();
    setCost(200, vlchecksumindexer::UpdateDuplicateGroupsSegment);
}

platform::Value VLChecksumIndexer::performOperationWithError(platform::ErrorPtr* error)
{
    m_running = true;
    platform::ErrorPtr failure = indexAllPhotos();
    if (!failure) {
        prefetchRecords();
        compareFirstPieces();
        readAhead();
        failure = updateDuplicateGroups();
    }
    if (m_pool) {
        m_pool->stop();
        std::lock_guard lock(m_poolMutex);
        m_pool.reset();
    }
    m_running = false;
    m_diskPaths.clear();
    m_comparedFiles.clear();
    m_partnerSets.clear();
    m_nextAnnouncedSet = 0;
    closeChecksumDatabases();
    logDebugBlock([this] {
        return platform::format(QStringLiteral("%@ index: %@"), className(), indexDebugDescription());
    });
    if (error)
        *error = failure;
    return platform::Value();
}
