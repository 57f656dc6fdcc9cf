#pragma once

// Repairs an iPhoto 9 library whose Library.apdb lost the image paths of
// master records: for each RKMaster row without imagePath (and with an
// import group and an event), it looks for the original where iPhoto's
// import put it, first in the dated import folder "Masters/Y/M/D/YMD-T",
// then in "Masters/Y/<event name>", and when the file is there writes its
// path below Masters, its file name and its four-character type into the
// record. The main window's repair command runs it as a task of its own.
//
// Run (performOperationWithError(), on the task's thread):
//   1. the database logs its statements to the task log; the desktop debug
//      log is switched on for the run and back to its former state after;
//   2. iPhoto is quit (quitIPhotoAndWait()), then the library write lock is
//      taken and held until the database is closed;
//   3. the rows are read, then repaired one by one, each by one UPDATE (a
//      killed run leaves each record repaired or untouched); a cancel ends
//      the run before the next record, keeping what was repaired;
//   4. the database is closed, and the display snapshot is loaded afresh
//      from the library on the main queue, also after a failure.
// A row whose path components (import year, month, day, time, event name,
// file name) are empty, ".", "..", absolute, or hold "/" or NUL is not
// looked for in the folder they would make (a log line says so), so no path
// leaves Masters. A file whose extension names no four-character type is
// logged and left unlinked. Names are looked up as VLFileManager does (on
// disk exactly, else without regard to case and normalisation) and written
// as they are on disk. Where RKMaster has no fileName column the update
// leaves it out.
//
// Held as std::shared_ptr (make_shared); one run per task.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <memory>

class ZRSqliteDatabase;

class VLFixMissingFileRefsOperation : public VLOperation
{
    PLATFORM_OBJECT(VLFixMissingFileRefsOperation, VLOperation)

public:
    // The database object for the library's Library.apdb is made, not opened.
    explicit VLFixMissingFileRefsOperation(std::shared_ptr<VLLibrary> library);
    ~VLFixMissingFileRefsOperation() override;

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    const std::shared_ptr<ZRSqliteDatabase>& libraryDatabase() const { return m_libraryDatabase; }

    // Links the record to the file `movieFilename` in the folder (relative to
    // Masters) when it is there: true when the record was updated.
    bool attemptFixForMasterId(const platform::Value& masterId, const QString& relativeFolderPath,
                               const QString& movieFilename);

    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    struct MasterRow;

    platform::ErrorPtr repairRecords();
    void repairRecord(const MasterRow& row);

    const std::shared_ptr<VLLibrary> m_library;
    const std::shared_ptr<ZRSqliteDatabase> m_libraryDatabase;
};
