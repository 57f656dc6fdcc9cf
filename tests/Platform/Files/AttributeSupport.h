#pragma once

// Whether the file system of a test folder keeps user extended attributes
// (a tmpfs /tmp or some network disks do not): tests of the attribute store
// skip, or test only the companion store, without them.

#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/xattr.h>

namespace testsupport {

inline bool folderKeepsUserAttributes(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/.xattr-probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    const bool supported = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return supported;
}

} // namespace testsupport
