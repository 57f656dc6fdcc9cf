#include "Varnel/Source/Support/VLArchiveFilesListItem.h"

#include "Varnel/Source/Support/VLArchiveFilesOperation.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLArchiveFilesListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLArchiveFilesListItem>(QStringLiteral("VLArchiveFilesListItem")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchiveFilesListItem);

VLArchiveFilesListItem::VLArchiveFilesListItem() = default;

VLArchiveFilesListItem::~VLArchiveFilesListItem() = default;

void VLArchiveFilesListItem::startArchiving(const std::shared_ptr<VLArchiveFilesOperation>& operation)
{
    if (!operation || this->operation())
        return;
    operation->setLogger(logger());
    operation->setLocalizedTitle(name());
    const std::weak_ptr<VLArchiveFilesListItem> weakItem =
        std::static_pointer_cast<VLArchiveFilesListItem>(shared_from_this());
    operation->setMainThreadCompletionBlock([weakItem] {
        const auto item = weakItem.lock();
        if (!item || item->listItemState() == 2 || !item->operation())
            return;
        const auto message = item->createCompletionErrorWithError(item->operation()->operationError());
        item->setListItemState(2);
        item->displayError(message, nullptr);
    });
    setOperation(operation);
    operation->startInBackground();
}
