#pragma once

// The values the stand-ins' library model takes and gives, whatever the
// library's format: what a peer asks to change, and what an import did.
// Identifiers are the library's own primary keys (a photo is a version, an
// event a project, a folder is known by its implicit album, as the readers
// know them).

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace standin {

using Id = std::int64_t;

// The error domain of the stand-ins' library model.
extern const QString LibraryErrorDomain;  // "org.varnel.StandIn.Library"

enum class LibraryErrorCode : std::int64_t {
    InUse = 1,            // another process holds the library's lock
    WrongFormat = 2,      // a library of another format version
    NotALibrary = 3,      // no database where the format keeps it
    Damaged = 4,          // a database fails its check
    NotWritable = 5,      // the folder or a database cannot be written
    NoSuchObject = 6,     // an id the library does not hold
    InvalidArgument = 7,  // a name or value the library cannot take
    Cancelled = 8,        // an import abandoned by its caller
    FileFailure = 9,      // a file could not be written, copied or moved
    Exists = 10,          // creating where something already is
};

platform::ErrorPtr libraryError(LibraryErrorCode code, const QString& description,
                                const platform::ErrorPtr& underlying = nullptr);

enum class LibraryFormat { IPhoto9, Aperture, IPhoto8 };

// The application and version a library is created for or opened by.
struct LibraryVersion
{
    LibraryFormat format = LibraryFormat::IPhoto9;
    QString version = QStringLiteral("9.4.3");
};

enum class AlbumKind { Album, Folder, SmartAlbum };

// A new album as the photo application adds one: at the top level right
// after another album (first when that one is not at the top level, or 0),
// and for a smart album its archived conditions and iPhoto 8's switches.
struct NewAlbum
{
    QString name{};
    AlbumKind kind = AlbumKind::Album;
    QByteArray conditions{};
    bool matchAllFilters = true;
    bool activeFilterBar = false;
    bool keepRollsTogether = false;
    Id after = 0;
};

// Photo attributes to change; absent ones stay as they are.
struct PhotoChanges
{
    std::optional<QString> name{};
    std::optional<QString> comment{};
    std::optional<platform::Date> date{};
    std::optional<int> rating{};
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<bool> hidden{};
    std::optional<bool> flagged{};
    // iPhoto 9's version, master and image proxy state, as its edit command
    // sets them one by one (refused by other libraries): the edit state and
    // edit list, the master's externally-editable mark, and the full-size
    // preview (relative to Previews, naming a file that is there).
    std::optional<int> editState{};
    std::optional<QByteArray> editList{};
    std::optional<bool> externallyEditable{};
    std::optional<QString> fullSizePreviewPath{};
};

// What iPhoto 9 keeps of a photo's edit, as its version, master and proxy
// state answer it.
struct VersionEdit
{
    int editState = 0;
    QByteArray editList{};
    bool externallyEditable = false;
    QString masterImagePath{};      // relative to Masters
    QString fullSizePreviewPath{};  // relative to Previews; empty: none
};

struct EventChanges
{
    std::optional<QString> name{};
    std::optional<QString> comment{};
    std::optional<Id> keyPhoto{};
};

// A new edited version of a photo: the file holding the edited image (none:
// the current preview stays and is only refreshed), with its edit state and
// edit list when given.
struct EditedVersion
{
    QString imagePath{};
    std::optional<int> editState{};
    std::optional<QByteArray> editList{};
};

enum class RegenerateKind { Thumbnails, FaceTiles };

struct ImportRequest
{
    QStringList paths;           // in the caller's order
    QString eventName;           // empty: events without a name
    bool splitByCaptureDay = false;
};

// What an import made: one entry per imported file, in the caller's order of
// the files it took; the files it skipped with their reasons.
struct ImportedPhoto
{
    int pathIndex = 0;
    Id photo = 0;
    Id event = 0;
};

struct SkippedFile
{
    int pathIndex = 0;
    QString reason;
};

struct ImportResult
{
    std::vector<ImportedPhoto> photos;
    std::vector<Id> events;  // in the order they were made
    std::vector<SkippedFile> skipped;
};

// Told about each file as the import reaches it (index into the request's
// paths, count of paths); answering false abandons the import before the
// next file.
using ImportProgress = std::function<bool(int index, int count)>;

} // namespace standin
