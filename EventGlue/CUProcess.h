#pragma once

// CUProcess: a snapshot record of one running process. On Linux the serial
// number is the process id (high word) with the low 32 bits of its start time
// (low word), so a reused process id names another process. The information
// dictionary has "CFBundleName", "PSN", "LauncherPSN" (the parent), "FileCreator"
// (CFBundleSignature), "CFBundleIdentifier", "BundlePath" and "pid".
//
// Activate and hide are events the application answers ('misc'/'actv',
// 'misc'/'hide'); frontProcess is the process activated last from here.

#include "EventGlue/AUAddress.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <mutex>

namespace platform {
class ProcessHandle;
}

class CUProcess : public platform::Object
{
    PLATFORM_OBJECT(CUProcess, platform::Object)
public:
    explicit CUProcess(const platform::ValueDictionary& processInformation);
    ~CUProcess() override;

    static std::shared_ptr<CUProcess> currentProcess();
    static std::shared_ptr<CUProcess> frontProcess();
    static std::shared_ptr<CUProcess> processForSerialNumber(AUProcessSerialNumber psn);
    static std::shared_ptr<CUProcess> processWithName(const QString& name);
    static std::shared_ptr<CUProcess> processWithSignature(platform::FourCharCode signature);
    static std::shared_ptr<CUProcess> processWithBundleIdentifier(const QString& bundleIdentifier);
    // The applications on the session bus, by process id.
    static std::vector<std::shared_ptr<CUProcess>> allProcesses();

    // The information dictionary of a live process; empty when it is gone.
    static platform::ValueDictionary processInformation(AUProcessSerialNumber psn);
    // The serial number of a live process id; {0, 0} when it is gone.
    static AUProcessSerialNumber serialNumberForPid(std::int32_t pid);

    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    AUProcessSerialNumber processSerialNumber() const { return m_psn; }
    AUProcessSerialNumber launcherSerialNumber() const { return m_launcherPsn; }
    platform::FourCharCode signature() const { return m_signature; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    std::int32_t pid() const { return m_pid; }

    std::shared_ptr<CUProcess> launcher() const;
    bool isEqual(const platform::Object& other) const override;
    bool isRunning() const;
    std::shared_ptr<AUAddress> address() const;
    void activate();
    void hide();
    // Sends 'aevt'/'quit' and waits 3 ticks for the reply: the reply's error,
    // or none (also when not running or when the send failed or timed out).
    platform::ErrorPtr quit() const;
    QString description() const override;

private:
    bool sendProcessEvent(platform::FourCharCode eventClass, platform::FourCharCode eventID) const;

    QString m_name;
    QString m_path;
    AUProcessSerialNumber m_psn;
    AUProcessSerialNumber m_launcherPsn;
    platform::FourCharCode m_signature;
    QString m_bundleIdentifier;
    std::int32_t m_pid = 0;
    mutable std::mutex m_launcherMutex;
    mutable std::shared_ptr<CUProcess> m_launcher;
    // Opened at the first isRunning(); none when the process had gone by
    // then or the system gives no process handles.
    mutable std::once_flag m_handleOnce;
    mutable std::unique_ptr<platform::ProcessHandle> m_handle;
};
