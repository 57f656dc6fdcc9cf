#include "StandIns/Library/ImportJournal.h"

#include "StandIns/Library/StandInLibraryLogging.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace standin {

bool recoverUnfinishedImports(const QString& libraryPath, const QStringList& ownedFolders,
                              const ImportReferenceCheck& isReferenced, platform::ErrorPtr* error)
{
    const QDir library(libraryPath);
    const QDir import(library.filePath(QStringLiteral("Import")));
    if (!import.exists())
        return true;
    const auto owned = [&](const QString& relative) {
        for (const QString& folder : ownedFolders) {
            if (relative.startsWith(folder))
                return true;
        }
        return false;
    };
    for (const QString& name : import.entryList({QStringLiteral("standin-*.journal")}, QDir::Files)) {
        const platform::Value entries = platform::readPropertyListFile(import.filePath(name), nullptr, nullptr);
        for (const platform::Value& entry : entries.isArray() ? entries.array() : platform::ValueArray{}) {
            const QString relative = entry.toString();
            if (!platform::isSafeRelativePath(relative) || !owned(relative))
                continue;
            const QString file = library.filePath(relative);
            // A preview or thumbnail cut off while it was written.
            QFile::remove(file + QStringLiteral(".standin-new"));
            if (!QFileInfo::exists(file))
                continue;
            const std::optional<bool> referenced = isReferenced(relative, error);
            if (!referenced)
                return false;
            if (!*referenced) {
                qCInfo(lcImport) << "Removing" << relative << "of an import that did not finish";
                QFile::remove(file);
            }
        }
        QFile::remove(import.filePath(name));
    }
    for (const QString& name : import.entryList({QStringLiteral("standin-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(import.filePath(name)).removeRecursively();
    return true;
}

} // namespace standin
