#pragma once

// Duplicates a library: copies the whole library folder to a new path, points
// the copy's AlbumData.xml at the copy's own files, and adds the copy to the
// catalogue. It also makes the backup a merge offers before it changes a
// library, so a copy counts as made only when it is complete and its own:
//
//   1. A destination that is the library itself, or lies inside it, is
//      refused before anything is copied (both paths named).
//   2. The library's write lock is held for the whole copy, so iPhoto cannot
//      change the databases meanwhile. While another program holds it, the
//      user is asked (1102, "Quit iPhoto" / "Cancel"); "Quit iPhoto" quits it
//      and takes the lock again.
//   3. The copy (CUFileCopyOperation) is made under a name with every ":" of
//      the chosen name replaced by "-" when it has any, then moved to the
//      chosen name. A failed move is logged, and the copy stays, and is
//      registered, under the name it was made with (see finalLibraryPath()).
//   4. "Archive Path" and the image records' "ImagePath", "OriginalPath" and
//      "ThumbPath" of the copy's AlbumData.xml are rewritten from the
//      original's folder to the copy's, atomically; the copy's checksum
//      database then gets AlbumData.xml's new date, size and digest, so its
//      records stay true. An AlbumData.xml that cannot be read, parsed or
//      written fails the task; a library without one has nothing to rewrite.
//   5. The copy is registered in the source library's catalogue, on the
//      main thread.
// A failure or cancellation at any point leaves no copy behind (the copy
// engine removes what a failed copy built; a finished copy is removed when a
// later step fails) and registers nothing.
//
// Progress: "Copying “%@” to “%@”: %@ of %@" is the progress message of every
// report of the copy, and goes to the task log at most once per
// logProgressInterval() seconds (5; the first report always).
//
// Runs on the shared task queue without the operation lock.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "EventGlue/CUFileCopyOperation.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>

class VLLibrary;
class VLLibraryWriteLock;

// The library is open in another program (iPhoto) and cannot be copied now.
inline constexpr std::int64_t VLDuplicateLibraryOpenError = 1102;

class VLDuplicateLibraryOperation : public VLOperation, public CUFileCopyOperationDelegate
{
    PLATFORM_OBJECT(VLDuplicateLibraryOperation, VLOperation)

public:
    VLDuplicateLibraryOperation(const std::shared_ptr<VLLibrary>& sourceLibrary, const QString& destinationPath);
    ~VLDuplicateLibraryOperation() override;

    // The new catalogued library (a VLLibrary object), or nothing on failure.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;
    // The library, typed; null until the task has succeeded.
    std::shared_ptr<VLLibrary> duplicatedLibrary() const;
    // Where the copy is once the task has succeeded: destinationPath(), or
    // the name it was made with when the move to destinationPath() failed.
    QString finalLibraryPath() const;

    // CUFileCopyOperationDelegate: the progress message and log line.
    void fileCopyOperationDidUpdate(CUFileCopyOperation& operation) override;
    // The disk-full error (-1429) worded with the volume, the bytes needed
    // and the free space; any other error (or none) unchanged.
    platform::ErrorPtr makeErrorPretty(const platform::ErrorPtr& error, const CUFileCopyOperation& operation) const;
    // Rewrites the AlbumData.xml of the library folder at `libraryPath` (see
    // above); false and the error when it exists but cannot be read, parsed
    // or written. `changed` says whether anything was written.
    static bool updateAlbumDataFileInLibrary(const QString& libraryPath, bool* changed, platform::ErrorPtr* error);

    std::shared_ptr<VLLibrary> sourceLibrary() const;
    void setSourceLibrary(const std::shared_ptr<VLLibrary>& library);
    QString destinationPath() const;
    void setDestinationPath(const QString& path);
    double lastLogTimeInterval() const;
    void setLastLogTimeInterval(double seconds);
    double logProgressInterval() const;
    void setLogProgressInterval(double seconds);

private:
    // Holds the library's write lock, asking the user while iPhoto has it.
    platform::ErrorPtr lockSourceLibrary(const std::shared_ptr<VLLibrary>& source,
                                         std::unique_ptr<VLLibraryWriteLock>* heldLock);
    platform::ErrorPtr libraryOpenError(const QString& libraryName,
                                        const std::shared_ptr<std::atomic<bool>>& quitChosen);
    platform::ErrorPtr destinationInsideSourceError(const QString& sourcePath) const;
    platform::ErrorPtr copyLibrary(const QString& sourcePath, const QString& copyPath);
    platform::ErrorPtr finishCopy(const std::shared_ptr<VLLibrary>& source, const QString& madePath,
                                  std::shared_ptr<VLLibrary>* registered);
    void refreshAlbumDataChecksumRecord(const QString& libraryPath);
    void removeFailedCopy(const QString& copyPath);

    mutable std::mutex m_fieldsMutex;
    std::shared_ptr<VLLibrary> m_sourceLibrary;
    QString m_destinationPath;
    double m_lastLogTimeInterval = 0.0;
    double m_logProgressInterval = 5.0;
    std::shared_ptr<VLLibrary> m_duplicatedLibrary;
    QString m_finalLibraryPath;
};
