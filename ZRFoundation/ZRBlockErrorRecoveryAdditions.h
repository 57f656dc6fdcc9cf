#pragma once

// What platform::Error gains for recovery options that run blocks: a
// constructor with option titles and blocks, a copy with one more user-info
// entry, and the search for the error that the chosen block returned.
//
// User-info keys of the library's own:
// - "ZRRecoveryBlocksErrorKey": array of ZRRecoveryBlock objects, one per title
//   under the recovery-options key, in the same order;
// - "ZRRecoveryCompletionHandlerKey": a ZRRecoveryCompletionHandler, the
//   completion handler of a presentation (ZRErrorPresenter.h).

#include "ZRFoundation/ZRRecoveryBlock.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

extern const QString ZRRecoveryBlocksErrorKey;        // "ZRRecoveryBlocksErrorKey"
extern const QString ZRRecoveryCompletionHandlerKey;  // "ZRRecoveryCompletionHandlerKey"

// A platform::Error whose user info holds the description, the suggestion,
// the titles as recovery options, the blocks (each copied into a
// ZRRecoveryBlock) and a new ZRBlockErrorRecoveryAttempter. Titles and blocks
// must be as many (else an internal-inconsistency exception "Invalid parameter
// not satisfying: [inRecoveryTitles count] == [inRecoveryBlocks count]"), and
// every block must be set. A null description or suggestion leaves its key out.
platform::ErrorPtr errorWithDomain(const QString& domain, std::int32_t code, const QString& description,
                                   const QString& recoverySuggestion, const QStringList& recoveryOptionTitles,
                                   const std::vector<ZRRecoveryBlock::Function>& recoveryBlocks);

// `error` itself when `object` is None (or `error` is null); else a new error of
// the same class, domain and code whose user info is a copy of error's with
// `object` under `key` (a ZRError stays a ZRError).
platform::ErrorPtr errorBySettingUserInfoObject(const platform::ErrorPtr& error, const platform::Value& object,
                                                const QString& key);

// The error that a block attempter kept for this error: the one stored under
// the recovery-attempter key when it is a ZRBlockErrorRecoveryAttempter with a
// kept error, else the same search down the underlying errors; none at the end
// of the chain. (The stored attempter, not recoveryAttempter(): a ZRError
// answers itself there.)
platform::ErrorPtr findRecoveryError(const platform::ErrorPtr& error);
