#include "Platform/Processes/RunningApplications.h"

#include "Platform/AppleEvents/AEBusNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace platform {

namespace runningapplications {

// Fields of /proc/<pid>/stat after the command name (which may hold spaces
// and parentheses, so it is skipped up to its last ')'). Field 3 (state) is
// index 0.
std::optional<QList<QByteArray>> statFields(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return text.mid(close + 1).trimmed().split(' ');
}

// Children launched here that have not been waited for, and those reaped.
struct Children
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<pid_t> running;
};

Children& children()
{
    static Children* shared = new Children; // reaper threads may outlive static destruction
    return *shared;
}

void reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runningapplications::Children& all = runningapplications::children();
    std::lock_guard lock(all.mutex);
    all.running.erase(pid);
    all.changed.notify_all();
}

const QString& processIDNamePrefix()
{
    static const QString prefix = platform::aebus::busNameForProcessID(0).chopped(1);
    return prefix;
}

std::optional<RunningApplication> describe(pid_t pid)
{
    const auto identity = RunningApplications::identityOfProcess(pid);
    if (!identity)
        return std::nullopt;
    RunningApplication result;
    result.identity = *identity;
    result.parentPid = RunningApplications::parentOfProcess(pid);
    result.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // <bundle>/Contents/MacOS/<executable>
    const QString macos = QFileInfo(result.executablePath).path();
    const QString contents = QFileInfo(macos).path();
    if (QFileInfo(macos).fileName() == QLatin1String("MacOS")
        && QFileInfo(contents).fileName() == QLatin1String("Contents")) {
        result.application = ApplicationRegistry::applicationAtPath(QFileInfo(contents).path());
        if (result.application && result.application->executablePath != result.executablePath)
            result.application.reset();
    }
    return result;
}

template <class Match>
std::optional<RunningApplication> findApplication(Match match)
{
    for (auto& application : RunningApplications::runningApplications()) {
        if (application.application && match(*application.application))
            return std::move(application);
    }
    return std::nullopt;
}

} // namespace runningapplications

std::optional<ProcessIdentity> RunningApplications::identityOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto fields = runningapplications::statFields(pid);
    // starttime is field 22, index 19 here; a zombie is gone as far as callers care.
    if (!fields || fields->size() < 20 || fields->at(0) == "Z" || fields->at(0) == "X")
        return std::nullopt;
    bool ok = false;
    const std::uint64_t start = fields->at(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcessIdentity{pid, start};
}

pid_t RunningApplications::parentOfProcess(pid_t pid)
{
    const auto fields = runningapplications::statFields(pid);
    if (!fields || fields->size() < 2)
        return 0;
    return static_cast<pid_t>(fields->at(1).toInt());
}

bool RunningApplications::isSameProcessAlive(const ProcessIdentity& identity)
{
    const auto now = identityOfProcess(identity.pid);
    return now && *now == identity;
}

std::vector<RunningApplication> RunningApplications::runningApplications()
{
    std::vector<RunningApplication> result;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return result;
    const QStringList names = bus->registeredServiceNames().value();
    const QString& prefix = runningapplications::processIDNamePrefix();
    std::set<pid_t> pids;
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const int pid = name.mid(prefix.size()).toInt(&ok);
        // Only a name owned by that very process counts: another could claim it.
        if (ok && pid > 0 && static_cast<int>(bus->servicePid(name).value()) == pid)
            pids.insert(pid);
    }
    for (pid_t pid : pids) {
        if (auto application = runningapplications::describe(pid))
            result.push_back(std::move(*application));
    }
    return result;
}

std::optional<RunningApplication> RunningApplications::applicationWithProcessID(pid_t pid)
{
    for (auto& application : runningApplications()) {
        if (application.identity.pid == pid)
            return std::move(application);
    }
    return std::nullopt;
}

std::optional<RunningApplication> RunningApplications::applicationWithBundleIdentifier(const QString& bundleIdentifier)
{
    return runningapplications::findApplication([&](const ApplicationRecord& record) {
        return record.bundleIdentifier.compare(bundleIdentifier, Qt::CaseInsensitive) == 0;
    });
}

std::optional<RunningApplication> RunningApplications::applicationWithName(const QString& name)
{
    return runningapplications::findApplication([&](const ApplicationRecord& record) { return record.name == name; });
}

std::optional<RunningApplication> RunningApplications::applicationWithSignature(FourCharCode signature)
{
    return runningapplications::findApplication(
        [&](const ApplicationRecord& record) { return record.signature == signature; });
}

pid_t RunningApplications::launch(const ApplicationRecord& application, const QStringList& arguments,
                                  const std::map<QString, QString>& environment, std::uint32_t flags,
                                  ErrorPtr* error)
{
    std::map<QByteArray, QByteArray> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals > 0)
            variables[text.left(equals)] = text.mid(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value.isNull())
            variables.erase(name.toLocal8Bit());
        else
            variables[name.toLocal8Bit()] = value.toLocal8Bit();
    }
    variables[LaunchFlagsEnvironmentVariable] = QByteArray::number(flags);

    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1 + variables.size());
    storage.push_back(QFile::encodeName(application.executablePath));
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    const std::size_t argumentCount = storage.size();
    for (const auto& [name, value] : variables)
        storage.push_back(name + '=' + value);
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < storage.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    pid_t pid = 0;
    runningapplications::Children& all = runningapplications::children();
    std::lock_guard lock(all.mutex);
    const int status = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (status != 0) {
        if (error)
            *error = Error::create(POSIXErrorDomain, status, {{QStringLiteral("NSFilePath"), application.executablePath}});
        return 0;
    }
    all.running.insert(pid);
    std::thread(runningapplications::reap, pid).detach();
    return pid;
}

std::uint32_t RunningApplications::receivedLaunchFlags()
{
    bool ok = false;
    const std::uint32_t flags = qEnvironmentVariable(LaunchFlagsEnvironmentVariable).toUInt(&ok);
    return ok ? flags : 0;
}

bool RunningApplications::waitForExit(pid_t pid, int milliseconds)
{
    runningapplications::Children& all = runningapplications::children();
    std::unique_lock lock(all.mutex);
    if (!all.running.count(pid))
        return !identityOfProcess(pid).has_value();
    return all.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&] { return !all.running.count(pid); });
}

} // namespace platform
