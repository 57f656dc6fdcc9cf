#include "Varnel/Source/Shell/VLDuplicateLibraryViewController.h"

#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/UI/BarButtonItem.h"

const VLContentViewControllerClass& VLDuplicateLibraryViewController::staticClass()
{
    using C = VLDuplicateLibraryViewController;
    static const VLContentViewControllerClassOf<C> cls(
        platform::ClassBuilder<C>(QStringLiteral("VLDuplicateLibraryViewController"))
            .dependentKey(QStringLiteral("headerTitle"), {QStringLiteral("representedObject.name")})
            .method<&C::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateLibraryViewController);

VLDuplicateLibraryViewController::VLDuplicateLibraryViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLDuplicateLibraryViewController::~VLDuplicateLibraryViewController() = default;

void VLDuplicateLibraryViewController::load()
{
    setViewControllerClass(staticClass(), VLDuplicateLibraryListItem::staticClass());
}

QString VLDuplicateLibraryViewController::viewNibName() const
{
    return QString();
}

const platform::Class* VLDuplicateLibraryViewController::representedObjectRequiredClass() const
{
    return &VLDuplicateLibraryListItem::staticClass();
}

std::shared_ptr<VLDuplicateLibraryListItem> VLDuplicateLibraryViewController::duplicateLibraryListItem() const
{
    return std::dynamic_pointer_cast<VLDuplicateLibraryListItem>(representedObject().object());
}

QString VLDuplicateLibraryViewController::headerTitle() const
{
    const auto item = duplicateLibraryListItem();
    return item ? item->name() : QString();
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLDuplicateLibraryViewController::rightBarButtonItems() const
{
    auto* self = const_cast<VLDuplicateLibraryViewController*>(this);
    return {platform::BarButtonItem::create(
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateLibraryViewController.rightBarButtonItems.cancel"),
                                          QStringLiteral("Cancel")),
        platform::BarButtonStyle::Plain, self, QStringLiteral("cancel:"))};
}

void VLDuplicateLibraryViewController::cancel(const platform::Value&)
{
    if (const auto item = duplicateLibraryListItem())
        item->cancelWithUserConfirmation(true, nullptr);
}

void VLDuplicateLibraryViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    auto progress = ZRTabViewItem::create<VLProgressViewController>(progressTabIdentifier());
    addTabItem(progress);
    progress->setRepresentedObject(representedObjectForTabItem(*progress));
    setSelectedTabItem(progress);
}
