#pragma once

// The files an import or an edit is about to place are named in a journal,
// "Import/standin-<token>.journal", until the rows that refer to them commit.
// Opening a library undoes what such a journal names and no row refers to,
// so a killed stand-in leaves no file behind that the databases do not know.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace standin {

// Whether a row refers to the library-relative path; nothing on a database
// error, which the callback sets.
using ImportReferenceCheck = std::function<std::optional<bool>(const QString& relative, platform::ErrorPtr* error)>;

// For every journal left in the library's "Import" folder: removes each file
// it names below one of `ownedFolders` ("Masters/", …) that no row refers to,
// and any half-written ".standin-new" beside it; then the journal and every
// staging folder. Paths that are not safe relative paths are left alone.
bool recoverUnfinishedImports(const QString& libraryPath, const QStringList& ownedFolders,
                              const ImportReferenceCheck& isReferenced, platform::ErrorPtr* error);

} // namespace standin
