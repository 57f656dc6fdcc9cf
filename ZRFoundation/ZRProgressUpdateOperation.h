#pragma once

// One queued progress-message update of a ZROperation (see there): run on the
// operation's serial update queue, it either posts its message to the main
// thread or, in a burst, hands the posting on to the newest update.
//
// The operation is held weakly and cleared when the operation's work has
// ended, so an update never reaches an operation that is gone or finished.

#include "Platform/Foundation/Operation.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>

class ZROperation;

namespace platform {
class OperationQueue;
}

class ZRProgressUpdateOperation : public platform::Operation
{
public:
    ZRProgressUpdateOperation(std::weak_ptr<ZROperation> operationToUpdate, QString message,
                              std::weak_ptr<platform::OperationQueue> queue);

    bool shouldPostUpdate() const { return m_shouldPostUpdate.load(); }
    void setShouldPostUpdate(bool shouldPost) { m_shouldPostUpdate = shouldPost; }
    QString message() const { return m_message; }
    std::shared_ptr<ZROperation> operationToUpdate() const;
    void setOperationToUpdate(std::weak_ptr<ZROperation> operation);

    void main() override;

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<ZROperation> m_operationToUpdate;
    const QString m_message;
    const std::weak_ptr<platform::OperationQueue> m_queue;
    std::atomic<bool> m_shouldPostUpdate{false};
};
