#include "ZRFoundation/ZRGatherConsoleLogOperation.h"

#include "ZRFoundation/ZRConsoleLog.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/ConditionLock.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringConverter>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>

#include <systemd/sd-journal.h>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrgatherconsolelogoperation {

// A file of more bytes than this cannot hold fewer characters than the limit.
constexpr qint64 MaximumFallbackBytes = ZRGatherConsoleLogOperation::MaximumFallbackLength * 4 + 4;

// The date in the local time zone, as the platform describes calendar dates.
QString localDescription(platform::Date date)
{
    const int offset = platform::TimeZone::system().secondsFromGMT(date);
    const qint64 milliseconds = static_cast<qint64>(std::floor(date.timeIntervalSince1970())) * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone(offset));
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// The field's value, when the entry has it.
std::optional<QByteArray> journalField(sd_journal* journal, const char* field)
{
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, field, &data, &length) < 0)
        return std::nullopt;
    const QByteArray whole(static_cast<const char*>(data), static_cast<qsizetype>(length));
    const qsizetype equals = whole.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return whole.mid(equals + 1);
}

// The text of the bytes: a byte-order mark decides, else UTF-8 when the bytes
// are valid UTF-8, else Latin-1.
QString decodeText(const QByteArray& bytes)
{
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace zrgatherconsolelogoperation

ZRSystemLogSource::~ZRSystemLogSource() = default;

namespace zrgatherconsolelogoperation {

// The user's journal, when a file of it can be read; null otherwise.
sd_journal* openJournal()
{
    sd_journal* journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_CURRENT_USER) < 0 || !journal)
        return nullptr;
    // Opening succeeds without any file to read: that is a journal that
    // cannot be queried either.
    uint64_t usage = 0;
    if (sd_journal_get_usage(journal, &usage) < 0 || usage == 0) {
        sd_journal_close(journal);
        return nullptr;
    }
    return journal;
}

} // namespace zrgatherconsolelogoperation

bool ZRJournalLogSource::isAvailable()
{
    sd_journal* journal = zrgatherconsolelogoperation::openJournal();
    if (journal)
        sd_journal_close(journal);
    return journal != nullptr;
}

bool ZRJournalLogSource::walkEntries(platform::Date from, const std::function<bool(const ZRSystemLogEntry&)>& visit,
                                     const std::function<bool()>& cancelled)
{
    using namespace zrgatherconsolelogoperation;
    sd_journal* journal = openJournal();
    if (!journal)
        return false;
    const double since1970 = std::max(0.0, from.timeIntervalSince1970());
    sd_journal_seek_realtime_usec(journal, static_cast<uint64_t>(since1970 * 1e6));
    while (!(cancelled && cancelled()) && sd_journal_next(journal) > 0) {
        ZRSystemLogEntry entry;
        uint64_t microseconds = 0;
        if (sd_journal_get_realtime_usec(journal, &microseconds) >= 0)
            entry.time = platform::Date::fromTimeIntervalSince1970(static_cast<double>(microseconds) / 1e6);
        if (const auto priority = journalField(journal, "PRIORITY")) {
            bool ok = false;
            const int level = priority->toInt(&ok);
            if (ok && level >= 0 && level <= 7)
                entry.level = level;
        }
        if (const auto message = journalField(journal, "MESSAGE"))
            entry.message = QString::fromUtf8(*message);
        for (const char* field : {"SYSLOG_IDENTIFIER", "_COMM"}) {
            if (const auto sender = journalField(journal, field))
                entry.senders << QString::fromUtf8(*sender);
        }
        if (!visit(entry))
            break;
    }
    sd_journal_close(journal);
    return true;
}

const platform::Class& ZRGatherConsoleLogOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRGatherConsoleLogOperation>(QStringLiteral("ZRGatherConsoleLogOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRGatherConsoleLogOperation);

ZRGatherConsoleLogOperation::ZRGatherConsoleLogOperation(const QString& appName, std::int32_t processID)
    : m_appName(appName)
    , m_processID(processID)
    , m_source(std::make_shared<ZRJournalLogSource>())
    , m_consoleLogPath(ZRConsoleLog::defaultPath())
{
}

ZRGatherConsoleLogOperation::~ZRGatherConsoleLogOperation() = default;

QString ZRGatherConsoleLogOperation::logResults() const
{
    std::lock_guard lock(m_mutex);
    return m_logResults;
}

void ZRGatherConsoleLogOperation::setLogResults(const QString& results)
{
    std::lock_guard lock(m_mutex);
    m_logResults = results;
}

void ZRGatherConsoleLogOperation::main()
{
    setLogResults(gatherConsoleLog());
}

QString ZRGatherConsoleLogOperation::gatherConsoleLog()
{
    const platform::Date now = m_now.value_or(platform::Date::now());
    const platform::Date from = now.addingTimeInterval(-3600.0);
    QString text = gatherConsoleLogViaSystemLog(m_appName, from);
    if (text.isNull() && !isCancelled())
        text = readConsoleLogFile();
    return text;
}

QString ZRGatherConsoleLogOperation::gatherConsoleLogViaSystemLog(const QString& sender, platform::Date from)
{
    if (!m_source)
        return QString();
    QString text(QLatin1String(""));
    const auto visit = [&](const ZRSystemLogEntry& entry) {
        const bool fromSender = std::any_of(entry.senders.begin(), entry.senders.end(), [&](const QString& name) {
            return name.contains(sender, Qt::CaseInsensitive);
        });
        if (!fromSender || !entry.time || !entry.level || !entry.message || *entry.time < from)
            return true;
        // "%@[%s]: %s\n"
        text += zrgatherconsolelogoperation::localDescription(*entry.time) + u'[' + QString::number(*entry.level)
                + QStringLiteral("]: ") + *entry.message + u'\n';
        return !isCancelled();
    };
    if (!m_source->walkEntries(from, visit, [this] { return isCancelled(); }))
        return QString();
    return text;
}

QString ZRGatherConsoleLogOperation::readConsoleLogFile() const
{
    using namespace zrgatherconsolelogoperation;
    if (m_consoleLogPath.isEmpty())
        return QString();
    // Neither the file nor its folder is followed through a link, and only a
    // regular file of the user's is read.
    const QFileInfo info(m_consoleLogPath);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return QString();
    const int fd = ::openat(folder, QFile::encodeName(info.fileName()).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    if (fd < 0)
        return QString();
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        ::close(fd);
        return QString();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QString();
    }
    const QByteArray bytes = file.read(MaximumFallbackBytes);
    if (file.error() != QFileDevice::NoError)
        return QString();
    QString text = decodeText(bytes);
    if (text.size() > MaximumFallbackLength)
        text.truncate(MaximumFallbackLength);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QString ZRGatherConsoleLogOperation::gatherWithin(const std::shared_ptr<ZRGatherConsoleLogOperation>& operation,
                                                  double seconds)
{
    QString answer(QLatin1String(""));
    if (!operation)
        return answer;
    // The lock outlives a wait that gives up: the block still holds it.
    auto lock = std::make_shared<platform::ConditionLock>(0);
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default)->async([lock, operation] {
        lock->lockWhenCondition(0);
        operation->start();
        lock->unlockWithCondition(1);
    });
    if (lock->lockWhenConditionBeforeDate(1, platform::Date::now().addingTimeInterval(seconds))) {
        answer = operation->logResults();
        lock->unlockWithCondition(0);
    } else {
        operation->cancel();
    }
    return answer;
}
