#pragma once

// The reorders of iPhoto 8 albums under way, kept in one small file beside
// the library's databases ("AlbumOrder.varnjournal"), so that it travels
// with the library and a later commit can finish a reorder that a killed
// Varnel left half done (see VLCommitChangesVersion8Operation).
//
// The file is a property list:
//   {"albums": [{"album": <iPhoto's album id>,
//                "photos": [<photo ids wanted, in order>],
//                "photosBefore": [<photo ids the album held before>],
//                "sortOrder": <the sort order to put back>}, …]}
// Every write goes to a temporary file that is synced and renamed over the
// journal; the file is removed (and the removal synced) once no entry is
// left. Reading is strict: anything but the form above (a key missing or of
// another kind, an id that is not a positive integer, an album twice) makes
// the whole file malformed; it is never trusted in part. Nothing read from
// the file ever builds a path.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <vector>

struct VLAlbumOrderEntry
{
    std::int64_t albumID = 0;
    std::vector<std::int64_t> photoIDs;
    std::vector<std::int64_t> photoIDsBefore;
    std::int64_t sortOrder = 0;

    bool operator==(const VLAlbumOrderEntry&) const = default;
};

class VLAlbumOrderJournal
{
public:
    // The journal's file name, and the extension a malformed journal is set
    // aside with.
    static const QString FileName;
    static const QString SetAsideExtension;

    // The journal of the library at `libraryPath` (its folder), empty until read.
    explicit VLAlbumOrderJournal(const QString& libraryPath);

    QString path() const;

    // Reads the file; a missing file is an empty journal. A file that cannot
    // be read or is malformed answers false with the error and leaves the
    // journal empty.
    bool read(platform::ErrorPtr* error);
    // Renames the file to its path with SetAsideExtension added (replacing an
    // older one set aside); that path, or an empty string and the error.
    QString setAside(platform::ErrorPtr* error);

    const std::vector<VLAlbumOrderEntry>& entries() const { return m_entries; }

    // Adds the entry, replacing the album's earlier one, and writes the file.
    // On failure the journal holds what it held before.
    bool put(const VLAlbumOrderEntry& entry, platform::ErrorPtr* error);
    // Removes the album's entry and writes the file (removes it when empty).
    // An album without entry is no error.
    bool remove(std::int64_t albumID, platform::ErrorPtr* error);

private:
    bool write(const std::vector<VLAlbumOrderEntry>& entries, platform::ErrorPtr* error) const;

    QString m_libraryPath;
    std::vector<VLAlbumOrderEntry> m_entries;
};
