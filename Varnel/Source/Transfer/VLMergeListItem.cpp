// VLMergeListItem: creation, settings, the destination and its invariants,
// drops on the item's row and the rule written back.

#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "Varnel/Source/Transfer/VLMergeListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <algorithm>

Q_LOGGING_CATEGORY(lcVLMergeListItem, "varnel.transfer.merge")

const QString VLMergeCombineAlbumContentsKey = QStringLiteral("mergeCombineAlbumContents");
const QString VLMergeCreateLibraryAlbumKey = QStringLiteral("mergeCreateLibraryAlbum");
const QString VLMergeEliminateDuplicatesKey = QStringLiteral("mergeEliminateDuplicates");
const QString VLMergeAnalyzeOriginalsKey = QStringLiteral("mergeAnalyzeOriginals");
const QString VLMergeEnableFilenameDateIndexingKey = QStringLiteral("mergeEnableFilenameDateIndexing");
const QString VLMergeDuplicateRuleKey = QStringLiteral("mergeDuplicateRule");

namespace vlmergelistitem {

// Constant-initialized: the class table may be built during static
// initialization, before any QString of this file exists.
constexpr QLatin1StringView SourceLibrariesKey("sourceLibraries");
constexpr QLatin1StringView LibraryManagerKey("libraryManager");
constexpr QLatin1StringView DestinationLibraryKey("destinationLibrary");
constexpr QLatin1StringView DestinationLibraryPathKey("destinationLibraryPath");
constexpr QLatin1StringView DestinationTypeKey("destinationType");

namespace {

// The rule the value makes; null when it makes none.
std::shared_ptr<VLDuplicateRule> ruleFromValue(const platform::Value& value)
{
    return value.isDictionary() ? objectFromInfoDictionary<VLDuplicateRule>(value) : nullptr;
}

// The value the program registers for the key at start-up: the main
// bundle's Defaults.plist. None when the file or the key is missing.
platform::Value registeredDefault(const QString& key)
{
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist")) : QString();
    if (path.isNull())
        return {};
    const platform::Value defaults = platform::readPropertyListFile(path, nullptr, nullptr);
    return defaults.isDictionary() ? defaults.value(key) : platform::Value();
}

} // namespace

std::shared_ptr<VLDuplicateRule> duplicateRuleFromUserDefaults()
{
    const platform::Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(VLMergeDuplicateRuleKey);
    if (auto rule = ruleFromValue(stored))
        return rule;
    qCWarning(lcVLMergeListItem).noquote() << platform::format(
        stored.hasValue() ? QStringLiteral("The duplicate rule in the setting %@ cannot be read; using the default rule")
                          : QStringLiteral("No duplicate rule in the setting %@; using the default rule"),
        VLMergeDuplicateRuleKey);
    if (auto rule = ruleFromValue(registeredDefault(VLMergeDuplicateRuleKey)))
        return rule;
    // Without Defaults.plist the merge still keeps one photo per group: the
    // rule list puts the destination, the sources and chance around this.
    qCWarning(lcVLMergeListItem).noquote() << platform::format(
        QStringLiteral("The default duplicate rule %@ is missing or cannot be read; keeping one photo of each group"),
        VLMergeDuplicateRuleKey);
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setChooseSinglePhoto(true);
    rule->setActionSpecs({VLActionSpec::specWithClass(&VLMarkPhotoDuplicateAction::staticClass(), 0)});
    return rule;
}

} // namespace vlmergelistitem

const platform::Class& VLMergeListItem::staticClass()
{
    using namespace vlmergelistitem;
    static const platform::Class cls(
        platform::ClassBuilder<VLMergeListItem>(QStringLiteral("VLMergeListItem"))
            .orderedToMany<&VLMergeListItem::sourceLibraries, &VLMergeListItem::setSourceLibraries>(SourceLibrariesKey)
            .toOne<&VLMergeListItem::libraryManager, &VLMergeListItem::setLibraryManager>(LibraryManagerKey)
            .toOne<&VLMergeListItem::destinationLibrary, &VLMergeListItem::setDestinationLibrary>(DestinationLibraryKey)
            .attribute<&VLMergeListItem::destinationLibraryPath, &VLMergeListItem::setDestinationLibraryPath>(
                DestinationLibraryPathKey)
            .attribute<&VLMergeListItem::destinationType, &VLMergeListItem::setDestinationType>(DestinationTypeKey)
            .manualNotification(SourceLibrariesKey)
            .manualNotification(LibraryManagerKey)
            .manualNotification(DestinationLibraryKey)
            .manualNotification(DestinationLibraryPathKey)
            .manualNotification(DestinationTypeKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMergeListItem);

VLMergeListItem::VLMergeListItem() = default;

VLMergeListItem::~VLMergeListItem()
{
    m_ruleObservation.reset();
    // The libraries keep their users weakly; a non-owning pointer names this
    // item while it goes away.
    if (m_destinationLibrary)
        m_destinationLibrary->stopBeingUsedByListItem(std::shared_ptr<VLListItem>(std::shared_ptr<VLListItem>(), this),
                                                      false);
}

std::shared_ptr<VLMergeListItem> VLMergeListItem::create()
{
    auto item = std::make_shared<VLMergeListItem>();
    item->initializeMergeItem();
    return item;
}

std::shared_ptr<VLMergeListItem> VLMergeListItem::mergeSelf()
{
    return std::static_pointer_cast<VLMergeListItem>(shared_from_this());
}

void VLMergeListItem::initializeMergeItem()
{
    using vlmergelistitem::text;
    initializeTransferItem();
    setName(text("name", QStringLiteral("Merge Libraries")));
    setIcon(bundleIcon(QStringLiteral("merge_libraries")));
    setLocalizedActionVerb(text("localizedActionVerb", QStringLiteral("merge")));
    setLocalizedActionNoun(text("localizedActionNoun", QStringLiteral("merge")));
    setLocalizedActionGerund(text("localizedActionGerund", QStringLiteral("merging libraries")));
    setLocalizedLongActionDescription(text("localizedLongActionDescription.noLibrary", QStringLiteral("merging libraries")));
    setAddLibraryNamesToSpecialAlbums(true);
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    setCombineAlbumContents(defaults->boolForKey(VLMergeCombineAlbumContentsKey));
    setCopyLibraryAlbum(defaults->boolForKey(VLMergeCreateLibraryAlbumKey));
    setEliminateDuplicates(defaults->boolForKey(VLMergeEliminateDuplicatesKey));
    setAnalyzeOriginals(defaults->boolForKey(VLMergeAnalyzeOriginalsKey));
    setEnableFilenameDateIndexing(defaults->boolForKey(VLMergeEnableFilenameDateIndexingKey));
    setTransferType(MergeLibraries);
    VLPhotoTransferListItem::setDuplicateRule(vlmergelistitem::duplicateRuleFromUserDefaults());
    observeDuplicateRule();
}

platform::ValueDictionary VLMergeListItem::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLPhotoTransferListItem::debugDictionary();
    dictionary[QStringLiteral("destinationLibrary")] =
        m_destinationLibrary ? platform::Value(m_destinationLibrary->path()) : platform::Value();
    dictionary[QStringLiteral("destinationType")] = platform::Value(m_destinationType);
    dictionary[QStringLiteral("destinationLibraryPath")] =
        m_destinationLibraryPath.isNull() ? platform::Value() : platform::Value(m_destinationLibraryPath);
    return dictionary;
}

// ---- catalogue and destination

void VLMergeListItem::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    assignObserved(m_libraryManager, libraryManager, vlmergelistitem::LibraryManagerKey);
}

void VLMergeListItem::setDestinationLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (library == m_destinationLibrary)
        return;
    const auto me = std::static_pointer_cast<VLListItem>(shared_from_this());
    if (m_destinationLibrary)
        m_destinationLibrary->stopBeingUsedByListItem(me, false);
    assignObserved(m_destinationLibrary, library, vlmergelistitem::DestinationLibraryKey);
    if (m_destinationLibrary)
        m_destinationLibrary->startBeingUsedByListItem(me);

    const LibraryList sources = sourceLibraries();
    const auto found = std::find(sources.begin(), sources.end(), library);
    if (library && found != sources.end())
        mutableArrayValueForKey(vlmergelistitem::SourceLibrariesKey)
            .removeObjectAtIndex(static_cast<std::size_t>(found - sources.begin()));

    setLocalizedLongActionDescription(
        library ? vlmergelistitem::text("localizedLongActionDescription.hasLibrary",
                                        QStringLiteral("merging into the library “%@”"), library->name())
                // Not "the library “(null)”" once the destination is cleared.
                : vlmergelistitem::text("localizedLongActionDescription.noLibrary", QStringLiteral("merging libraries")));
    refreshDestinationLibraryPath();
}

void VLMergeListItem::setDestinationLibraryPath(const QString& path)
{
    if (path == m_destinationLibraryPath && path.isNull() == m_destinationLibraryPath.isNull())
        return;
    assignObserved(m_destinationLibraryPath, path, vlmergelistitem::DestinationLibraryPathKey);
    refreshDestinationLibraryPath();
}

void VLMergeListItem::setDestinationType(std::int32_t type)
{
    if (type == m_destinationType)
        return;
    assignObserved(m_destinationType, type, vlmergelistitem::DestinationTypeKey);
    refreshDestinationLibraryPath();
}

void VLMergeListItem::refreshDestinationLibraryPath()
{
    switch (m_destinationType) {
    case NewDestination:
        if (!m_destinationLibrary || m_destinationLibrary->path() != m_destinationLibraryPath)
            setDestinationLibrary(nullptr);
        break;
    case ExistingDestination:
        setDestinationLibraryPath(m_destinationLibrary ? m_destinationLibrary->path() : QString());
        break;
    default:
        break;
    }
}

void VLMergeListItem::setSourceLibraries(const LibraryList& libraries)
{
    willChangeValueForKey(vlmergelistitem::SourceLibrariesKey);
    VLPhotoTransferListItem::setSourceLibraries(libraries);
    didChangeValueForKey(vlmergelistitem::SourceLibrariesKey);
    if (m_destinationLibrary && std::find(libraries.begin(), libraries.end(), m_destinationLibrary) != libraries.end())
        setDestinationLibrary(nullptr);
}

QString VLMergeListItem::destinationDisplayName() const
{
    return m_destinationLibrary ? m_destinationLibrary->name() : QFileInfo(m_destinationLibraryPath).fileName();
}

std::shared_ptr<VLLibraryManager> VLMergeListItem::catalogueForNewDestination() const
{
    if (m_libraryManager)
        return m_libraryManager;
    const LibraryList sources = sourceLibraries();
    return sources.empty() ? nullptr : sources.front()->libraryManager();
}

// ---- "Change Setup"

void VLMergeListItem::changeSettings()
{
    // The analysis points into the snapshots being given up; the next
    // beginTransfer() builds a new one anyway.
    setDuplicateAnalysis(nullptr);
    setDestinationArchive(nullptr);
    // Each preview adds its counts into the item's; the next one starts
    // from nothing so the completion message counts one merge only.
    setTransferStats(std::make_shared<VLTransferStats>());
    VLPhotoTransferListItem::changeSettings();
}

// ---- drops

platform::DragOperation VLMergeListItem::validateDrop(const platform::DraggingInfo& info) const
{
    if (currentStage() != SettingsStage
        || VLLibrary::librariesFromPasteboard(info.draggingPasteboard(), m_libraryManager).empty())
        return platform::DragOperation::None;
    return platform::DragOperation::Link;
}

bool VLMergeListItem::acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* /*newListItem*/,
                                 platform::ErrorPtr* /*error*/)
{
    if (currentStage() != SettingsStage)
        return false;
    for (const auto& library : VLLibrary::librariesFromPasteboard(info.draggingPasteboard(), m_libraryManager)) {
        const LibraryList sources = sourceLibraries();
        if (std::find(sources.begin(), sources.end(), library) == sources.end())
            mutableArrayValueForKey(vlmergelistitem::SourceLibrariesKey).addObject(platform::Value(library));
    }
    return true;
}

// ---- the rule

void VLMergeListItem::setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule)
{
    VLPhotoTransferListItem::setDuplicateRule(rule);
    observeDuplicateRule();
}

void VLMergeListItem::observeDuplicateRule()
{
    m_ruleObservation.reset();
    const std::shared_ptr<VLDuplicateRule> rule = duplicateRule();
    if (!rule)
        return;
    const std::weak_ptr<VLMergeListItem> weak = mergeSelf();
    m_ruleObservation = platform::NotificationCenter::defaultCenter()->addObserver(
        VLDuplicateRuleDidChangeNotification, rule.get(), nullptr, [weak](const platform::Notification& notification) {
            if (const auto item = weak.lock())
                item->duplicateRuleDidChange(notification);
        });
}

void VLMergeListItem::duplicateRuleDidChange(const platform::Notification& /*notification*/)
{
    if (const std::shared_ptr<VLDuplicateRule> rule = duplicateRule())
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(rule->infoDictionary()),
                                                                  VLMergeDuplicateRuleKey);
}
