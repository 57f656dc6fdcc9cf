#include "Varnel/Source/Catalogue/VLMultiOperation.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

const platform::Class& VLMultiOperation::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLMultiOperation>(QStringLiteral("VLMultiOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMultiOperation);

VLMultiOperation::VLMultiOperation()
{
    setKnowsPercentComplete(true);
    setRequiresOperationLock(false);
}

VLMultiOperation::~VLMultiOperation() = default;

void VLMultiOperation::addSubOperation(const std::shared_ptr<ZROperation>& operation, std::uint64_t cost,
                                       CompletionHandler completionHandler)
{
    if (!operation) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("VLMultiOperation tried to add nil suboperation"));
    }
    m_entries.push_back({operation, cost, std::move(completionHandler)});
}

platform::Value VLMultiOperation::performOperationWithError(platform::ErrorPtr* error)
{
    std::uint64_t total = 0;
    for (const Entry& entry : m_entries)
        total += entry.cost;

    platform::Value result;
    platform::ErrorPtr failure;
    for (const Entry& entry : m_entries) {
        const float share =
            total == 0 ? 0.0f : static_cast<float>(static_cast<double>(entry.cost) / static_cast<double>(total));
        failure = nullptr;
        (void)performSubOperation(entry.operation, share, &failure);
        if (entry.completionHandler)
            failure = entry.completionHandler(failure);
        result = entry.operation->operationResult();
        if (failure)
            break;
    }
    platform::setError(error, failure);
    return result;
}
