#pragma once

// What the stand-in library's tests share:
//   - files to import, laid down by the fixture builder (JPEGs with EXIF
//     dates, text files, movies);
//   - ReadBack: what Varnel's iPhoto 9 and Aperture reader reads from a
//     library, as sorted lines keyed by names, so that two libraries built by
//     different routes compare equal when they hold the same things;
//   - StandInLibraryTest: the readers' fixture with both.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/StandInLibraryTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace standintest {

struct ImportFile
{
    QString name;                          // relative path in the drop folder
    std::optional<platform::Date> exifDate;  // none: a text file (not an image)
    bool movie = false;
};

// What the reader makes of a library.
struct ReadBack
{
    platform::ErrorPtr error;
    // "photo <name>: ..." , "album <name> (<type>) in <parent>: ...", "event <name>: ..."
    QStringList lines;
    int photoCount = 0;
    QString text() const { return lines.join(u'\n'); }
};

class StandInLibraryTest : public readertest::ReaderTest
{
protected:
    // Lays the files down in a new drop folder; answers their absolute paths in order.
    QStringList dropFiles(const QString& folderName, const std::vector<ImportFile>& files);
    // Reads the library at `path` with VLRedRockLoadOperation.
    ReadBack readBack(const QString& path);
    // A new library of that version below the test folder, open.
    std::unique_ptr<standin::RedRockLibrary> newLibrary(const QString& name, const standin::LibraryVersion& version);
    // Every database of the library passes PRAGMA integrity_check.
    static QStringList integrityProblems(const QString& libraryPath);
    // Files below Masters that no RKMaster row names.
    static QStringList unreferencedMasters(const QString& libraryPath);
};

} // namespace standintest
