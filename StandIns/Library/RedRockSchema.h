#pragma once

// The files of iPhoto 9 and Aperture 3 libraries as the applications lay them
// out, by version: where the databases live, which tables each holds, and
// the empty library the applications create. The table lists are the same as
// the empty-library archives' and the test fixtures' (a test holds the three
// equal).
//
//   iPhoto 9.0 to 9.1.4    Database       IPImageProxyState, iLifeShared/AlbumData2.xml
//   iPhoto 9.1.5 to 9.2    Database/apdb  IPImageProxyState
//   iPhoto 9.3, 9.4        Database/apdb  RKImageAdjustment, History.apdb
//   iPhoto 9.5 and later   Database/apdb  as 9.3, BigBlobs.apdb, a copy of each database in Database
//   Aperture 3.0, 3.1      Database       History.apdb
//   Aperture 3.2 and later Database/apdb  History.apdb

#include "StandIns/Library/StandInLibraryTypes.h"

namespace standin {

struct RedRockLayout
{
    bool iPhoto = true;
    QString databaseFolder;           // "Database" or "Database/apdb"
    bool ipImageProxyState = false;   // thumbnails in IPImageProxyState (iPhoto before 9.3)
    bool imageAdjustments = false;    // RKImageAdjustment (iPhoto 9.3 and later)
    bool history = false;             // History.apdb
    bool bigBlobs = false;            // BigBlobs.apdb and the copies in Database (iPhoto 9.5 and later)
    // Database/DataModelVersion.plist and ProjectDBVersion.plist.
    int databaseMinorVersion = 0;
    int compatibleBackToMinorVersion = 0;
    int projectDBMinorVersion = 0;

    // Libraries of the same format: one application can open both without changing them.
    bool sameFormat(const RedRockLayout& other) const;
};

bool versionAtLeast(const QString& version, std::initializer_list<int> parts);

// Nullopt for a version that is no iPhoto 9 or Aperture 3.
std::optional<RedRockLayout> redRockLayout(const LibraryVersion& version);

// "Library.apdb" and its companions inside the layout's database folder.
QString redRockDatabasePath(const QString& libraryPath, const RedRockLayout& layout, const QString& fileName);

// Makes a new, empty library of that version in `libraryPath`, which must
// not exist or be an empty folder: its databases with their tables, indexes
// and built-in rows (the projects list 1, the trash 2, the library album 4,
// the last 12 months 7, the last import 8 and the flagged album 10),
// Info.plist, ProjectDBVersion.plist, Database/DataModelVersion.plist,
// Database/tmSync.plist and the image folders.
bool createRedRockLibrary(const QString& libraryPath, const LibraryVersion& version, platform::ErrorPtr* error);

// What an iPhoto library's own files say after a change, as the application
// keeps them: Database/tmSync.plist with its counter one up, and the counts of
// masters and versions in Database/DataModelVersion.plist. Each file is
// replaced whole through a temporary sibling.
bool updateRedRockLibraryFiles(const QString& libraryPath, const RedRockLayout& layout, platform::ErrorPtr* error);

// A new uuid as the applications make them: 22 characters of [A-Za-z0-9%+].
QString newRedRockUuid();

} // namespace standin
