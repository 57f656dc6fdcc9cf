#include "ZRFoundation/ZRTaskOperation.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QThread>

namespace {

// How often the wait looks at the cancellation flag.
constexpr int cancellationPollMilliseconds = 100;

} // namespace

ZRTaskOperation::ZRTaskOperation(std::unique_ptr<QProcess> task)
    : m_task(std::move(task))
{
    if (!m_task) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to create ZRTaskOperation with nil task"));
    }
    // Free of any thread, so that the worker thread can take it.
    m_task->moveToThread(nullptr);
}

ZRTaskOperation::~ZRTaskOperation()
{
    // A process still running when the operation goes (it never ran to the end)
    // is ended rather than left behind.
    if (m_task && m_task->state() != QProcess::NotRunning && m_task->thread() == QThread::currentThread()) {
        m_task->kill();
        m_task->waitForFinished(-1);
    }
}

void ZRTaskOperation::main()
{
    m_task->moveToThread(QThread::currentThread());
    m_task->start();
    if (m_task->waitForStarted(-1)) {
        while (!isCancelled() && m_task->state() != QProcess::NotRunning)
            m_task->waitForFinished(cancellationPollMilliseconds);
        if (m_task->state() != QProcess::NotRunning) {
            m_task->terminate();
            if (!m_task->waitForFinished(static_cast<int>(m_gracePeriod.count()))) {
                m_task->kill();
                m_task->waitForFinished(-1);
            }
        }
    }
    // Leave it free again for whoever reads its results.
    m_task->moveToThread(nullptr);
}
