#include "ZRFoundation/ZRBlockErrorRecoveryAttempter.h"

#include "ZRFoundation/ZRBlockErrorRecoveryAdditions.h"
#include "ZRFoundation/ZRRecoveryBlock.h"

#include "Platform/Foundation/Exception.h"

std::shared_ptr<ZRBlockErrorRecoveryAttempter> ZRBlockErrorRecoveryAttempter::attempter()
{
    return std::make_shared<ZRBlockErrorRecoveryAttempter>();
}

std::optional<bool> ZRBlockErrorRecoveryAttempter::attemptRecoveryFromError(const platform::ErrorPtr& error,
                                                                            std::size_t recoveryOptionIndex)
{
    // Held as a value so that the array outlives the block's run.
    platform::Value recoveryBlocks;
    if (error) {
        const auto it = error->userInfo().find(ZRRecoveryBlocksErrorKey);
        if (it != error->userInfo().end())
            recoveryBlocks = it->second;
    }
    if (!(recoveryOptionIndex < recoveryBlocks.array().size())) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            QStringLiteral("Invalid parameter not satisfying: %1")
                .arg(QStringLiteral("recoveryOptionIndex < [recoveryBlocks count]")));
    }
    const auto recoveryBlock = recoveryBlocks.array()[recoveryOptionIndex].objectAs<ZRRecoveryBlock>();
    PLATFORM_ASSERT(recoveryBlock);

    setRecoveryError(nullptr);
    setRecoveryError((*recoveryBlock)(error));
    return true;
}

platform::ErrorPtr ZRBlockErrorRecoveryAttempter::recoveryError() const
{
    std::lock_guard lock(m_mutex);
    return m_recoveryError;
}

void ZRBlockErrorRecoveryAttempter::setRecoveryError(platform::ErrorPtr recoveryError)
{
    std::lock_guard lock(m_mutex);
    m_recoveryError = std::move(recoveryError);
}
