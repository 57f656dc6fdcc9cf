#include "Varnel/Source/Compare/TestHarness/VLRunTestsListItem.h"

#include "Varnel/Source/Compare/TestHarness/VLRunTestsOperation.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLRunTestsListItem::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLRunTestsListItem>(QStringLiteral("VLRunTestsListItem")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRunTestsListItem);

VLRunTestsListItem::VLRunTestsListItem() = default;

VLRunTestsListItem::~VLRunTestsListItem() = default;

std::shared_ptr<VLRunTestsListItem> VLRunTestsListItem::create(const std::vector<std::shared_ptr<VLTest>>& tests)
{
    auto item = std::make_shared<VLRunTestsListItem>();
    item->setName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLRunTestsListItem.name"),
                                                    QStringLiteral("Running Tests")));
    // The "options" image is not drawn yet: the default icon until it is.
    const QIcon options = bundleIcon(QStringLiteral("options"));
    if (!options.isNull())
        item->setIcon(options);
    item->setOperation(std::make_shared<VLRunTestsOperation>(tests));
    return item;
}
