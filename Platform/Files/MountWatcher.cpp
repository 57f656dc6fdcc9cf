#include "Platform/Files/MountWatcher.h"

#include "Platform/Files/MountTable.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads the table from its start to its end: the kernel takes the flag down
// for this open file once it has been read again.
void readWhole(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
}

} // namespace

QString MountWatcher::didChangeNotification()
{
    return QStringLiteral("PlatformMountTableDidChangeNotification");
}

MountWatcher::MountWatcher(const QString& path)
{
    const QString table = path.isEmpty() ? MountTable::sources().mountInfoPath : path;
    m_fd = ::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    readWhole(m_fd);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { tableFlagged(); });
}

MountWatcher::~MountWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

MountWatcher& MountWatcher::shared()
{
    static MountWatcher watcher;
    return watcher;
}

void MountWatcher::tableFlagged()
{
    readWhole(m_fd);
    ++m_changes;
    NotificationCenter::defaultCenter()->postNotification(didChangeNotification(), nullptr);
}

} // namespace platform
