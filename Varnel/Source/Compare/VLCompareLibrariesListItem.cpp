#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLCachedLoadOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/UserDefaults.h"

namespace vlcomparelibrarieslistitem {

const QString LibrariesKey = QStringLiteral("libraries");
const QString CompareOperationKey = QStringLiteral("compareOperation");
const QString StageKey = QStringLiteral("compareLibrariesStage");

} // namespace vlcomparelibrarieslistitem

const platform::Class& VLCompareLibrariesListItem::staticClass()
{
    using namespace vlcomparelibrarieslistitem;
    static const platform::Class cls(
        platform::ClassBuilder<VLCompareLibrariesListItem>(QStringLiteral("VLCompareLibrariesListItem"))
            .factory()
            .orderedToMany<&VLCompareLibrariesListItem::libraries, &VLCompareLibrariesListItem::setLibraries>(
                LibrariesKey)
            .arrayAccessors<&VLCompareLibrariesListItem::countOfLibraries,
                            &VLCompareLibrariesListItem::objectInLibrariesAtIndex,
                            &VLCompareLibrariesListItem::insertObjectInLibrariesAtIndex,
                            &VLCompareLibrariesListItem::removeObjectFromLibrariesAtIndex>()
            .toOne<&VLCompareLibrariesListItem::compareOperation>(CompareOperationKey)
            .attribute<&VLCompareLibrariesListItem::compareLibrariesStage,
                       &VLCompareLibrariesListItem::setCompareLibrariesStage>(StageKey)
            .dependentKey(QStringLiteral("operation"), {CompareOperationKey})
            .manualNotification(LibrariesKey)
            .manualNotification(CompareOperationKey)
            .manualNotification(StageKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCompareLibrariesListItem);

VLCompareLibrariesListItem::VLCompareLibrariesListItem()
{
    setName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCompareLibrariesListItem.name"),
                                              QStringLiteral("Compare Libraries")));
    setGroupIdentifier(QStringLiteral("Operations"));
    setLocalizedActionNoun(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCompareLibrariesListItem.actionNoun"),
                                                             QStringLiteral("library comparison")));
    setLocalizedActionVerb(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCompareLibrariesListItem.actionVerb"),
                                                             QStringLiteral("compare")));
    setLocalizedActionGerund(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesListItem.actionGerund"), QStringLiteral("comparing libraries")));
}

VLCompareLibrariesListItem::~VLCompareLibrariesListItem() = default;

std::shared_ptr<VLArchive> VLCompareLibrariesListItem::archiveForLibrary(const std::shared_ptr<VLLibrary>& library) const
{
    auto archive = std::make_shared<VLArchive>(library);
    // The registry's readers know library folders, not a virtual library's store.
    if (std::dynamic_pointer_cast<VLVirtualLibrary>(library))
        archive->setLoaderPrototype(std::make_shared<VLCachedLoadOperation>());
    return archive;
}

bool VLCompareLibrariesListItem::canCancel() const
{
    return listItemState() != 2;
}

void VLCompareLibrariesListItem::cancel()
{
    setListItemState(2);
}

void VLCompareLibrariesListItem::handleCancellation()
{
    cancel();
}

void VLCompareLibrariesListItem::startComparison()
{
    if (m_libraries.size() < 2 || m_compareLibrariesStage != 0)
        return;
    const std::shared_ptr<VLLibrary> first = m_libraries.front();
    const std::shared_ptr<VLLibrary> last = m_libraries.back();
    (void)createLogFileWithName(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesListItem.logFileName"), QStringLiteral("Compare %@ to %@"), first->name(),
        last->name()));

    const auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::ValueArray paths;
    for (const auto& library : m_libraries)
        paths.push_back(platform::Value(library->path()));
    defaults->setObject(platform::Value(paths), defaultLibraryPathsKey());

    auto operation = std::make_shared<VLCompareLibrariesOperation>(archiveForLibrary(first), archiveForLibrary(last));
    setCompareOperation(operation);
    operation->setLogMappingInfo(defaults->boolForKey(logMappingInfoKey()));
    const std::weak_ptr<VLCompareLibrariesListItem> weakItem =
        std::static_pointer_cast<VLCompareLibrariesListItem>(shared_from_this());
    const std::weak_ptr<VLCompareLibrariesOperation> weakOperation = operation;
    operation->setMainThreadCompletionBlock([weakItem, weakOperation] {
        const auto item = weakItem.lock();
        const auto finished = weakOperation.lock();
        if (item && finished)
            item->comparisonDidFinish(finished);
    });
    operation->setLogger(logger());
    operation->startInBackground();
    setCompareLibrariesStage(1);
}

void VLCompareLibrariesListItem::comparisonDidFinish(const std::shared_ptr<VLCompareLibrariesOperation>& operation)
{
    if (!logFilePath().isEmpty())
        VLListItem::openLogFile(logFilePath());
    const platform::ErrorPtr failure = operation->operationError();
    const bool cancelled = operation->isCancelled() || (failure && isUserCancelledError(failure));
    // Built before the state changes: it logs the outcome into the task log.
    const platform::ErrorPtr message = cancelled ? nullptr : createCompletionErrorWithError(failure);
    setListItemState(2);
    if (message)
        displayError(message, nullptr);
}

// ---- fields

void VLCompareLibrariesListItem::setCompareOperation(const std::shared_ptr<VLCompareLibrariesOperation>& operation)
{
    if (operation == m_compareOperation)
        return;
    willChangeValueForKey(vlcomparelibrarieslistitem::CompareOperationKey);
    m_compareOperation = operation;
    didChangeValueForKey(vlcomparelibrarieslistitem::CompareOperationKey);
    // The base item cancels, pauses and delegates through its task.
    setOperation(operation);
}

void VLCompareLibrariesListItem::setCompareLibrariesStage(std::int32_t stage)
{
    if (stage == m_compareLibrariesStage)
        return;
    willChangeValueForKey(vlcomparelibrarieslistitem::StageKey);
    m_compareLibrariesStage = stage;
    didChangeValueForKey(vlcomparelibrarieslistitem::StageKey);
}

void VLCompareLibrariesListItem::setLibraries(const LibraryList& libraries)
{
    willChangeValueForKey(vlcomparelibrarieslistitem::LibrariesKey);
    m_libraries = libraries;
    didChangeValueForKey(vlcomparelibrarieslistitem::LibrariesKey);
}

void VLCompareLibrariesListItem::insertObjectInLibrariesAtIndex(const std::shared_ptr<VLLibrary>& library,
                                                                std::uint32_t index)
{
    if (!library)
        return;
    index = std::min(index, countOfLibraries());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, vlcomparelibrarieslistitem::LibrariesKey);
    m_libraries.insert(m_libraries.begin() + index, library);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, vlcomparelibrarieslistitem::LibrariesKey);
}

void VLCompareLibrariesListItem::removeObjectFromLibrariesAtIndex(std::uint32_t index)
{
    if (index >= m_libraries.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, vlcomparelibrarieslistitem::LibrariesKey);
    m_libraries.erase(m_libraries.begin() + index);
    didChange(platform::KeyValueChangeKind::Removal, indexes, vlcomparelibrarieslistitem::LibrariesKey);
}
