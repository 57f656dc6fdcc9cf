#pragma once

// The files of an iPhoto 8 library as the application lays them out:
// iPhotoMain.db, iPhotoAux.db, face.db and face_blob.db in the library
// folder, with the table layouts of the empty-library archive and the test
// fixtures (a test holds the three equal); the built-in albums; the image
// folders Originals, Modified and Data; and the dates iPhoto 8 keeps.
//
// Dates of photos and rolls are days since 2000-01-01 00:00 GMT, with one
// hour added when daylight-saving time is in force at that instant in the
// system's zone (what iPhoto 8 stored, and what the readers undo).

#include "StandIns/Library/StandInLibraryTypes.h"

namespace standin {

// The special albums' ids (SqAlbum.primaryKey).
namespace IPhoto8Album {
inline constexpr Id Library = 999000;
inline constexpr Id LastImport = 999001;
inline constexpr Id LastMonths = 999002;
inline constexpr Id Trash = 999004;
inline constexpr Id Flagged = 999035;
} // namespace IPhoto8Album

// SqFileImage.imageType
namespace IPhoto8ImageType {
inline constexpr int Original = 1;
inline constexpr int Thumbnail = 5;
inline constexpr int Current = 6;
} // namespace IPhoto8ImageType

// Versions 8.x.
bool isIPhoto8Version(const LibraryVersion& version);

// Makes a new, empty iPhoto 8 library in `libraryPath`, which must not exist
// or be an empty folder: its databases with their tables and built-in rows,
// and the image folders. AlbumData.xml is written by the library on open.
bool createIPhoto8Library(const QString& libraryPath, const LibraryVersion& version, platform::ErrorPtr* error);

double iPhoto8DateValue(platform::Date date);
platform::Date dateFromIPhoto8Value(double days);

// A new uid as iPhoto 8 makes them: an upper-case UUID without braces.
QString newIPhoto8Uid();

} // namespace standin
