#include "Varnel/Source/Support/VLPopulateLibraryListItem.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"

namespace vlpopulatelibrarylistitem {

const QString LibraryKey = QStringLiteral("library");
const QString StageKey = QStringLiteral("currentStage");

} // namespace vlpopulatelibrarylistitem

const platform::Class& VLPopulateLibraryListItem::staticClass()
{
    using namespace vlpopulatelibrarylistitem;
    static const platform::Class cls(
        platform::ClassBuilder<VLPopulateLibraryListItem>(QStringLiteral("VLPopulateLibraryListItem"))
            .factory()
            .toOne<&VLPopulateLibraryListItem::library>(LibraryKey)
            .attribute<&VLPopulateLibraryListItem::currentStage, &VLPopulateLibraryListItem::setCurrentStage>(StageKey)
            .manualNotification(LibraryKey)
            .manualNotification(StageKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPopulateLibraryListItem);

VLPopulateLibraryListItem::VLPopulateLibraryListItem()
{
    setGroupIdentifier(QStringLiteral("Operations"));
    setLocalizedActionGerund(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPopulateLibraryListItem.localizedActionGerund"), QStringLiteral("populating library")));
    setLocalizedActionNoun(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPopulateLibraryListItem.localizedActionNoun"), QStringLiteral("library population")));
    setLocalizedActionVerb(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPopulateLibraryListItem.localizedActionVerb"), QStringLiteral("populating library")));
}

VLPopulateLibraryListItem::~VLPopulateLibraryListItem() = default;

bool VLPopulateLibraryListItem::canCancel() const
{
    return listItemState() != 2;
}

void VLPopulateLibraryListItem::handleCancellation()
{
    if (m_populateOperation)
        m_populateOperation->cancel();
    else
        setListItemState(2);
}

platform::ErrorPtr VLPopulateLibraryListItem::populateLibrary()
{
    if (!m_library || m_currentStage != 0)
        return nullptr;
    (void)createLogFileWithName(name());
    auto operation = std::make_shared<VLPopulateLibraryOperation>(m_library);
    const std::weak_ptr<VLPopulateLibraryListItem> weakItem =
        std::static_pointer_cast<VLPopulateLibraryListItem>(shared_from_this());
    operation->setMainThreadCompletionBlock([weakItem] {
        if (const auto item = weakItem.lock()) {
            item->setCurrentStage(2);
            item->setListItemState(2);
        }
    });
    m_populateOperation = operation;
    setOperation(operation);
    operation->setLogger(logger());
    operation->startInBackground();
    setCurrentStage(1);
    return nullptr;
}

void VLPopulateLibraryListItem::setCurrentStage(std::int64_t stage)
{
    if (stage == m_currentStage)
        return;
    willChangeValueForKey(vlpopulatelibrarylistitem::StageKey);
    m_currentStage = stage;
    didChangeValueForKey(vlpopulatelibrarylistitem::StageKey);
}

void VLPopulateLibraryListItem::setLibrary(const std::shared_ptr<VLLibrary>& library)
{
    if (library == m_library)
        return;
    willChangeValueForKey(vlpopulatelibrarylistitem::LibraryKey);
    m_library = library;
    didChangeValueForKey(vlpopulatelibrarylistitem::LibraryKey);
}
