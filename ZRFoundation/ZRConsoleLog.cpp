#include "ZRFoundation/ZRConsoleLog.h"

#include "Platform/Foundation/DescriptorWrite.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrconsolelog {

struct State
{
    std::mutex mutex;
    QString path;
    int fd = -1;
    std::int64_t size = 0;
    QtMessageHandler previousHandler = nullptr;
    // Standard error as it was, and the copying thread's ends.
    int savedStandardError = -1;
    int pipeRead = -1;
    int stopEvent = -1;
    std::thread copier;
};

State& state()
{
    static State s;
    return s;
}

std::atomic<bool> installed{false};

// Opens the file of `path` without following a link at the file or at its
// folder; -1 when either is a link or cannot be opened.
int openWithoutLinks(const QString& path, int flags, mode_t mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    const int fd = ::openat(folderFd, QFile::encodeName(info.fileName()).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    ::close(folderFd);
    return fd;
}

// Under the mutex: moves the full file aside and starts a new one.
void rotateLocked(State& s)
{
    const QByteArray current = QFile::encodeName(s.path);
    const QByteArray previous = current + ".1";
    ::close(s.fd);
    s.fd = -1;
    ::rename(current.constData(), previous.constData());
    s.fd = openWithoutLinks(s.path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    s.size = 0;
}

void appendLocked(State& s, const char* data, std::size_t length)
{
    if (s.fd < 0 || length == 0)
        return;
    if (s.size > 0 && s.size + static_cast<std::int64_t>(length) > ZRConsoleLog::RotationSize)
        rotateLocked(s);
    if (s.fd < 0)
        return;
    (void)platform::writeAllToDescriptor(s.fd, data, length);
    s.size += static_cast<std::int64_t>(length);
}

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    const QByteArray line = QStringLiteral("%1 %2[%3] %4%5: %6\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                     QCoreApplication::applicationName())
                                .arg(::getpid())
                                .arg(QString::fromLatin1(typeName(type)),
                                     context.category && qstrcmp(context.category, "default") != 0
                                         ? QStringLiteral(" ") + QString::fromLatin1(context.category)
                                         : QString(),
                                     message)
                                .toUtf8();
    QtMessageHandler previous = nullptr;
    int standardError = 2;
    {
        std::lock_guard lock(s.mutex);
        appendLocked(s, line.constData(), static_cast<std::size_t>(line.size()));
        previous = s.previousHandler;
        if (s.savedStandardError >= 0)
            standardError = s.savedStandardError;
    }
    // Standard error still hears the message: the original one, so that the
    // copying thread does not put it into the log a second time.
    if (standardError != 2 || !previous)
        (void)platform::writeAllToDescriptor(standardError, line.constData(), static_cast<std::size_t>(line.size()));
    else
        previous(type, context, message);
}

// Passes what arrives on the pipe to the original standard error and the log,
// until told to stop; what is still in the pipe then is passed on first.
void copyStandardError(int pipeRead, int stopEvent, int original)
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{pipeRead, POLLIN, 0}, {stopEvent, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const bool stopping = fds[1].revents != 0;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = ::read(pipeRead, buffer, sizeof buffer);
            if (got > 0) {
                (void)platform::writeAllToDescriptor(original, buffer, static_cast<std::size_t>(got));
                State& s = state();
                std::lock_guard lock(s.mutex);
                appendLocked(s, buffer, static_cast<std::size_t>(got));
                continue;  // drain before stopping
            }
            if (got == 0)
                return;
        }
        if (stopping)
            return;
    }
}

} // namespace zrconsolelog

QString ZRConsoleLog::defaultPath()
{
    return platform::StandardPaths::stateHome() + QStringLiteral("/Varnel/Console/console.log");
}

bool ZRConsoleLog::install(const QString& path, bool copyStandardError)
{
    using namespace zrconsolelog;
    uninstall();
    if (!platform::StandardPaths::ensureFolder(QFileInfo(path).absolutePath(), nullptr))
        return false;
    const int fd = openWithoutLinks(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    ::fchmod(fd, 0600);

    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.path = path;
        s.fd = fd;
        s.size = status.st_size;
    }
    if (copyStandardError) {
        int ends[2];
        const int original = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        const int stop = ::eventfd(0, EFD_CLOEXEC);
        if (original >= 0 && stop >= 0 && ::pipe2(ends, O_CLOEXEC) == 0) {
            ::dup2(ends[1], 2);
            ::close(ends[1]);
            std::lock_guard lock(s.mutex);
            s.savedStandardError = original;
            s.pipeRead = ends[0];
            s.stopEvent = stop;
            s.copier = std::thread(zrconsolelog::copyStandardError, ends[0], stop, original);
        } else {
            if (original >= 0)
                ::close(original);
            if (stop >= 0)
                ::close(stop);
        }
    }
    s.previousHandler = qInstallMessageHandler(messageHandler);
    installed = true;
    return true;
}

void ZRConsoleLog::uninstall()
{
    using namespace zrconsolelog;
    if (!installed.exchange(false))
        return;
    State& s = state();
    qInstallMessageHandler(s.previousHandler);
    std::thread copier;
    int original = -1;
    {
        std::lock_guard lock(s.mutex);
        copier = std::move(s.copier);
        original = s.savedStandardError;
    }
    if (original >= 0) {
        // Standard error is the original again; the thread passes on what is
        // still in the pipe and ends.
        ::fflush(stderr);
        ::dup2(original, 2);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t signalled = ::write(s.stopEvent, &one, sizeof one);
        if (copier.joinable())
            copier.join();
    }
    std::lock_guard lock(s.mutex);
    for (int* fd : {&s.fd, &s.savedStandardError, &s.pipeRead, &s.stopEvent}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    s.path.clear();
    s.size = 0;
    s.previousHandler = nullptr;
}

bool ZRConsoleLog::isInstalled()
{
    return zrconsolelog::installed;
}

QString ZRConsoleLog::currentPath()
{
    zrconsolelog::State& s = zrconsolelog::state();
    std::lock_guard lock(s.mutex);
    return s.path;
}

void ZRConsoleLog::appendText(const QByteArray& text)
{
    zrconsolelog::State& s = zrconsolelog::state();
    std::lock_guard lock(s.mutex);
    zrconsolelog::appendLocked(s, text.constData(), static_cast<std::size_t>(text.size()));
}
