#pragma once

// AlbumData.xml and iLifeShared/AlbumData2.xml of an iPhoto 9 library,
// written from its databases as the application wrote them (see
// AlbumDataStream for how the files are put in place):
//   - AlbumData.xml, in the library folder: albums with their photo lists,
//     rolls (the projects) and every photo with absolute image paths below
//     "Archive Path"; keywords before 9.4; from 9.4 on also the smart, the
//     flagged and the last-months albums with their evaluated lists;
//   - before 9.4, iLifeShared/AlbumData2.xml: those lists as "KeyListString".
// Read through a connection of its own, inside one read transaction, so
// that the files show one state of the library. Answers false without
// writing either file once `abandoned` turns true.

#include "StandIns/Library/AlbumDataRewriter.h"
#include "StandIns/Library/StandInLibraryTypes.h"

namespace standin {

bool writeRedRockAlbumData(const QString& libraryPath, const LibraryVersion& version,
                           const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* error);

} // namespace standin
