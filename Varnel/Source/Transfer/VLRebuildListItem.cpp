// VLRebuildListItem: creation with the source's reader, the empty destination
// read from the template, and the new library made at the commit.

#include "Varnel/Source/Transfer/VLRebuildListItem.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryIdentity.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLScavengeLoadOperation.h"
#include "Varnel/Source/Transfer/VLPhotoTransferOperation.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"

#include <QtCore/QFileInfo>

#include <cerrno>
#include <utility>

using platform::ErrorPtr;

namespace vlrebuildlistitem {
namespace {

// The text under "VLRebuildListItem.<key>", formatted with the arguments.
template <class... Arguments>
QString rebuildText(const char* key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLRebuildListItem.") + QLatin1String(key), defaultValue,
                                             std::forward<Arguments>(arguments)...);
}

} // namespace
} // namespace vlrebuildlistitem

const platform::Class& VLRebuildListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLRebuildListItem>(QStringLiteral("VLRebuildListItem")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRebuildListItem);

VLRebuildListItem::VLRebuildListItem() = default;

VLRebuildListItem::~VLRebuildListItem() = default;

std::shared_ptr<VLRebuildListItem> VLRebuildListItem::create(const std::shared_ptr<VLLibrary>& library,
                                                             const QString& destinationPath, bool scavengeOrphanedPhotos)
{
    auto item = std::make_shared<VLRebuildListItem>();
    item->initializeRebuildItem(library, destinationPath, scavengeOrphanedPhotos);
    return item;
}

void VLRebuildListItem::initializeRebuildItem(const std::shared_ptr<VLLibrary>& library, const QString& destinationPath,
                                              bool scavengeOrphanedPhotos)
{
    using vlrebuildlistitem::rebuildText;
    platform::requireArgument(library != nullptr, "library != nil");
    initializeTransferItem();

    // Read afresh every time: a store file would hold what an earlier read of
    // the damaged data left.
    auto source = std::make_shared<VLArchive>(library);
    source->setUseSQLiteStore(false);
    std::shared_ptr<VLArchiveLoadOperation> reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(source);
    if (scavengeOrphanedPhotos) {
        // Load mode 2: the damaged-library reader runs on what the default
        // reader left, and takes every image file it did not account for.
        auto chain = std::make_shared<VLMultiLoadOperation>();
        if (reader) {
            // The previews of unedited photos are files of the library that
            // the scavenger would otherwise take for orphans.
            VLMultiLoadOperation::setLoadUneditedPreviewsThroughout(*reader, true);
            chain->addLoadOperation(reader);
        }
        chain->addLoadOperation(std::make_shared<VLScavengeLoadOperation>());
        reader = chain;
    }
    const QString sourceName = library->name();
    (void)createLogFileWithName(rebuildText("logFileName", QStringLiteral("Rebuild library '%@'"), sourceName));
    if (reader) {
        reader->setLogger(logger());
        reader->setLoadAllDetectedFaceAttributes(true);
        reader->setLoadSmartAlbumFilters(true);
        reader->setLoadImageAdjustments(true);
        source->setLoaderPrototype(reader);
    }

    m_sourceLibrary = library;
    setName(rebuildText("name", QStringLiteral("Rebuild %@"), sourceName));
    setTransferType(RebuildLibrary);
    setSourceArchives({source});
    m_destinationLibraryPath = destinationPath;
    setEliminateDuplicates(false);
    setShowPreview(true);
    m_scavengeOrphanedPhotos = scavengeOrphanedPhotos;
    setShouldUseMockFilesystem(library->shouldUseMockFilesystem());
    setLocalizedActionVerb(rebuildText("localizedActionVerb", QStringLiteral("rebuild")));
    setLocalizedActionNoun(rebuildText("localizedActionNoun", QStringLiteral("rebuild")));
    setLocalizedActionGerund(rebuildText("localizedActionGerund", QStringLiteral("rebuilding library")));
    setLocalizedLongActionDescription(
        rebuildText("localizedLongActionDescription", QStringLiteral("rebuilding the library “%@”"), sourceName));
    setIcon(bundleIcon(QStringLiteral("rebuild_library")));
}

std::shared_ptr<VLPhotoTransferOperation> VLRebuildListItem::createPhotoTransferOperation()
{
    auto transfer = VLPhotoTransferListItem::createPhotoTransferOperation();
    if (transfer)
        transfer->setLocalizedLongActionDescription(localizedLongActionDescription());
    return transfer;
}

ErrorPtr VLRebuildListItem::startPhotoTransfer()
{
    using vlrebuildlistitem::rebuildText;
    if (!destinationArchive())
        setDestinationArchive(std::make_shared<VLArchive>(std::shared_ptr<VLLibrary>()));
    const auto destination = destinationArchive();
    destination->setLoaderPrototype(emptyLibraryReader(VLLibraryTypeIPhoto));
    if (m_sourceLibrary)
        destination->setLibraryManager(m_sourceLibrary->libraryManager());
    if (const auto log = logger()) {
        if (m_scavengeOrphanedPhotos)
            log->logInfoString(rebuildText("log.scavengingEnabled", QStringLiteral("Scavenging orphaned photos enabled")));
        if (copyPhotosInTrash())
            log->logInfoString(rebuildText("log.trashEnabled", QStringLiteral("Copying photos in trash enabled")));
    }
    return VLPhotoTransferListItem::startPhotoTransfer();
}

ErrorPtr VLRebuildListItem::refusalToCreateDestination() const
{
    using vlrebuildlistitem::rebuildText;
    if (!m_sourceLibrary)
        return nullptr;
    const QString source = VLLibraryIdentity::canonicalPath(m_sourceLibrary->path());
    const QString destination = VLLibraryIdentity::canonicalPath(m_destinationLibraryPath);
    // The catalogue answers a path it knows with the library it has: asked
    // for the source's own path it would hand back the source, and the commit
    // would write the rebuilt photos into the library being rebuilt. A new
    // library inside the source's folder would change the source as well.
    const bool same = VLLibraryIdentity::isSameLibrary(m_sourceLibrary->path(), m_destinationLibraryPath);
    const bool inside = !source.isEmpty() && !destination.isEmpty()
        && destination.startsWith(source.endsWith(QLatin1Char('/')) ? source : source + QLatin1Char('/'));
    if (!same && !inside)
        return nullptr;
    ErrorPtr reason = POSIXError(
        same ? EEXIST : EINVAL,
        same ? rebuildText("destinationIsSourceError",
                    QStringLiteral("The library “%@” is the library being rebuilt; choose another place for the new "
                                   "library."),
                    m_sourceLibrary->name())
             : rebuildText("destinationInsideSourceError",
                    QStringLiteral("“%@” is inside the library “%@” that is being rebuilt; choose a place outside it "
                                   "for the new library."),
                    QFileInfo(m_destinationLibraryPath).fileName(), m_sourceLibrary->name()));
    reason = errorBySettingUserInfoObject(reason, platform::Value(m_destinationLibraryPath), platform::FilePathErrorKey);
    return ZRError::errorWithDomain(VLErrorDomain, static_cast<std::int32_t>(VLRebuildDestinationCreateError),
                                    rebuildText("createLibraryError.description",
                                         QStringLiteral("Library could not be created")),
                                    QString(), std::nullopt, nullptr, reason, false);
}

ErrorPtr VLRebuildListItem::startCommitChanges()
{
    if (ErrorPtr refused = refusalToCreateDestination())
        return refused;
    const auto catalogue = m_sourceLibrary ? m_sourceLibrary->libraryManager() : nullptr;
    ErrorPtr failure;
    const std::shared_ptr<VLLibrary> created =
        catalogue ? catalogue->libraryWithPath(m_destinationLibraryPath, true, true, &failure) : nullptr;
    if (failure)
        return failure;
    // No library and no reason (a source outside any catalogue): never a
    // commit into nothing.
    if (!created)
        return ZRError::errorWithDomain(VLErrorDomain, static_cast<std::int32_t>(VLRebuildDestinationCreateError),
                                        vlrebuildlistitem::rebuildText("createLibraryError.description",
                                                                QStringLiteral("Library could not be created")));
    m_destinationLibrary = created;
    if (const auto destination = destinationArchive())
        destination->setLibrary(created);
    return VLPhotoTransferListItem::startCommitChanges();
}
