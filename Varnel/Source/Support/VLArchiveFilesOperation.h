#pragma once

// Packs the data files of one library (databases, property lists, album data
// files, the checksum database; not its image folders) into one
// bzip2-compressed tar archive, for support. Progress has no percentage and
// two messages only.
//
// performOperationWithError(), each step only while no error has occurred:
//   1. with includeFileListing() (the default): the library's file listing is
//      refreshed as a sub-task ("Creating file listing…"), with digests only
//      for files whose library-relative path begins with Masters, Previews,
//      Originals or Modified; the refreshed checksum database is one of the
//      default entries;
//   2. the cancellation check;
//   3. createArchive() ("Compressing library data files…"): "/usr/bin/tar -c
//      -k -j -f <temporary> -C <library> <members>", no shell; a non-zero exit
//      status is a POSIX-domain error with that status as code ("An error
//      occurred when creating the archive for <library path> (<status>)");
//   4. the archive is revealed in the file manager.
//
// Entries (filenames()): absolute paths inside the library folder or paths
// relative to it, files or folders; each gives the member of its path
// relative to the library, once. A missing entry is left out silently; one
// outside the library folder (or climbing out of it with "..") is left out
// with a log line. A member beginning with "-" is passed as "./<member>", so
// that tar never reads it as an option.
//
// Never overwrites: tar writes a hidden temporary file beside
// destinationPath(); when it succeeds the file is renamed, without
// replacing anything, to the first free one of destinationPath() and its
// numbered forms ("My Photos.tar.bz2", "My Photos 2.tar.bz2", ...), which
// archivePath() then answers. On failure or cancellation the temporary file
// is removed, so nothing partial is left.
//
// Cancelling while tar runs stops tar (SIGTERM, then SIGKILL), waits for it,
// removes the partial file and ends with the cancellation error. Holds the
// operation lock (the default). Runs on one worker thread of the shared task
// queue; the settings are made before it starts.
//
//     auto task = std::make_shared<VLArchiveFilesOperation>(
//         library, VLDesktopArchivePathForLibraryName(library->name()));
//     item->startArchiving(task);   // VLArchiveFilesListItem

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Operation;
} // namespace platform

class VLLibrary;

class VLArchiveFilesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLArchiveFilesOperation, VLOperation)

public:
    // Shows the written archive to the user.
    using Revealer = std::function<void(const QString& path)>;

    // The entries are the library's allDataFilePaths(), all absolute.
    VLArchiveFilesOperation(std::shared_ptr<VLLibrary> library, QString destinationPath);
    ~VLArchiveFilesOperation() override;

    const std::shared_ptr<VLLibrary>& libraryToArchive() const { return m_libraryToArchive; }
    const QString& destinationPath() const { return m_destinationPath; }
    // Where the archive was written: destinationPath() or a numbered form of
    // it; null until the task has succeeded.
    QString archivePath() const;

    QStringList filenames() const { return m_filenames; }
    void setFilenames(const QStringList& filenames) { m_filenames = filenames; }
    void addFilename(const QString& filename) { m_filenames.append(filename); }
    bool includeFileListing() const { return m_includeFileListing; }
    void setIncludeFileListing(bool includeFileListing) { m_includeFileListing = includeFileListing; }

    // The members tar is given for the entries as the disk holds them now
    // (see above), logging the entries left out.
    QStringList archiveMembers();

    platform::ErrorPtr createFileListing();
    platform::ErrorPtr createArchive();
    // Always none; the error through the argument.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;
    // Also stops tar while it runs.
    void cancel() override;

    // Test hooks, for every task made afterwards; null restores the default
    // ("/usr/bin/tar", the desktop's file manager).
    static void setTarPathForTesting(const QString& path);
    static void setRevealerForTesting(Revealer revealer);

private:
    // Renames the finished temporary archive to the first free path.
    platform::ErrorPtr moveArchiveIntoPlace(const QString& temporaryPath);

    std::shared_ptr<VLLibrary> m_libraryToArchive;
    QString m_destinationPath;
    QStringList m_filenames;
    bool m_includeFileListing = true;

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::Operation> m_tar;  // while it runs
    QString m_archivePath;
};
