#include "Platform/Files/ExtendedAttributes.h"

#include "Platform/Files/FileOperations_p.h"

#include <cerrno>
#include <sys/xattr.h>

namespace platform {

using filesdetail::FileStep;
using filesdetail::injectedFailure;
using filesdetail::nativePath;
using filesdetail::posixFileError;

namespace {

const QByteArray UserPrefix = QByteArrayLiteral("user.");

// The native name, or empty for a name that cannot be one (empty, NUL inside).
QByteArray nativeName(const QString& name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return QByteArray();
    return UserPrefix + name.toUtf8();
}

// Reads a list or a value whose size may change between asking and reading.
template <class Read>
std::optional<QByteArray> readGrowing(Read read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t got = read(buffer.data(), static_cast<std::size_t>(buffer.size()));
        if (got >= 0) {
            buffer.truncate(got);
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
        // It grew after we asked its size: ask again.
    }
}

// The user-namespace names of a NUL-separated list, prefix included.
std::vector<QByteArray> userNames(const QByteArray& list)
{
    std::vector<QByteArray> names;
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype end = list.indexOf('\0', start);
        if (end < 0)
            end = list.size();
        const QByteArray name = list.mid(start, end - start);
        if (name.startsWith(UserPrefix) && name.size() > UserPrefix.size())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

} // namespace

std::optional<QStringList> extendedAttributeNames(const QString& path, ErrorPtr* error)
{
    const QByteArray native = nativePath(path);
    const auto list = readGrowing(
        [&](char* buffer, std::size_t size) { return ::llistxattr(native.constData(), buffer, size); });
    if (!list) {
        setError(error, posixFileError(errno, path));
        return std::nullopt;
    }
    QStringList names;
    for (const QByteArray& name : userNames(*list))
        names.append(QString::fromUtf8(name.mid(UserPrefix.size())));
    return names;
}

std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name, ErrorPtr* error)
{
    const QByteArray attribute = nativeName(name);
    if (attribute.isEmpty()) {
        setError(error, posixFileError(EINVAL, path));
        return std::nullopt;
    }
    const QByteArray native = nativePath(path);
    const auto value = readGrowing([&](char* buffer, std::size_t size) {
        return ::lgetxattr(native.constData(), attribute.constData(), buffer, size);
    });
    if (!value)
        setError(error, posixFileError(errno, path));
    return value;
}

std::optional<std::uint64_t> extendedAttributeSize(const QString& path, const QString& name, ErrorPtr* error)
{
    const QByteArray attribute = nativeName(name);
    if (attribute.isEmpty()) {
        setError(error, posixFileError(EINVAL, path));
        return std::nullopt;
    }
    const ssize_t size = ::lgetxattr(nativePath(path).constData(), attribute.constData(), nullptr, 0);
    if (size < 0) {
        setError(error, posixFileError(errno, path));
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

bool setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value, ErrorPtr* error)
{
    const QByteArray attribute = nativeName(name);
    if (attribute.isEmpty()) {
        setError(error, posixFileError(EINVAL, path));
        return false;
    }
    if (::lsetxattr(nativePath(path).constData(), attribute.constData(), value.constData(),
                    static_cast<std::size_t>(value.size()), 0) != 0) {
        setError(error, posixFileError(errno, path));
        return false;
    }
    return true;
}

bool removeExtendedAttribute(const QString& path, const QString& name, ErrorPtr* error)
{
    const QByteArray attribute = nativeName(name);
    if (attribute.isEmpty()) {
        setError(error, posixFileError(EINVAL, path));
        return false;
    }
    if (::lremovexattr(nativePath(path).constData(), attribute.constData()) != 0) {
        setError(error, posixFileError(errno, path));
        return false;
    }
    return true;
}

namespace filesdetail {

int copyExtendedAttributes(int fromFd, int toFd, QStringList* refused,
                           std::vector<std::pair<QString, QByteArray>>* forCompanion)
{
    const auto list =
        readGrowing([&](char* buffer, std::size_t size) { return ::flistxattr(fromFd, buffer, size); });
    if (!list)
        return errno == ENOTSUP ? 0 : errno;  // a source without attributes has none to copy
    for (const QByteArray& name : userNames(*list)) {
        const auto value = readGrowing([&](char* buffer, std::size_t size) {
            return ::fgetxattr(fromFd, name.constData(), buffer, size);
        });
        if (!value) {
            if (errno == ENODATA)
                continue;  // removed meanwhile
            return errno;
        }
        if (injectedFailure(FileStep::SetAttribute) ||
            ::fsetxattr(toFd, name.constData(), value->constData(), static_cast<std::size_t>(value->size()), 0) !=
                0) {
            if (errno != ENOTSUP && errno != EPERM && errno != ENOSPC && errno != E2BIG)
                return errno;
            // The destination's file system keeps no user attributes, or not this big.
            const QString shortName = QString::fromUtf8(name.mid(UserPrefix.size()));
            if (forCompanion && (shortName == QLatin1String(FinderInfoAttributeName) ||
                                 shortName == QLatin1String(ResourceForkAttributeName)))
                forCompanion->emplace_back(shortName, *value);
            else if (refused)
                refused->append(shortName);
        }
    }
    return 0;
}

} // namespace filesdetail

} // namespace platform
