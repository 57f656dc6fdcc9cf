#pragma once

// One recovery option's block, as an object so that blocks travel in an
// error's user info: the array under "ZRRecoveryBlocksErrorKey" holds one per
// option title, in the same order. ZRBlockErrorRecoveryAttempter runs them.

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class ZRRecoveryBlock : public platform::Object
{
public:
    // Receives the error being recovered; returns the error that remains (the
    // next one to show), or none when there is nothing more to show.
    using Function = std::function<platform::ErrorPtr(const platform::ErrorPtr& error)>;

    // An empty function is a programming error (internal-inconsistency exception).
    explicit ZRRecoveryBlock(Function function);
    static std::shared_ptr<ZRRecoveryBlock> create(Function function);

    const Function& function() const { return m_function; }
    platform::ErrorPtr operator()(const platform::ErrorPtr& error) const { return m_function(error); }

private:
    const Function m_function;
};
