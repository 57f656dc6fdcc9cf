#pragma once

// The work of the bill-of-materials export: the records of a library's
// checksum database as a bill of materials (Platform/Files/BillOfMaterials.h),
// describing the library as its last listing recorded it. Nothing but the
// database is read.
//
// One entry per record, in key order, after the root entry ".":
//   path   "./" and the record's key (an absolute key gives ".//...")
//   mode   0120666 for a link (type 5), 040707 for a folder (type 2), 0100644
//          for every other type
//   owner  501/501
//   size and checksum, for types 1, 5 and 0 only: the recorded size (0
//          without one) and the first four bytes of the MD5 digest read as a
//          little-endian signed 32-bit number (0 without a digest)
//   link target "/", for links
// so that each entry prints as the line "./Masters\t40707\t501/501" and so on.
// A key holding a TAB or a line feed stays one entry.
//
// The file is written atomically: a failure (the folder cannot be made, the
// disk is full, the records cannot be read) is reported and leaves no file,
// partial or describing the root alone, and whatever was at the path stays.

#include "Platform/Files/BillOfMaterials.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class VLChecksumRecord;

// The entry of one record.
platform::BomEntry VLBOMEntryForChecksumRecord(const VLChecksumRecord& record);

class VLChecksumBOMExport
{
public:
    // Told before each record: its key, its position from 0 and the number of records.
    using ProgressFunction = std::function<void(const QString& key, std::uint64_t index, std::uint64_t count)>;
    // Answers an error (the cancellation) to stop before the file is written, or null.
    using CancellationCheck = std::function<platform::ErrorPtr()>;

    VLChecksumBOMExport(QString libraryPath, QString bomPath);

    void setProgressFunction(ProgressFunction function) { m_progress = std::move(function); }
    void setCancellationCheck(CancellationCheck check) { m_cancellationCheck = std::move(check); }

    // Opens the database (which, like every opening, raises its generation),
    // reads every record and writes the file. The first error, or null.
    platform::ErrorPtr run();

private:
    QString m_libraryPath;
    QString m_bomPath;
    ProgressFunction m_progress;
    CancellationCheck m_cancellationCheck;
};
