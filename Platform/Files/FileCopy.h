#pragma once

// The copy engine: copies a file, folder, symbolic link or pipe with what
// describes it.
//
// - Regular files: their data (a reflink where the file system shares blocks,
//   else copy_file_range, else reading and writing), permissions (without the
//   set-user and set-group bits), group where allowed, access and
//   modification times, and user extended attributes (Finder info, resource
//   forks). Folders: all of that and their contents, recursively. Symbolic
//   links are copied as links, never followed, also when `source` is one.
//   Sockets inside a folder are left out; devices cannot be copied (ENOTSUP).
// - The copy is built under a hidden name beside the destination, flushed to
//   the disk, and only then renamed to the destination. A failed or
//   interrupted copy never leaves a partial item under the destination's
//   name; a failed copy removes what it built.
// - An existing destination is an error (EEXIST), unless `existing` says
//   Replace: then the finished copy takes its place as ItemReplacement.h's
//   replaceItem() does, so the old or the new item is there at every moment.
// - A folder cannot be copied into itself or below itself (EINVAL).
// - Attributes that the destination's file system refuses (a drive without
//   extended attributes) or that do not fit there (ENOSPC, E2BIG) are left
//   out with a warning in the log, except Finder info and resource forks,
//   which then go to the copy's AppleDouble companion "._name" (FinderInfo.h);
//   every other failure fails the copy. A source's own companion travels
//   with it, merged with what the destination refused.
//
// Errors are in the POSIX domain; the description and "NSFilePath" name the
// item that failed, which may lie inside a copied folder. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

enum class ExistingDestination { Fail, Replace };

bool copyItem(const QString& source, const QString& destination, ExistingDestination existing, ErrorPtr* error);

// Carbon-style statuses of copies made with CopyOptions (OSStatus domain,
// the POSIX error underneath): no room on the destination, a missing source,
// an existing destination.
inline constexpr std::int64_t CopyStatusNoRoom = -1429;
inline constexpr std::int64_t CopyStatusSourceMissing = -43;
inline constexpr std::int64_t CopyStatusDestinationExists = -48;

struct CopyProgress {
    std::uint64_t bytesCopied = 0;
    std::optional<std::uint64_t> totalBytes;  // none without a preflight
};

struct CopyOptions {
    ExistingDestination existing = ExistingDestination::Fail;
    // Sums the bytes to copy first, so progress knows its total, and fails
    // with no room when the destination's disk cannot hold them.
    bool preflight = true;
    // Called on the copying thread after the preflight and after each slice
    // of data (at most a few MiB), so a large file reports as it goes.
    std::function<void(const CopyProgress&)> progress;
    // Asked between slices; true ends the copy with ECANCELED, leaving no
    // destination.
    std::function<bool()> isCancelled;
};

// copyItem() with progress and cancellation. Running out of space (in the
// preflight or while copying) gives CopyStatusNoRoom, a missing source
// CopyStatusSourceMissing, an existing destination (with Fail)
// CopyStatusDestinationExists; other failures are the POSIX errors above.
bool copyItem(const QString& source, const QString& destination, const CopyOptions& options, ErrorPtr* error);

} // namespace platform
