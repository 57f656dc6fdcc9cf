#include "Varnel/Source/Shell/VLSimpleOperationViewController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "ZRAppKit/ViewControllers/ZRTabViewItem.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/MainQueue.h"

namespace vlsimpleoperationviewcontroller {

// Hands the item its task's completion once: state 2, then the message.
void completeListItem(const std::shared_ptr<VLListItem>& item)
{
    const std::shared_ptr<VLOperation> operation = item->operation();
    if (!operation || !operation->isFinished() || item->listItemState() == 2)
        return;
    item->setListItemState(2);
    item->displayError(item->createCompletionErrorWithError(operation->operationError()), nullptr);
}

} // namespace vlsimpleoperationviewcontroller

const VLContentViewControllerClass& VLSimpleOperationViewController::staticClass()
{
    static const VLContentViewControllerClassOf<VLSimpleOperationViewController> cls(
        platform::ClassBuilder<VLSimpleOperationViewController>(QStringLiteral("VLSimpleOperationViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSimpleOperationViewController);

VLSimpleOperationViewController::VLSimpleOperationViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLContentViewController(windowController)
{
}

VLSimpleOperationViewController::~VLSimpleOperationViewController() = default;

void VLSimpleOperationViewController::load()
{
    setViewControllerClass(staticClass(), VLListItem::staticClass());
}

void VLSimpleOperationViewController::zr_viewDidLoad()
{
    VLContentViewController::zr_viewDidLoad();
    auto progress = ZRTabViewItem::create<VLProgressViewController>(progressTabIdentifier());
    addTabItem(progress);
    progress->setRepresentedObject(representedObjectForTabItem(*progress));
    setSelectedTabItem(progress);
    // The task reports its end on its worker thread.
    std::weak_ptr<VLSimpleOperationViewController> weakSelf =
        std::static_pointer_cast<VLSimpleOperationViewController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.operation.isFinished"),
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            platform::MainQueue::async([weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->handleCompletionIfFinished();
            });
        });
    handleCompletionIfFinished();
}

void VLSimpleOperationViewController::setRepresentedObject(const platform::Value& object)
{
    VLContentViewController::setRepresentedObject(object);
    if (isViewLoaded())
        handleCompletionIfFinished();
}

void VLSimpleOperationViewController::handleCompletionIfFinished()
{
    const std::shared_ptr<VLListItem> item = listItem();
    if (!item || !item->operation() || !item->operation()->isFinished() || item->listItemState() == 2)
        return;
    platform::MainQueue::async([item] { vlsimpleoperationviewcontroller::completeListItem(item); });
}
