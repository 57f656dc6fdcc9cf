#pragma once

// What the files of VLPhotoTransferListItem share: its texts, looked up under
// keys that begin "VLPhotoTransferListItem.", and the end of its tasks.

#include "Varnel/Source/Transfer/VLPhotoTransferListItem.h"

#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QString>

namespace vlphototransferlistitem {

// The text under "VLPhotoTransferListItem.<key>", formatted with the arguments.
template <class... Arguments>
QString text(const char* key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPhotoTransferListItem.") + QLatin1String(key),
                                             defaultValue, std::forward<Arguments>(arguments)...);
}

// A new snapshot of the same library, still unread, that keeps no store
// file between runs: what the item reads and changes, never the display's.
inline std::shared_ptr<VLArchive> unreadCopyOf(const VLArchive& archive)
{
    std::shared_ptr<VLArchive> copy = archive.copyWithZone();
    copy->setUseSQLiteStore(false);
    return copy;
}

} // namespace vlphototransferlistitem

template <class Task>
void VLPhotoTransferListItem::whenFinished(const std::shared_ptr<Task>& task,
                                           void (VLPhotoTransferListItem::*step)(const std::shared_ptr<Task>&),
                                           const std::vector<std::shared_ptr<VLArchive>>& archives,
                                           std::function<void(VLPhotoTransferListItem&, Task&)> onFinishingThread)
{
    const std::weak_ptr<VLPhotoTransferListItem> weakItem = self();
    const std::weak_ptr<Task> weakTask = task;
    task->setCompletionBlock([weakItem, weakTask, step, archives, onFinishingThread] {
        const auto item = weakItem.lock();
        const auto finished = weakTask.lock();
        if (item && finished && onFinishingThread)
            onFinishingThread(*item, *finished);
        releaseSnapshotsFromThread(archives);
        if (item && finished)
            platform::MainQueue::async([item, finished, step] { ((*item).*step)(finished); });
    });
}
