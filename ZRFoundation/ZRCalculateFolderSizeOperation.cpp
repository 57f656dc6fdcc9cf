#include "ZRFoundation/ZRCalculateFolderSizeOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Files/FileManager.h"

#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

ZRCalculateFolderSizeOperation::ZRCalculateFolderSizeOperation(const QString& path)
    : m_rootPath(path)
{
}

platform::Value ZRCalculateFolderSizeOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::FileManager& manager = currentThreadFileManager();
    std::int64_t total = 0;
    platform::ErrorPtr failure;

    // Folders still to list; depth first.
    std::vector<QString> folders{m_rootPath};
    while (!folders.empty() && !failure) {
        const QString folder = folders.back();
        folders.pop_back();
        const std::optional<QStringList> names = manager.contentsOfDirectoryAtPath(folder, &failure);
        if (!names) {
            if (!failure)
                failure = POSIXError(EIO, QStringLiteral("The directory %1 could not be read").arg(folder));
            break;
        }
        for (const QString& name : *names) {
            const QString path = folder + QLatin1Char('/') + name;
            if (const auto status = manager.statusOfItemAtPath(path, false, nullptr)) {
                if (status->type == platform::FileType::Directory)
                    folders.push_back(path);
                else
                    total += static_cast<std::int64_t>(status->allocatedSize);
            }
            if (isCancelled()) {
                failure = cocoaError(static_cast<std::int32_t>(UserCancelledCocoaCode), QString());
                break;
            }
        }
    }

    if (failure) {
        total = 0;
        if (error)
            *error = failure;
    }
    return platform::Value(static_cast<qint64>(total));
}
