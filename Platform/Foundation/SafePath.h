#pragma once

// Checks for names and relative paths that come from data (resource files,
// library databases, preference domains) before they are joined to a folder:
// a path built from them must stay inside that folder.

#include <QtCore/QString>

namespace platform {

// One non-empty path component: no "/", not "." or "..", no NUL.
bool isSafeFileName(const QString& name);

// A non-empty relative path that cannot climb out of its base folder: not
// absolute, no ".." component, no NUL. "." components and doubled slashes are
// harmless and allowed.
bool isSafeRelativePath(const QString& path);

} // namespace platform
