#include "Platform/Files/FinderInfo.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileOperations_p.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace appledouble {

namespace {

constexpr std::uint32_t appleDoubleMagic = 0x00051607;
constexpr std::uint32_t appleDoubleVersion2 = 0x00020000;
constexpr std::uint32_t appleDoubleVersion1 = 0x00010000;
constexpr qsizetype appleDoubleHeaderSize = 26;
constexpr qsizetype appleDoubleEntrySize = 12;

std::uint32_t appleDoubleRead32(const QByteArray& bytes, qsizetype offset)
{
    return qFromBigEndian<std::uint32_t>(bytes.constData() + offset);
}

void appleDoubleAppend32(QByteArray& bytes, std::uint32_t value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

} // namespace

const Entry* File::entry(std::uint32_t id) const
{
    for (const Entry& candidate : entries)
        if (candidate.id == id)
            return &candidate;
    return nullptr;
}

Entry& File::entryForWriting(std::uint32_t id)
{
    for (Entry& candidate : entries)
        if (candidate.id == id)
            return candidate;
    entries.push_back({id, QByteArray()});
    return entries.back();
}

void File::removeEntry(std::uint32_t id)
{
    std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
}

std::optional<File> parse(const QByteArray& bytes)
{
    if (bytes.size() < appleDoubleHeaderSize)
        return std::nullopt;
    const std::uint32_t version = appleDoubleRead32(bytes, 4);
    if (appleDoubleRead32(bytes, 0) != appleDoubleMagic ||
        (version != appleDoubleVersion2 && version != appleDoubleVersion1))
        return std::nullopt;
    const std::uint16_t count = qFromBigEndian<std::uint16_t>(bytes.constData() + 24);
    if (count > MaximumEntryCount)
        return std::nullopt;
    const std::uint64_t tableEnd = std::uint64_t(appleDoubleHeaderSize) + std::uint64_t(count) * appleDoubleEntrySize;
    if (tableEnd > std::uint64_t(bytes.size()))
        return std::nullopt;
    // Check every descriptor before copying anything: each entry's bytes
    // belong to it alone, so the entries never add up to more than the file.
    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
    };
    std::vector<Range> ranges;
    std::set<std::uint32_t> ids;
    for (std::uint16_t i = 0; i < count; ++i) {
        const qsizetype at = appleDoubleHeaderSize + qsizetype(i) * appleDoubleEntrySize;
        const std::uint32_t id = appleDoubleRead32(bytes, at);
        const std::uint64_t offset = appleDoubleRead32(bytes, at + 4);
        const std::uint64_t length = appleDoubleRead32(bytes, at + 8);
        if (id == 0 || offset + length > std::uint64_t(bytes.size()) || !ids.insert(id).second)
            return std::nullopt;
        if (length != 0) {
            if (offset < tableEnd)
                return std::nullopt;
            ranges.push_back({offset, length});
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i - 1].offset + ranges[i - 1].length > ranges[i].offset)
            return std::nullopt;

    File file;
    file.filler = bytes.mid(8, 16);
    file.entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const qsizetype at = appleDoubleHeaderSize + qsizetype(i) * appleDoubleEntrySize;
        const std::uint32_t id = appleDoubleRead32(bytes, at);
        const qsizetype offset = qsizetype(appleDoubleRead32(bytes, at + 4));
        const qsizetype length = qsizetype(appleDoubleRead32(bytes, at + 8));
        file.entries.push_back({id, length == 0 ? QByteArray() : bytes.mid(offset, length)});
    }
    return file;
}

QByteArray serialize(const File& file)
{
    std::vector<const Entry*> ordered;
    if (const Entry* info = file.entry(FinderInfoEntry))
        ordered.push_back(info);
    for (const Entry& entry : file.entries)
        if (entry.id != FinderInfoEntry && entry.id != ResourceForkEntry)
            ordered.push_back(&entry);
    if (const Entry* fork = file.entry(ResourceForkEntry))
        ordered.push_back(fork);

    QByteArray bytes;
    appleDoubleAppend32(bytes, appleDoubleMagic);
    appleDoubleAppend32(bytes, appleDoubleVersion2);
    bytes.append(file.filler.left(16).leftJustified(16, '\0'));
    char count[2];
    qToBigEndian(std::uint16_t(ordered.size()), count);
    bytes.append(count, 2);
    std::uint32_t offset = std::uint32_t(appleDoubleHeaderSize + qsizetype(ordered.size()) * appleDoubleEntrySize);
    for (const Entry* entry : ordered) {
        appleDoubleAppend32(bytes, entry->id);
        appleDoubleAppend32(bytes, offset);
        appleDoubleAppend32(bytes, std::uint32_t(entry->data.size()));
        offset += std::uint32_t(entry->data.size());
    }
    for (const Entry* entry : ordered)
        bytes.append(entry->data);
    return bytes;
}

} // namespace appledouble

namespace {

using filesdetail::FileStep;
using filesdetail::injectedFailure;
using filesdetail::nativePath;
using filesdetail::posixFileError;

bool finderInfoIsEmpty(const QByteArray& info)
{
    return info.count('\0') == info.size();
}

// The companion's parsed contents; an empty file when there is none.
std::optional<appledouble::File> readAppleDouble(const QString& path, bool* exists, ErrorPtr* error)
{
    const QString companion = appleDoublePath(path);
    *exists = false;
    const QByteArray native = nativePath(companion);
    filesdetail::FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ENOENT)
            return appledouble::File();
        setError(error, posixFileError(errno, companion));
        return std::nullopt;
    }
    QByteArray bytes;
    if (const int failure = filesdetail::readAppleDoubleFile(fd.get(), &bytes)) {
        setError(error, posixFileError(failure, companion));
        return std::nullopt;
    }
    auto file = appledouble::parse(bytes);
    if (!file) {
        setError(error, posixFileError(EBADMSG, companion));
        return std::nullopt;
    }
    *exists = true;
    return file;
}

// Whether the companion holds nothing worth keeping.
bool appleDoubleIsEmpty(const appledouble::File& file)
{
    for (const appledouble::Entry& entry : file.entries) {
        if (entry.id == appledouble::FinderInfoEntry ? !finderInfoIsEmpty(entry.data) : !entry.data.isEmpty())
            return false;
    }
    return true;
}

// Writes the companion whole under a hidden name and renames it into place,
// or removes it when it holds nothing.
bool writeAppleDouble(const QString& path, const appledouble::File& file, ErrorPtr* error)
{
    const QString companion = appleDoublePath(path);
    const QByteArray native = nativePath(companion);
    if (appleDoubleIsEmpty(file)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            setError(error, posixFileError(errno, companion));
            return false;
        }
        return true;
    }
    QByteArray folder, name;
    filesdetail::splitPath(native, &folder, &name);
    filesdetail::FileDescriptor folderFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isValid()) {
        setError(error, posixFileError(errno, companion));
        return false;
    }
    const QByteArray bytes = appledouble::serialize(file);
    for (int attempt = 0;; ++attempt) {
        const QByteArray temporary = filesdetail::temporarySiblingName(folderFd.get(), name, "write");
        filesdetail::FileDescriptor out(::openat(folderFd.get(), temporary.constData(),
                                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.isValid()) {
            if (errno == EEXIST && attempt < 10)
                continue;
            setError(error, posixFileError(errno, companion));
            return false;
        }
        int failure = 0;
        if (injectedFailure(FileStep::WriteAppleDouble))
            failure = errno;
        for (qsizetype done = 0; !failure && done < bytes.size();) {
            const ssize_t written = filesdetail::retryOnInterrupt(
                [&] { return ::write(out.get(), bytes.constData() + done, std::size_t(bytes.size() - done)); });
            if (written <= 0)
                failure = written < 0 ? errno : EIO;
            else
                done += written;
        }
        if (!failure && filesdetail::retryOnInterrupt([&] { return ::fsync(out.get()); }) != 0)
            failure = errno;
        if (!out.close() && !failure)
            failure = errno;
        if (!failure && ::renameat(folderFd.get(), temporary.constData(), folderFd.get(), name.constData()) != 0)
            failure = errno;
        if (failure) {
            ::unlinkat(folderFd.get(), temporary.constData(), 0);
            setError(error, posixFileError(failure, companion));
            return false;
        }
        filesdetail::synchronizeFolder(folderFd.get());
        return true;
    }
}

bool finderInfoItemExists(const QString& path, ErrorPtr* error)
{
    struct stat status {};
    if (::lstat(nativePath(path).constData(), &status) != 0) {
        setError(error, posixFileError(errno, path));
        return false;
    }
    return true;
}

// Reads one of the two values: the attribute, else the companion's entry.
std::optional<QByteArray> readStoredValue(const QString& path, const char* attribute, std::uint32_t entryID,
                                          ErrorPtr* error)
{
    ErrorPtr failure;
    if (auto value = extendedAttribute(path, QString::fromLatin1(attribute), &failure))
        return value;
    const auto code = failure->code();
    if (code != ENODATA && code != ENOTSUP && code != EPERM) {
        setError(error, failure);
        return std::nullopt;
    }
    bool exists = false;
    const auto file = readAppleDouble(path, &exists, error);
    if (!file)
        return std::nullopt;
    if (const appledouble::Entry* entry = file->entry(entryID); entry && !entry->data.isEmpty())
        return entry->data;
    if (!exists && !finderInfoItemExists(path, error))
        return std::nullopt;
    setError(error, posixFileError(ENODATA, path));
    return std::nullopt;
}

// Puts a value into the companion's entry (or takes it out) and leaves the
// rest of the companion as it was.
bool updateAppleDoubleEntry(const QString& path, std::uint32_t entryID, const QByteArray& value, ErrorPtr* error)
{
    bool exists = false;
    auto file = readAppleDouble(path, &exists, error);
    if (!file)
        return false;
    if (entryID == appledouble::FinderInfoEntry) {
        const appledouble::Entry* old = file->entry(entryID);
        if (!exists && finderInfoIsEmpty(value))
            return true;
        if (old && old->data.size() > FinderInfoSize) {
            // A Mac keeps its other attributes after the Finder info: keep them.
            file->entryForWriting(entryID).data.replace(0, FinderInfoSize, value);
        } else if (finderInfoIsEmpty(value)) {
            file->removeEntry(entryID);
        } else {
            file->entryForWriting(entryID).data = value;
        }
    } else {
        if (!exists && value.isEmpty())
            return true;
        if (value.isEmpty())
            file->removeEntry(entryID);
        else
            file->entryForWriting(entryID).data = value;
    }
    return writeAppleDouble(path, *file, error);
}

// Removes the attribute; one that is not there (or cannot be there) is no failure.
bool removeStoredAttribute(const QString& path, const QString& name, ErrorPtr* error)
{
    ErrorPtr failure;
    if (removeExtendedAttribute(path, name, &failure))
        return true;
    const auto code = failure->code();
    if (code == ENODATA || code == ENOTSUP || code == EPERM)
        return true;
    setError(error, failure);
    return false;
}

// Stores one value in one store and takes it out of the other.
bool writeStoredValue(const QString& path, const char* attribute, std::uint32_t entryID, const QByteArray& value,
                      bool remove, ErrorPtr* error)
{
    if (!finderInfoItemExists(path, error))
        return false;
    const QString name = QString::fromLatin1(attribute);
    const QByteArray none = entryID == appledouble::FinderInfoEntry ? QByteArray(FinderInfoSize, '\0') : QByteArray();
    if (remove)
        return removeStoredAttribute(path, name, error) && updateAppleDoubleEntry(path, entryID, none, error);

    ErrorPtr failure;
    const bool stored = injectedFailure(FileStep::SetAttribute)
        ? (failure = posixFileError(errno, path), false)
        : setExtendedAttribute(path, name, value, &failure);
    if (stored)
        return updateAppleDoubleEntry(path, entryID, none, error);
    if (!isAttributeRefusal(int(failure->code()))) {
        setError(error, failure);
        return false;
    }
    if (!updateAppleDoubleEntry(path, entryID, value, error))
        return false;
    // An older value in the attribute would hide the new one from readers.
    return removeStoredAttribute(path, name, error);
}

} // namespace

int filesdetail::readAppleDoubleFile(int fd, QByteArray* bytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EBADMSG;
    if (status.st_size > appledouble::MaximumFileSize)
        return EFBIG;
    bytes->clear();
    bytes->reserve(qsizetype(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = filesdetail::retryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // It may have grown since it was measured.
        if (bytes->size() + got > appledouble::MaximumFileSize)
            return EFBIG;
        bytes->append(buffer, got);
    }
}

QString appleDoublePath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return trimmed.left(slash + 1) + QStringLiteral("._") + trimmed.mid(slash + 1);
}

bool isAppleDoubleName(const QString& name)
{
    return name.startsWith(QStringLiteral("._")) && name.size() > 2;
}

bool isAttributeRefusal(int code)
{
    return code == ENOTSUP || code == EPERM || code == ENOSPC || code == E2BIG;
}

std::optional<QByteArray> finderInfo(const QString& path, ErrorPtr* error)
{
    auto info = readStoredValue(path, FinderInfoAttributeName, appledouble::FinderInfoEntry, error);
    if (!info)
        return std::nullopt;
    // A Mac's companion carries its other attributes after the 32 bytes.
    if (info->size() != FinderInfoSize)
        *info = info->left(FinderInfoSize).leftJustified(FinderInfoSize, '\0');
    if (finderInfoIsEmpty(*info)) {
        setError(error, posixFileError(ENODATA, path));
        return std::nullopt;
    }
    return info;
}

bool setFinderInfo(const QString& path, const QByteArray& info, ErrorPtr* error)
{
    if (info.size() > FinderInfoSize) {
        setError(error, posixFileError(EINVAL, path));
        return false;
    }
    const QByteArray padded = info.leftJustified(FinderInfoSize, '\0');
    return writeStoredValue(path, FinderInfoAttributeName, appledouble::FinderInfoEntry, padded,
                            finderInfoIsEmpty(padded), error);
}

std::uint32_t finderTypeCode(const QByteArray& info)
{
    return info.size() >= 4 ? qFromBigEndian<std::uint32_t>(info.constData()) : 0;
}

std::uint32_t finderCreatorCode(const QByteArray& info)
{
    return info.size() >= 8 ? qFromBigEndian<std::uint32_t>(info.constData() + 4) : 0;
}

std::uint16_t finderFlags(const QByteArray& info)
{
    return info.size() >= 10 ? qFromBigEndian<std::uint16_t>(info.constData() + 8) : 0;
}

void setFinderFlagsInInfo(QByteArray* info, std::uint16_t flags)
{
    if (info->size() < FinderInfoSize)
        *info = info->leftJustified(FinderInfoSize, '\0');
    qToBigEndian(flags, info->data() + 8);
}

std::optional<QByteArray> resourceFork(const QString& path, ErrorPtr* error)
{
    return readStoredValue(path, ResourceForkAttributeName, appledouble::ResourceForkEntry, error);
}

std::optional<std::uint64_t> resourceForkSize(const QString& path, ErrorPtr* error)
{
    ErrorPtr failure;
    if (auto size = extendedAttributeSize(path, QString::fromLatin1(ResourceForkAttributeName), &failure))
        return size;
    const auto code = failure->code();
    if (code != ENODATA && code != ENOTSUP && code != EPERM) {
        setError(error, failure);
        return std::nullopt;
    }
    const auto fork = resourceFork(path, error);
    if (!fork)
        return std::nullopt;
    return std::uint64_t(fork->size());
}

bool setResourceFork(const QString& path, const QByteArray& fork, ErrorPtr* error)
{
    return writeStoredValue(path, ResourceForkAttributeName, appledouble::ResourceForkEntry, fork, fork.isEmpty(),
                            error);
}

} // namespace platform
