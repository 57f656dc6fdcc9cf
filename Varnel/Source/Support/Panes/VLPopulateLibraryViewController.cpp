#include "Varnel/Source/Support/Panes/VLPopulateLibraryViewController.h"

#include "Varnel/Source/Support/Panes/VLPopulateLibrarySetupController.h"
#include "Varnel/Source/Support/VLPopulateLibraryListItem.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"

const VLContentViewControllerClass& VLPopulateLibraryViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLPopulateLibraryViewController> cls(
        platform::ClassBuilder<VLPopulateLibraryViewController>(QStringLiteral("VLPopulateLibraryViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPopulateLibraryViewController);

VLPopulateLibraryViewController::VLPopulateLibraryViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLPopulateLibraryViewController::~VLPopulateLibraryViewController() = default;

void VLPopulateLibraryViewController::load()
{
    setViewControllerClass(staticClass(), VLPopulateLibraryListItem::staticClass());
}

QString VLPopulateLibraryViewController::viewNibName() const
{
    return QString();
}

std::shared_ptr<VLPopulateLibraryListItem> VLPopulateLibraryViewController::populateLibraryListItem() const
{
    return std::dynamic_pointer_cast<VLPopulateLibraryListItem>(representedObject().object());
}

void VLPopulateLibraryViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    addTabItem(ZRTabViewItem::create<VLPopulateLibrarySetupController>(setupTabIdentifier()));
    addTabItem(ZRTabViewItem::create<VLProgressViewController>(progressTabIdentifier()));
    for (const auto& item : tabItems())
        item->setRepresentedObject(representedObjectForTabItem(*item));
    const std::weak_ptr<VLPopulateLibraryViewController> weakSelf =
        std::static_pointer_cast<VLPopulateLibraryViewController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.currentStage"), platform::ObservingOptions(platform::ObservingOption::Initial),
        QString(),
        nullptr, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->selectTabForStage();
        });
}

void VLPopulateLibraryViewController::selectTabForStage()
{
    const auto item = populateLibraryListItem();
    if (!item)
        return;
    const QString identifier = item->currentStage() == 0 ? setupTabIdentifier() : progressTabIdentifier();
    const auto tab = tabItemForIdentifier(identifier);
    if (tab && tab != selectedTabItem())
        setSelectedTabItem(tab);
}
