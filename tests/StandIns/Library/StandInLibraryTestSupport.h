#pragma once

// What the stand-in library's tests share:
//   - files to import, laid down by the fixture builder (JPEGs with EXIF
//     dates, text files, movies);
//   - ReadBack: what Varnel's iPhoto 9 and Aperture reader reads from a
//     library, as sorted lines keyed by names, so that two libraries built by
//     different routes compare equal when they hold the same things;
//   - StandInLibraryTest: the readers' fixture with both.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"
#include "StandIns/Library/StandInLibraryTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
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
    // The events' comments as the reader took them, by event name.
    std::map<QString, QString> eventComments;
    QString text() const { return lines.join(u'\n'); }
};

class StandInLibraryTest : public readertest::ReaderTest
{
protected:
    // Lays the files down in a new drop folder; answers their absolute paths in order.
    QStringList dropFiles(const QString& folderName, const std::vector<ImportFile>& files);
    // Reads the library at `path` with VLRedRockLoadOperation, or
    // VLSQLiteLoadOperation for an iPhoto 8 library.
    ReadBack readBack(const QString& path);
    // A new library of that version below the test folder, open.
    std::unique_ptr<standin::RedRockLibrary> newLibrary(const QString& name, const standin::LibraryVersion& version);
    std::unique_ptr<standin::IPhoto8Library> newIPhoto8Library(const QString& name,
                                                               const QString& version = QStringLiteral("8.1.2"));
    // The files of the sequence of every operation, and the sequence itself
    // (its smart album made with `smartConditions`).
    QStringList everythingFiles();
    void applyEverything(standin::StandInLibrary& library, const QByteArray& smartConditions);
    // The tables and indexes of a database with their columns.
    static std::map<QString, QStringList> schemaOf(const QString& path);
    // The databases below a folder, relative to it, sorted.
    static QStringList databaseFiles(const QString& root);
    // Every database of the library passes PRAGMA integrity_check.
    static QStringList integrityProblems(const QString& libraryPath);
    // Files below Masters that no RKMaster row names.
    static QStringList unreferencedMasters(const QString& libraryPath);
    // Files below Originals, Modified and Data that no SqFileInfo row names.
    static QStringList unreferencedOriginals(const QString& libraryPath);

private:
    QStringList m_everythingFiles;
};

} // namespace standintest
