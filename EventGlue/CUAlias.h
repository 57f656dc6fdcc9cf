#pragma once

// Alias records: persistent references to a file or folder that survive
// moves and renames. A record made here holds, in a format of this program's
// own, the target's path, its volume (name, device and mount point), its file
// number, its creation date and, when made relative to an origin, the path
// from the origin's folder. Records that came from a Mac (any bytes not in
// this format) are kept byte-exact and resolve to nothing.
//
// Resolution tries the recorded path, checked by file number; then the path
// relative to the origin; then the same volume mounted somewhere else. A
// record that resolved elsewhere is updated and says so (wasChanged).
//
// An alias file is a file whose resource fork holds the record as 'alis' ID 0
// and whose Finder flags carry 0x8000. Any thread; a record is used from one
// thread at a time.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class CUAlias
{
public:
    // A record for the item at the path; null when nothing is there.
    static std::unique_ptr<CUAlias> aliasWithPath(const QString& path, platform::ErrorPtr* error = nullptr);
    // Relative to an origin item as well; null when either is missing.
    static std::unique_ptr<CUAlias> aliasWithPath(const QString& path, const QString& originPath);
    // A record over stored bytes, kept as they are.
    explicit CUAlias(QByteArray data);

    const QByteArray& aliasData() const { return m_data; }
    // Whether the bytes are a record of this program's own.
    bool isOwnRecord() const;
    // The recorded path, without resolving; null for a foreign record.
    QString aliasPath() const;
    // The record's fields, for callers that search further themselves: "path",
    // "volumeName", "volumeDevice", "mountPoint", "fileNumber" (the inode),
    // "creationDate", "relativePath"; each only when known. Empty for a
    // foreign record.
    platform::ValueDictionary recordFields() const;

    // The target's path now, or null. `origin` may be null.
    QString resolveAliasRelativeToPath(const QString& originPath, bool* wasChanged = nullptr);
    QString resolveAlias() { return resolveAliasRelativeToPath(QString()); }

    // The Finder type and creator an alias file to the target carries: 'fapa'
    // (application), 'fpka' (package), 'hdsk' (volume) or 'fdrp' (folder, or
    // a target not found) with creator 'MACS'; a plain file's own codes.
    void getAliasFileType(std::uint32_t* type, std::uint32_t* creator);

    // Writes an alias file for the record at the path.
    bool writeToPath(const QString& path) const;

    static bool isAliasFileFromPath(const QString& path);
    // The target of an alias file, following chains of alias files.
    static QString pathFromAliasFile(const QString& path, bool withMount, platform::ErrorPtr* error);
    // The path with every symbolic link and alias file along it resolved; on
    // an error, the part resolved so far. More than 40 links and aliases
    // followed over the whole walk, or a destination that runs through a
    // circle of links, is the circular-reference error.
    static QString pathByResolvingSymlinksAndAliasesInPath(const QString& path, platform::ErrorPtr* error);

private:
    QByteArray m_data;
};
