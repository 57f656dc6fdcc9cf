#include "StandIns/Library/ImportCopies.h"

#include "StandIns/Library/StandInLibraryLogging.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace standin {

namespace importcopies {

// Copies of at least this size are started on their way to the disk as soon
// as they are made; smaller ones wait for the one flush.
constexpr off_t EarlyWriteOutBytes = off_t(1) << 20;

template <class Call>
auto retryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // 0 or the errno of close(), which can be where a write error shows.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Copies all of `in` into the empty `out`. 0 or an errno.
int copyData(int in, int out)
{
    // Shared blocks where the file system has them: nothing to copy or write.
    if (::ioctl(out, FICLONE, in) == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // Not between these two files: read and write from where it got to.
        if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS && errno != EBADF
            && errno != EPERM)
            return errno;
        break;
    }
    constexpr std::size_t BufferSize = std::size_t(1) << 20;
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (;;) {
        const ssize_t got = retryOnInterrupt([&] { return ::read(in, buffer.get(), BufferSize); });
        if (got <= 0)
            return got < 0 ? errno : 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                retryOnInterrupt([&] { return ::write(out, buffer.get() + done, std::size_t(got - done)); });
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += written;
        }
    }
}

QString reasonFor(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace importcopies

namespace ic = importcopies;

bool ImportCopies::copy(const QString& source, const QString& destination, QString* failure)
{
    const auto fail = [&](int error) {
        if (failure)
            *failure = ic::reasonFor(error);
        return false;
    };
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    ic::Descriptor in(::open(from.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid())
        return fail(errno);
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return fail(errno);
    if (!S_ISREG(status.st_mode))
        return fail(EINVAL);
    if (m_watch < 0) {
        const QByteArray folder = QFile::encodeName(QFileInfo(destination).path());
        m_watch = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ic::Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.isValid())
        return fail(errno);
    int error = ic::copyData(in.get(), out.get());
    if (!error && ::fchmod(out.get(), status.st_mode & 0777) != 0)
        error = errno;
    // The disk starts on a large copy now, while the next files are copied.
    if (!error && status.st_size >= ic::EarlyWriteOutBytes)
        (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (const int closed = out.close(); !error)
        error = closed;
    if (error) {
        ::unlink(to.constData());
        return fail(error);
    }
    m_unflushed.append(destination);
    return true;
}

ImportCopies::~ImportCopies()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

std::vector<std::size_t> ImportCopies::flush()
{
    std::vector<std::size_t> lost;
    // One wait for the whole file system (the copies all go to one library)
    // instead of one per file, each of which flushed the disk's cache. It
    // answers an error when anything failed to be written out since the
    // watch was opened; only then is each copy flushed on its own, to find
    // the ones that failed. Either way a copy that is gone is lost.
    const int watch = std::exchange(m_watch, -1);
    const bool written = watch >= 0 && ic::retryOnInterrupt([&] { return ::syncfs(watch); }) == 0;
    if (watch >= 0)
        ::close(watch);
    for (qsizetype i = 0; i < m_unflushed.size(); ++i) {
        const QByteArray path = QFile::encodeName(m_unflushed[i]);
        ic::Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        int error = file.isValid() ? 0 : errno;
        if (!error && !written && ic::retryOnInterrupt([&] { return ::fdatasync(file.get()); }) != 0)
            error = errno;
        if (error) {
            qCWarning(lcImport).noquote() << "Cannot write" << m_unflushed[i] << "to the disk:" << ic::reasonFor(error);
            ::unlink(path.constData());
            lost.push_back(std::size_t(i));
        }
    }
    m_unflushed.clear();
    return lost;
}

} // namespace standin
