#pragma once

// AlbumData.xml and AlbumData2.xml of an iPhoto 8 library, written from its
// databases as the application wrote them (see AlbumDataStream for how the
// files are put in place):
//   - AlbumData.xml: albums with their photo lists (smart albums, the
//     flagged and the last-months albums evaluated), named faces, keywords,
//     rolls and every photo with absolute image paths below "Archive Path";
//   - AlbumData2.xml: the last-months, flagged and smart albums with their
//     lists as "KeyListString".
// Read through a connection of its own, inside one read transaction, so
// that the files show one state of the library. Answers false without
// writing either file once `abandoned` turns true.

#include "StandIns/Library/AlbumDataRewriter.h"
#include "StandIns/Library/StandInLibraryTypes.h"

namespace standin {

bool writeIPhoto8AlbumData(const QString& libraryPath, const LibraryVersion& version,
                           const AlbumDataRewriter::Abandoned& abandoned, platform::ErrorPtr* error);

} // namespace standin
