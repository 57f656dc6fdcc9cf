#pragma once

// The face step of a commit that copies faces: writes the face data of the
// photos the commit just imported into the destination library's face
// database. It creates the named faces new to the destination, then for each
// new photo with faces its detected faces, each with its feature points and
// its recognition data (blob), read from the face database of the library
// the photo came from.
//
// New photo: inserted into the destination snapshot (not read from the
// library), given the library's id by the import (no temporary id), with at
// least one detected face. New named face: inserted into the snapshot.
//
// Run, on the commit's worker thread:
//   1. "Copying faces…"; iPhoto is quit (a failed quit ends the run);
//   2. the destination's write lock is taken and its face database opened
//      read-write, its one transaction begun;
//   3. new named faces are created; the first failure ends the run;
//   4. each new photo's faces are copied in order of faceIndex, renumbered
//      0, 1, 2 in the destination; each face inside the savepoint
//      "detectedFace" (features in "faceFeatures", the blob in "faceBlob"),
//      so a failed face leaves no rows behind. With a task log a failed face
//      or photo (error 1612) is logged and left out, and the copy goes on;
//      without one the first failure ends the run. A photo whose library of
//      origin is not catalogued, or has no face database class, fails alone.
//      Progress rises by 1/N after every photo, failed or not; a cancel ends
//      the run before the next photo;
//   5. the transaction is committed only when the run ended without error;
//      every face database it opened is closed in every case.
// With the run ended by an error, nothing of it reaches the destination.
//
// Every face database is opened once per run and kept by library path, the
// destination's included (a photo that came from the destination reads
// through it). The feature and blob rows of the next new photos of one
// library are read from it at once (VLFaceDatabase::prefetchRowsForDetectedFaces),
// so that a library without an index is not scanned once per face.

#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Commit/VLFaceDatabase.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class VLArchive;
class VLDetectedFace;
class VLManagedObject;
class VLNamedFace;
class VLPhoto;

// No face database class for a library's version.
inline constexpr std::int32_t VLFaceDatabaseUnavailableError = 1607;
// A face, or the faces of a photo, could not be copied.
inline constexpr std::int32_t VLFaceCopyError = 1612;

class VLCopyFacesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLCopyFacesOperation, VLOperation)

public:
    explicit VLCopyFacesOperation(std::shared_ptr<VLArchive> changedArchive);
    ~VLCopyFacesOperation() override;

    const std::shared_ptr<VLArchive>& changedArchive() const { return m_changedArchive; }
    const std::shared_ptr<VLFaceDatabase>& destinationFaceDatabase() const { return m_destinationFaceDatabase; }

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // The library's kept face database, else a new one, opened (read-only
    // when asked) and kept whether or not it opened. Error 1607 and nothing
    // kept when the library's version has no class.
    std::shared_ptr<VLFaceDatabase> faceDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library, bool readOnly,
                                                           platform::ErrorPtr* error);
    platform::ErrorPtr openDatabases();
    platform::ErrorPtr closeDatabases();
    // The object's values for the keys, null where it has none.
    static VLFaceDatabase::Record normalizedValuesForKeys(const QSet<QString>& keys, const VLManagedObject& object);
    platform::ErrorPtr copyNamedFace(VLNamedFace& namedFace);
    platform::ErrorPtr copyNamedFaces();
    // `newFace` is the new face's record as created in the destination.
    platform::ErrorPtr copyFeaturesForDetectedFace(VLDetectedFace& face, const VLFaceDatabase::Record& newFace);
    platform::ErrorPtr copyBlobForDetectedFace(VLDetectedFace& face, const VLFaceDatabase::Record& newFace);
    platform::ErrorPtr copyDetectedFaces();

private:
    platform::ErrorPtr copyFacesOfPhoto(VLPhoto& photo, std::size_t photoPosition);
    platform::ErrorPtr copyDetectedFace(VLPhoto& photo, VLDetectedFace& face, VLFaceDatabase& source,
                                        const VLFaceDatabase::Record& photoIdentifier, std::int64_t faceCounter,
                                        bool* copied);
    std::shared_ptr<VLFaceDatabase> sourceFaceDatabaseForPhoto(VLPhoto& photo, platform::ErrorPtr* error);
    // Has the source read the feature and blob rows of this photo and the
    // next new photos of the same library at once, unless it did already.
    void prefetchSourceRows(VLFaceDatabase& source, std::size_t photoPosition);

    std::shared_ptr<VLArchive> m_changedArchive;
    std::map<QString, std::shared_ptr<VLFaceDatabase>> m_sourceDatabases;
    std::shared_ptr<VLFaceDatabase> m_destinationFaceDatabase;
    std::vector<VLPhoto*> m_newPhotos;
    // The photos whose rows each source holds in memory.
    std::map<const VLFaceDatabase*, std::set<const VLPhoto*>> m_prefetchedPhotos;
};
