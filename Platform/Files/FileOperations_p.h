#pragma once

// Shared by the file operations of Platform/Files (copying, replacing,
// removing, moving) and their tests; not part of the public interface.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace platform::filesdetail {

// The steps of copying and replacing that tests can make fail.
enum class FileStep {
    CopyData,       // writing a regular file's contents into the copy
    Clone,          // sharing the file's blocks (reflink), the first way to copy data
    CopyRange,      // copying in the kernel (copy_file_range), the second way
    Synchronize,    // flushing the finished copy to the disk
    Publish,        // renaming the finished copy to its final, free name
    Exchange,       // swapping the copy and the item it replaces in one rename
    MoveAside,      // renaming the item to be replaced to its backup name
    MoveIntoPlace,  // renaming the copy to the replaced item's name
    RestoreBackup,  // renaming the backup back after a failed MoveIntoPlace
    RemoveOld,      // removing the replaced item (or its backup)
    SetAttribute,   // setting Finder info or a resource fork (or, copying, any attribute) as an extended attribute
    WriteAppleDouble,  // writing an AppleDouble "._" companion file
    Preflight,      // asking the destination's free space before a copy (fails as "no space at all")
};

// Makes `step` fail with errno `error` instead of running, once `skip` runs
// of that step have gone through. Faults hold for the calling thread only.
struct FileStepFault {
    FileStep step;
    int error;
    int skip = 0;
};
void setFileStepFaultsForTesting(std::vector<FileStepFault> faults);

// True (with errno set) when a test made this run of `step` fail.
bool injectedFailure(FileStep step);

// The native (UTF-8) form of a path.
QByteArray nativePath(const QString& path);
QString pathFromNative(const QByteArray& path);

// An error in the POSIX domain for a failure with `path`: the description
// reads "<path>: <system message>", and the path is in the user info.
ErrorPtr posixFileError(int code, const QString& path);
ErrorPtr posixFileError(int code, const QByteArray& nativePath);

// A free hidden name beside `name` in the folder open as `folderFd`, such as
// ".Photo.jpg.varnel-copy-x1y2z3" for purpose "copy": where a copy is built
// or an item waits to be removed. The name is checked free now; callers still
// create it exclusively and retry on EEXIST.
QByteArray temporarySiblingName(int folderFd, const QByteArray& name, const char* purpose);

// rename() that never replaces: EEXIST when something is at `to`. Where the
// file system cannot rename exclusively, a check for the destination comes
// first.
int renameWithoutReplacing(int fromFolderFd, const QByteArray& from, int toFolderFd, const QByteArray& to);

// The folder part and last component of a native path ("/a/b" gives "/a"
// and "b", "b" gives "." and "b"); trailing slashes are ignored.
void splitPath(const QByteArray& path, QByteArray* folder, QByteArray* name);

// Runs `call` again while it fails with EINTR.
template <class Call>
auto retryOnInterrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// A file descriptor closed with the object.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now; the close's own failure (errno) comes back as false, which
    // matters after writing, where some file systems report write errors only here.
    bool close();

private:
    int m_fd = -1;
};

// Removes the item named `name` in the folder open as `folderFd`, a folder
// with everything in it. Symbolic links are removed, never followed, and
// nothing on another file system (a volume mounted inside the folder) is
// touched: meeting one fails with EBUSY. 0 or the errno of the first failure.
int removeItemAt(int folderFd, const QByteArray& name);

// Copies the user-namespace extended attributes of one open item to another.
// Attributes the destination's file system refuses or cannot fit (ENOTSUP,
// EPERM, ENOSPC, E2BIG) are skipped: Finder info and resource forks go to
// *forCompanion (name without prefix, value) when given, the others' names to
// *refused. 0 or the errno of the first other failure.
int copyExtendedAttributes(int fromFd, int toFd, QStringList* refused,
                           std::vector<std::pair<QString, QByteArray>>* forCompanion = nullptr);

// replaceItem() on items named in open folders; `destinationPath` and
// `replacementPath` name them in errors and logs.
bool replaceItemAt(int destinationFolderFd, const QByteArray& destinationName, int replacementFolderFd,
                   const QByteArray& replacementName, const QString& destinationPath,
                   const QString& replacementPath, ErrorPtr* error);

// Reads the AppleDouble companion open as `fd` whole: 0, or EFBIG for one
// larger than appledouble::MaximumFileSize (refused before reading), EBADMSG
// for one that is not a regular file, or the errno of a failed read.
int readAppleDoubleFile(int fd, QByteArray* bytes);

// Flushes a folder's entries (a rename into it) to the disk; failures are
// ignored, as there is nothing better to do than go on.
void synchronizeFolder(int folderFd);

} // namespace platform::filesdetail
