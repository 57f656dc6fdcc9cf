#include "Platform/Files/FileCopy.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FileStatus.h"
#include "Platform/Files/FilesLogging.h"
#include "Platform/Files/FinderInfo.h"

#include <QtCore/QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace filesdetail;

namespace {

// One copy in progress: where it stands and its first failure.
struct CopyRun {
    QByteArray sourceRoot;
    QByteArray destinationRoot;
    bool synchronizeFiles = false;
    QStringList refusedAttributes;
    QByteArray rootName;  // the hidden name the top item is built under
    int error = 0;
    QByteArray failedPath;
    bool madeRoot = false;  // whether the copy's top item exists because we made it
    bool madeRootCompanion = false;  // whether the top item's "._" companion was written

    // Progress and cancellation, when asked for.
    const CopyOptions* options = nullptr;
    std::uint64_t bytesCopied = 0;
    std::optional<std::uint64_t> totalBytes;

    bool reportsProgress() const { return options && (options->progress || options->isCancelled); }

    // Counts copied bytes and reports them; ECANCELED when the copy is to stop.
    int advance(std::uint64_t bytes)
    {
        bytesCopied += bytes;
        if (options && options->progress)
            options->progress({bytesCopied, totalBytes});
        return cancelled() ? ECANCELED : 0;
    }
    bool cancelled() const { return options && options->isCancelled && options->isCancelled(); }

    void made(const QByteArray& relative)
    {
        if (relative.isEmpty())
            madeRoot = true;
    }

    bool fail(int code, const QByteArray& path)
    {
        error = code;
        failedPath = path;
        return false;
    }
    // The item at `relative` below the roots, for messages.
    QByteArray sourcePath(const QByteArray& relative) const { return join(sourceRoot, relative); }
    QByteArray destinationPath(const QByteArray& relative) const { return join(destinationRoot, relative); }

    static QByteArray join(const QByteArray& root, const QByteArray& relative)
    {
        return relative.isEmpty() ? root : root + '/' + relative;
    }
};

constexpr mode_t copiedModeBits = 01777;  // never the set-user or set-group bits of someone else's file

// Copies the open file `in` (of `size` bytes) into the empty file `out`. 0 or an errno.
int copyData(int in, int out, off_t size, CopyRun& run)
{
    if (injectedFailure(FileStep::CopyData))
        return errno;
    // Shared blocks: instant, and no second copy of the data on the disk.
    if (!injectedFailure(FileStep::Clone) && ::ioctl(out, FICLONE, in) == 0)
        return run.reportsProgress() ? run.advance(std::uint64_t(size)) : 0;

    // Slices small enough that progress moves and cancellation is noticed soon.
    const std::size_t slice = run.reportsProgress() ? std::size_t(8) << 20 : std::size_t(1) << 30;
    off_t copied = 0;
    for (;;) {
        const ssize_t n = injectedFailure(FileStep::CopyRange)
            ? -1
            : ::copy_file_range(in, nullptr, out, nullptr, slice, 0);
        if (n > 0) {
            copied += n;
            if (run.reportsProgress())
                if (const int stop = run.advance(std::uint64_t(n)))
                    return stop;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && copied >= size)
            return 0;
        // Not between these two files (EXDEV, EINVAL, EOPNOTSUPP, ...), or it
        // stopped short, as some file systems do: go on by reading and writing
        // from where it got to, which tells a real end from a refusal.
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS &&
            errno != EBADF && errno != EPERM)
            return errno;
        break;
    }

    static constexpr std::size_t bufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = retryOnInterrupt([&] { return ::read(in, buffer.get(), bufferSize); });
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                retryOnInterrupt([&] { return ::write(out, buffer.get() + done, std::size_t(got - done)); });
            if (written < 0)
                return errno;
            if (written == 0)
                return EIO;
            done += written;
        }
        if (run.reportsProgress())
            if (const int stop = run.advance(std::uint64_t(got)))
                return stop;
    }
}

// Writes everything left to read from `in` to `out`. 0 or an errno.
int streamCompanionData(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = retryOnInterrupt([&] { return ::read(in, buffer, sizeof buffer); });
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = retryOnInterrupt([&] { return ::write(out, buffer + done, std::size_t(got - done)); });
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += written;
        }
    }
}

// Writes the copy's companion: the source's own companion, with the Finder
// info and fork that the destination would not take as attributes put in.
// A companion with nothing to put in is copied as it is, read piece by piece,
// never whole. 0 or an errno.
int writeCopyCompanion(int fromFd, const QByteArray& fromName, int toFd, const QByteArray& toName,
                       const std::vector<std::pair<QString, QByteArray>>& forCompanion, CopyRun& run)
{
    const QByteArray sourceCompanion = "._" + fromName;
    FileDescriptor in(::openat(fromFd, sourceCompanion.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid() && errno != ENOENT)
        return errno;
    if (!in.isValid() && forCompanion.empty())
        return 0;
    QByteArray bytes;
    const bool asItIs = in.isValid() && forCompanion.empty();  // even if it is not ours to read
    if (asItIs) {
        struct stat status {};
        if (::fstat(in.get(), &status) != 0)
            return errno;
        if (!S_ISREG(status.st_mode))
            return EBADMSG;
    } else {
        std::optional<appledouble::File> file = appledouble::File();
        if (in.isValid()) {
            QByteArray existing;
            if (const int failure = readAppleDoubleFile(in.get(), &existing))
                return failure;
            file = appledouble::parse(existing);
        }
        if (!file)
            return EBADMSG;
        for (const auto& [name, value] : forCompanion) {
            if (name == QLatin1String(FinderInfoAttributeName)) {
                QByteArray& data = file->entryForWriting(appledouble::FinderInfoEntry).data;
                const QByteArray info = value.left(FinderInfoSize).leftJustified(FinderInfoSize, '\0');
                if (data.size() > FinderInfoSize)
                    data.replace(0, FinderInfoSize, info);
                else
                    data = info;
            } else {
                file->entryForWriting(appledouble::ResourceForkEntry).data = value;
            }
        }
        bytes = appledouble::serialize(*file);
    }
    const QByteArray companion = "._" + toName;
    if (injectedFailure(FileStep::WriteAppleDouble))
        return errno;
    FileDescriptor out(
        ::openat(toFd, companion.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.isValid())
        return errno;
    if (toName == run.rootName)
        run.madeRootCompanion = true;
    if (asItIs) {
        if (const int failure = streamCompanionData(in.get(), out.get()))
            return failure;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = retryOnInterrupt(
            [&] { return ::write(out.get(), bytes.constData() + done, std::size_t(bytes.size() - done)); });
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += written;
    }
    if (run.synchronizeFiles && retryOnInterrupt([&] { return ::fsync(out.get()); }) != 0)
        return errno;
    return out.close() ? 0 : errno;
}

void copyAttributes(int in, int out, const QByteArray& relative, CopyRun& run, int* failure,
                    std::vector<std::pair<QString, QByteArray>>* forCompanion)
{
    QStringList refused;
    if (const int error = copyExtendedAttributes(in, out, &refused, forCompanion)) {
        *failure = error;
        return;
    }
    for (const QString& name : refused)
        run.refusedAttributes.append(QString::fromUtf8(run.sourcePath(relative)) + QStringLiteral(" (") + name + u')');
}

bool copyEntry(int fromFd, const QByteArray& fromName, int toFd, const QByteArray& toName,
               const QByteArray& relative, bool topLevel, CopyRun& run);

bool copyRegularFile(int fromFd, const QByteArray& fromName, int toFd, const QByteArray& toName,
                     const QByteArray& relative, CopyRun& run)
{
    // Not blocking, should a pipe have taken the file's place since it was listed.
    FileDescriptor in(
        ::openat(fromFd, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid())
        return run.fail(errno, run.sourcePath(relative));
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return run.fail(errno, run.sourcePath(relative));
    if (!S_ISREG(status.st_mode))  // replaced by something else since it was listed
        return run.fail(EAGAIN, run.sourcePath(relative));

    FileDescriptor out(
        ::openat(toFd, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isValid())
        return run.fail(errno, run.destinationPath(relative));
    run.made(relative);

    if (const int error = copyData(in.get(), out.get(), status.st_size, run))
        return run.fail(error, error == ENOSPC || error == EDQUOT || error == EIO ? run.destinationPath(relative)
                                                                                 : run.sourcePath(relative));
    int failure = 0;
    std::vector<std::pair<QString, QByteArray>> forCompanion;
    copyAttributes(in.get(), out.get(), relative, run, &failure, &forCompanion);
    if (!failure)
        failure = writeCopyCompanion(fromFd, fromName, toFd, toName, forCompanion, run);
    if (failure)
        return run.fail(failure, run.destinationPath(relative));
    if (::fchmod(out.get(), status.st_mode & copiedModeBits) != 0)
        return run.fail(errno, run.destinationPath(relative));
    (void)::fchown(out.get(), static_cast<uid_t>(-1), status.st_gid);  // keep the group where we may
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return run.fail(errno, run.destinationPath(relative));
    if (run.synchronizeFiles &&
        (injectedFailure(FileStep::Synchronize) || retryOnInterrupt([&] { return ::fsync(out.get()); }) != 0))
        return run.fail(errno, run.destinationPath(relative));
    if (!out.close())
        return run.fail(errno, run.destinationPath(relative));
    return true;
}

bool copyFolder(int fromFd, const QByteArray& fromName, int toFd, const QByteArray& toName,
                const QByteArray& relative, CopyRun& run)
{
    FileDescriptor in(::openat(fromFd, fromName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.isValid())
        return run.fail(errno, run.sourcePath(relative));
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return run.fail(errno, run.sourcePath(relative));
    // Owner only while it is being filled; its own permissions come last.
    if (::mkdirat(toFd, toName.constData(), S_IRWXU) != 0)
        return run.fail(errno, run.destinationPath(relative));
    run.made(relative);
    FileDescriptor out(::openat(toFd, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.isValid())
        return run.fail(errno, run.destinationPath(relative));

    std::vector<QByteArray> names;
    {
        const int listFd = ::dup(in.get());
        DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!listing) {
            const int error = errno;
            if (listFd >= 0)
                ::close(listFd);
            return run.fail(error, run.sourcePath(relative));
        }
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
            errno = 0;
        }
        const int error = errno;
        ::closedir(listing);
        if (error != 0)
            return run.fail(error, run.sourcePath(relative));
    }
    // A companion "._name" travels with its item, not on its own.
    const QSet<QByteArray> nameSet(names.begin(), names.end());
    for (const QByteArray& name : names) {
        if (name.startsWith("._") && nameSet.contains(name.mid(2)))
            continue;
        const QByteArray childRelative = relative.isEmpty() ? name : relative + '/' + name;
        if (!copyEntry(in.get(), name, out.get(), name, childRelative, false, run))
            return false;
    }

    int failure = 0;
    std::vector<std::pair<QString, QByteArray>> forCompanion;
    copyAttributes(in.get(), out.get(), relative, run, &failure, &forCompanion);
    if (!failure)
        failure = writeCopyCompanion(fromFd, fromName, toFd, toName, forCompanion, run);
    if (failure)
        return run.fail(failure, run.destinationPath(relative));
    if (::fchmod(out.get(), status.st_mode & copiedModeBits) != 0)
        return run.fail(errno, run.destinationPath(relative));
    (void)::fchown(out.get(), static_cast<uid_t>(-1), status.st_gid);
    // Last, since filling the folder changed its times.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return run.fail(errno, run.destinationPath(relative));
    return true;
}

bool copySymbolicLink(int fromFd, const QByteArray& fromName, const struct stat& status, int toFd,
                      const QByteArray& toName, const QByteArray& relative, CopyRun& run)
{
    QByteArray target(std::max<qsizetype>(status.st_size, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(fromFd, fromName.constData(), target.data(), std::size_t(target.size()));
        if (n < 0)
            return run.fail(errno, run.sourcePath(relative));
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);  // it grew since it was listed
    }
    if (::symlinkat(target.constData(), toFd, toName.constData()) != 0)
        return run.fail(errno, run.destinationPath(relative));
    run.made(relative);
    (void)::fchownat(toFd, toName.constData(), static_cast<uid_t>(-1), status.st_gid, AT_SYMLINK_NOFOLLOW);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::utimensat(toFd, toName.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return run.fail(errno, run.destinationPath(relative));
    if (const int failure = writeCopyCompanion(fromFd, fromName, toFd, toName, {}, run))
        return run.fail(failure, run.destinationPath(relative));
    return true;
}

bool copyPipe(int fromFd, const QByteArray& fromName, const struct stat& status, int toFd, const QByteArray& toName,
              const QByteArray& relative, CopyRun& run)
{
    if (::mkfifoat(toFd, toName.constData(), S_IRUSR | S_IWUSR) != 0)
        return run.fail(errno, run.destinationPath(relative));
    run.made(relative);
    if (::fchmodat(toFd, toName.constData(), status.st_mode & copiedModeBits, 0) != 0)
        return run.fail(errno, run.destinationPath(relative));
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::utimensat(toFd, toName.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return run.fail(errno, run.destinationPath(relative));
    if (const int failure = writeCopyCompanion(fromFd, fromName, toFd, toName, {}, run))
        return run.fail(failure, run.destinationPath(relative));
    return true;
}

bool copyEntry(int fromFd, const QByteArray& fromName, int toFd, const QByteArray& toName,
               const QByteArray& relative, bool topLevel, CopyRun& run)
{
    if (run.cancelled())
        return run.fail(ECANCELED, run.sourcePath(relative));
    struct stat status {};
    if (::fstatat(fromFd, fromName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !topLevel)
            return true;  // removed while the folder was being copied
        return run.fail(errno, run.sourcePath(relative));
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return copyRegularFile(fromFd, fromName, toFd, toName, relative, run);
    case S_IFDIR:
        return copyFolder(fromFd, fromName, toFd, toName, relative, run);
    case S_IFLNK:
        return copySymbolicLink(fromFd, fromName, status, toFd, toName, relative, run);
    case S_IFIFO:
        return copyPipe(fromFd, fromName, status, toFd, toName, relative, run);
    case S_IFSOCK:
        if (!topLevel) {
            qCDebug(lcFiles) << "Not copying socket" << run.sourcePath(relative);
            return true;
        }
        return run.fail(ENOTSUP, run.sourcePath(relative));
    default:
        return run.fail(ENOTSUP, run.sourcePath(relative));
    }
}

// The canonical form of a folder path, with a trailing "/" for prefix tests.
QByteArray canonicalFolder(const QByteArray& path)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    std::free(resolved);
    if (!result.endsWith('/'))
        result.append('/');
    return result;
}

bool itemExists(int folderFd, const QByteArray& name)
{
    struct stat status {};
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The bytes of the regular files at and below the item; 0 or an errno.
int preflightBytes(int folderFd, const QByteArray& name, std::uint64_t* total)
{
    struct stat status {};
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(status.st_mode)) {
        *total += std::uint64_t(status.st_size);
        return 0;
    }
    if (!S_ISDIR(status.st_mode))
        return 0;
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        const int failure = errno;
        if (fd >= 0)
            ::close(fd);
        return failure;
    }
    int failure = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if ((failure = preflightBytes(::dirfd(listing), QByteArray(entry->d_name), total)))
            break;
    }
    ::closedir(listing);
    return failure;
}

bool copyItemWithRun(const QString& source, const QString& destination, const CopyOptions& options, ErrorPtr* error)
{
    const ExistingDestination existing = options.existing;
    CopyRun run;
    run.options = &options;
    run.sourceRoot = nativePath(source);
    run.destinationRoot = nativePath(destination);

    QByteArray sourceFolder, sourceName, destinationFolder, destinationName;
    splitPath(run.sourceRoot, &sourceFolder, &sourceName);
    splitPath(run.destinationRoot, &destinationFolder, &destinationName);
    if (sourceName.isEmpty() || destinationName.isEmpty() || destinationName == "." || destinationName == "..") {
        setError(error, posixFileError(EINVAL, sourceName.isEmpty() ? source : destination));
        return false;
    }
    FileDescriptor sourceParent(::open(sourceFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!sourceParent.isValid()) {
        setError(error, posixFileError(errno, source));
        return false;
    }
    struct stat status {};
    if (::fstatat(sourceParent.get(), sourceName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        setError(error, posixFileError(errno, source));
        return false;
    }
    FileDescriptor destinationParent(::open(destinationFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!destinationParent.isValid()) {
        setError(error, posixFileError(errno, destination));
        return false;
    }
    if (existing == ExistingDestination::Fail && itemExists(destinationParent.get(), destinationName)) {
        setError(error, posixFileError(EEXIST, destination));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        // A copy made inside the folder it copies would copy itself without end.
        const QByteArray from = canonicalFolder(run.sourceRoot);
        const QByteArray into = canonicalFolder(destinationFolder);
        if (from.isEmpty() || into.isEmpty() || into.startsWith(from)) {
            setError(error, posixFileError(from.isEmpty() || into.isEmpty() ? errno : EINVAL, destination));
            return false;
        }
    }

    // Build the copy under a hidden name, so no partial item ever carries the real one.
    const QByteArray temporaryName = temporarySiblingName(destinationParent.get(), destinationName, "copy");
    const QString temporaryPath = pathFromNative(destinationFolder + '/' + temporaryName);
    run.synchronizeFiles = S_ISREG(status.st_mode);
    run.rootName = temporaryName;
    const auto discard = [&] {
        // Only what this copy made: a name taken by someone else in a race stays theirs.
        if (run.madeRoot && itemExists(destinationParent.get(), temporaryName)) {
            if (const int failure = removeItemAt(destinationParent.get(), temporaryName))
                qCWarning(lcFiles).noquote() << "Could not remove the unfinished copy" << temporaryPath << "-"
                                             << std::strerror(failure);
        }
        if (run.madeRootCompanion)
            ::unlinkat(destinationParent.get(), ("._" + temporaryName).constData(), 0);
    };
    // The published copy's companion takes its name; a replaced item's own goes.
    const auto publishCompanion = [&] {
        const QByteArray companion = "._" + destinationName;
        if (run.madeRootCompanion) {
            if (::renameat(destinationParent.get(), ("._" + temporaryName).constData(), destinationParent.get(),
                           companion.constData()) != 0)
                qCWarning(lcFiles).noquote() << "Could not name the companion of" << destination << "-"
                                             << std::strerror(errno);
        } else if (existing == ExistingDestination::Replace) {
            ::unlinkat(destinationParent.get(), companion.constData(), 0);
        }
    };
    if (options.preflight) {
        std::uint64_t total = 0;
        if (const int failure = preflightBytes(sourceParent.get(), sourceName, &total)) {
            setError(error, posixFileError(failure, source));
            return false;
        }
        run.totalBytes = total;
        const auto available = injectedFailure(FileStep::Preflight) ? std::optional<std::int64_t>(0)
                                                                      : availableSpaceAtPath(pathFromNative(destinationFolder));
        if (available && std::uint64_t(std::max<std::int64_t>(*available, 0)) < total) {
            setError(error, posixFileError(ENOSPC, destination));
            return false;
        }
    }
    if (options.progress)
        options.progress({0, run.totalBytes});
    if (!copyEntry(sourceParent.get(), sourceName, destinationParent.get(), temporaryName, QByteArray(), true, run)) {
        discard();
        setError(error, posixFileError(run.error, run.failedPath));
        return false;
    }
    if (!run.refusedAttributes.isEmpty())
        qCWarning(lcFiles).noquote() << "The file system of" << destination
                                     << "refused extended attributes or could not fit them; left out:"
                                     << run.refusedAttributes.join(QStringLiteral(", "));
    if (!run.synchronizeFiles) {
        // One flush of the whole file system costs less than one per file of a large folder.
        // Through the folder: opening the copy itself could block (a pipe) or fail (a link).
        FileDescriptor parentFolder(::openat(destinationParent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const bool synchronized = !injectedFailure(FileStep::Synchronize) &&
            (parentFolder.isValid() ? ::syncfs(parentFolder.get()) == 0 : (::sync(), true));
        if (!synchronized) {
            const int failure = errno;
            discard();
            setError(error, posixFileError(failure, destination));
            return false;
        }
    }

    // Publish: rename to the free name, or replace what is there.
    if (existing == ExistingDestination::Fail || !itemExists(destinationParent.get(), destinationName)) {
        const bool published =
            !injectedFailure(FileStep::Publish) &&
            renameWithoutReplacing(destinationParent.get(), temporaryName, destinationParent.get(), destinationName) == 0;
        if (published) {
            publishCompanion();
            synchronizeFolder(destinationParent.get());
            return true;
        }
        if (errno != EEXIST || existing == ExistingDestination::Fail) {
            const int failure = errno;
            discard();
            setError(error, posixFileError(failure, destination));
            return false;
        }
        // Something appeared at the destination meanwhile: replace it as asked.
    }
    if (!replaceItemAt(destinationParent.get(), destinationName, destinationParent.get(), temporaryName, destination,
                       temporaryPath, error)) {
        // The old item is back in place (or kept aside, as the error says); the copy goes.
        discard();
        return false;
    }
    publishCompanion();
    return true;
}

} // namespace

bool copyItem(const QString& source, const QString& destination, ExistingDestination existing, ErrorPtr* error)
{
    CopyOptions options;
    options.existing = existing;
    options.preflight = false;
    return copyItemWithRun(source, destination, options, error);
}

bool copyItem(const QString& source, const QString& destination, const CopyOptions& options, ErrorPtr* error)
{
    ErrorPtr failure;
    if (copyItemWithRun(source, destination, options, &failure))
        return true;
    const QString failedPath = failure->userInfo().count(FilePathErrorKey)
        ? failure->userInfo().at(FilePathErrorKey).toString()
        : QString();
    std::int64_t status = 0;
    if (failure->code() == ENOSPC || failure->code() == EDQUOT)
        status = CopyStatusNoRoom;
    else if (failure->code() == ENOENT && failedPath == source)
        status = CopyStatusSourceMissing;
    else if (failure->code() == EEXIST && failedPath == destination)
        status = CopyStatusDestinationExists;
    if (status == 0) {
        setError(error, failure);
        return false;
    }
    ValueDictionary info;
    info[LocalizedDescriptionKey] = failure->localizedDescription();
    if (!failedPath.isEmpty())
        info[FilePathErrorKey] = failedPath;
    info[UnderlyingErrorKey] = Error::valueFromError(failure);
    setError(error, Error::create(OSStatusErrorDomain, status, std::move(info)));
    return false;
}

} // namespace platform
