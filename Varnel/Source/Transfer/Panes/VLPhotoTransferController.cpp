#include "Varnel/Source/Transfer/Panes/VLPhotoTransferController.h"

#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"
#include "Varnel/Source/Duplicates/Panes/VLPhotoTransferDuplicatesChooserController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"
#include "Varnel/Source/Transfer/Panes/VLMergePreviewController.h"
#include "Varnel/Source/Transfer/Panes/VLMergeSetupViewController.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

namespace vlphototransfercontroller {

// The containers of the snapshot that the transfer inserted.
template <class Container>
std::vector<VLContainer*> inserted(const std::optional<std::vector<Container*>>& containers)
{
    std::vector<VLContainer*> found;
    for (Container* container : containers.value_or(std::vector<Container*>{}))
        if (container && container->isInserted())
            found.push_back(container);
    return found;
}

} // namespace vlphototransfercontroller

// ---- VLPhotoTransferController

const VLContentViewControllerClass& VLPhotoTransferController::staticClass()
{
    static const VLContentViewControllerClassOf<VLPhotoTransferController> cls(
        platform::ClassBuilder<VLPhotoTransferController>(QStringLiteral("VLPhotoTransferController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPhotoTransferController);

VLPhotoTransferController::VLPhotoTransferController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLPhotoTransferController::~VLPhotoTransferController() = default;

void VLPhotoTransferController::load()
{
    setViewControllerClass(staticClass(), VLPhotoTransferListItem::staticClass());
}

QString VLPhotoTransferController::viewNibName() const
{
    return QString();
}

const platform::Class* VLPhotoTransferController::representedObjectRequiredClass() const
{
    return &VLPhotoTransferListItem::staticClass();
}

std::shared_ptr<VLPhotoTransferListItem> VLPhotoTransferController::photoTransferListItem() const
{
    return std::dynamic_pointer_cast<VLPhotoTransferListItem>(representedObject().object());
}

const platform::Class* VLPhotoTransferController::setupViewControllerClass() const
{
    return nullptr;
}

const platform::Class* VLPhotoTransferController::previewControllerClass() const
{
    return &VLPreviewViewController::staticClass();
}

std::shared_ptr<ZRViewController> VLPhotoTransferController::setupViewController()
{
    return std::make_shared<VLProgressViewController>(windowController());
}

std::shared_ptr<ZRViewController> VLPhotoTransferController::makePreviewController(
    const std::shared_ptr<ZRWindowController>& windowController) const
{
    return std::make_shared<VLPreviewViewController>(windowController);
}

QString VLPhotoTransferController::viewIdentifierForCurrentStage() const
{
    const auto item = photoTransferListItem();
    if (!item)
        return QString();
    switch (item->currentStage()) {
    case VLPhotoTransferListItem::SettingsStage:
        return setupTabIdentifier();
    case VLPhotoTransferListItem::ChoosingDuplicatesStage:
        return duplicateChooserTabIdentifier();
    case VLPhotoTransferListItem::PreviewStage:
        return previewTabIdentifier();
    case VLPhotoTransferListItem::LogStage:
        return logTabIdentifier();
    case VLPhotoTransferListItem::FindingDuplicatesStage:
    case VLPhotoTransferListItem::TransferringStage:
    case VLPhotoTransferListItem::BackupStage:
    case VLPhotoTransferListItem::CommitStage:
    case VLPhotoTransferListItem::FinishedStage:
        return progressTabIdentifier();
    default:
        return QString();
    }
}

void VLPhotoTransferController::logViewDidFinishViewing(VLLogViewController&)
{
    if (const auto item = photoTransferListItem())
        item->setCurrentStage(VLPhotoTransferListItem::PreviewStage);
}

platform::ValueArray VLPhotoTransferController::selectedItems() const
{
    const auto* pane = dynamic_cast<const VLSelection*>(currentViewController().get());
    return pane ? pane->selectedItems() : platform::ValueArray();
}

void VLPhotoTransferController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    const std::weak_ptr<VLPhotoTransferController> weakSelf =
        std::static_pointer_cast<VLPhotoTransferController>(shared_from_this());
    std::vector<std::shared_ptr<ZRTabViewItem>> items;
    if (const platform::Class* setupClass = setupViewControllerClass()) {
        items.push_back(std::make_shared<ZRTabViewItem>(
            setupTabIdentifier(), *setupClass,
            [weakSelf](const std::shared_ptr<ZRWindowController>&) -> std::shared_ptr<ZRViewController> {
                const auto self = weakSelf.lock();
                return self ? self->setupViewController() : nullptr;
            }));
    }
    items.push_back(ZRTabViewItem::create<VLProgressViewController>(progressTabIdentifier()));
    items.push_back(ZRTabViewItem::create<VLPhotoTransferDuplicatesChooserController>(duplicateChooserTabIdentifier()));
    items.push_back(std::make_shared<ZRTabViewItem>(
        previewTabIdentifier(), *previewControllerClass(),
        [weakSelf](const std::shared_ptr<ZRWindowController>& windowController) -> std::shared_ptr<ZRViewController> {
            const auto self = weakSelf.lock();
            return self ? self->makePreviewController(windowController) : nullptr;
        }));
    auto log = ZRTabViewItem::create<VLLogViewController>(logTabIdentifier());
    log->setViewControllerDidLoadBlock([weakSelf](ZRTabViewItem& item) {
        const auto self = weakSelf.lock();
        const auto pane = std::dynamic_pointer_cast<VLLogViewController>(item.viewController());
        if (!self || !pane)
            return;
        pane->setDelegate(std::static_pointer_cast<VLLogViewControllerDelegate>(self));
        pane->setLocalizedBackButtonTitle(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPhotoTransferController.logViewBackButton"), QStringLiteral("Preview")));
    });
    items.push_back(log);
    for (const auto& item : items) {
        addTabItem(item);
        item->setRepresentedObject(representedObjectForTabItem(*item));
    }
}

void VLPhotoTransferController::setupObservations()
{
    VLContentViewController::setupObservations();
    observeCurrentViewControllerKey(QStringLiteral("selectedItems"), &conformsTo<VLSelection>);
    const std::weak_ptr<VLPhotoTransferController> weakSelf =
        std::static_pointer_cast<VLPhotoTransferController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.currentStage"),
        platform::ObservingOptions(platform::ObservingOption::Initial), QString(), nullptr,
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->currentStageDidChange();
        });
}

void VLPhotoTransferController::currentStageDidChange()
{
    const auto item = photoTransferListItem();
    if (!item)
        return;
    if (const auto tab = tabItemForIdentifier(viewIdentifierForCurrentStage()); tab && tab != selectedTabItem())
        setSelectedTabItem(tab);
    if (item->currentStage() == VLPhotoTransferListItem::PreviewStage)
        showPreviewStage();
}

void VLPhotoTransferController::showPreviewStage()
{
    using namespace vlphototransfercontroller;
    const auto item = photoTransferListItem();
    const auto preview = std::dynamic_pointer_cast<VLPreviewViewController>(currentViewController());
    if (!item || !preview)
        return;
    std::vector<VLContainer*> copied;
    if (const auto destination = item->destinationArchive()) {
        if (item->transferType() == VLPhotoTransferListItem::CopyAlbums)
            copied = inserted(destination->albums());
        else if (item->transferType() == VLPhotoTransferListItem::CopyEvents)
            copied = inserted(destination->events());
    }
    const auto browser = preview->archiveViewController();
    if (!copied.empty() && browser && browser->albumListController())
        browser->albumListController()->setSelectedAlbums(copied);
    preview->setFilterPredicate(filterPredicate());
}

// ---- VLMergeViewController

const VLContentViewControllerClass& VLMergeViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLMergeViewController> cls(
        platform::ClassBuilder<VLMergeViewController>(QStringLiteral("VLMergeViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMergeViewController);

VLMergeViewController::VLMergeViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLPhotoTransferController(windowController)
{
}

VLMergeViewController::~VLMergeViewController() = default;

void VLMergeViewController::load()
{
    setViewControllerClass(staticClass(), VLMergeListItem::staticClass());
}

const platform::Class* VLMergeViewController::representedObjectRequiredClass() const
{
    return &VLMergeListItem::staticClass();
}

const platform::Class* VLMergeViewController::setupViewControllerClass() const
{
    return &VLMergeSetupViewController::staticClass();
}

const platform::Class* VLMergeViewController::previewControllerClass() const
{
    return &VLMergePreviewController::staticClass();
}

std::shared_ptr<ZRViewController> VLMergeViewController::setupViewController()
{
    if (!m_mergeOptionsController)
        m_mergeOptionsController = std::make_shared<VLMergeSetupViewController>(windowController());
    return m_mergeOptionsController;
}

std::shared_ptr<ZRViewController> VLMergeViewController::makePreviewController(
    const std::shared_ptr<ZRWindowController>& windowController) const
{
    return std::make_shared<VLMergePreviewController>(windowController);
}

// ---- VLRebuildViewController

const VLContentViewControllerClass& VLRebuildViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLRebuildViewController> cls(
        platform::ClassBuilder<VLRebuildViewController>(QStringLiteral("VLRebuildViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRebuildViewController);

VLRebuildViewController::VLRebuildViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : VLPhotoTransferController(windowController)
{
}

VLRebuildViewController::~VLRebuildViewController() = default;

void VLRebuildViewController::load()
{
    setViewControllerClass(staticClass(), VLRebuildListItem::staticClass());
}

const platform::Class* VLRebuildViewController::representedObjectRequiredClass() const
{
    return &VLRebuildListItem::staticClass();
}
