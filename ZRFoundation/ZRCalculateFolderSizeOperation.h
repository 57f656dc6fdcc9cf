#pragma once

// Adds up the disk space held by every item in a folder tree (the sizes of
// libraries). Hidden items and package contents count; symbolic links are not
// followed and count with their own allocated size. The result is the total
// as a signed 64-bit number.
//
// A folder that cannot be read ends the work with its error and a total of 0;
// items whose status cannot be read are skipped. Cancelling ends the work at
// the next item with the Cocoa-domain error 3072 (a user cancellation) and 0.
//
// Runs on its worker thread with that thread's own file manager; the walk
// holds one folder listing at a time per level, so memory grows with the depth
// of the tree, not its size.

#include "ZRFoundation/ZROperation.h"

#include <QtCore/QString>

class ZRCalculateFolderSizeOperation : public ZROperation
{
public:
    explicit ZRCalculateFolderSizeOperation(const QString& path);

    QString rootPath() const { return m_rootPath; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    const QString m_rootPath;
};
