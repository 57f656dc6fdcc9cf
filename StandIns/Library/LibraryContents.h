#pragma once

// What a library holds, read in one go for the stand-ins' scripting: photos
// with their attributes and files, events, albums with their photos in
// order, and keywords. Identifiers are the library's own primary keys, as in
// StandInLibraryTypes.h.

#include "StandIns/Library/StandInLibraryTypes.h"

#include "Platform/Foundation/Error.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform {
class SqliteDatabase;
}

namespace standin {

struct ContentsPhoto
{
    Id id = 0;
    QString name;
    QString comment;
    platform::Date date;
    int rating = 0;
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool hidden = false;
    bool flagged = false;
    bool inTrash = false;
    QString imagePath;         // the current image (the edited one when there is one)
    QString originalPath;      // the master
    QString originalFileName;  // the name the file had when it was imported
    Id event = 0;
    std::vector<Id> keywords;
};

struct ContentsEvent
{
    Id id = 0;
    QString name;
    QString comment;
    platform::Date date;
    Id keyPhoto = 0;
    std::vector<Id> photos;
};

struct ContentsAlbum
{
    Id id = 0;
    QString name;
    QString comment;
    // The photo application's container type: 'albm', 'fldr', 'smrt', 'aral'
    // (the library), 'tral' (the trash), 'flag', 'lstI' (last import), or
    // 'othr' for kinds the stand-ins do not tell apart.
    QString type;
    Id parent = 0;  // the folder holding it; 0 at the top level
    int sortOrder = 0;
    std::vector<Id> photos;
};

struct ContentsKeyword
{
    Id id = 0;
    QString name;
};

struct LibraryContents
{
    std::vector<ContentsPhoto> photos;  // by id
    std::vector<ContentsEvent> events;  // in display order
    std::vector<ContentsAlbum> albums;  // in display order, parents before children
    std::vector<ContentsKeyword> keywords;  // by id
};

// What the changes made through a library since its contents were last read
// touched: the part to read again to bring those contents up to date. Marking
// more than was touched costs a longer read, never a wrong one.
struct ContentsChange
{
    bool everything = false;
    bool keywords = false;     // every keyword row
    std::set<Id> newKeywords;  // keywords made (the only change a keyword sees here)
    bool events = false;       // event rows: names, comments, dates, key photos
    bool albums = false;       // album rows: names, places, parents, comments, sort orders
    std::set<Id> photos;       // photo rows with their keywords, files and flags
    std::set<Id> albumPhotos;  // albums whose lists of photos changed

    bool isEmpty() const
    {
        return !everything && !keywords && newKeywords.empty() && !events && !albums && photos.empty() && albumPhotos.empty();
    }
};

// Puts photo rows read again (`read`, by id) into `photos` (by id): each
// replaces the one of its id or is inserted; a photo of `asked` that was not
// read again is gone.
void mergeContentsPhotos(std::vector<ContentsPhoto>& photos, std::vector<ContentsPhoto> read, const std::set<Id>& asked);
// Puts keyword rows read again (by id) into `keywords` (by id), each
// replacing the one of its id or inserted.
void mergeContentsKeywords(std::vector<ContentsKeyword>& keywords, const std::vector<ContentsKeyword>& read);

// The ids as SQL text, for "IN (...)": integers only, nothing taken from outside.
QString contentsIdList(const std::set<Id>& ids);

// Reads the keywords `what` names (every one, or only the new ones) from the
// keyword table `table` with its `idColumn` and `nameColumn` into `contents`.
bool readContentsKeywords(platform::SqliteDatabase& database, const QString& table, const QString& idColumn,
                          const QString& nameColumn, const ContentsChange& what, LibraryContents& contents,
                          platform::ErrorPtr* error);

} // namespace standin
