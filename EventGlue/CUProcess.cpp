#include "EventGlue/CUProcess.h"

#include "EventGlue/AUAppleEvent.h"

#include "Platform/Processes/ProcessHandle.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QFile>

#include <unistd.h>

namespace cuprocess {

std::int64_t packSerialNumber(AUProcessSerialNumber psn)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(psn.highLongOfPSN) << 32) | psn.lowLongOfPSN);
}

AUProcessSerialNumber unpackSerialNumber(const platform::Value& value)
{
    const std::uint64_t bits = value.toUInt64();
    return AUProcessSerialNumber{static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits)};
}

// The first of allProcesses() that matches.
template <class Match>
std::shared_ptr<CUProcess> firstProcess(Match match)
{
    for (auto& process : CUProcess::allProcesses()) {
        if (match(*process))
            return process;
    }
    return nullptr;
}

// The process activated last from here.
std::mutex frontMutex;
AUProcessSerialNumber frontSerialNumber;

} // namespace cuprocess

const platform::Class& CUProcess::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUProcess>(QStringLiteral("CUProcess")));
    return cls;
}

CUProcess::CUProcess(const platform::ValueDictionary& info)
{
    auto value = [&](const char* key) {
        const auto found = info.find(QString::fromLatin1(key));
        return found == info.end() ? platform::Value() : found->second;
    };
    m_name = value("CFBundleName").toString();
    m_psn = cuprocess::unpackSerialNumber(value("PSN"));
    if (value("LauncherPSN").hasValue())
        m_launcherPsn = cuprocess::unpackSerialNumber(value("LauncherPSN"));
    const QString creator = value("FileCreator").toString();
    if (creator.size() >= 4) {
        if (const auto code = platform::FourCharCode::fromString(creator.left(4)))
            m_signature = *code;
    }
    m_bundleIdentifier = value("CFBundleIdentifier").toString();
    m_path = value("BundlePath").toString();
    m_pid = value("pid").toInt();
}

CUProcess::~CUProcess() = default;

AUProcessSerialNumber CUProcess::serialNumberForPid(std::int32_t pid)
{
    const auto identity = platform::RunningApplications::identityOfProcess(pid);
    if (!identity)
        return {};
    return AUProcessSerialNumber{static_cast<std::uint32_t>(pid), static_cast<std::uint32_t>(identity->startTime)};
}

platform::ValueDictionary CUProcess::processInformation(AUProcessSerialNumber psn)
{
    const auto pid = static_cast<pid_t>(psn.highLongOfPSN);
    if (pid <= 0 || serialNumberForPid(pid) != psn)
        return {};
    platform::ValueDictionary info;
    info[QStringLiteral("pid")] = platform::Value(static_cast<int>(pid));
    info[QStringLiteral("PSN")] = platform::Value(cuprocess::packSerialNumber(psn));
    if (const pid_t parent = platform::RunningApplications::parentOfProcess(pid); parent > 0) {
        const AUProcessSerialNumber launcher = serialNumberForPid(parent);
        if (launcher.highLongOfPSN != 0)
            info[QStringLiteral("LauncherPSN")] = platform::Value(cuprocess::packSerialNumber(launcher));
    }
    std::optional<platform::ApplicationRecord> record;
    for (auto& running : platform::RunningApplications::runningApplications()) {
        if (running.identity.pid == pid)
            record = running.application;
    }
    if (record) {
        info[QStringLiteral("CFBundleName")] = platform::Value(record->name);
        info[QStringLiteral("CFBundleIdentifier")] = platform::Value(record->bundleIdentifier);
        info[QStringLiteral("BundlePath")] = platform::Value(record->bundlePath);
        const QString signature = record->infoDictionary.value(QStringLiteral("CFBundleSignature")).toString();
        if (!signature.isEmpty())
            info[QStringLiteral("FileCreator")] = platform::Value(signature);
    } else {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            info[QStringLiteral("CFBundleName")] = platform::Value(QString::fromLocal8Bit(comm.readAll().trimmed()));
    }
    // Gone while we looked: no record.
    if (serialNumberForPid(pid) != psn)
        return {};
    return info;
}

std::shared_ptr<CUProcess> CUProcess::processForSerialNumber(AUProcessSerialNumber psn)
{
    const platform::ValueDictionary info = processInformation(psn);
    if (info.empty())
        return nullptr;
    return std::make_shared<CUProcess>(info);
}

std::shared_ptr<CUProcess> CUProcess::currentProcess()
{
    return processForSerialNumber(serialNumberForPid(::getpid()));
}

std::shared_ptr<CUProcess> CUProcess::frontProcess()
{
    AUProcessSerialNumber psn;
    {
        std::lock_guard lock(cuprocess::frontMutex);
        psn = cuprocess::frontSerialNumber;
    }
    return psn.highLongOfPSN == 0 ? nullptr : processForSerialNumber(psn);
}

std::vector<std::shared_ptr<CUProcess>> CUProcess::allProcesses()
{
    std::vector<std::shared_ptr<CUProcess>> result;
    for (const auto& running : platform::RunningApplications::runningApplications()) {
        const AUProcessSerialNumber psn{static_cast<std::uint32_t>(running.identity.pid),
                                        static_cast<std::uint32_t>(running.identity.startTime)};
        auto process = processForSerialNumber(psn);
        // A process that ended while the list was made is left out; the
        // others still count (ending the list there would hide them).
        if (!process)
            continue;
        result.push_back(std::move(process));
    }
    return result;
}

std::shared_ptr<CUProcess> CUProcess::processWithName(const QString& name)
{
    return cuprocess::firstProcess([&](const CUProcess& process) { return process.name() == name; });
}

std::shared_ptr<CUProcess> CUProcess::processWithSignature(platform::FourCharCode signature)
{
    return cuprocess::firstProcess([&](const CUProcess& process) { return process.signature() == signature; });
}

std::shared_ptr<CUProcess> CUProcess::processWithBundleIdentifier(const QString& bundleIdentifier)
{
    return cuprocess::firstProcess(
        [&](const CUProcess& process) { return process.bundleIdentifier() == bundleIdentifier; });
}

std::shared_ptr<CUProcess> CUProcess::launcher() const
{
    std::lock_guard lock(m_launcherMutex);
    if (!m_launcher)
        m_launcher = processForSerialNumber(m_launcherPsn);
    return m_launcher;
}

bool CUProcess::isEqual(const platform::Object& other) const
{
    const auto* process = dynamic_cast<const CUProcess*>(&other);
    return process && process->m_psn == m_psn && m_psn.highLongOfPSN != 0;
}

bool CUProcess::isRunning() const
{
    if (m_psn.highLongOfPSN == 0)
        return false;
    const auto pid = static_cast<std::int32_t>(m_psn.highLongOfPSN);
    // Tasks ask this after every item they send (the commit once a photo):
    // a handle answers in a poll where /proc is read otherwise.
    std::call_once(m_handleOnce, [&] {
        const auto identity = platform::RunningApplications::identityOfProcess(pid);
        if (identity && static_cast<std::uint32_t>(identity->startTime) == m_psn.lowLongOfPSN)
            m_handle = platform::ProcessHandle::open(*identity);
    });
    if (m_handle)
        return m_handle->isRunning();
    return serialNumberForPid(pid) == m_psn;
}

std::shared_ptr<AUAddress> CUProcess::address() const
{
    // Addressed by process id: the transport delivers only to a name that very process owns.
    return isRunning() ? AUAddress::addressWithPid(m_pid) : nullptr;
}

bool CUProcess::sendProcessEvent(platform::FourCharCode eventClass, platform::FourCharCode eventID) const
{
    const auto target = address();
    if (!target)
        return false;
    auto event = std::make_shared<AUAppleEvent>(eventClass, eventID, target);
    platform::ErrorPtr error;
    event->sendWithMode(AUAppleEvent::kNoReplyMode, 60, &error);
    return !error;
}

void CUProcess::activate()
{
    if (sendProcessEvent(platform::fourCC("misc"), platform::fourCC("actv"))) {
        std::lock_guard lock(cuprocess::frontMutex);
        cuprocess::frontSerialNumber = m_psn;
    }
}

void CUProcess::hide()
{
    sendProcessEvent(platform::fourCC("misc"), platform::fourCC("hide"));
}

platform::ErrorPtr CUProcess::quit() const
{
    const auto target = address();
    if (!target)
        return nullptr;
    auto event = std::make_shared<AUAppleEvent>(platform::fourCC("aevt"), platform::fourCC("quit"), target);
    platform::ErrorPtr error;
    const auto reply = event->sendWithMode(AUAppleEvent::kWaitReplyMode, 3, &error);
    if (error || !reply)
        return nullptr;
    return reply->replyError();
}

QString CUProcess::description() const
{
    return Super::description() + QStringLiteral(": \"%1\"").arg(m_name);
}
