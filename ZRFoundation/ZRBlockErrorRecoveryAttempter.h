#pragma once

// The recovery attempter of errors whose recovery options run blocks
// (ZRErrorBuilder, errorWithDomain in ZRBlockErrorRecoveryAdditions.h). Given
// the error and the chosen option's index, it runs the block at that index of
// the error's "ZRRecoveryBlocksErrorKey" array and keeps the error the block
// returns in recoveryError(), where findRecoveryError() finds it once the
// presentation ends. It always answers that recovery succeeded: whether the
// work really recovered is told by the kept error.
//
// A new attempter is made for each error that gets recovery blocks (copies of
// that error made with errorBySettingUserInfoObject share it). Any thread;
// the block runs on the caller's thread.

#include "Platform/Foundation/Error.h"

#include <memory>
#include <mutex>

class ZRBlockErrorRecoveryAttempter : public platform::Object, public platform::ErrorRecoveryAttempter
{
public:
    static std::shared_ptr<ZRBlockErrorRecoveryAttempter> attempter();

    // Runs the block at `recoveryOptionIndex` with `error` and keeps what it
    // returns; answers true. An index at or beyond the number of blocks is a
    // programming error (internal-inconsistency exception "Invalid parameter
    // not satisfying: recoveryOptionIndex < [recoveryBlocks count]"). The kept
    // error is cleared before the block runs, so a block that throws leaves none.
    std::optional<bool> attemptRecoveryFromError(const platform::ErrorPtr& error,
                                                 std::size_t recoveryOptionIndex) override;
    // The callback form answers through the synchronous one, before returning.
    using platform::ErrorRecoveryAttempter::attemptRecoveryFromError;

    platform::ErrorPtr recoveryError() const;
    void setRecoveryError(platform::ErrorPtr recoveryError);

private:
    mutable std::mutex m_mutex;
    platform::ErrorPtr m_recoveryError;
};
