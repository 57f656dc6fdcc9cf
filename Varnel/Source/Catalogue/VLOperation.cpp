#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/OperationQueue.h"

const platform::Class& VLOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLOperation>(QStringLiteral("VLOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOperation);

VLOperation::VLOperation() = default;

VLOperation::~VLOperation() = default;

std::shared_ptr<platform::OperationQueue> VLOperation::sharedQueue()
{
    // A function-local static is made once even when several threads ask at once.
    static const std::shared_ptr<platform::OperationQueue> queue = [] {
        auto made = platform::OperationQueue::create(QStringLiteral("VLOperation.sharedQueue"));
        made->setMaxConcurrentOperationCount(-1);
        return made;
    }();
    return queue;
}

void VLOperation::startInBackground()
{
    sharedQueue()->addOperation(std::static_pointer_cast<platform::Operation>(shared_from_this()));
}
