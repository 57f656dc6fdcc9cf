#include "ZRFoundation/ZRLog.h"

#include "ZRFoundation/ZRLogFiles_p.h"
#include "ZRFoundation/ZRObjectAdditions.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString AllKey = QStringLiteral("all");

QSet<QString> keysFromDefaults(const platform::UserDefaults& defaults)
{
    QSet<QString> keys;
    for (const platform::Value& key : objectAsArray(defaults.objectForKey(QStringLiteral("ZRDebug")))) {
        if (key.isString())
            keys.insert(key.string());
    }
    return keys;
}

} // namespace

ZRLog::ZRLog(const QString& filePath)
    : ZRLog(filePath, *platform::UserDefaults::standardUserDefaults())
{
}

ZRLog::ZRLog(const QString& filePath, const platform::UserDefaults& defaults)
    : m_logFilePath(filePath)
    , m_enabledKeys(keysFromDefaults(defaults))
{
}

ZRLog::~ZRLog()
{
    closeLog();
}

bool ZRLog::isLineEnabled(const QString& key) const
{
    return m_enabledKeys.contains(key) || m_enabledKeys.contains(AllKey);
}

void ZRLog::logWithKey(const QString& key, const QString& message)
{
    if (!isLineEnabled(key))
        return;
    // The zone is the local one of the moment, as for every line.
    const platform::TimeZone zone = platform::TimeZone::system();
    if (!m_dateFormatter) {
        m_dateFormatter = std::make_unique<platform::DateFormatter>(QStringLiteral("yy-MM-dd HH:mm:ss.SSS "),
                                                                    QStringLiteral("en_US_POSIX"), zone);
    } else if (m_dateFormatter->timeZone() != zone) {
        m_dateFormatter->setTimeZone(zone);
    }
    QByteArray line = m_dateFormatter->stringFromDate(platform::Date::now()).toUtf8();
    line += message.toUtf8();
    line += '\n';
    // One write for the whole line, so that a line is never split in the file.
    writeBytes(line);
}

void ZRLog::logWithKey(const QString& key, const QString& format, const std::vector<platform::FormatArgument>& arguments)
{
    if (!isLineEnabled(key))
        return;
    logWithKey(key, platform::formatArguments(format, arguments));
}

void ZRLog::logMessage(const QString& message)
{
    logWithKey(AllKey, message);
}

void ZRLog::logData(const QByteArray& data)
{
    writeBytes(data);
}

bool ZRLog::isKeyEnabled(const QString& key) const
{
    return m_enabledKeys.contains(key);
}

void ZRLog::setKey(const QString& key, bool enabled)
{
    if (enabled)
        m_enabledKeys.insert(key);
    else
        m_enabledKeys.remove(key);
}

void ZRLog::setAppendToLog(bool append)
{
    if (append != m_appendToLog)
        m_appendToLog = append;
}

void ZRLog::openLog()
{
    if (m_descriptor >= 0)
        return;
    const QByteArray native = QFile::encodeName(m_logFilePath);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    flags |= m_appendToLog ? O_APPEND : O_TRUNC;
    int fd;
    do {
        fd = ::open(native.constData(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    m_descriptor = fd;
}

void ZRLog::closeLog()
{
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
}

void ZRLog::clearLog()
{
    closeLog();
    zrlogfiles::removeFile(m_logFilePath);  // there may be none
}

void ZRLog::writeBytes(const QByteArray& bytes)
{
    openLog();
    if (m_descriptor < 0)
        return;  // lost; the next line tries to open the file again
    if (!zrlogfiles::writeAll(m_descriptor, bytes) && !m_failureReported) {
        m_failureReported = true;
        qCWarning(zrlogfiles::lcLogFiles, "Cannot write to debug log %s: %s", qUtf8Printable(m_logFilePath),
                  qUtf8Printable(qt_error_string(errno)));
    }
}

namespace ZRLogDetail {

ZRLog* sharedLog()
{
    // The set-up step that would create the shared log creates none here.
    return nullptr;
}

} // namespace ZRLogDetail
