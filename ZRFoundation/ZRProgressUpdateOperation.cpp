#include "ZRFoundation/ZRProgressUpdateOperation.h"

#include "ZRFoundation/ZROperation.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"

ZRProgressUpdateOperation::ZRProgressUpdateOperation(std::weak_ptr<ZROperation> operationToUpdate, QString message,
                                                     std::weak_ptr<platform::OperationQueue> queue)
    : m_operationToUpdate(std::move(operationToUpdate))
    , m_message(std::move(message))
    , m_queue(std::move(queue))
{
}

std::shared_ptr<ZROperation> ZRProgressUpdateOperation::operationToUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_operationToUpdate.lock();
}

void ZRProgressUpdateOperation::setOperationToUpdate(std::weak_ptr<ZROperation> operation)
{
    std::lock_guard lock(m_mutex);
    m_operationToUpdate = std::move(operation);
}

void ZRProgressUpdateOperation::main()
{
    const auto operation = operationToUpdate();
    if (!operation)
        return;
    if (!shouldPostUpdate()) {
        if (const auto queue = m_queue.lock()) {
            const auto waiting = queue->operations();
            if (waiting.size() > 1) {
                // Hand the posting on to the newest update and drop the rest.
                const auto& last = waiting.back();
                if (auto* newest = dynamic_cast<ZRProgressUpdateOperation*>(last.get()))
                    newest->setShouldPostUpdate(true);
                for (const auto& other : waiting) {
                    if (other != last && other.get() != this)
                        other->cancel();
                }
                return;
            }
        }
    }
    std::weak_ptr<ZROperation> target = operation;
    platform::MainQueue::async([target, message = m_message] {
        if (const auto op = target.lock())
            op->setProgressMessage(message);
    });
}
