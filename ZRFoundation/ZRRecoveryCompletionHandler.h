#pragma once

// The completion handler of an error presentation, as an object so that it
// travels in the presented error's user info under
// "ZRRecoveryCompletionHandlerKey" (see zr_presentError in ZRErrorPresenter.h).

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class ZRRecoveryCompletionHandler : public platform::Object
{
public:
    // Receives the error that the chosen recovery option returned, or none.
    using Function = std::function<void(const platform::ErrorPtr& recoveryError)>;

    // An empty function is a programming error (internal-inconsistency exception).
    explicit ZRRecoveryCompletionHandler(Function function);
    static std::shared_ptr<ZRRecoveryCompletionHandler> create(Function function);

    const Function& function() const { return m_function; }
    void operator()(const platform::ErrorPtr& recoveryError) const { m_function(recoveryError); }

private:
    const Function m_function;
};
