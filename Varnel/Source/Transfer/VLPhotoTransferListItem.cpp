// VLPhotoTransferListItem: creation, settings, stages, starting and cancelling.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include "Varnel/Source/Transfer/VLPhotoTransferListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLFolderLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"


#include <algorithm>

using platform::ErrorPtr;
using vlphototransferlistitem::text;

namespace vlphototransferlistitem {

constexpr QLatin1StringView CurrentStageKey("currentStage");

// A copy of the destination's display snapshot that reads the library anew
// and keeps no store file between runs.
std::shared_ptr<VLArchive> destinationCopy(const std::shared_ptr<VLLibrary>& library)
{
    if (const std::shared_ptr<VLArchive> display = library->displayArchive())
        return unreadCopyOf(*display);
    auto fresh = std::make_shared<VLArchive>(library);
    fresh->setUseSQLiteStore(false);
    return fresh;
}

// The texts of one kind of transfer ("copyAlbums", "copyEvents", ...).
struct KindTexts
{
    const char* kind;
    QString name, verb, noun, gerund, longDescription;
};

const KindTexts& kindTexts(std::int32_t transferType)
{
    static const KindTexts texts[] = {
        {"copyAlbums", QStringLiteral("Copy Albums to %@"), QStringLiteral("copy albums"), QStringLiteral("album copy"),
         QStringLiteral("copying albums"), QStringLiteral("copying albums to the library “%@”")},
        {"copyEvents", QStringLiteral("Copy Events to %@"), QStringLiteral("copy events"), QStringLiteral("event copy"),
         QStringLiteral("copying events"), QStringLiteral("copying events to the library “%@”")},
        {"copyPhotos", QStringLiteral("Copy Photos to %@"), QStringLiteral("copy photos"), QStringLiteral("photo copy"),
         QStringLiteral("copying photos"), QStringLiteral("copying photos to the library “%@”")},
        {"importPhotos", QStringLiteral("Import Photos to %@"), QStringLiteral("import"), QStringLiteral("photo import"),
         QStringLiteral("importing photos"), QStringLiteral("importing photos into the library “%@”")},
    };
    return texts[std::clamp<std::int32_t>(transferType, 0, 3)];
}

void applyKindTexts(VLPhotoTransferListItem& item, const QString& destinationName)
{
    const KindTexts& texts = kindTexts(item.transferType());
    const auto key = [&](const char* field) { return QByteArray(texts.kind) + '.' + field; };
    item.setName(text(key("name").constData(), texts.name, destinationName));
    item.setLocalizedActionVerb(text(key("localizedActionVerb").constData(), texts.verb));
    item.setLocalizedActionNoun(text(key("localizedActionNoun").constData(), texts.noun));
    item.setLocalizedActionGerund(text(key("localizedActionGerund").constData(), texts.gerund));
    item.setLocalizedLongActionDescription(
        text(key("localizedLongActionDescription").constData(), texts.longDescription, destinationName));
}

void logInfo(const VLPhotoTransferListItem& item, const QString& line)
{
    if (const auto logger = item.logger())
        logger->logInfoString(line);
}

// The user default, false when unset.
bool defaultFlag(const char* key)
{
    return platform::UserDefaults::standardUserDefaults()->boolForKey(QLatin1String(key));
}

// Whether the installed iPhoto's version names a class for the key.
bool installedVersionHas(const char* key)
{
    const auto installed = VLIPhotoVersion();
    const platform::Value value = VLVersionHelper::sharedVersionHelper()->infoValueForKey(
        QLatin1String(key), VLLibraryTypeIPhoto, installed.get());
    return value.isString() && !value.string().isEmpty();
}

} // namespace vlphototransferlistitem

const platform::Class& VLPhotoTransferListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPhotoTransferListItem>(QStringLiteral("VLPhotoTransferListItem"))
            .attribute<&VLPhotoTransferListItem::currentStage, &VLPhotoTransferListItem::setCurrentStage>(
                vlphototransferlistitem::CurrentStageKey)
            .manualNotification(vlphototransferlistitem::CurrentStageKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferListItem);

VLPhotoTransferListItem::VLPhotoTransferListItem() = default;

VLPhotoTransferListItem::~VLPhotoTransferListItem()
{
    // The libraries keep their users weakly; a non-owning pointer names this
    // item while it goes away.
    const std::shared_ptr<VLListItem> me(std::shared_ptr<VLListItem>(), this);
    for (const auto& library : m_sourceLibraries)
        library->stopBeingUsedByListItem(me, true);
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferListItem::create()
{
    auto item = std::make_shared<VLPhotoTransferListItem>();
    item->initializeTransferItem();
    return item;
}

std::shared_ptr<VLArchiveLoadOperation> VLPhotoTransferListItem::emptyLibraryReader(std::int32_t libraryType)
{
    const platform::Value templateName = VLVersionHelper::sharedVersionHelper()->infoValueForKey(
        QStringLiteral("libraryAlbumData"), libraryType, VLIPhotoVersion().get());
    const auto bundle = platform::Bundle::main();
    const QString path = bundle && templateName.isString()
                             ? bundle->pathForResource(templateName.string(), QStringLiteral("xml"))
                             : QString();
    auto reader = std::make_shared<VLXMLLoadOperation>();
    reader->setAlbumDataURL(path.isNull() ? QUrl() : QUrl::fromLocalFile(path));
    return reader;
}

void VLPhotoTransferListItem::initializeTransferItem()
{
    using namespace vlphototransferlistitem;
    setIcon(bundleIcon(QStringLiteral("merge")));
    setGroupIdentifier(QStringLiteral("Operations"));
    setLogIPhotoOpenQuit(true);
    m_eliminateDuplicates = defaultFlag("photoTransferEliminateDuplicates");
    m_analyzeOriginals = defaultFlag("photoTransferAnalyzeOriginals");
    m_enableFilenameDateIndexing = defaultFlag("photoTransferEnableFilenameDate");
    m_showPreview = defaultFlag("showPreview");
    m_transferStats = std::make_shared<VLTransferStats>();
    // Faces and places are copied only where the installed iPhoto's libraries
    // have the databases to receive them.
    m_copyFaces = defaultFlag("preservePhotoFaces") && installedVersionHas("faceDatabaseClass");
    m_copyPlaces = defaultFlag("preservePhotoPlaces") && installedVersionHas("placeDatabaseClass");
    setSourceLibraries({});
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferListItem::self()
{
    return std::static_pointer_cast<VLPhotoTransferListItem>(shared_from_this());
}

platform::ValueDictionary VLPhotoTransferListItem::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLListItem::debugDictionary();
    dictionary[QStringLiteral("currentStage")] = platform::Value(m_currentStage);
    platform::ValueArray libraries;
    for (const auto& library : m_sourceLibraries)
        libraries.push_back(platform::Value(library->path()));
    dictionary[QStringLiteral("sourceLibraries")] = platform::Value(libraries);
    if (m_duplicateRule)
        dictionary[QStringLiteral("duplicateRule")] = platform::Value(m_duplicateRule->description());
    return dictionary;
}

// ---- the three factories

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferListItem::photoTransferListItemToCopyAlbums(
    const std::vector<VLManagedObject*>& albumsAndEvents, const std::shared_ptr<VLLibrary>& library)
{
    using namespace vlphototransferlistitem;
    platform::requireArgument(!albumsAndEvents.empty() && albumsAndEvents.front(), "albumsAndEvents.count > 0");
    platform::requireArgument(library != nullptr, "library != nil");
    const std::shared_ptr<VLArchive> firstArchive = albumsAndEvents.front()->archive();
    platform::requireArgument(firstArchive != nullptr, "album.archive != nil");

    auto item = create();
    auto source = unreadCopyOf(*firstArchive);

    // Albums with every descendant, each once, in the order met.
    std::vector<VLAlbum*> albums;
    std::vector<VLEvent*> events;
    VLObjectIDSet albumIDs, eventIDs;
    const auto addAlbum = [&](VLAlbum* album) {
        if (!albumIDs.contains(album->idValue())) {
            albumIDs.insert(album->idValue());
            albums.push_back(album);
        }
    };
    for (VLManagedObject* object : albumsAndEvents) {
        if (auto* album = dynamic_cast<VLAlbum*>(object)) {
            addAlbum(album);
            for (VLAlbum* child : album->orderedRecursiveChildAlbums())
                addAlbum(child);
            item->m_copySpecialAlbums = true;
            if (album->containerType() == platform::fourCC("aral"))
                item->m_copyLibraryAlbum = true;
            if (album->containerType() == platform::fourCC("tral"))
                item->m_copyPhotosInTrash = true;
        } else if (auto* event = dynamic_cast<VLEvent*>(object)) {
            if (!eventIDs.contains(event->idValue())) {
                eventIDs.insert(event->idValue());
                events.push_back(event);
            }
        }
    }

    const auto reader = item->defaultLoaderForSourceArchive(source);
    // As they stand: the drop asks for what the user set, whatever the version.
    item->m_copyFaces = defaultFlag("preservePhotoFaces");
    item->m_copyPlaces = defaultFlag("preservePhotoPlaces");
    item->m_sourceArchives = {source};
    if (const auto sourceLibrary = source->library())
        item->setSourceLibraries({sourceLibrary});
    item->setDestinationArchive(destinationCopy(library));
    item->m_duplicateRule = duplicateRuleToMarkPhotoFromLibrary(*library);
    item->setIcon(bundleIcon(QStringLiteral("album_copy")));
    item->m_transferType = albums.empty() ? CopyEvents : CopyAlbums;
    applyKindTexts(*item, library->name());
    if (reader) {
        reader->restrictToCopyAlbumIDs(albumIDs, eventIDs, firstArchive);
        source->setLoaderPrototype(reader);
    }

    QString logName;
    if (!albums.empty() && !events.empty())
        logName = text("copyAlbumsAndEvents.logFileName", QStringLiteral("Copy %ld albums and %ld events to library '%@'"),
                       static_cast<long>(albums.size()), static_cast<long>(events.size()), library->name());
    else if (!events.empty())
        logName = text("copyEvents.logFileName", QStringLiteral("Copy %ld events to library '%@'"),
                       static_cast<long>(events.size()), library->name());
    else
        logName = text("copyAlbums.logFileName", QStringLiteral("Copy %ld albums to library '%@'"),
                       static_cast<long>(albums.size()), library->name());
    (void)item->createLogFileWithName(logName);

    const auto sourceLibrary = firstArchive->library();
    logInfo(*item, text("log.startingCopy", QStringLiteral("Starting album/event copy from library %@ to library %@"),
                        sourceLibrary ? sourceLibrary->path() : QString(), library->path()));
    if (!albums.empty()) {
        QStringList names;
        for (VLAlbum* album : albums)
            names << album->name();
        logInfo(*item, text("log.albumsToBeCopied", QStringLiteral("Albums to be copied: %@"), names));
    }
    if (!events.empty()) {
        QStringList names;
        for (VLEvent* event : events)
            names << event->name();
        logInfo(*item, text("log.eventsToBeCopied", QStringLiteral("Events to be copied: %@"), names));
    }
    return item;
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferListItem::photoTransferListItemToCopyPhotos(
    const std::vector<VLPhoto*>& photos, const std::shared_ptr<VLLibrary>& library)
{
    using namespace vlphototransferlistitem;
    platform::requireArgument(library != nullptr, "library != nil");
    auto item = create();

    // Snapshots in the order first met, compared by identity.
    std::vector<std::pair<std::shared_ptr<VLArchive>, VLObjectIDSet>> bySnapshot;
    for (VLPhoto* photo : photos) {
        const std::shared_ptr<VLArchive> snapshot = photo ? photo->archive() : nullptr;
        if (!snapshot)
            continue;
        const std::shared_ptr<VLLibrary> owner = snapshot->library();
        // A photo of the destination has nowhere to go.
        if (owner && (owner == library || owner->GUID() == library->GUID()))
            continue;
        auto found = std::find_if(bySnapshot.begin(), bySnapshot.end(),
                                  [&](const auto& entry) { return entry.first == snapshot; });
        if (found == bySnapshot.end()) {
            bySnapshot.push_back({snapshot, {}});
            found = std::prev(bySnapshot.end());
        }
        found->second.insert(photo->idValue());
    }

    item->setDestinationArchive(destinationCopy(library));
    item->m_transferType = CopyPhotos;
    item->m_copyFaces = defaultFlag("preservePhotoFaces");
    item->m_copyPlaces = defaultFlag("preservePhotoPlaces");
    item->m_copyPhotosInTrash = true;
    item->m_duplicateRule = duplicateRuleToMarkPhotoFromLibrary(*library);
    item->setIcon(bundleIcon(QStringLiteral("import")));

    std::vector<std::shared_ptr<VLArchive>> sources;
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    for (const auto& [snapshot, ids] : bySnapshot) {
        auto copy = unreadCopyOf(*snapshot);
        if (const auto reader = item->defaultLoaderForSourceArchive(copy)) {
            reader->restrictToCopyPhotoIDs(ids, snapshot);
            copy->setLoaderPrototype(reader);
        }
        sources.push_back(copy);
        if (const auto owner = copy->library())
            libraries.push_back(owner);
    }
    item->m_sourceArchives = sources;
    item->setSourceLibraries(libraries);

    applyKindTexts(*item, library->name());
    (void)item->createLogFileWithName(text("copyPhotos.logFileName", QStringLiteral("Copy %ld photos to library '%@'"),
                                           static_cast<long>(photos.size()), library->name()));
    QStringList sourcePaths;
    for (const auto& owner : libraries)
        sourcePaths << owner->path();
    logInfo(*item, text("log.startingPhotoCopy", QStringLiteral("Starting photo copy from (%@) to %@"),
                        sourcePaths.join(QStringLiteral(", ")), library->path()));
    return item;
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferListItem::photoTransferListItemToImportURLs(
    const QList<QUrl>& urls, const std::shared_ptr<VLLibrary>& library)
{
    using namespace vlphototransferlistitem;
    platform::requireArgument(library != nullptr, "library != nil");
    auto item = create();
    auto scan = std::make_shared<VLArchive>();
    scan->setArchiveType(VLArchiveTypeImportScan);
    scan->setLoaderPrototype(std::make_shared<VLFolderLoadOperation>(urls));
    item->setDestinationArchive(destinationCopy(library));
    item->m_transferType = ImportFiles;
    item->m_sourceArchives = {scan};
    item->m_duplicateRule = duplicateRuleToMarkPhotoFromLibrary(*library);
    item->setIcon(bundleIcon(QStringLiteral("import")));
    item->m_copyFaces = false;
    item->m_copyPlaces = false;

    applyKindTexts(*item, library->name());
    (void)item->createLogFileWithName(text("importPhotos.logFileName",
                                           QStringLiteral("Import %ld files and folders to library '%@'"),
                                           static_cast<long>(urls.size()), library->name()));
    logInfo(*item, text("log.startingPhotoImport", QStringLiteral("Starting photo import into %@"), library->path()));
    QStringList paths;
    for (const QUrl& url : urls)
        paths << url.toLocalFile();
    logInfo(*item, text("log.filesToImport", QStringLiteral("Files to import: %@"), paths));
    return item;
}

std::shared_ptr<VLArchiveLoadOperation> VLPhotoTransferListItem::defaultLoaderForSourceArchive(
    const std::shared_ptr<VLArchive>& archive)
{
    auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    if (!reader)
        return nullptr;
    reader->setLogger(logger());
    reader->setLoadAllDetectedFaceAttributes(true);
    reader->setLoadSmartAlbumFilters(true);
    reader->setLoadImageAdjustments(true);
    return reader;
}

// ---- snapshots and libraries

void VLPhotoTransferListItem::setSourceLibraries(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
{
    const auto me = std::static_pointer_cast<VLListItem>(shared_from_this());
    for (const auto& library : m_sourceLibraries)
        library->stopBeingUsedByListItem(me, false);
    m_sourceLibraries = libraries;
    for (const auto& library : m_sourceLibraries)
        library->startBeingUsedByListItem(me);
}

void VLPhotoTransferListItem::setDestinationArchive(const std::shared_ptr<VLArchive>& archive)
{
    if (archive == m_destinationArchive)
        return;
    m_destinationArchive = archive;
    setDisplayArchive(archive);
}

std::vector<std::shared_ptr<VLArchive>> VLPhotoTransferListItem::archivesToSearch() const
{
    std::vector<std::shared_ptr<VLArchive>> archives = m_sourceArchives;
    if (m_destinationArchive)
        archives.push_back(m_destinationArchive);
    return archives;
}

std::vector<std::shared_ptr<VLArchive>> VLPhotoTransferListItem::snapshotsInUse() const
{
    std::vector<std::shared_ptr<VLArchive>> archives = archivesToSearch();
    archives.insert(archives.end(), m_replacedDestinationArchives.begin(), m_replacedDestinationArchives.end());
    return archives;
}

std::shared_ptr<VLDuplicateAnalysis> VLPhotoTransferListItem::duplicateAnalysis() const
{
    std::lock_guard lock(m_duplicateAnalysisMutex);
    return m_duplicateAnalysis;
}

void VLPhotoTransferListItem::setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    std::lock_guard lock(m_duplicateAnalysisMutex);
    m_duplicateAnalysis = analysis;
}

// ---- stages

void VLPhotoTransferListItem::setCurrentStage(std::int32_t stage)
{
    if (stage == m_currentStage)
        return;
    assignObserved(m_currentStage, stage, vlphototransferlistitem::CurrentStageKey);
    if (stage == FinishedStage)
        setListItemState(2);
}

void VLPhotoTransferListItem::startInStage(const std::shared_ptr<VLOperation>& task, std::int32_t stage)
{
    setCurrentStage(stage);
    m_operationCompleted = false;
    setOperation(task);
    task->startInBackground();
}

bool VLPhotoTransferListItem::wasCancelled(const std::shared_ptr<VLOperation>& operation) const
{
    // A cancellation that came after the task's last check still ends the item.
    return operation->isCancelled() || isUserCancelledError(operation->operationError()) || listItemState() == 1;
}

void VLPhotoTransferListItem::releaseSnapshotsFromThread(const std::vector<std::shared_ptr<VLArchive>>& archives)
{
    for (const auto& archive : archives) {
        const auto context = archive ? archive->managedObjectContext() : nullptr;
        if (!context)
            continue;
        try {
            // Changes made on the main thread are published before the hand-over.
            if (platform::MainQueue::isMainThread())
                context->processPendingChanges();
            context->releaseFromThread();
        } catch (const platform::Exception&) {
            // Held by another thread, which hands it over itself.
        }
    }
}

void VLPhotoTransferListItem::handleCancellation()
{
    // Without a running task nobody else will end the item; a running task's
    // completion step sees the cancellation and does.
    if (!operation() || m_operationCompleted)
        setCurrentStage(FinishedStage);
}

void VLPhotoTransferListItem::changeSettings()
{
    setCurrentStage(SettingsStage);
}

void VLPhotoTransferListItem::showLogFile()
{
    setCurrentStage(LogStage);
}

// ---- beginning

ErrorPtr VLPhotoTransferListItem::beginTransfer()
{
    if (ErrorPtr error = checkVersionCompatibility())
        return error;
    // Previews of big libraries need the memory the display snapshots hold.
    if (!m_sourceArchives.empty()) {
        if (const auto library = m_sourceArchives.back()->library())
            if (const auto manager = library->libraryManager())
                manager->discardAllLoadedDisplayArchives();
    }
    setDuplicateAnalysis(nullptr);
    return m_eliminateDuplicates ? startDuplicateAnalysis() : startPhotoTransfer();
}

ErrorPtr VLPhotoTransferListItem::checkVersionCompatibility()
{
    const std::shared_ptr<VLLibrary> library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    const auto helper = VLVersionHelper::sharedVersionHelper();
    if (ErrorPtr error = helper->checkMinimumRequiredVersionForTransferToLibraryOfType(
            library ? library->libraryType() : VLLibraryTypeIPhoto, localizedActionVerb()))
        return error;
    if (!library)
        return nullptr;
    const auto installed = VLIPhotoVersion();
    const auto libraryVersion = library->versionNumber();
    const QString installedText = installed ? installed->versionString() : QString();
    if (helper->doesLibraryWithType(library->libraryType(), libraryVersion.get(), installed.get())) {
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(1000);
        builder->setLocalizedDescription(
            text("destinationNeedsUpgradeError.description", QStringLiteral("Library needs upgrade")));
        builder->setLocalizedRecoverySuggestion(
            text("destinationNeedsUpgradeError.recoverySuggestion",
                 QStringLiteral("The library “%@” needs to be upgraded by iPhoto to version %@ before you can copy "
                                "photos to it. If you upgrade the library, it will no longer be usable by versions of "
                                "iPhoto prior to %@. Would you like to upgrade the library?"),
                 library->name(), installedText, installedText));
        const std::weak_ptr<VLLibrary> weakLibrary = library;
        builder->addRecoveryOptionWithTitle(
            text("destinationNeedsUpgradeError.upgradeButton", QStringLiteral("Upgrade library")),
            [weakLibrary](const ErrorPtr&) -> ErrorPtr {
                // iPhoto upgrades the library as it opens it.
                if (const auto toUpgrade = weakLibrary.lock())
                    if (const auto manager = toUpgrade->libraryManager())
                        manager->openLibrary(toUpgrade, true, true, [](const ErrorPtr&) {});
                return nullptr;
            });
        builder->addRecoveryOptionWithTitle(text("destinationNeedsUpgradeError.cancelButton", QStringLiteral("Cancel")),
                                            [](const ErrorPtr&) -> ErrorPtr { return nullptr; });
        return builder->generateError();
    }
    if (!helper->isLibraryWithType(library->libraryType(), libraryVersion.get(), installed.get())) {
        auto builder = ZRErrorBuilder::errorBuilder();
        builder->setDomain(VLErrorDomain);
        builder->setCode(1000);
        builder->setLocalizedDescription(text("destinationTooNewError.description", QStringLiteral("Library too new")));
        builder->setLocalizedRecoverySuggestion(
            text("destinationTooNewError.recoverySuggestion",
                 QStringLiteral("You cannot copy photos to the library “%@” because its version (%@) is newer than "
                                "the installed version of iPhoto (%@)."),
                 library->name(), libraryVersion ? libraryVersion->versionString() : QString(), installedText));
        return builder->generateError();
    }
    return nullptr;
}
