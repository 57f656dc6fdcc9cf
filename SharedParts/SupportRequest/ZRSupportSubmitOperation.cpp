#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"

#include "SharedParts/SupportRequest/ZRSupportRequest.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"

const platform::Class& ZRSupportSubmitOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRSupportSubmitOperation>(QStringLiteral("ZRSupportSubmitOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSupportSubmitOperation);

ZRSupportSubmitOperation::ZRSupportSubmitOperation(std::shared_ptr<ZRSupportRequest> supportRequest)
    : m_supportRequest(std::move(supportRequest))
{
}

ZRSupportSubmitOperation::~ZRSupportSubmitOperation() = default;

void ZRSupportSubmitOperation::setProgressOnMainThread(const QString& message, bool knowsPercentComplete,
                                                       float percentComplete, bool wait)
{
    std::weak_ptr<ZRSupportSubmitOperation> weakThis =
        std::static_pointer_cast<ZRSupportSubmitOperation>(shared_from_this());
    auto apply = [weakThis, message, knowsPercentComplete, percentComplete] {
        if (auto self = weakThis.lock()) {
            self->setProgressMessage(message);
            self->setPercentComplete(percentComplete);
            self->setKnowsPercentComplete(knowsPercentComplete);
        }
    };
    if (wait)
        platform::MainQueue::sync(apply);
    else
        platform::MainQueue::async(apply);
}

void ZRSupportSubmitOperation::setPercentCompleteOnMainThread(float percentComplete, bool wait)
{
    std::weak_ptr<ZRSupportSubmitOperation> weakThis =
        std::static_pointer_cast<ZRSupportSubmitOperation>(shared_from_this());
    auto apply = [weakThis, percentComplete] {
        if (auto self = weakThis.lock())
            self->setPercentComplete(percentComplete);
    };
    if (wait)
        platform::MainQueue::sync(apply);
    else
        platform::MainQueue::async(apply);
}

platform::Value ZRSupportSubmitOperation::performOperationWithError(platform::ErrorPtr* error)
{
    // The transfer itself comes with the archive, upload and form post steps.
    platform::setError(error, errorWithDomainCodeDescriptionRecoverySuggestion(
                                  ZRErrorDomain, 4000,
                                  ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRSupportSubmitOperation.submissionError"),
                                                                    QStringLiteral("Support submission failed")),
                                  QStringLiteral("No way of sending the request is set up.")));
    return {};
}
