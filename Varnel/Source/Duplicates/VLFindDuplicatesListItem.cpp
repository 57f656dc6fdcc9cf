#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem_p.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Commit/VLTransferStats.h"

#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/CompoundPredicate.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/Pasteboard.h"


#include <algorithm>

const QString VLFindDuplicatesSkipHiddenPhotosKey = QStringLiteral("findDuplicatesSkipHiddenPhotos");
const QString VLFindDuplicatesSkipTrashedPhotosKey = QStringLiteral("findDuplicatesSkipTrashedPhotos");
const QString VLFindDuplicatesSkipDuplicateKeywordPhotosKey = QStringLiteral("findDuplicatesSkipDuplicateKeywordPhotos");
const QString VLFindDuplicatesAnalyzeOriginalsKey = QStringLiteral("findDuplicatesAnalyzeOriginals");
const QString VLFindDuplicatesEnableFilenameDateKey = QStringLiteral("findDuplicatesEnableFilenameDate");

namespace vlfindduplicateslistitem {

// Constant-initialized: the class table may be built during static
// initialization, before any QString of this file exists.
constexpr QLatin1StringView CurrentStageKey("currentStage");
constexpr QLatin1StringView LibrariesToSearchKey("librariesToSearch");
constexpr QLatin1StringView LibraryManagerKey("libraryManager");
constexpr QLatin1StringView DuplicateAnalysisKey("duplicateAnalysis");
constexpr QLatin1StringView DuplicateRuleListKey("duplicateRuleList");

// A bool that is really one: a missing key, or a value of another kind
// (a date, data, a collection), reads as NO.
bool settingValue(const QString& key)
{
    const platform::Value value = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    switch (value.kind()) {
    case platform::Value::Kind::Boolean:
    case platform::Value::Kind::Integer:
    case platform::Value::Kind::Float:
    case platform::Value::Kind::Double:
    case platform::Value::Kind::String:
        return platform::UserDefaults::standardUserDefaults()->boolForKey(key);
    default:
        return false;
    }
}

// The action noun of a stage; null for a stage outside 0-5.
QString actionNounForStage(std::int32_t stage)
{
    switch (stage) {
    case 0:
    case 1:
    case 5:
        return text(QStringLiteral("localizedActionNoun.search"), QStringLiteral("duplicate search"));
    case 2:
    case 3:
        return text(QStringLiteral("localizedActionNoun.analyze"), QStringLiteral("action assignment"));
    case 4:
        return text(QStringLiteral("localizedActionNoun.process"), QStringLiteral("action processing"));
    default:
        return QString();
    }
}

platform::Value countValue(const VLDuplicateAnalysis* analysis, const platform::Class& actionClass)
{
    const std::size_t count = analysis ? analysis->numDuplicateActionsOfClass(&actionClass) : 0;
    return count ? platform::Value(static_cast<std::int64_t>(count)) : platform::Value();
}

std::vector<std::shared_ptr<VLLibrary>> librariesOnPasteboard(const platform::DraggingInfo& info,
                                                              const std::shared_ptr<VLLibraryManager>& manager)
{
    std::vector<std::shared_ptr<VLLibrary>> libraries;
    const QString type = VLLibrary::pasteboardType();
    for (const QByteArray& item : platform::Pasteboard::readItems(info.draggingPasteboard(), type)) {
        auto library = VLLibrary::libraryFromPasteboardPropertyList(item, type, manager);
        if (library && std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(std::move(library));
    }
    return libraries;
}

} // namespace vlfindduplicateslistitem

const platform::Class& VLFindDuplicatesListItem::staticClass()
{
    using namespace vlfindduplicateslistitem;
    const QString counts[] = {QStringLiteral("numTrashedPhotos"), QStringLiteral("numKeywordPhotos"),
                              QStringLiteral("numFlaggedPhotos"), QStringLiteral("numHiddenPhotos"),
                              QStringLiteral("numAddToAlbumPhotos")};
    static const platform::Class cls(
        platform::ClassBuilder<VLFindDuplicatesListItem>(QStringLiteral("VLFindDuplicatesListItem"))
            .attribute<&VLFindDuplicatesListItem::currentStage, &VLFindDuplicatesListItem::setCurrentStage>(CurrentStageKey)
            .orderedToMany<&VLFindDuplicatesListItem::librariesToSearch, &VLFindDuplicatesListItem::setLibrariesToSearch>(
                LibrariesToSearchKey)
            .toOne<&VLFindDuplicatesListItem::libraryManager, &VLFindDuplicatesListItem::setLibraryManager>(
                LibraryManagerKey)
            .toOne<&VLFindDuplicatesListItem::duplicateAnalysis, &VLFindDuplicatesListItem::setDuplicateAnalysis>(
                DuplicateAnalysisKey)
            .toOne<&VLFindDuplicatesListItem::duplicateRuleList, &VLFindDuplicatesListItem::setDuplicateRuleList>(
                DuplicateRuleListKey)
            .attribute<&VLFindDuplicatesListItem::numTrashedPhotos>(counts[0])
            .attribute<&VLFindDuplicatesListItem::numKeywordPhotos>(counts[1])
            .attribute<&VLFindDuplicatesListItem::numFlaggedPhotos>(counts[2])
            .attribute<&VLFindDuplicatesListItem::numHiddenPhotos>(counts[3])
            .attribute<&VLFindDuplicatesListItem::numAddToAlbumPhotos>(counts[4])
            .dependentKey(counts[0], {DuplicateAnalysisKey})
            .dependentKey(counts[1], {DuplicateAnalysisKey})
            .dependentKey(counts[2], {DuplicateAnalysisKey})
            .dependentKey(counts[3], {DuplicateAnalysisKey})
            .dependentKey(counts[4], {DuplicateAnalysisKey})
            .manualNotification(CurrentStageKey)
            .manualNotification(LibrariesToSearchKey)
            .manualNotification(LibraryManagerKey)
            .manualNotification(DuplicateAnalysisKey)
            .manualNotification(DuplicateRuleListKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindDuplicatesListItem);

VLFindDuplicatesListItem::VLFindDuplicatesListItem()
    : m_observationManager(std::make_unique<ZRObservationManager>())
    , m_transferStats(std::make_shared<VLTransferStats>())
{
}

VLFindDuplicatesListItem::~VLFindDuplicatesListItem()
{
    m_observationManager->removeAllObservers();
}

std::shared_ptr<VLFindDuplicatesListItem> VLFindDuplicatesListItem::create()
{
    using vlfindduplicateslistitem::text;
    auto item = std::make_shared<VLFindDuplicatesListItem>();
    item->setName(text(QStringLiteral("listItemName"), QStringLiteral("Find Duplicates")));
    item->setLocalizedActionNoun(text(QStringLiteral("localizedActionNoun"), QStringLiteral("duplicate search")));
    item->setLocalizedActionVerb(text(QStringLiteral("localizedActionVerb"), QStringLiteral("find duplicates")));
    item->setLocalizedActionGerund(text(QStringLiteral("localizedActionGerund"), QStringLiteral("finding duplicates")));
    item->setIcon(bundleIcon(QStringLiteral("find_duplicates")));
    item->setGroupIdentifier(QStringLiteral("Operations"));
    // Needs the item held by its shared pointer: it observes iPhoto's launches.
    item->setLogIPhotoOpenQuit(true);
    item->m_duplicateRuleList =
        VLDuplicateRuleList::ruleListFromUserDefaults(*platform::UserDefaults::standardUserDefaults());
    item->observeSettings();
    return item;
}

void VLFindDuplicatesListItem::observeSettings()
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    const auto required = [weak](platform::Object&, const platform::KeyValueChange&) {
        const auto mark = [weak] {
            if (const auto item = weak.lock())
                item->setIndexingRequired(true);
        };
        if (platform::MainQueue::isMainThread())
            mark();
        else
            platform::MainQueue::async(mark);
    };
    for (const QString& key : {VLFindDuplicatesSkipHiddenPhotosKey, VLFindDuplicatesSkipTrashedPhotosKey,
                               VLFindDuplicatesSkipDuplicateKeywordPhotosKey, VLFindDuplicatesAnalyzeOriginalsKey,
                               VLFindDuplicatesEnableFilenameDateKey})
        m_observationManager->addObserverOfObject(defaults.get(), key, required);
}

// ---- libraries and catalogue

void VLFindDuplicatesListItem::setLibrariesToSearch(const LibraryList& libraries)
{
    if (libraries == m_librariesToSearch)
        return;
    assignObserved(m_librariesToSearch, libraries, vlfindduplicateslistitem::LibrariesToSearchKey);
    m_indexingRequired = true;
}

void VLFindDuplicatesListItem::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    assignObserved(m_libraryManager, libraryManager, vlfindduplicateslistitem::LibraryManagerKey);
    if (m_libraryManager && m_duplicateRuleList)
        m_duplicateRuleList->replacePlaceholdersWithLibraryManager(*m_libraryManager);
}

// ---- stages

void VLFindDuplicatesListItem::setCurrentStage(std::int32_t stage)
{
    if (stage == m_currentStage)
        return;
    assignObserved(m_currentStage, stage, vlfindduplicateslistitem::CurrentStageKey);
    const QString noun = vlfindduplicateslistitem::actionNounForStage(stage);
    if (noun.isNull())
        return;
    setLocalizedActionNoun(noun);
    if (stage == 5)
        setListItemState(2);
}

// ---- action counts

platform::Value VLFindDuplicatesListItem::numTrashedPhotos() const
{
    return vlfindduplicateslistitem::countValue(m_duplicateAnalysis.get(), VLTrashAction::staticClass());
}

platform::Value VLFindDuplicatesListItem::numKeywordPhotos() const
{
    return vlfindduplicateslistitem::countValue(m_duplicateAnalysis.get(), VLAssignKeywordAction::staticClass());
}

platform::Value VLFindDuplicatesListItem::numFlaggedPhotos() const
{
    return vlfindduplicateslistitem::countValue(m_duplicateAnalysis.get(), VLFlagAction::staticClass());
}

platform::Value VLFindDuplicatesListItem::numHiddenPhotos() const
{
    return vlfindduplicateslistitem::countValue(m_duplicateAnalysis.get(), VLHideAction::staticClass());
}

platform::Value VLFindDuplicatesListItem::numAddToAlbumPhotos() const
{
    return vlfindduplicateslistitem::countValue(m_duplicateAnalysis.get(), VLAddToAlbumAction::staticClass());
}

// ---- cancelling

bool VLFindDuplicatesListItem::canCancel() const
{
    return m_currentStage != 5;
}

void VLFindDuplicatesListItem::handleCancellation()
{
    saveDuplicateRuleList();
    // A running task ends the item from its completion once it has stopped.
    const std::shared_ptr<VLOperation> task = operation();
    if (!task || task->isFinished())
        setCurrentStage(5);
}

// ---- drops

platform::DragOperation VLFindDuplicatesListItem::validateDrop(const platform::DraggingInfo& info) const
{
    if (m_currentStage != 0 || vlfindduplicateslistitem::librariesOnPasteboard(info, m_libraryManager).empty())
        return platform::DragOperation::None;
    return platform::DragOperation::Link;
}

bool VLFindDuplicatesListItem::acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                                          platform::ErrorPtr* error)
{
    if (newListItem)
        newListItem->reset();
    if (error)
        error->reset();
    if (m_currentStage != 0)
        return false;
    LibraryList libraries = m_librariesToSearch;
    for (const auto& library : vlfindduplicateslistitem::librariesOnPasteboard(info, m_libraryManager))
        if (std::find(libraries.begin(), libraries.end(), library) == libraries.end())
            libraries.push_back(library);
    setLibrariesToSearch(libraries);
    return true;
}

// ---- settings

void VLFindDuplicatesListItem::saveDuplicateRuleList()
{
    if (m_duplicateRuleList)
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(m_duplicateRuleList->infoDictionary()),
                                                                  VLFindDuplicatesRuleListDefaultsKey);
}

bool VLFindDuplicatesListItem::skipHiddenPhotos() const
{
    return vlfindduplicateslistitem::settingValue(VLFindDuplicatesSkipHiddenPhotosKey);
}

bool VLFindDuplicatesListItem::skipTrashedPhotos() const
{
    return vlfindduplicateslistitem::settingValue(VLFindDuplicatesSkipTrashedPhotosKey);
}

bool VLFindDuplicatesListItem::skipDuplicateKeywordPhotos() const
{
    return vlfindduplicateslistitem::settingValue(VLFindDuplicatesSkipDuplicateKeywordPhotosKey);
}

bool VLFindDuplicatesListItem::analyzeOriginals() const
{
    return vlfindduplicateslistitem::settingValue(VLFindDuplicatesAnalyzeOriginalsKey);
}

bool VLFindDuplicatesListItem::enableFilenameDateIndexing() const
{
    return vlfindduplicateslistitem::settingValue(VLFindDuplicatesEnableFilenameDateKey);
}

std::shared_ptr<const platform::Predicate> VLFindDuplicatesListItem::currentFilterPredicate() const
{
    std::vector<platform::PredicatePtr> conditions;
    if (skipHiddenPhotos())
        conditions.push_back(platform::predicateWithFormat(QStringLiteral("hidden == NO")));
    if (skipTrashedPhotos())
        conditions.push_back(platform::predicateWithFormat(QStringLiteral("visible == YES")));
    if (skipDuplicateKeywordPhotos())
        conditions.push_back(
            platform::predicateWithFormat(QStringLiteral("NOT (ANY keywords.name ==[c] 'duplicate')")));
    if (conditions.empty())
        return nullptr;
    if (conditions.size() == 1)
        return conditions.front();
    return platform::CompoundPredicate::andPredicate(std::move(conditions));
}

// ---- library checks

bool VLFindDuplicatesListItem::isLibraryTypeCompatibleForApplyingDuplicateActions(const VLLibrary& library) const
{
    return library.libraryType() == VLLibraryTypeIPhoto;
}

bool VLFindDuplicatesListItem::isLibraryVersionCompatibleForApplyingDuplicateActions(const VLLibrary& library) const
{
    if (!isLibraryTypeCompatibleForApplyingDuplicateActions(library))
        return false;
    const auto helper = VLVersionHelper::sharedVersionHelper();
    const std::shared_ptr<ZRVersionNumber> installed = VLIPhotoVersion();
    const std::shared_ptr<ZRVersionNumber> version = library.versionNumber();
    return helper->isLibraryWithType(library.libraryType(), version.get(), installed.get())
        && !helper->doesLibraryWithType(library.libraryType(), version.get(), installed.get());
}

platform::ErrorPtr VLFindDuplicatesListItem::checkCanApplyDuplicateActionsInLibrary(
    const std::shared_ptr<VLLibrary>& library, const RecoveryHandler& continueHandler,
    const RecoveryHandler& cancelHandler)
{
    if (isLibraryVersionCompatibleForApplyingDuplicateActions(*library))
        return nullptr;
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    QString prefix;
    if (!isLibraryTypeCompatibleForApplyingDuplicateActions(*library)) {
        prefix = QStringLiteral("VLFindDuplicatesListItem.libraryTypeWarning");
        builder->setCode(VLFindDuplicatesTypeWarningError);
        builder->setLocalizedDescription(
            ZRLocalizedStringWithDefaultValue(prefix + QStringLiteral(".description"), QStringLiteral("Aperture library warning")));
        builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
            prefix + QStringLiteral(".recoverySuggestion"),
            QStringLiteral("%@ libraries are not fully supported by the Find Duplicates command. You can search the "
                           "library “%@” for duplicates, but you will not be able to perform any actions on duplicates "
                           "found in the library."),
            VLLibraryTypeAppName(library->libraryType()), library->name()));
    } else {
        prefix = QStringLiteral("VLFindDuplicatesListItem.libraryVersionWarning");
        const auto version = library->versionNumber();
        const auto installed = VLIPhotoVersion();
        builder->setCode(VLFindDuplicatesVersionWarningError);
        builder->setLocalizedDescription(
            ZRLocalizedStringWithDefaultValue(prefix + QStringLiteral(".description"), QStringLiteral("Library version warning")));
        builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
            prefix + QStringLiteral(".recoverySuggestion"),
            QStringLiteral("The version of library “%@” (%@)  is different from the installed version of iPhoto (%@). "
                           "You can search this library for duplicates, but you will not be able to perform any "
                           "actions on duplicates found in this library."),
            library->name(), version ? version->versionString() : QString(),
            installed ? installed->versionString() : QString()));
    }
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(prefix + QStringLiteral(".continueButtonTitle"), QStringLiteral("Continue")),
        [continueHandler](const platform::ErrorPtr&) -> platform::ErrorPtr {
            return continueHandler ? continueHandler() : nullptr;
        });
    builder->addRecoveryOptionWithTitle(
        ZRLocalizedStringWithDefaultValue(prefix + QStringLiteral(".cancelButtonTitle"), QStringLiteral("Cancel")),
        [cancelHandler](const platform::ErrorPtr&) -> platform::ErrorPtr {
            return cancelHandler ? cancelHandler() : nullptr;
        });
    return builder->generateError();
}

platform::ErrorPtr VLFindDuplicatesListItem::checkLibraryVersions(const LibraryList& libraries)
{
    const std::weak_ptr<VLFindDuplicatesListItem> weak =
        std::static_pointer_cast<VLFindDuplicatesListItem>(shared_from_this());
    for (const auto& library : libraries) {
        LibraryList rest;
        for (const auto& other : libraries)
            if (other != library)
                rest.push_back(other);
        const auto goOn = [weak, rest]() -> platform::ErrorPtr {
            const auto item = weak.lock();
            return item ? item->startFindingDuplicatesAndCheckLibraryVersions(rest) : nullptr;
        };
        if (platform::ErrorPtr warning = checkCanApplyDuplicateActionsInLibrary(library, goOn, [] { return platform::ErrorPtr(); }))
            return warning;
    }
    return nullptr;
}

void VLFindDuplicatesListItem::showLogFile()
{
    setCurrentStage(3);
}

void VLFindDuplicatesListItem::setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    assignObserved(m_duplicateAnalysis, analysis, vlfindduplicateslistitem::DuplicateAnalysisKey);
}

void VLFindDuplicatesListItem::setDuplicateRuleList(const std::shared_ptr<VLDuplicateRuleList>& ruleList)
{
    assignObserved(m_duplicateRuleList, ruleList, vlfindduplicateslistitem::DuplicateRuleListKey);
}
