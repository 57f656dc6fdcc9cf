#pragma once

// The smart-album self test: compares the program's own evaluation of each
// smart album with the photo application's list, so that disagreements can
// be found and fixed.
//
// It reads the library twice into snapshots of its own: with the library's
// default reader, which also reads every smart album's conditions and works
// out its photos from them, and with the AlbumData.xml reader, which takes
// each smart album's list as the photo application wrote it. For every smart
// album of the first reading (special albums stored as smart albums, such as
// the flagged album, included), in id order, the ids of the visible photos
// that are not hidden (as the library's own reading says: AlbumData.xml does
// not) are compared:
//   - equal: an info line "Smart album “<name>” test passed, queryDict = ...";
//   - different: an error line (opening with U+201D, as the photo
//     application's tools wrote it) with the album's predicate, both counts,
//     the query and the extra and missing ids; the album counts as failed;
//   - no album of that id in the XML reading: an error line, and the album
//     counts neither way.
// The query dictionary of a line is the album's archived query (queryData,
// iPhoto 9 libraries only) without its disabled conditions; an archive that
// cannot be decoded strictly gives an error line of its own and the album's
// lines show no dictionary.
//
// failedAlbums() holds the failures found so far, stored anew after every
// album; none until the first album was looked at, and none after a failed
// load. performOperationWithError() answers nothing; a failed load ends the
// task with its error. Runs on the shared task queue under the operation lock.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VLArchive;
class VLLibrary;
class VLSmartAlbum;

class VLTestSmartAlbumsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLTestSmartAlbumsOperation, VLOperation)

public:
    explicit VLTestSmartAlbumsOperation(const std::shared_ptr<VLLibrary>& library);
    ~VLTestSmartAlbumsOperation() override;

    // Keeps only the sub-queries ("querySubqueries") whose "queryIsEnabled"
    // is true, in order, each cleaned the same way; a dictionary without
    // sub-queries stays as it is.
    static void removeDisabledQueriesFromDict(platform::ValueDictionary& query);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    std::shared_ptr<VLLibrary> library() const;
    void setLibrary(const std::shared_ptr<VLLibrary>& library);
    // The failed albums of the first reading, valid while the task lives; read
    // them on another thread only once the task has finished. None before the
    // first album was looked at.
    std::optional<std::vector<VLSmartAlbum*>> failedAlbums() const;
    // Their names, in the same order; any thread.
    std::optional<QStringList> failedAlbumNames() const;

private:
    void setFailedAlbums(const std::vector<VLSmartAlbum*>& albums);

    mutable std::mutex m_fieldsMutex;
    std::shared_ptr<VLLibrary> m_library;
    // The first reading, kept for failedAlbums().
    std::shared_ptr<VLArchive> m_computedArchive;
    std::optional<std::vector<VLSmartAlbum*>> m_failedAlbums;
    std::optional<QStringList> m_failedAlbumNames;
};
