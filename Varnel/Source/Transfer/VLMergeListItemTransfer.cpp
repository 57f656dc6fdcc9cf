// VLMergeListItem: the checks and snapshots before the transfer, the rule
// list of the duplicate step and the new destination at the commit.

#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "Varnel/Source/Transfer/VLMergeListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <utility>

using platform::ErrorPtr;

namespace vlmergelistitem {
namespace {

// An error of beginTransfer(): its texts under "VLMergeListItem.<key>.description"
// and ".recoverySuggestion", the suggestion formatted with the arguments.
template <class... Arguments>
ErrorPtr mergeError(std::int64_t code, const char* key, const QString& description, const QString& suggestion,
                    Arguments&&... arguments)
{
    return errorWithDomainCodeDescriptionRecoverySuggestion(
        VLErrorDomain, code, vlmergelistitem::text((QByteArray(key) + ".description").constData(), description),
        vlmergelistitem::text((QByteArray(key) + ".recoverySuggestion").constData(), suggestion,
                              std::forward<Arguments>(arguments)...));
}

// A copy of the prototype choosing the photos of the library.
std::shared_ptr<VLDuplicateCriterion> belongsToLibrary(const VLLibrary& library)
{
    const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("belongsToLibrary"));
    if (!prototype)
        return nullptr;
    auto criterion = prototype->copyWithZone();
    criterion->setUserValue(platform::Value(library.GUID()));
    return criterion;
}

} // namespace
} // namespace vlmergelistitem

// ---- beginning

ErrorPtr VLMergeListItem::beginTransfer()
{
    using vlmergelistitem::mergeError;
    using vlmergelistitem::text;
    const LibraryList sources = sourceLibraries();
    if (sources.empty())
        return mergeError(VLMergeNoSourceLibraryError, "noSourceLibraryError", QStringLiteral("No source libraries"),
                          QStringLiteral("Please choose one or more source libraries whose photos you would like to "
                                         "merge."));
    if (!m_destinationLibrary && m_destinationLibraryPath.isEmpty())
        return mergeError(VLMergeInvalidDestinationError, "noDestinationLibraryError",
                          QStringLiteral("No destination library"),
                          QStringLiteral("Please choose a destination library to copy photos into."));
    if (m_destinationLibrary && std::find(sources.begin(), sources.end(), m_destinationLibrary) != sources.end())
        return mergeError(VLMergeInvalidDestinationError, "sameSourceAndDestinationError",
                          QStringLiteral("Invalid destination library"),
                          QStringLiteral("The library “%@” cannot be used as both the destination library and one of "
                                         "the source libraries. Please either remove it from the source libraries "
                                         "list, or choose a different destination library for your merge."),
                          m_destinationLibrary->name());
    if (m_destinationLibrary) {
        // The destination's own type: an Aperture library is checked against
        // the Aperture entries of the version table, not the iPhoto ones.
        const auto installed = VLIPhotoVersion();
        const auto version = m_destinationLibrary->versionNumber();
        if (!VLVersionHelper::sharedVersionHelper()->isLibraryWithType(m_destinationLibrary->libraryType(),
                                                                       version.get(), installed.get()))
            return mergeError(
                VLMergeBadDestinationVersionError, "badDestinationVersionError",
                QStringLiteral("Incorrect destination version"),
                QStringLiteral("The library “%@” cannot be used as the destination for the merge because its version "
                               "(%@) is not the same as the installed version of iPhoto (%@)."),
                m_destinationLibrary->name(), version ? version->versionString() : QString(),
                installed ? installed->versionString() : QString());
    }

    const std::vector<std::shared_ptr<VLArchive>> archives = createSourceArchivesFromLibraries();
    setSourceArchives(archives);

    QStringList names, paths;
    for (const auto& archive : archives) {
        const auto library = archive->library();
        names << (library ? library->name() : QString());
        paths << (library ? library->path() : QString());
    }
    (void)createLogFileWithName(text("logFileName", QStringLiteral("Merge libraries (%@) into '%@'"),
                                     names.join(QStringLiteral(", ")), destinationDisplayName()));
    // The readers were made before the log; what they report belongs in it.
    for (const auto& archive : archives)
        if (const auto reader = archive->loaderPrototype())
            reader->setLogger(logger());
    if (const auto log = logger())
        log->logInfoString(text("log.mergingLibraries", QStringLiteral("Merging libraries (%@) into %@"), paths,
                                m_destinationLibraryPath));

    if (!destinationArchive()) {
        auto destination = std::make_shared<VLArchive>(m_destinationLibrary);
        if (!m_destinationLibrary) {
            // A library that does not exist yet: the preview is built against
            // the empty library of the installed iPhoto's format.
            destination->setLoaderPrototype(emptyLibraryReader(destination->libraryType()));
            destination->setLibraryManager(sources.front()->libraryManager());
        }
        setDestinationArchive(destination);
    }

    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(combineAlbumContents(), VLMergeCombineAlbumContentsKey);
    defaults->setBool(copyLibraryAlbum(), VLMergeCreateLibraryAlbumKey);
    defaults->setBool(eliminateDuplicates(), VLMergeEliminateDuplicatesKey);
    defaults->setBool(analyzeOriginals(), VLMergeAnalyzeOriginalsKey);
    defaults->setBool(enableFilenameDateIndexing(), VLMergeEnableFilenameDateIndexingKey);

    return VLPhotoTransferListItem::beginTransfer();
}

std::vector<std::shared_ptr<VLArchive>> VLMergeListItem::createSourceArchivesFromLibraries()
{
    std::vector<std::shared_ptr<VLArchive>> archives;
    for (const auto& library : sourceLibraries()) {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setLoaderPrototype(defaultLoaderForSourceArchive(archive));
        archives.push_back(std::move(archive));
    }
    return archives;
}

// ---- the duplicate step's rule list

std::shared_ptr<VLDuplicateRuleList> VLMergeListItem::createDuplicateRuleList()
{
    auto list = std::make_shared<VLDuplicateRuleList>();
    const std::shared_ptr<VLDuplicateRule> own = duplicateRule();
    if (!eliminateDuplicates() || !own)
        return list;
    // A copy: the item's rule, and with it "mergeDuplicateRule", stays as the
    // user set it.
    auto rule = own->copyWithZone();
    VLDuplicateRule::CriterionList criteria = rule->duplicateCriteria();
    if (m_destinationLibrary)
        if (auto destination = vlmergelistitem::belongsToLibrary(*m_destinationLibrary))
            criteria.insert(criteria.begin(), std::move(destination));
    for (const auto& library : sourceLibraries())
        if (auto source = vlmergelistitem::belongsToLibrary(*library))
            criteria.push_back(std::move(source));
    if (const auto random = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("random")))
        criteria.push_back(random->copyWithZone());
    rule->setDuplicateCriteria(criteria);
    list->setDuplicateRules({rule});
    return list;
}

// ---- committing

ErrorPtr VLMergeListItem::startCommitChanges()
{
    using vlmergelistitem::text;
    if (!m_destinationLibrary && !m_destinationLibraryPath.isEmpty()) {
        const auto catalogue = catalogueForNewDestination();
        ErrorPtr failure;
        const std::shared_ptr<VLLibrary> created =
            catalogue ? catalogue->libraryWithPath(m_destinationLibraryPath, true, true, &failure) : nullptr;
        if (!created)
            return ZRError::errorWithDomainCodeDescriptionUnderlyingError(
                VLErrorDomain, static_cast<std::int32_t>(VLMergeDestinationCreateError),
                text("destinationCreateError.description", QStringLiteral("Merge destination could not be created")),
                failure);
        // The catalogue names the library by its folder's canonical path; the
        // destination path follows it, so that the new library stays the
        // destination (a new destination is kept only while the two agree).
        setDestinationLibraryPath(created->path());
        setDestinationLibrary(created);
        if (const auto destination = destinationArchive())
            destination->setLibrary(created);
    }
    return VLPhotoTransferListItem::startCommitChanges();
}
