#pragma once

// Runs a command-line process as an operation and waits for it to end.
//
// The creator configures the process (program, arguments, channels) and hands
// it over; the operation takes it off the creator's thread, starts it on its
// worker thread and waits, checking for cancellation at least every 100 ms.
// Cancelling ends the process: SIGTERM, then SIGKILL when it is still running
// after the grace period.
//
//     auto process = std::make_unique<QProcess>();
//     process->setProgram("/usr/bin/ditto");
//     process->setArguments({source, destination});
//     auto operation = std::make_shared<ZRTaskOperation>(std::move(process));
//     queue->addOperation(operation);

#include "Platform/Foundation/Operation.h"

#include <QtCore/QProcess>

#include <chrono>
#include <memory>

class ZRTaskOperation : public platform::Operation
{
public:
    // The process must have no parent and belong to the calling thread; a
    // null process is a programming error ("Tried to create ZRTaskOperation
    // with nil task").
    explicit ZRTaskOperation(std::unique_ptr<QProcess> task);
    ~ZRTaskOperation() override;

    // Ask its state only once the operation has finished.
    QProcess* task() const { return m_task.get(); }
    // The exit status; only once the process has ended.
    int terminationStatus() const { return m_task->exitCode(); }

    // How long a cancelled process has between SIGTERM and SIGKILL.
    std::chrono::milliseconds terminationGracePeriod() const { return m_gracePeriod; }
    void setTerminationGracePeriod(std::chrono::milliseconds period) { m_gracePeriod = period; }

    void main() override;

private:
    std::unique_ptr<QProcess> m_task;
    std::chrono::milliseconds m_gracePeriod{3000};
};
