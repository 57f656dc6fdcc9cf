#pragma once

// Creates in the destination library the user's own places that a commit's
// snapshot added (those with a temporary, negative id), each after the new
// places above it (a new city before the user place inside it), so that
// events and photos can then name them by the library's identifiers. It
// writes through the place database of the library's format
// (VLPlaceDatabase.h) and gives each created snapshot place its new id.
//
// Run (performOperationWithError(), on the task's thread):
//   1. "Copying place information…" as progress and in the task log;
//   2. iPhoto is quit (quitIPhotoAndWait()), then the library write lock is
//      taken and held to the end;
//   3. the place database is opened, one transaction begun;
//   4. the new user places in ascending id order (copyPlaces()); a cancel
//      ends the loop before the next place;
//   5. the transaction is committed, keeping what was created also after a
//      cancel; when the commit fails nothing of the run remains and every
//      place and place name gets back the id it had before the run;
//   6. the database is closed, the lock released, in every case.
// A place whose creation fails is logged, rolled back whole and keeps its
// temporary id; the places below it are not created (each is logged) and
// the run goes on with the next. Only a user cancellation, or a failure
// without a task logger, ends the loop and becomes the task's error. A
// library whose version has no place database is an error naming it.
//
// Uses the destination snapshot on the task's thread (its context must be
// free for that thread). Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <memory>
#include <set>

class VLArchive;
class VLPlace;
class VLPlaceDatabase;

class VLCopyPlacesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLCopyPlacesOperation, VLOperation)

public:
    explicit VLCopyPlacesOperation(std::shared_ptr<VLArchive> destinationArchive);
    ~VLCopyPlacesOperation() override;

    const std::shared_ptr<VLArchive>& destinationArchive() const { return m_destinationArchive; }
    // The open place database while the task runs; null otherwise.
    const std::shared_ptr<VLPlaceDatabase>& destinationDatabase() const { return m_destinationDatabase; }

    // The snapshot library's place database, writable, given the task's
    // logger, opened; the error or none.
    platform::ErrorPtr openDatabases();
    // Closes and drops the place database.
    void closeDatabases();
    // Creates the place, its new ancestors first; the error that remains
    // after logging, or none.
    platform::ErrorPtr copyPlace(VLPlace* place);
    // Creates every new user place (step 4 above).
    platform::ErrorPtr copyPlaces();

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    platform::ErrorPtr copyPlaceInChain(VLPlace* place, std::set<const VLPlace*>& chain);
    platform::ErrorPtr copyPlacesInTransaction();

    const std::shared_ptr<VLArchive> m_destinationArchive;
    std::shared_ptr<VLPlaceDatabase> m_destinationDatabase;
    // Places whose creation failed in this run: never tried again.
    std::set<const VLPlace*> m_failedPlaces;
};
