#pragma once

// What a library holds, read in one go for the stand-ins' scripting: photos
// with their attributes and files, events, albums with their photos in
// order, and keywords. Identifiers are the library's own primary keys, as in
// StandInLibraryTypes.h.

#include "StandIns/Library/StandInLibraryTypes.h"

#include <map>
#include <optional>
#include <vector>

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

} // namespace standin
