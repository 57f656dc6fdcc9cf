#pragma once

// The cached-store reader: opens the snapshot store that an earlier read
// saved instead of reading the library again, so a large library opens at
// once. It serves two kinds of library:
//   - a real library whose display snapshot keeps an SQLite store and whose
//     saved store file exists: first reader of the library's chain (score 50);
//   - a virtual library, which is nothing but such a file (score 100).
//
// The store is taken only when it was written by the display model (the
// same version identifiers and entity hashes), for this library's path, and,
// for a real library, not before the library's data last changed. Each
// refusal has its own error, which a fallback chain passes over silently:
//   1302 another object model; a real library's store file (with its
//        "-journal") is deleted, since it can never be read again;
//   1303 older than the library's data, or without a date (a read that did
//        not finish); a virtual library has no data date and needs none;
//   1304 written for another library path.
//
// A virtual library's store file is the library itself, held nowhere else:
// it is never deleted, even on 1302.
//
// Nothing is read, saved or written: the snapshot takes over the
// coordinator and store as they are.

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

class VLCachedLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLCachedLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    VLCachedLoadOperation();
    ~VLCachedLoadOperation() override;

    // 100 for a virtual library; 50 for a snapshot that keeps an SQLite
    // store of a valid library whose saved store file exists; else -1.
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive);

    // A virtual library: its store file's modification date; a real one: the
    // base's date of the library's data.
    std::optional<platform::Date> archiveModificationDate() const override;

    // Opens the saved store (see the class comment).
    platform::ErrorPtr loadArchive() override;
};
