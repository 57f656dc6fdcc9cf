#pragma once

// Sends a support request: runs on the request's submission queue over a copy
// of the request (ZRSupportRequest::submissionCopy()), which it alone uses.
// Its progress ("progressMessage", "knowsPercentComplete",
// "percentComplete") changes on the main thread, where the request mirrors
// it for the window; submissionError() is the outcome once it has finished,
// none on success.

#include "ZRFoundation/ZROperation.h"

#include <memory>

class ZRSupportRequest;

class ZRSupportSubmitOperation : public ZROperation
{
    PLATFORM_OBJECT(ZRSupportSubmitOperation, ZROperation)

public:
    explicit ZRSupportSubmitOperation(std::shared_ptr<ZRSupportRequest> supportRequest);
    ~ZRSupportSubmitOperation() override;

    // The copy being sent.
    const std::shared_ptr<ZRSupportRequest>& supportRequest() const { return m_supportRequest; }
    platform::ErrorPtr submissionError() const { return operationError(); }

protected:
    // Progress for the window, set on the main thread; with `wait` the call
    // returns once the main thread has applied it.
    void setProgressOnMainThread(const QString& message, bool knowsPercentComplete, float percentComplete,
                                 bool wait);
    void setPercentCompleteOnMainThread(float percentComplete, bool wait);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::shared_ptr<ZRSupportRequest> m_supportRequest;
};
