#pragma once

// Permission tests that must also run as root (CI runs as root, and root
// reads and writes through any mode): while an UnprivilegedThread lives, the
// calling thread alone checks permissions as "nobody". Its real and
// file-system user and group become nobody's (so access() and open() judge
// as nobody would), its effective ids stay, so the test can put things back.
// The raw system calls change the calling thread only; the process's other
// threads keep root's rights. For an ordinary user it does nothing.
//
// Paths the test needs nobody to reach are given to reachable(): their
// folders up to the temporary root get o+x, the items themselves change
// owner to nobody. usable() is false, with the reason, when the ids could
// not be changed (no CAP_SETUID in this container): then skip and say so.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unprivilegedthread {

constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;

class UnprivilegedThread
{
public:
    UnprivilegedThread()
    {
        if (::geteuid() != 0)
            return;
        m_root = true;
        if (::syscall(SYS_setresgid, NobodyGroup, gid_t(-1), gid_t(-1)) != 0
            || ::syscall(SYS_setresuid, NobodyUser, uid_t(-1), uid_t(-1)) != 0) {
            m_reason = QStringLiteral("running as root without the right to change user ids (%1)")
                           .arg(QString::fromLocal8Bit(::strerror(errno)));
            restore();
            return;
        }
        (void)::syscall(SYS_setfsgid, NobodyGroup);
        (void)::syscall(SYS_setfsuid, NobodyUser);
        m_dropped = true;
    }
    ~UnprivilegedThread() { restore(); }
    UnprivilegedThread(const UnprivilegedThread&) = delete;
    UnprivilegedThread& operator=(const UnprivilegedThread&) = delete;

    bool usable() const { return m_reason.isEmpty(); }
    QString reasonUnusable() const { return m_reason; }
    bool isRoot() const { return m_root; }

    // Lets nobody reach the item (changing it to nobody's) through its
    // folders up to `below` (each given o+x). Call before the checks.
    void reachable(const QString& path, const QString& below) const
    {
        if (!m_root)
            return;
        withRootRights([&] {
            (void)::chown(QFile::encodeName(path).constData(), NobodyUser, NobodyGroup);
            for (QString folder = QFileInfo(path).path(); folder.startsWith(below) && folder.size() >= below.size();
                 folder = QFileInfo(folder).path()) {
                struct stat status {};
                if (::stat(QFile::encodeName(folder).constData(), &status) == 0)
                    (void)::chmod(QFile::encodeName(folder).constData(), (status.st_mode & 07777) | 0005);
                if (folder == below)
                    break;
            }
        });
    }

private:
    template<typename Work>
    void withRootRights(Work work) const
    {
        if (m_dropped) {
            (void)::syscall(SYS_setfsuid, 0);
            (void)::syscall(SYS_setfsgid, 0);
        }
        work();
        if (m_dropped) {
            (void)::syscall(SYS_setfsgid, NobodyGroup);
            (void)::syscall(SYS_setfsuid, NobodyUser);
        }
    }

    void restore()
    {
        if (!m_root)
            return;
        // The file-system ids first: only their own change back to root
        // gives the thread its file capabilities again. setresuid() sets the
        // file-system id to the effective one without giving them back.
        (void)::syscall(SYS_setfsuid, 0);
        (void)::syscall(SYS_setfsgid, 0);
        (void)::syscall(SYS_setresuid, uid_t(0), uid_t(-1), uid_t(-1));
        (void)::syscall(SYS_setresgid, gid_t(0), gid_t(-1), gid_t(-1));
        m_dropped = false;
    }

    bool m_root = false;
    bool m_dropped = false;
    QString m_reason;
};

} // namespace unprivilegedthread
