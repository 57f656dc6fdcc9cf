#pragma once

// File names inside a library. Libraries come from Mac disks, where names
// were compared without regard to case and stored decomposed: a new file
// never gets a name that differs from an existing one only in case or
// Unicode normalisation, and a name taken from outside never leaves its folder.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace standin {

// The form two names are compared in (NFC, case folded).
QString comparableFileName(const QString& name);

// `name`, or "stem_2.ext", "stem_3.ext", ... : the first that no entry of
// `folder` and none of `taken` (names already handed out) matches.
// Empty when `name` is not a safe file name.
QString uniqueFileName(const QString& folder, const QString& name, const QStringList& taken = {});

// The names of one folder for an import that names many files in it: the
// folder is read once, not once per file. `uniqueName` answers as
// uniqueFileName with the names added so far as `taken`.
class FolderFileNames
{
public:
    explicit FolderFileNames(const QString& folder);

    QString uniqueName(const QString& name) const;
    void add(const QString& name);

private:
    QSet<QString> m_names;  // comparable forms
};

// Writes `data` to `path` through a temporary sibling renamed into place, so
// that the path holds either the old file or the whole new one.
bool writeFileThroughSibling(const QString& path, const QByteArray& data, QString* failure);

// Writes `data` to a new file at `path`, never replacing a file there. An
// import writes its previews and thumbnails so: its journal names them, and
// the recovery of a killed import removes them, whole or not.
bool writeNewFile(const QString& path, const QByteArray& data, QString* failure);

} // namespace standin
