#include "Platform/Foundation/PropertyList.h"

#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PropertyListReader.h"
#include "Platform/Foundation/PropertyList_p.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace plistdetail {

const QString UidKey = QStringLiteral("CF$UID");

QString WriteProblem::description() const
{
    if (path.isEmpty())
        return what;
    return QStringLiteral("%1 (at \u201c%2\u201d)").arg(what, path.join(u'/'));
}

QString unwritableKindProblem(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
        return QStringLiteral("a missing value (none) cannot be written");
    case Value::Kind::Null:
        return QStringLiteral("a null value cannot be written");
    case Value::Kind::Set:
        return QStringLiteral("a set cannot be written");
    case Value::Kind::Object:
        return QStringLiteral("an object reference cannot be written");
    default:
        return QString();
    }
}

bool isUidDictionary(const Value& value, std::uint64_t* uid)
{
    if (!value.isDictionary() || value.count() != 1)
        return false;
    const Value number = value.value(UidKey);
    if (number.kind() != Value::Kind::Integer)
        return false;
    const bool negative = isSigned(number.integerKind()) && number.toInt64() < 0;
    if (negative || number.toUInt64() > std::numeric_limits<std::uint32_t>::max())
        return false;
    *uid = number.toUInt64();
    return true;
}

namespace {
thread_local std::optional<AtomicWriteFault> injectedFault;
}

void setAtomicWriteFaultForTesting(std::optional<AtomicWriteFault> fault)
{
    injectedFault = fault;
}

} // namespace plistdetail

namespace {

using plistdetail::AtomicWriteStep;

const QString DebugDescriptionKey = QStringLiteral("NSDebugDescription");

ErrorPtr corruptError(const QString& reason)
{
    ValueDictionary info;
    info[LocalizedDescriptionKey] =
        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format (%1).").arg(reason);
    info[LocalizedFailureReasonErrorKey] = reason;
    return Error::create(CocoaErrorDomain, CocoaError::PropertyListReadCorrupt, std::move(info));
}

Value posixErrorValue(int code)
{
    return Error::valueFromError(Error::create(POSIXErrorDomain, code));
}

QString displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

ErrorPtr readError(int code, const QString& path)
{
    ValueDictionary info;
    std::int64_t cocoaCode = CocoaError::FileReadUnknown;
    QString description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened.");
    if (code == ENOENT || code == ENOTDIR) {
        cocoaCode = CocoaError::FileReadNoSuchFile;
        description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.");
    } else if (code == EACCES || code == EPERM) {
        cocoaCode = CocoaError::FileReadNoPermission;
        description = QStringLiteral(
            "The file \u201c%1\u201d couldn\u2019t be opened because you don\u2019t have permission to view it.");
    }
    info[LocalizedDescriptionKey] = description.arg(displayName(path));
    info[FilePathErrorKey] = path;
    info[UnderlyingErrorKey] = posixErrorValue(code);
    return Error::create(CocoaErrorDomain, cocoaCode, std::move(info));
}

ErrorPtr writeError(int code, const QString& path)
{
    ValueDictionary info;
    std::int64_t cocoaCode = CocoaError::FileWriteUnknown;
    const QString name = displayName(path);
    QString description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved.").arg(name);
    if (code == EACCES || code == EPERM || code == EROFS) {
        cocoaCode = CocoaError::FileWriteNoPermission;
        description = QStringLiteral("You don\u2019t have permission to save the file \u201c%1\u201d in the folder \u201c%2\u201d.")
                          .arg(name, QFileInfo(QFileInfo(path).absolutePath()).fileName());
    } else if (code == ENOSPC || code == EDQUOT) {
        cocoaCode = CocoaError::FileWriteOutOfSpace;
        description =
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved because there isn\u2019t enough space.").arg(name);
    }
    info[LocalizedDescriptionKey] = description;
    info[FilePathErrorKey] = path;
    info[UnderlyingErrorKey] = posixErrorValue(code);
    return Error::create(CocoaErrorDomain, cocoaCode, std::move(info));
}

// Runs a system call for one step of the atomic write, unless a test injected a fault there.
template <class Call>
int atomicStep(AtomicWriteStep step, Call call)
{
    if (plistdetail::injectedFault && plistdetail::injectedFault->step == step) {
        errno = plistdetail::injectedFault->error;
        return -1;
    }
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const auto written = atomicStep(AtomicWriteStep::Write, [&] {
            return static_cast<int>(::write(fd, p, static_cast<std::size_t>(std::min<qsizetype>(left, 1 << 30))));
        });
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

bool readAll(int fd, QByteArray* data)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return false;
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(status.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    *data = std::move(bytes);
    return true;
}

} // namespace

namespace plistdetail {

ErrorPtr corruptPropertyListError(const QString& reason)
{
    return corruptError(reason);
}

ErrorPtr fileReadError(int code, const QString& path)
{
    return readError(code, path);
}

ErrorPtr unreadablePropertyListFileError(const ErrorPtr& corrupt, const QString& path)
{
    ValueDictionary info = corrupt->userInfo();
    info[LocalizedDescriptionKey] =
        QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it isn\u2019t in the correct format.")
            .arg(displayName(path));
    info[FilePathErrorKey] = path;
    return corrupt->copyWithUserInfo(std::move(info));
}

bool readWholeFile(int fd, QByteArray* data)
{
    return readAll(fd, data);
}

} // namespace plistdetail

Value propertyListFromData(const QByteArray& data, PropertyListFormat* format, ErrorPtr* error)
{
    QString problem;
    Value value;
    PropertyListFormat found = PropertyListFormat::Xml;
    if (data.isEmpty()) {
        problem = QStringLiteral("no data");
    } else if (data.startsWith("bplist00")) {
        found = PropertyListFormat::Binary;
        value = plistdetail::readBinaryPropertyList(data, &problem);
    } else {
        value = plistdetail::readXmlPropertyList(data, &problem);
    }
    if (value.isNone()) {
        if (problem.isEmpty())
            problem = QStringLiteral("no value");
        qCDebug(lcPropertyList) << "Unreadable property list:" << problem;
        setError(error, corruptError(problem));
        return Value();
    }
    if (format)
        *format = found;
    return value;
}

QByteArray dataFromPropertyList(const Value& plist, PropertyListFormat format, ErrorPtr* error)
{
    QByteArray out;
    plistdetail::WriteProblem problem;
    const bool written = format == PropertyListFormat::Binary
        ? plistdetail::writeBinaryPropertyList(plist, &out, &problem)
        : plistdetail::writeXmlPropertyList(plist, &out, &problem);
    if (written)
        return out;
    const QString reason = problem.description();
    qCWarning(lcPropertyList) << "Property list not written:" << reason;
    ValueDictionary info;
    info[LocalizedDescriptionKey] = QStringLiteral("Property list invalid for format: %1.").arg(reason);
    info[LocalizedFailureReasonErrorKey] = reason;
    setError(error, Error::create(CocoaErrorDomain, CocoaError::PropertyListWriteInvalid, std::move(info)));
    return QByteArray();
}

Value readPropertyListFile(const QString& path, PropertyListFormat* format, ErrorPtr* error)
{
    PropertyListReader reader;
    if (!reader.openFile(path, error))
        return Value();
    Value value;
    if (reader.next() != PropertyListReader::Kind::End)
        value = reader.value();
    if (!reader.finish() || value.isNone()) {
        const ErrorPtr parseError = reader.error();
        qCWarning(lcPropertyList) << "Unreadable property list" << path << ":" << parseError->localizedFailureReason();
        setError(error, parseError);
        return Value();
    }
    if (format)
        *format = reader.isBinary() ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    return value;
}

bool writePropertyListFile(const Value& plist, const QString& path, PropertyListFormat format, ErrorPtr* error)
{
    const QByteArray data = dataFromPropertyList(plist, format, error);
    if (data.isEmpty())
        return false;
    return writeFileAtomically(path, data, error);
}

bool writeFileAtomically(const QString& path, const QByteArray& data, ErrorPtr* error)
{
    // Writing through a symbolic link replaces the file it points to, not the link.
    QString target = QFileInfo(path).absoluteFilePath();
    const QFileInfo linkInfo(target);
    if (linkInfo.isSymLink())
        target = linkInfo.symLinkTarget();

    const QFileInfo targetInfo(target);
    const QByteArray nativeTarget = QFile::encodeName(target);
    const QByteArray nativeFolder = QFile::encodeName(targetInfo.absolutePath());
    const auto fail = [&](int code) {
        qCWarning(lcPropertyList) << "Could not write" << path << ":" << std::strerror(code);
        setError(error, writeError(code, path));
        return false;
    };

    // A new file gets 0644 whatever the umask; an existing one keeps its permissions.
    mode_t mode = 0644;
    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return fail(EISDIR);
        mode = existing.st_mode & 0777;
    }

    // Unique name in the destination's folder, so that the rename stays on one file system.
    QByteArray temporary = nativeFolder + "/." + QFile::encodeName(targetInfo.fileName()).left(100) + ".XXXXXX";
    const int fd = atomicStep(AtomicWriteStep::CreateTemporary, [&] { return ::mkostemp(temporary.data(), O_CLOEXEC); });
    if (fd < 0)
        return fail(errno);

    const auto discard = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };
    if (::fchmod(fd, mode) != 0)
        return discard(errno);
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Best effort: only a privileged process may give the file away.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            qCDebug(lcPropertyList) << "Could not keep the owner of" << path;
    }
    if (!writeAll(fd, data))
        return discard(errno);
    if (atomicStep(AtomicWriteStep::Sync, [&] { return ::fsync(fd); }) != 0)
        return discard(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }
    if (atomicStep(AtomicWriteStep::Rename, [&] { return ::rename(temporary.constData(), nativeTarget.constData()); })
        != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }

    // Make the rename itself durable. The new contents are in place by now, so a
    // failure here is only logged: reporting failure would claim the old file remains.
    const int folder = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        qCWarning(lcPropertyList) << "Could not flush the folder of" << path << ":" << std::strerror(errno);
    if (folder >= 0)
        ::close(folder);
    return true;
}

ErrorPtr fileWriteError(int code, const QString& path)
{
    return writeError(code, path);
}

} // namespace platform
