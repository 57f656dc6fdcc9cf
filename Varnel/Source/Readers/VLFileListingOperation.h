#pragma once

// The task that brings a library's checksum database up to date with the
// library on disk (VLFileListing.h says how): the support request runs it
// before it collects a library's data files, the library-archive task as a
// sub-task with digests for every file outside the image folders. It shows no
// progress messages of its own; it stops at a cancellation between entries
// or within one piece of a digest, as a stopped walk (records kept, nothing
// pruned), and a pause holds the walk and every digest within one piece.

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Readers/VLFileListing.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <mutex>

class VLChecksumDatabase;
class VLLibrary;

class VLFileListingOperation : public VLOperation
{
    PLATFORM_OBJECT(VLFileListingOperation, VLOperation)

public:
    VLFileListingOperation();
    explicit VLFileListingOperation(std::shared_ptr<VLLibrary> library);
    ~VLFileListingOperation() override;

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    void setLibrary(std::shared_ptr<VLLibrary> library) { m_library = std::move(library); }
    // Made for the library at the start of each run and kept after it.
    const std::shared_ptr<VLChecksumDatabase>& checksumDatabase() const { return m_checksumDatabase; }
    // Without a function no digest is computed.
    const VLFileListing::ShouldCalculateChecksumBlock& shouldCalculateChecksumBlock() const { return m_shouldCalculateChecksumBlock; }
    void setShouldCalculateChecksumBlock(VLFileListing::ShouldCalculateChecksumBlock block) { m_shouldCalculateChecksumBlock = std::move(block); }
    // Absolute paths of folders that are recorded but not entered.
    const QSet<QString>& pathsToSkip() const { return m_pathsToSkip; }
    void setPathsToSkip(const QSet<QString>& paths) { m_pathsToSkip = paths; }

    // 0 (the default) for the listing's own choice, the processors available.
    int digestThreadCount() const { return m_digestThreadCount; }
    void setDigestThreadCount(int count) { m_digestThreadCount = count; }

    // Always none; the error is the first one met.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // Also reach the digests the listing reads on threads of its own.
    void cancel() override;
    void pause() override;
    void unpause() override;

private:
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLChecksumDatabase> m_checksumDatabase;
    VLFileListing::ShouldCalculateChecksumBlock m_shouldCalculateChecksumBlock;
    QSet<QString> m_pathsToSkip;
    int m_digestThreadCount = 0;
    std::mutex m_listingMutex;
    VLFileListing* m_listing = nullptr;  // while it runs
};
