#include "Varnel/Source/Commit/VLImportOperation.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Commit/VLCommitLogging.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/AUAppleEvent.h"
#include "EventGlue/AUBoolean.h"
#include "EventGlue/AUList.h"
#include "EventGlue/AUNumber.h"
#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/AUString.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRIndexMap.h"
#include "ZRFoundation/ZRIndexMapAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vlimportoperation {

const QString CacheEventIDsSegment = QStringLiteral("cacheEventIDs");
const QString ImportPhotosSegment = QStringLiteral("importPhotos");
const QString RetrieveImportedEventSegment = QStringLiteral("retrieveImportedEvent");
const QString MapPhotosSegment = QStringLiteral("mapPhotos");

// The longest file name the file systems take, in bytes.
constexpr int MaximumNameBytes = 255;

constexpr double FirstPollInterval = 0.5;
constexpr double PollIntervalGrowth = 0.1;
constexpr double LongestPollInterval = 2.0;
// A cancellation ends a sleep between polls within this.
constexpr auto SleepSlice = std::chrono::milliseconds(20);

platform::ErrorPtr descriptionError(const QString& description)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(VLErrorDomain, -1, description, QString());
}

// The name without its extension, of the path's last component.
QString baseName(const QString& path)
{
    const QStringList components = platform::pathComponents(path);
    return components.isEmpty() ? QString() : platform::stringByDeletingPathExtension(components.back());
}

// " 2", "_2", "-2", also repeated (" 2_2"): what makes a name unique in a folder.
bool isUniquifyingSuffix(QStringView rest)
{
    static const QRegularExpression suffix(QStringLiteral("^(?:[ _-][0-9]+)+$"));
    return suffix.match(rest.toString()).hasMatch();
}

QString comparableName(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// "<temporary folder>/Varnel-Import-<pid>-XXXXXX", made private (0700).
QString makePrivateFolder(platform::ErrorPtr* error)
{
    const QString pattern = QDir(platform::StandardPaths::temporaryFolder())
                                .filePath(VLImportOperation::ImportFolderPrefix + QString::number(::getpid())
                                          + QStringLiteral("-XXXXXX"));
    QByteArray bytes = QFile::encodeName(pattern);
    if (!::mkdtemp(bytes.data())) {
        platform::setError(error, errnoError(-1, QStringLiteral("Could not create a folder for the import at %1").arg(pattern)));
        return QString();
    }
    return QFile::decodeName(bytes);
}

bool processIsRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace vlimportoperation

using namespace vlimportoperation;

const QString VLImportOperation::ResultEventKey = QStringLiteral("resultEvent");
const QString VLImportOperation::PhotoIndexMapKey = QStringLiteral("photoIndexMap");
const QString VLImportOperation::ImportFolderPrefix = QStringLiteral("Varnel-Import-");

const platform::Class& VLImportOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLImportOperation>(QStringLiteral("VLImportOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLImportOperation);

// Removes the private folder of the import when it goes, whatever ended it.
struct VLImportOperation::FolderRemover
{
    explicit FolderRemover(QString& folder) : m_folder(folder) {}
    ~FolderRemover() { remove(); }
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;

    void remove()
    {
        if (m_folder.isEmpty())
            return;
        // Links are removed, never followed: the files they name are the user's.
        if (const auto error = removeFileAtPath(currentThreadFileManager(), m_folder))
            qCWarning(lcVLImportOperation).noquote() << error->localizedDescription();
        m_folder.clear();
    }

    QString& m_folder;
};

VLImportOperation::VLImportOperation(std::shared_ptr<VLScriptApplication> scriptApplication, QStringList paths,
                                     QString eventName)
    : m_scriptApplication(std::move(scriptApplication))
    , m_pathsToImport(std::move(paths))
    , m_eventName(std::move(eventName))
    , m_sentPaths(m_pathsToImport)
{
    PLATFORM_ASSERT(m_scriptApplication);
}

VLImportOperation::~VLImportOperation()
{
    waitForFolderRemoval();
    // A folder made by a caller of the steps alone goes with the operation.
    FolderRemover(m_privateFolder).remove();
}

void VLImportOperation::removePrivateFolderInBackground()
{
    if (m_privateFolder.isEmpty())
        return;
    waitForFolderRemoval();
    m_folderRemoval = std::thread([folder = std::exchange(m_privateFolder, QString())]() mutable {
        FolderRemover(folder).remove();
    });
}

void VLImportOperation::waitForFolderRemoval()
{
    if (m_folderRemoval.joinable())
        m_folderRemoval.join();
}

platform::ValueArray VLImportOperation::previousEventIDs() const
{
    return m_previousEventIDs;
}

void VLImportOperation::calculateSegmentCosts()
{
    setCost(10, CacheEventIDsSegment);
    setCost(70, ImportPhotosSegment);
    setCost(10, RetrieveImportedEventSegment);
    setCost(5, MapPhotosSegment);
}

platform::Value VLImportOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr failure = cachePreviousEventIDs();
    std::shared_ptr<ZRIndexMap> importMap;
    if (!failure)
        importMap = importPhotosWithError(&failure);
    std::shared_ptr<VLScriptEvent> event;
    if (!failure)
        event = retrieveLastImportedEventWithError(&failure);
    std::shared_ptr<ZRIndexMap> photoMap;
    if (!failure)
        photoMap = mapPhotosInEvent(event, importMap, &failure);
    // The import has ended only with its folder gone.
    waitForFolderRemoval();
    if (failure) {
        platform::setError(error, failure);
        return platform::Value();
    }
    return platform::Value(platform::ValueDictionary{
        {ResultEventKey, platform::Value(event)},
        {PhotoIndexMapKey, platform::Value(photoMap)},
    });
}

// ---- phase 1

platform::ErrorPtr VLImportOperation::cachePreviousEventIDs()
{
    beginSegment(CacheEventIDsSegment);
    platform::ErrorPtr error;
    performSubOperation(m_scriptApplication->operationToCacheKeyPath(QStringLiteral("events")), 1.0f, &error);
    if (!error) {
        platform::ValueArray ids;
        for (const platform::Value& element : m_scriptApplication->eventsArray()) {
            const auto event = element.objectAs<VLScriptEvent>();
            ids.push_back(event ? event->id() : platform::Value::null());
        }
        m_previousEventIDs = std::move(ids);
    }
    endSegment(CacheEventIDsSegment);
    return error ? error : checkForCancellation();
}

// ---- phase 2

bool VLImportOperation::shouldCreateSymlinkFolder() const
{
    if (m_eventName.isEmpty() || !eventFolderNameForEventName(m_eventName))
        return false;
    const auto version = VLIPhotoVersion();
    if (!version || version->majorVersionNumber() != 8)
        return false;
    for (const QString& path : m_pathsToImport) {
        if (VLPhoto::isMovieAtPath(path))
            return false;
    }
    return true;
}

std::shared_ptr<ZRIndexMap> VLImportOperation::importPhotosWithError(platform::ErrorPtr* error)
{
    beginSegment(ImportPhotosSegment);
    logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLImportOperation.log.importingPhotos"),
                                                    QStringLiteral("Importing photos: %@"), m_pathsToImport));
    // Folders that runs killed before they could remove their own.
    removeLeftoverImportFolders();
    FolderRemover remover(m_privateFolder);
    platform::ErrorPtr failure;
    std::shared_ptr<ZRIndexMap> indexMap;
    QStringList listToImport;
    if (shouldCreateSymlinkFolder()) {
        const QString folder = createEventFolderWithPhotoPaths(m_pathsToImport, &indexMap, &failure);
        if (!failure)
            listToImport << folder;
    } else {
        indexMap = ZRIndexMap::identityMapWithCount(std::uint64_t(m_pathsToImport.size()));
        listToImport = m_pathsToImport;
        // A file that is not there makes no photo: left out of the matching,
        // it cannot take the photo of another file of the same name.
        platform::FileManager& files = currentThreadFileManager();
        for (qsizetype i = 0; i < m_pathsToImport.size(); ++i)
            if (!files.fileExistsAtPath(m_pathsToImport[i]))
                m_missingPositions.insert(std::uint64_t(i));
    }

    // A failed preparation ends the import here: sending the files without
    // their folder would give iPhoto's own events, and a partial map would
    // name files that were never sent.
    if (!failure) {
        std::vector<AUDescriptorPtr> texts;
        texts.reserve(std::size_t(listToImport.size()));
        for (const QString& path : listToImport)
            texts.push_back(AUString::stringDescWithString(path));
        auto event = std::make_shared<AUAppleEvent>(platform::fourCC("core"), platform::fourCC("cimp"), VLIPhotoAddress());
        event->setParameter(AUList::listWithDescriptors(texts), platform::fourCC("impt"));
        event->setParameter(AUNumber::numberDescWithInt(1), platform::fourCC("forc"));
        m_importCommandSent = true;
        performSubOperation(CUAppleEventOperation::operationWithAppleEvent(event), 0.0f, &failure);
        if (!failure)
            failure = waitForImportToEnd();
    }

    incrementSegmentPercentComplete(1.0f);
    // iPhoto is done with the links: they go while the event is looked up.
    removePrivateFolderInBackground();
    endSegment(ImportPhotosSegment);
    if (!failure)
        failure = checkForCancellation();
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    return indexMap;
}

QString VLImportOperation::createEventFolderWithPhotoPaths(const QStringList& paths,
                                                           std::shared_ptr<ZRIndexMap>* symlinkIndexMap,
                                                           platform::ErrorPtr* error)
{
    const auto fail = [&](const platform::ErrorPtr& failure) {
        FolderRemover(m_privateFolder).remove();
        platform::setError(error, failure);
        return QString();
    };
    const std::optional<QString> folderName = eventFolderNameForEventName(m_eventName);
    if (!folderName)
        return fail(descriptionError(QStringLiteral("“%1” cannot name a folder").arg(m_eventName)));
    platform::ErrorPtr failure;
    m_privateFolder = makePrivateFolder(&failure);
    if (failure)
        return fail(failure);
    const QString folder = QDir(m_privateFolder).filePath(*folderName);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return fail(errnoError(-1, QStringLiteral("Could not create the folder %1").arg(folder)));
    // The links are made in the folder as it was opened here, by their names alone.
    const int folderDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderDescriptor < 0)
        return fail(errnoError(-1, QStringLiteral("Could not open the folder %1").arg(folder)));
    const struct FolderCloser
    {
        int descriptor;
        ~FolderCloser() { ::close(descriptor); }
    } folderCloser{folderDescriptor};

    platform::FileManager& files = currentThreadFileManager();
    QStringList fileNames;
    fileNames.reserve(paths.size());
    for (const QString& path : paths) {
        const QStringList components = platform::pathComponents(path);
        fileNames << (components.isEmpty() ? QString() : components.back());
    }
    const QStringList linkNames = linkNamesForFileNames(fileNames);
    QStringList linked;
    std::vector<std::uint64_t> positions;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        if (files.fileExistsAtPath(path)) {
            // A link name is one component (no "/", never "." or "..").
            if (::symlinkat(QFile::encodeName(path).constData(), folderDescriptor, QFile::encodeName(linkNames[i]).constData()) != 0) {
                (void)logError(errnoError(-1, QStringLiteral("Could not link %1 at %2")
                                                  .arg(path, QDir(folder).filePath(linkNames[i]))));
            } else {
                linked << linkNames[i];
                positions.push_back(std::uint64_t(i));
            }
        } else {
            logErrorString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLImportOperation.error.fileNotFound"),
                QStringLiteral("A file could not be imported into iPhoto because the file was not found at %@"), path));
        }
        if (const auto cancelled = checkForCancellation())
            return fail(cancelled);
    }
    if (symlinkIndexMap)
        *symlinkIndexMap = indexMapForLinkNames(linked, positions);
    // iPhoto sees the links: their names are what its photos are named after.
    for (std::size_t k = 0; k < positions.size(); ++k)
        m_sentPaths[qsizetype(positions[k])] = QDir(folder).filePath(linked[qsizetype(k)]);
    return folder;
}

platform::ErrorPtr VLImportOperation::waitForImportToEnd()
{
    using namespace std::chrono;
    double interval = FirstPollInterval;
    bool importing = true;
    platform::ErrorPtr error;
    m_pollWaitSeconds = 0;
    while (!error && importing && shouldContinue()) {
        m_pollWaitSeconds += interval;
        const auto wake = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(interval));
        while (!isCancelled() && steady_clock::now() < wake)
            std::this_thread::sleep_for(std::min<steady_clock::duration>(SleepSlice, wake - steady_clock::now()));
        if (!isCancelled()) {
            const auto flag = AUObjectSpecifier::propertySpecifierWithContainer(nullptr, platform::fourCC("impo"));
            const auto poll = CUAppleEventOperation::operationWithAppleEvent(
                AUAppleEvent::getDataEventToApp(VLIPhotoAddress(), flag));
            performSubOperation(poll, 0.0f, &error);
            if (!VLIPhotoIsRunning()) {
                error = descriptionError(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLImportOperation.error.iPhotoCrashed"),
                    QStringLiteral("The import could not be completed because iPhoto unexpectedly quit.")));
            } else if (!error) {
                const auto reply = poll->replyEvent();
                const AUDescriptorPtr value = reply ? reply->reply() : nullptr;
                const auto flagValue = value ? std::dynamic_pointer_cast<AUBoolean>(value->coerceToBoolean()) : nullptr;
                if (flagValue)
                    importing = flagValue->boolValue();
                else
                    error = carbonError(-1700, QStringLiteral("iPhoto's importing flag is not a boolean"));
            }
        }
        interval = std::min(interval + PollIntervalGrowth, LongestPollInterval);
        if (!error)
            error = checkForCancellation();
    }
    return error;
}

// ---- phase 3

std::shared_ptr<VLScriptEvent> VLImportOperation::retrieveLastImportedEventWithError(platform::ErrorPtr* error)
{
    beginSegment(RetrieveImportedEventSegment);
    m_scriptApplication->setEvents(platform::Value());
    platform::ErrorPtr failure;
    const platform::Value count =
        performSubOperation(m_scriptApplication->operationToCacheCountForKey(QStringLiteral("events")), 0.0f, &failure);
    std::shared_ptr<VLScriptEvent> event;
    if (!failure && count.toUInt64() > std::uint64_t(m_previousEventIDs.size())) {
        const platform::Value fetched = performSubOperation(
            m_scriptApplication->operationToCacheValueAtIndex(count.toUInt64() - 1, QStringLiteral("events")), 0.0f,
            &failure);
        event = fetched.objectAs<VLScriptEvent>();
    }
    incrementSegmentPercentComplete(1.0f);
    endSegment(RetrieveImportedEventSegment);
    if (!failure && !event) {
        failure = errorWithDomainCodeDescriptionRecoverySuggestion(
            VLErrorDomain, VLImportedEventMissingError,
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLImportOperation.eventMissingError"),
                                              QStringLiteral("Could not find newly imported event “%@” in iPhoto library."),
                                              m_eventName),
            QString());
    }
    if (!failure)
        failure = checkForCancellation();
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    return event;
}

// ---- phase 4

std::shared_ptr<ZRIndexMap> VLImportOperation::mapPhotosInEvent(const std::shared_ptr<VLScriptEvent>& event,
                                                                const std::shared_ptr<ZRIndexMap>& symlinkIndexMap,
                                                                platform::ErrorPtr* error)
{
    PLATFORM_ASSERT(event && symlinkIndexMap);
    beginSegment(MapPhotosSegment);
    platform::ErrorPtr failure;
    performSubOperation(event->operationToCacheKeyPath(QStringLiteral("photos.path")), 0.0f, &failure);
    std::shared_ptr<ZRIndexMap> result;
    if (!failure) {
        QStringList photoPaths;
        for (const platform::Value& element : event->photosArray()) {
            const auto photo = element.objectAs<VLScriptPhoto>();
            photoPaths << (photo ? photo->path().toString() : QString());
        }
        const auto logNotImported = [this](std::uint64_t position) {
            logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLImportOperation.log.importFailed"),
                                                            QStringLiteral("iPhoto failed to successfully import the photo at %@"),
                                                            m_pathsToImport.value(qsizetype(position))));
        };
        std::vector<std::uint64_t> present;
        for (const std::uint64_t position : symlinkIndexMap->indices()) {
            if (m_missingPositions.contains(position))
                logNotImported(position);
            else
                present.push_back(position);
        }
        result = alignPhotoPaths(photoPaths, m_sentPaths, *ZRIndexMap::mapWithIndices(std::move(present)), logNotImported);
        if (!result) {
            failure = descriptionError(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLImportOperation.mapError"),
                QStringLiteral("Could not match up imported photos with original photos")));
        } else {
            logDebugBlock([&] { return platform::format(QStringLiteral("mapPhotosInEvent, photoIndexMap = %@"), result); });
        }
    }
    endSegment(MapPhotosSegment);
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    return result;
}

bool VLImportOperation::isScriptPhoto(const std::shared_ptr<VLScriptPhoto>& photo, const QString& path) const
{
    return photo && photoNameMatchesFileName(baseName(photo->path().toString()), baseName(path));
}

// ---- the rules

bool VLImportOperation::photoNameMatchesFileName(const QString& photoName, const QString& fileName)
{
    if (photoName.isEmpty() || fileName.isEmpty())
        return false;
    if (photoName == fileName)
        return true;
    const QString& shorter = photoName.size() < fileName.size() ? photoName : fileName;
    const QString& longer = photoName.size() < fileName.size() ? fileName : photoName;
    return longer.startsWith(shorter, Qt::CaseSensitive)
           && isUniquifyingSuffix(QStringView(longer).sliced(shorter.size()));
}

std::optional<QString> VLImportOperation::eventFolderNameForEventName(const QString& eventName)
{
    QString name = eventName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0))
        || QFile::encodeName(name).size() > MaximumNameBytes)
        return std::nullopt;
    return name;
}

QStringList VLImportOperation::linkNamesForFileNames(const QStringList& fileNames)
{
    QSet<QString> taken;
    QStringList names;
    names.reserve(fileNames.size());
    for (QString name : fileNames) {
        name.replace(QLatin1Char('/'), QLatin1Char(':'));
        const QString extension = platform::pathExtension(name);
        const QString stem = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
        // "", "." and ".." name no file of their own: they get a number too.
        bool usable = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
        QString candidate = name;
        for (int number = 2; !usable || taken.contains(comparableName(candidate)); ++number) {
            candidate = stem + QLatin1Char(' ') + QString::number(number)
                        + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            usable = true;
        }
        taken.insert(comparableName(candidate));
        names << candidate;
    }
    return names;
}

std::shared_ptr<ZRIndexMap> VLImportOperation::indexMapForLinkNames(const QStringList& linkNames,
                                                                   const std::vector<std::uint64_t>& positions)
{
    PLATFORM_ASSERT(std::size_t(linkNames.size()) == positions.size());
    const auto order = sortMapUsingComparator(linkNames, [](const QString& a, const QString& b) {
        const int compared = QString::compare(a, b, Qt::CaseInsensitive);
        return compared < 0 ? platform::ComparisonResult::OrderedAscending
                            : compared > 0 ? platform::ComparisonResult::OrderedDescending
                                           : platform::ComparisonResult::OrderedSame;
    });
    return ZRIndexMap::mapWithIndices(positions)->mapByApplyingMap(*order);
}

std::shared_ptr<ZRIndexMap> VLImportOperation::alignPhotoPaths(const QStringList& photoPaths, const QStringList& sentPaths,
                                                               const ZRIndexMap& importMap,
                                                               const std::function<void(std::uint64_t)>& unmatched)
{
    const std::span<const std::uint64_t> entries = importMap.indices();
    QStringList photoNames;
    for (const QString& path : photoPaths)
        photoNames << baseName(path);
    std::vector<QString> sentNames;
    sentNames.reserve(entries.size());
    for (const std::uint64_t position : entries)
        sentNames.push_back(position < std::uint64_t(sentPaths.size()) ? baseName(sentPaths[qsizetype(position)]) : QString());

    if (std::uint64_t(photoNames.size()) == importMap.count()) {
        bool all = true;
        for (qsizetype k = 0; k < photoNames.size() && all; ++k)
            all = photoNameMatchesFileName(photoNames[k], sentNames[std::size_t(k)]);
        if (all)
            return ZRIndexMap::mapWithIndices(std::vector<std::uint64_t>(entries.begin(), entries.end()));
    }
    // Walk the files in the order iPhoto took them; a file whose photo is not
    // next was not imported. A photo shorter than the file's name is left for
    // a later file of exactly its name. A photo named after the file with a
    // suffix while a later file's name is nearer to it ("x_2" or "x_2_2"
    // after "x" and before "x_2") can be either file's: iPhoto names "x.jpg"
    // "x_2" when its folder holds an "x.jpg" already, and "x_2.jpg" keeps its
    // own name or gets one more suffix. Which of them iPhoto left out cannot
    // be told from the names, so the photos are not matched up at all.
    QHash<QString, int> namesAhead;
    for (const QString& name : sentNames)
        ++namesAhead[name];
    const auto nearerNameAhead = [&](const QString& photo, const QString& name) {
        if (namesAhead.value(photo) > 0)
            return true;
        for (qsizetype end = name.size() + 1; end < photo.size(); ++end) {
            const QChar c = photo[end];
            if ((c == u' ' || c == u'_' || c == u'-') && namesAhead.value(photo.left(end)) > 0)
                return true;
        }
        return false;
    };
    std::vector<std::uint64_t> recorded;
    qsizetype next = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const QString& name = sentNames[k];
        --namesAhead[name];
        bool matches = next < photoNames.size() && photoNameMatchesFileName(photoNames[next], name);
        if (matches && photoNames[next].size() > name.size() && nearerNameAhead(photoNames[next], name))
            return nullptr;
        if (matches && photoNames[next].size() < name.size() && namesAhead.value(photoNames[next]) > 0)
            matches = false;
        if (matches) {
            recorded.push_back(entries[k]);
            ++next;
        } else if (unmatched) {
            unmatched(entries[k]);
        }
    }
    if (next != photoNames.size())
        return nullptr;
    return ZRIndexMap::mapWithIndices(std::move(recorded));
}

// ---- private folders

int VLImportOperation::removeLeftoverImportFolders()
{
    static const QRegularExpression pattern(QStringLiteral("^%1([0-9]+)-[A-Za-z0-9]{6}$")
                                                .arg(QRegularExpression::escape(ImportFolderPrefix)));
    const QString temporary = platform::StandardPaths::temporaryFolder();
    const QStringList entries =
        QDir(temporary).entryList({ImportFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    int removed = 0;
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const long long pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()
            || processIsRunning(static_cast<pid_t>(pid)))
            continue;
        // Only a real folder of this user: never a link, never another user's.
        const QString path = QDir(temporary).filePath(entry);
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::geteuid())
            continue;
        if (const auto error = removeFileAtPath(currentThreadFileManager(), path)) {
            qCWarning(lcVLImportOperation).noquote() << error->localizedDescription();
            continue;
        }
        qCInfo(lcVLImportOperation).noquote() << "Removed the import folder" << path << "of a run that ended";
        ++removed;
    }
    return removed;
}
