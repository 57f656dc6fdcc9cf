#include "Varnel/Source/Compare/Panes/VLCompareLibrariesViewController.h"

#include "Varnel/Source/Compare/Panes/VLCompareLibrariesSetupController.h"
#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"

const VLContentViewControllerClass& VLCompareLibrariesViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLCompareLibrariesViewController> cls(
        platform::ClassBuilder<VLCompareLibrariesViewController>(QStringLiteral("VLCompareLibrariesViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCompareLibrariesViewController);

VLCompareLibrariesViewController::VLCompareLibrariesViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLCompareLibrariesViewController::~VLCompareLibrariesViewController() = default;

void VLCompareLibrariesViewController::load()
{
    setViewControllerClass(staticClass(), VLCompareLibrariesListItem::staticClass());
}

QString VLCompareLibrariesViewController::viewNibName() const
{
    return QString();
}

std::shared_ptr<VLCompareLibrariesListItem> VLCompareLibrariesViewController::compareLibrariesListItem() const
{
    return std::dynamic_pointer_cast<VLCompareLibrariesListItem>(representedObject().object());
}

void VLCompareLibrariesViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    addTabItem(ZRTabViewItem::create<VLCompareLibrariesSetupController>(setupTabIdentifier()));
    addTabItem(ZRTabViewItem::create<VLProgressViewController>(progressTabIdentifier()));
    for (const auto& item : tabItems())
        item->setRepresentedObject(representedObjectForTabItem(*item));
    const std::weak_ptr<VLCompareLibrariesViewController> weakSelf =
        std::static_pointer_cast<VLCompareLibrariesViewController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.compareLibrariesStage"), platform::ObservingOptions(platform::ObservingOption::Initial), QString(),
        nullptr, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->selectTabForStage();
        });
}

void VLCompareLibrariesViewController::selectTabForStage()
{
    const auto item = compareLibrariesListItem();
    if (!item)
        return;
    const QString identifier = item->compareLibrariesStage() == 0 ? setupTabIdentifier() : progressTabIdentifier();
    const auto tab = tabItemForIdentifier(identifier);
    if (tab && tab != selectedTabItem())
        setSelectedTabItem(tab);
}
