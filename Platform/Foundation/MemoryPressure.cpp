#include "Platform/Foundation/MemoryPressure.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSourceFileDescriptor.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Logging.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace detail {

struct MemoryPressureSubscriber
{
    // Held while the handler runs; recursive so that a handler may end its
    // own subscription.
    std::recursive_mutex callMutex;
    std::shared_ptr<const std::function<void()>> handler;   // null once ended
};

} // namespace detail

namespace memorypressure {

struct Registry
{
    std::mutex mutex;
    std::vector<std::shared_ptr<detail::MemoryPressureSubscriber>> subscribers;
    std::once_flag started;
    QString file;
    std::shared_ptr<DispatchSourceFileDescriptor> source;
};

Registry& registry()
{
    static Registry* shared = new Registry;   // the watched file stays open for the life of the process
    return *shared;
}

void deliver()
{
    std::vector<std::shared_ptr<detail::MemoryPressureSubscriber>> subscribers;
    {
        std::lock_guard lock(registry().mutex);
        subscribers = registry().subscribers;
    }
    for (const auto& subscriber : subscribers) {
        std::lock_guard call(subscriber->callMutex);
        // A copy: the handler may end its subscription while it runs.
        const auto handler = subscriber->handler;
        if (handler)
            invokeCatchingExceptions(*handler, QStringLiteral("memory-pressure handler"));
    }
}

void end(const std::shared_ptr<detail::MemoryPressureSubscriber>& subscriber)
{
    {
        std::lock_guard lock(registry().mutex);
        std::erase(registry().subscribers, subscriber);
    }
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard call(subscriber->callMutex);   // waits for a run on another thread
        handler = std::move(subscriber->handler);
    }
}

// The kernel writes a blank in a mountinfo field as "\040", a backslash as "\134".
QString decodeMountInfoField(QStringView field)
{
    const auto isOctal = [](QChar c) { return c >= u'0' && c <= u'7'; };
    QString decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == u'\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            decoded += QChar(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
            continue;
        }
        decoded += field[i];
    }
    return decoded;
}

QString readProcFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

// Opens `path` and writes a trigger to it; -1 with the reason when refused.
int openTrigger(const QString& path, QString* reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // The kernel reads the trigger as a C string: the terminating zero is written too.
    for (const char* trigger : {"some 150000 1000000", "some 300000 2000000"}) {
        if (::write(fd, trigger, std::strlen(trigger) + 1) >= 0)
            return fd;
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        if (errno != EINVAL)   // EINVAL: a 1-second window needs CAP_SYS_RESOURCE
            break;
    }
    ::close(fd);
    return -1;
}

} // namespace memorypressure

MemoryPressure::Subscription::Subscription(std::shared_ptr<detail::MemoryPressureSubscriber> subscriber)
    : m_subscriber(std::move(subscriber))
{
}

MemoryPressure::Subscription::Subscription(Subscription&& other) noexcept = default;

MemoryPressure::Subscription& MemoryPressure::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_subscriber = std::move(other.m_subscriber);
    }
    return *this;
}

MemoryPressure::Subscription::~Subscription()
{
    reset();
}

void MemoryPressure::Subscription::reset()
{
    if (auto subscriber = std::move(m_subscriber))
        memorypressure::end(subscriber);
}

MemoryPressure::Subscription MemoryPressure::subscribe(std::function<void()> handler)
{
    auto subscriber = std::make_shared<detail::MemoryPressureSubscriber>();
    subscriber->handler = std::make_shared<const std::function<void()>>(std::move(handler));
    std::lock_guard lock(memorypressure::registry().mutex);
    memorypressure::registry().subscribers.push_back(subscriber);
    return Subscription(std::move(subscriber));
}

void MemoryPressure::simulatePressure()
{
    memorypressure::deliver();
}

bool MemoryPressure::startMonitoring()
{
    auto& registry = memorypressure::registry();
    std::call_once(registry.started, [&registry] {
        const QStringList candidates = pressureFileCandidates(memorypressure::readProcFile("/proc/self/cgroup"),
                                                              memorypressure::readProcFile("/proc/self/mountinfo"));
        QStringList refusals;
        for (const QString& path : candidates) {
            QString reason;
            const int fd = memorypressure::openTrigger(path, &reason);
            if (fd < 0) {
                refusals << QStringLiteral("%1: %2").arg(path, reason);
                continue;
            }
            auto source = DispatchSourceFileDescriptor::create(fd, DispatchQueue::global(DispatchQueue::Priority::High),
                                                               DispatchSourceFileDescriptor::Condition::Urgent);
            source->setEventHandler([] {
                qCDebug(lcFoundation) << "memory pressure";
                memorypressure::deliver();
            });
            source->resume();
            {
                std::lock_guard lock(registry.mutex);
                registry.file = path;
                registry.source = std::move(source);
            }
            qCInfo(lcFoundation).noquote() << "Memory pressure is watched through" << path;
            return;
        }
        qCInfo(lcFoundation).noquote() << "Memory pressure is not watched (" + refusals.join(QStringLiteral("; "))
                                              + "); caches keep to their limits alone";
    });
    std::lock_guard lock(registry.mutex);
    return !registry.file.isEmpty();
}

QString MemoryPressure::monitoredFile()
{
    std::lock_guard lock(memorypressure::registry().mutex);
    return memorypressure::registry().file;
}

QString MemoryPressure::cgroupV2Path(const QString& procSelfCgroup)
{
    for (const QStringView line : QStringView(procSelfCgroup).split(u'\n')) {
        if (line.startsWith(u"0::"))
            return line.mid(3).toString();
    }
    return {};
}

QString MemoryPressure::cgroupV2Folder(const QString& mountInfo, const QString& cgroupPath)
{
    if (!cgroupPath.startsWith(u'/'))
        return {};
    for (const QStringView line : QStringView(mountInfo).split(u'\n')) {
        // "36 25 0:30 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw"
        const auto fields = line.split(u' ', Qt::SkipEmptyParts);
        const auto separator = fields.indexOf(u"-");
        if (separator < 5 || separator + 1 >= fields.size() || fields[separator + 1] != u"cgroup2")
            continue;
        const QString root = memorypressure::decodeMountInfoField(fields[3]);
        QString mountPoint = memorypressure::decodeMountInfoField(fields[4]);
        // The mount shows the hierarchy from `root` down; the cgroup must lie inside it.
        QString relative;
        if (root == u"/")
            relative = cgroupPath;
        else if (cgroupPath == root || cgroupPath.startsWith(root + u'/'))
            relative = cgroupPath.mid(root.size());
        else
            continue;
        while (mountPoint.size() > 1 && mountPoint.endsWith(u'/'))
            mountPoint.chop(1);
        if (relative.isEmpty() || relative == u"/")
            return mountPoint;
        return mountPoint == u"/" ? relative : mountPoint + relative;
    }
    return {};
}

QStringList MemoryPressure::pressureFileCandidates(const QString& procSelfCgroup, const QString& mountInfo)
{
    QStringList candidates;
    const QString path = cgroupV2Path(procSelfCgroup);
    if (!path.isNull()) {
        const QString folder = cgroupV2Folder(mountInfo, path);
        if (!folder.isNull())
            candidates << folder + QStringLiteral("/memory.pressure");
    }
    candidates << QStringLiteral("/proc/pressure/memory");
    return candidates;
}

} // namespace platform
