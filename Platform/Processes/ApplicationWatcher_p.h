#pragma once

#include "Platform/Processes/ProcessExitWatch.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QObject>

#include <map>

namespace platform {

class ApplicationWatcherObject final : public QObject
{
    Q_OBJECT

public:
    ApplicationWatcherObject();
    bool isConnected() const { return m_connected; }

public Q_SLOTS:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Watched
    {
        RunningApplication application;
        std::shared_ptr<ProcessExitWatch> exitWatch;
    };

    void watch(const RunningApplication& application, bool announce);
    void ended(pid_t pid, std::uint64_t startTime);

    std::map<pid_t, Watched> m_watched;
    bool m_connected = false;
};

} // namespace platform
