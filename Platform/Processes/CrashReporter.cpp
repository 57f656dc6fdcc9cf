#include "Platform/Processes/CrashReporter.h"

#include "Platform/Foundation/DescriptorWrite.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace crashreporter {

// What the handlers use: made before they are installed, read-only afterwards.
constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int SignalCount = sizeof Signals / sizeof Signals[0];
constexpr std::size_t HeaderCapacity = 4096;
constexpr std::size_t AlternateStackSize = 65536;
constexpr int MaximumFrames = 128;

int reportFd = -1;
char header[HeaderCapacity];
std::size_t headerLength = 0;
struct sigaction previousActions[SignalCount];
char alternateStack[AlternateStackSize];
std::atomic<CrashReporter*> startedReporter{nullptr};
std::atomic<bool> handling{false};

// ---- async-signal-safe helpers

void writeText(int fd, const char* text)
{
    (void)platform::writeAllToDescriptor(fd, text, std::strlen(text));
}

// Writes `value` in decimal with at least `width` digits.
void writeNumber(int fd, long long value, int width = 1)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 22);
    while (count < width && count < 22)
        digits[count++] = '0';
    char out[24];
    int length = 0;
    if (negative)
        out[length++] = '-';
    while (count > 0)
        out[length++] = digits[--count];
    (void)platform::writeAllToDescriptor(fd, out, static_cast<std::size_t>(length));
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// "yyyy-MM-dd HH:mm:ss +0000" from seconds since 1970 (days to a civil date
// by integer arithmetic alone).
void writeUtcTime(int fd, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    writeNumber(fd, year, 4);
    writeText(fd, "-");
    writeNumber(fd, month, 2);
    writeText(fd, "-");
    writeNumber(fd, day, 2);
    writeText(fd, " ");
    writeNumber(fd, rest / 3600, 2);
    writeText(fd, ":");
    writeNumber(fd, rest / 60 % 60, 2);
    writeText(fd, ":");
    writeNumber(fd, rest % 60, 2);
    writeText(fd, " +0000");
}

void handleFatalSignal(int signal)
{
    // A second fatal signal while writing (the report's own fault) goes
    // straight to the default action.
    if (!handling.exchange(true) && reportFd >= 0) {
        const int fd = reportFd;
        (void)platform::writeAllToDescriptor(fd, header, headerLength);
        writeText(fd, "Signal: ");
        writeNumber(fd, signal);
        writeText(fd, " (");
        writeText(fd, signalName(signal));
        writeText(fd, ")\nTime: ");
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        writeUtcTime(fd, static_cast<long long>(now.tv_sec));
        writeText(fd, "\nBacktrace:\n");
        void* frames[MaximumFrames];
        const int count = ::backtrace(frames, MaximumFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "\n");
    }
    // The default action, as if the reporter had not been there.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
}

// ---- the rest (not in a handler)

QByteArray headerText(const CrashReporter& reporter)
{
    const QString text = QStringLiteral("%1 crash report\nIdentifier: %2\nCompany: %3\nVersion: %4\nProcess: %1 [%5]\n")
                             .arg(reporter.applicationName(), reporter.applicationIdentifier(), reporter.companyName(),
                                  reporter.version())
                             .arg(::getpid());
    return text.toUtf8().left(static_cast<qsizetype>(HeaderCapacity));
}

void installHandlers()
{
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = AlternateStackSize;
    ::sigaltstack(&stack, nullptr);
    for (int i = 0; i < SignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        ::sigaction(Signals[i], &action, &previousActions[i]);
    }
}

void restoreHandlers()
{
    for (int i = 0; i < SignalCount; ++i)
        ::sigaction(Signals[i], &previousActions[i], nullptr);
}

// Opens a report file of this user's that is no link, for appending.
int openReport(const QString& path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// At a normal exit() while started: the unused file goes.
void stopAtExit()
{
    if (CrashReporter* reporter = startedReporter.load())
        reporter->stop();
}

} // namespace crashreporter

CrashReporterDelegate::~CrashReporterDelegate() = default;

CrashReporter::CrashReporter() = default;

CrashReporter::~CrashReporter()
{
    stop();
}

CrashReporter& CrashReporter::shared()
{
    static CrashReporter* reporter = new CrashReporter;  // lives to the end, for exit()
    return *reporter;
}

bool CrashReporter::setApplicationIdentifier(const QString& identifier)
{
    static const QRegularExpression hexadecimal(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hexadecimal.match(identifier).hasMatch())
        return false;
    m_identifier = identifier;
    return true;
}

QString CrashReporter::applicationName() const
{
    if (!m_applicationName.isEmpty())
        return m_applicationName;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Varnel") : name;
}

QString CrashReporter::version() const
{
    return m_version.isEmpty() ? QCoreApplication::applicationVersion() : m_version;
}

QString CrashReporter::reportsFolder() const
{
    return m_reportsFolder.isEmpty() ? StandardPaths::crashReportsFolder() : m_reportsFolder;
}

void CrashReporter::completeEarlierReports()
{
    m_completedReportPaths.clear();
    const QDir folder(reportsFolder());
    const QStringList names = folder.entryList({applicationName() + QStringLiteral("_*.crash")},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    const QByteArray heading = "\n" + applicationLogHeading().toUtf8();
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        const int fd = crashreporter::openReport(path, O_RDWR);
        if (fd < 0)
            continue;
        QFile file;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()
            || !file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            continue;
        }
        if (status.st_size == 0) {
            file.close();
            QFile::remove(path);
            continue;
        }
        const QByteArray content = file.readAll();
        if (content.contains(heading))
            continue;  // completed by an earlier start
        QString log = m_delegate ? m_delegate->applicationLogForCrashReporter(*this) : QString();
        QByteArray addition = heading + log.toUtf8();
        if (!addition.endsWith('\n'))
            addition += '\n';
        file.seek(file.size());
        if (file.write(addition) == addition.size())
            m_completedReportPaths << path;
    }
}

bool CrashReporter::start(ErrorPtr* error)
{
    CrashReporter* none = nullptr;
    if (m_started || !crashreporter::startedReporter.compare_exchange_strong(none, this))
        return false;
    m_started = true;
    // Loads what backtrace() needs now: the first call may load a library,
    // which a signal handler must not do.
    void* frame[1];
    ::backtrace(frame, 1);

    ErrorPtr folderError;
    const QString folder = reportsFolder();
    StandardPaths::ensureFolder(folder, &folderError);
    completeEarlierReports();

    const QString stem = applicationName() + u'_'
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    int fd = -1;
    QString path;
    int savedErrno = 0;
    for (int attempt = 1; attempt < 100 && fd < 0; ++attempt) {
        path = QDir(folder).filePath(stem + (attempt > 1 ? QStringLiteral("_%1").arg(attempt) : QString())
                                     + QStringLiteral(".crash"));
        fd = crashreporter::openReport(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
        savedErrno = errno;
        if (fd < 0 && savedErrno != EEXIST)
            break;
    }
    crashreporter::reportFd = fd;
    m_currentReportPath = fd >= 0 ? path : QString();
    const QByteArray header = crashreporter::headerText(*this);
    std::memcpy(crashreporter::header, header.constData(), static_cast<std::size_t>(header.size()));
    crashreporter::headerLength = static_cast<std::size_t>(header.size());
    crashreporter::handling = false;
    crashreporter::installHandlers();

    static const bool registered = std::atexit(crashreporter::stopAtExit) == 0;
    Q_UNUSED(registered);

    if (fd < 0) {
        setError(error, folderError ? folderError
                                    : Error::create(POSIXErrorDomain, savedErrno,
                                                    {{FilePathErrorKey, Value(path)}}));
        return false;
    }
    return true;
}

void CrashReporter::stop()
{
    if (!m_started)
        return;
    crashreporter::restoreHandlers();
    const int fd = crashreporter::reportFd;
    crashreporter::reportFd = -1;
    if (fd >= 0) {
        struct stat status {};
        const bool unused = ::fstat(fd, &status) == 0 && status.st_size == 0;
        ::close(fd);
        if (unused)
            QFile::remove(m_currentReportPath);
    }
    m_currentReportPath.clear();
    m_started = false;
    crashreporter::startedReporter = nullptr;
}

} // namespace platform
