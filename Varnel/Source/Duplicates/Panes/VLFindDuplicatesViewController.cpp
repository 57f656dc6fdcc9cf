#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesViewController.h"

#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesChooserController.h"
#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesSetupController.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

const VLContentViewControllerClass& VLFindDuplicatesViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLFindDuplicatesViewController> cls(
        platform::ClassBuilder<VLFindDuplicatesViewController>(QStringLiteral("VLFindDuplicatesViewController"))
            .attribute<&VLFindDuplicatesViewController::selectedItems>(QStringLiteral("selectedItems"))
            .dependentKey(QStringLiteral("selectedItems"),
                          {QStringLiteral("selectedTabItem.viewController.selectedItems")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindDuplicatesViewController);

VLFindDuplicatesViewController::VLFindDuplicatesViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLFindDuplicatesViewController::~VLFindDuplicatesViewController() = default;

void VLFindDuplicatesViewController::load()
{
    setViewControllerClass(staticClass(), VLFindDuplicatesListItem::staticClass());
}

QString VLFindDuplicatesViewController::viewNibName() const
{
    return QString();
}

std::shared_ptr<VLFindDuplicatesListItem> VLFindDuplicatesViewController::findDuplicatesListItem() const
{
    return std::dynamic_pointer_cast<VLFindDuplicatesListItem>(representedObject().object());
}

QString VLFindDuplicatesViewController::viewIdentifierForStage(std::int32_t stage)
{
    switch (stage) {
    case 0:
        return QStringLiteral("setupController");
    case 1:
    case 4:
    case 5:
        return QStringLiteral("progressViewController");
    case 2:
        return QStringLiteral("duplicateBrowserController");
    case 3:
        return QStringLiteral("logViewController");
    default:
        return QString();
    }
}

QString VLFindDuplicatesViewController::viewIdentifierForCurrentStage() const
{
    const auto item = findDuplicatesListItem();
    return item ? viewIdentifierForStage(item->currentStage()) : QString();
}

platform::ValueArray VLFindDuplicatesViewController::selectedItems() const
{
    const auto* pane = dynamic_cast<const VLSelection*>(currentViewController().get());
    return pane ? pane->selectedItems() : platform::ValueArray();
}

void VLFindDuplicatesViewController::logViewDidFinishViewing(VLLogViewController&)
{
    if (const auto item = findDuplicatesListItem())
        item->setCurrentStage(2);
}

void VLFindDuplicatesViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    addTabItem(ZRTabViewItem::create<VLFindDuplicatesSetupController>(viewIdentifierForStage(0)));
    auto logTab = ZRTabViewItem::create<VLLogViewController>(viewIdentifierForStage(3));
    const std::weak_ptr<VLFindDuplicatesViewController> weakSelf =
        std::static_pointer_cast<VLFindDuplicatesViewController>(shared_from_this());
    logTab->setViewControllerDidLoadBlock([weakSelf](ZRTabViewItem& item) {
        const auto self = weakSelf.lock();
        const auto log = std::dynamic_pointer_cast<VLLogViewController>(item.viewController());
        if (!self || !log)
            return;
        log->setDelegate(std::static_pointer_cast<VLLogViewControllerDelegate>(self));
        log->setLocalizedBackButtonTitle(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindDuplicatesViewController.logView.localizedBackButtonTitle"),
            QStringLiteral("Assign Actions")));
    });
    addTabItem(logTab);
    addTabItem(ZRTabViewItem::create<VLProgressViewController>(viewIdentifierForStage(1)));
    addTabItem(ZRTabViewItem::create<VLFindDuplicatesChooserController>(viewIdentifierForStage(2)));
    for (const auto& item : tabItems())
        item->setRepresentedObject(representedObjectForTabItem(*item));
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.currentStage"),
        platform::ObservingOptions(platform::ObservingOption::Initial), QString(), nullptr,
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->selectTabForStage();
        });
}

void VLFindDuplicatesViewController::selectTabForStage()
{
    if (!findDuplicatesListItem())
        return;
    const auto tab = tabItemForIdentifier(viewIdentifierForCurrentStage());
    if (tab && tab != selectedTabItem())
        setSelectedTabItem(tab);
}
