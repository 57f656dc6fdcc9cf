// Every process of a suite that links this gets a session bus of its own:
// the stand-ins it launches own shared bus names ("com.apple.iPhoto",
// "com.apple.Aperture"), which tests of other suites running at the same time
// may want too. Started before the first test, so that nothing has connected
// to the shared bus by then; the stand-ins inherit its address.
//
// The daemon is started with posix_spawn rather than QProcess: QProcess
// starts its child with vfork semantics, and under ThreadSanitizer the child's
// calls into the sanitizer's runtime (in the parent's memory) leave the main
// thread's lock tracking off for the rest of the run, so that every later test
// reports races on data guarded by locks the main thread holds.

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standinprivatebus {

class PrivateSessionBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A child process of a test that must share its parent's bus.
        if (qEnvironmentVariableIsSet("VARNEL_KEEP_SESSION_BUS"))
            return;
        int output[2] = {-1, -1};
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0) << "pipe: " << errno;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char program[] = "dbus-daemon";
        char session[] = "--session";
        char noFork[] = "--nofork";
        char printAddress[] = "--print-address=1";
        char* argv[] = {program, session, noFork, printAddress, nullptr};
        const int spawned = ::posix_spawnp(&m_daemon, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(output[0]);
            m_daemon = -1;
            FAIL() << "cannot start dbus-daemon: " << spawned;
        }
        QByteArray address;
        while (!address.contains('\n')) {
            pollfd ready{output[0], POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0)
                break;
            char buffer[256];
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            address.append(buffer, got);
        }
        ::close(output[0]);
        ASSERT_FALSE(address.trimmed().isEmpty()) << "dbus-daemon gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    }

    void TearDown() override
    {
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGKILL);
            int status = 0;
            (void)::waitpid(m_daemon, &status, 0);
            m_daemon = -1;
        }
    }

private:
    pid_t m_daemon = -1;
};

const ::testing::Environment* const privateSessionBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

} // namespace standinprivatebus
