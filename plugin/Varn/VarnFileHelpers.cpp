#include "plugin/Varn/VarnFileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace varn {

namespace {

const char* const POSIXDomain = "NSPOSIXErrorDomain";

std::mutex fileFaultMutex;
std::function<int(const char*)> fileFaultHook;

int fileFault(const char* point)
{
    std::function<int(const char*)> hook;
    {
        std::lock_guard lock(fileFaultMutex);
        hook = fileFaultHook;
    }
    return hook ? hook(point) : 0;
}

Error posixError(int code, const std::string& description)
{
    return Error::withDomain(POSIXDomain, code, description);
}

Error systemError(int code)
{
    return posixError(code, std::strerror(code));
}

// The helpers' own texts. They belong to the foundation library's strings
// table, which is not inside iPhoto: the English texts are used as they are.
std::string helperText(const char* text)
{
    return text;
}

std::string fillIn(std::string format, std::initializer_list<std::string> values)
{
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            text += value != values.end() ? *value++ : std::string("(null)");
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

int renameAt2(const std::string& from, const std::string& to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// A name beside `path` that nothing uses now: ".<name>.varn-XXXXXX".
std::string siblingTemplate(const std::string& path, const char* purpose)
{
    return varnParentPath(path) + "/." + varnLastPathComponent(path) + "." + purpose + "-XXXXXX";
}

std::string randomSuffix()
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

FileResult removeItem(const std::string& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0)
        return systemError(errno);
    if (S_ISDIR(status.st_mode)) {
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            return systemError(errno);
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(folder);
        for (const std::string& name : names) {
            if (FileResult failed = removeItem(path + "/" + name))
                return failed;
        }
        if (::rmdir(path.c_str()) != 0)
            return systemError(errno);
        return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0)
        return systemError(errno);
    return std::nullopt;
}

FileResult copyFileContents(int from, int to)
{
    // The kernel copies without a round trip through this process (and
    // shares extents where the file system can); where it cannot for these
    // two files, the bytes go through a buffer.
    for (bool kernelCopies = true; kernelCopies;) {
        if (const int fault = fileFault("copy.data"))
            return systemError(fault);
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 8 << 20, 0);
        if (copied == 0)
            return std::nullopt;
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
                return systemError(errno);
            kernelCopies = false;
        }
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        if (got == 0)
            return std::nullopt;
        if (const int fault = fileFault("copy.data"))
            return systemError(fault);
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return systemError(errno);
            }
            written += put;
        }
    }
}

// Copies the item at `source` to `target`, which does not exist; what was
// made is removed again on failure. With `temporary` the target is a name
// made here beside `target` instead, answered through it.
FileResult copyItem(const std::string& source, std::string& target, bool temporary)
{
    struct stat status{};
    if (::lstat(source.c_str(), &status) != 0)
        return systemError(errno);
    if (S_ISREG(status.st_mode)) {
        const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (from < 0)
            return systemError(errno);
        int to = -1;
        if (temporary) {
            std::string name = siblingTemplate(target, "varn");
            to = ::mkostemp(name.data(), O_CLOEXEC);
            if (to >= 0)
                target = name;
        } else {
            to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (to < 0) {
            const int reason = errno;
            ::close(from);
            return systemError(reason);
        }
        FileResult failed = copyFileContents(from, to);
        if (!failed && ::fchmod(to, status.st_mode & 07777) != 0)
            failed = systemError(errno);
        // The copy keeps the source's dates, as the system's copy does.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        if (!failed && ::futimens(to, times) != 0)
            failed = systemError(errno);
        if (::close(to) != 0 && !failed)
            failed = systemError(errno);
        ::close(from);
        if (failed)
            ::unlink(target.c_str());
        return failed;
    }
    if (S_ISLNK(status.st_mode)) {
        std::vector<char> link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1);
        const ssize_t length = ::readlink(source.c_str(), link.data(), link.size() - 1);
        if (length < 0)
            return systemError(errno);
        link[static_cast<size_t>(length)] = '\0';
        for (int attempt = 0;; ++attempt) {
            std::string name = temporary ? varnParentPath(target) + "/." + varnLastPathComponent(target) + ".varn-" + randomSuffix() : target;
            if (::symlink(link.data(), name.c_str()) == 0) {
                target = name;
                return std::nullopt;
            }
            if (errno != EEXIST || !temporary || attempt > 100)
                return systemError(errno);
        }
    }
    if (S_ISDIR(status.st_mode)) {
        if (temporary) {
            std::string name = siblingTemplate(target, "varn");
            if (!::mkdtemp(name.data()))
                return systemError(errno);
            target = name;
        } else if (::mkdir(target.c_str(), 0700) != 0) {
            return systemError(errno);
        }
        FileResult failed;
        if (DIR* folder = ::opendir(source.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                std::string inner = target + "/" + name;
                if ((failed = copyItem(source + "/" + name, inner, false)))
                    break;
            }
            ::closedir(folder);
        } else {
            failed = systemError(errno);
        }
        if (!failed && ::chmod(target.c_str(), status.st_mode & 07777) != 0)
            failed = systemError(errno);
        if (failed)
            removeItem(target);
        return failed;
    }
    return posixError(ENOTSUP, "The item is neither a file, a folder nor a link.");
}

// Puts the copy at `temporary` in the place of what is at `destination`:
// swapped in one step, or where the file system cannot swap, the old item
// renamed to a backup first and renamed back when the second rename fails.
// At every moment the old or the new item is at `destination`.
FileResult replaceWithCopy(const std::string& destination, const std::string& temporary)
{
    if (renameAt2(temporary, destination, RENAME_EXCHANGE) == 0) {
        if (FileResult leftover = removeItem(temporary))
            std::fprintf(stderr, "Varn: the replaced item stays at %s: %s\n", temporary.c_str(), leftover->localizedDescription.c_str());
        return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return systemError(errno);
    const std::string backup = varnParentPath(destination) + "/." + varnLastPathComponent(destination) + ".varn-old-" + randomSuffix();
    if (::rename(destination.c_str(), backup.c_str()) != 0)
        return systemError(errno);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int reason = errno;
        if (::rename(backup.c_str(), destination.c_str()) != 0)
            return posixError(reason, std::string(std::strerror(reason)) + "; the old item was kept at " + backup);
        return systemError(reason);
    }
    if (FileResult leftover = removeItem(backup))
        std::fprintf(stderr, "Varn: the replaced item stays at %s: %s\n", backup.c_str(), leftover->localizedDescription.c_str());
    return std::nullopt;
}

// The steps of a copy; the caller wraps the first failure.
FileResult copySteps(const std::string& source, const std::string& destination, unsigned options)
{
    const bool replace = (options & VarnCopyReplaceExisting) != 0;
    const std::string folder = varnParentPath(destination);
    bool folderIsFolder = false;
    if ((options & VarnCopyCreateDestinationFolder) && !varnFileExists(folder)) {
        if (FileResult failed = zr_createDirectoryAtPath(folder))
            return failed;
    }
    if (!varnFileExists(source))
        return posixError(ENOENT, helperText("Source file does not exist"));
    const bool destinationExists = varnFileExists(destination);
    if (destinationExists && !replace)
        return posixError(EEXIST, helperText("File already exists at destination"));
    if (!varnFileExists(folder, &folderIsFolder))
        return posixError(ENOENT, helperText("Destination folder does not exist"));
    if (!folderIsFolder)
        return posixError(ENOTDIR, helperText("Destination parent is not a folder"));

    // The copy is made under a temporary name and then put in place, so that
    // a failed copy never costs the destination it was to replace.
    std::string temporary = destination;
    if (FileResult failed = copyItem(source, temporary, true))
        return failed;
    FileResult placed;
    if (const int fault = fileFault("copy.place")) {
        placed = systemError(fault);
    } else if (destinationExists) {
        placed = replaceWithCopy(destination, temporary);
    } else if (renameAt2(temporary, destination, RENAME_NOREPLACE) != 0) {
        const int reason = errno;
        // Where the file system cannot refuse to replace, an item that
        // appeared meanwhile is still not replaced unasked.
        if ((reason == EINVAL || reason == ENOSYS) && !varnFileExists(destination) && ::rename(temporary.c_str(), destination.c_str()) == 0)
            return std::nullopt;
        placed = reason == EEXIST ? posixError(EEXIST, helperText("File already exists at destination")) : systemError(reason);
    }
    if (placed)
        removeItem(temporary);
    return placed;
}

} // namespace

std::string varnParentPath(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return trimmed.substr(0, slash);
}

std::string varnLastPathComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string varnPathExtension(const std::string& path)
{
    const std::string name = varnLastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

std::string varnDeletingPathExtension(const std::string& path)
{
    const std::string extension = varnPathExtension(path);
    if (extension.empty())
        return path;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed.substr(0, trimmed.size() - extension.size() - 1);
}

bool varnFileExists(const std::string& path, bool* isFolder)
{
    struct stat status{};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return false;
    if (isFolder) {
        struct stat followed{};
        *isFolder = ::stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode);
    }
    return true;
}

std::string zr_stringByAppendingStringBeforePathExtension(const std::string& path, const std::string& string)
{
    const std::string extension = varnPathExtension(path);
    if (extension.empty())
        return path + string;
    return varnDeletingPathExtension(path) + string + "." + extension;
}

std::string zr_uniqueFilePathForName(const std::string& name, const std::string& folder)
{
    const std::string base = folder + "/" + name;
    if (!varnFileExists(base))
        return base;
    for (int number = 2;; ++number) {
        const std::string candidate = folder + "/" + zr_stringByAppendingStringBeforePathExtension(name, "_" + std::to_string(number));
        if (!varnFileExists(candidate))
            return candidate;
    }
}

FileResult zr_copyPath(const std::string& source, const std::string& destination)
{
    return zr_copyPathToPathWithOptions(source, destination, 0);
}

FileResult zr_copyPathToPathOverwrite(const std::string& source, const std::string& destination, bool overwrite)
{
    return zr_copyPathToPathWithOptions(source, destination, overwrite ? unsigned(VarnCopyReplaceExisting) : 0u);
}

FileResult zr_copyPathToPathWithOptions(const std::string& source, const std::string& destination, unsigned options)
{
    FileResult failed = copySteps(source, destination, options);
    if (!failed)
        return std::nullopt;
    return Error::withDomain(failed->domain, failed->code,
                             fillIn(helperText("Unable to copy from %@ to %@ (%@)"), {source, destination, failed->localizedDescription}));
}

FileResult zr_createDirectoryAtPath(const std::string& path)
{
    bool isFolder = false;
    if (varnFileExists(path, &isFolder)) {
        if (isFolder)
            return std::nullopt;
        return posixError(EEXIST, fillIn("A file exists at %@ where a folder was to be made.", {path}));
    }
    const std::string parent = varnParentPath(path);
    if (parent != path && parent != "." && parent != "/") {
        if (FileResult failed = zr_createDirectoryAtPath(parent))
            return failed;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return systemError(errno);
    return std::nullopt;
}

FileResult zr_removeFileAtPath(const std::string& path)
{
    return removeItem(path);
}

FileResult varnTouchFileAtPath(const std::string& path)
{
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0)
        return systemError(errno);
    return std::nullopt;
}

void varnSetFileFaultHook(std::function<int(const char*)> hook)
{
    std::lock_guard lock(fileFaultMutex);
    fileFaultHook = std::move(hook);
}

} // namespace varn
