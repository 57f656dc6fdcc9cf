#pragma once

// What the iPhoto 8 reader's tests share: a fixture that builds a described
// library, reads it with VLSQLiteLoadOperation into a transfer snapshot on
// this thread (with a fixed clock and a recorded task log) and checks that
// the read left every file of the library as it was; and small readers of the
// snapshot for the tests' expectations.
//
//     fixtures::LibraryDescription library = oneEventLibrary({{.id = 1}, {.id = 2, .visible = false}});
//     const auto read = readLibrary(library);
//     ASSERT_FALSE(read.error);
//     read.archive->photoWithID(2)->visibleValue();

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "tests/fixtures/LibraryDescription.h"

#include "Platform/Foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VLArchive;
class VLContainer;
class VLIDList;

namespace ip8test {

// 2012-06-15 12:00 UTC: "now" for every read of these tests.
platform::Date fixedNow();

// A library with one event (id 1, "Trip") and the given photos, each given
// that event unless it names its own, plus the library album listing them.
fixtures::LibraryDescription oneEventLibrary(std::vector<fixtures::Photo> photos);

struct Read
{
    std::shared_ptr<VLSQLiteLoadOperation> reader;
    std::shared_ptr<VLArchive> archive;
    platform::ErrorPtr error;
    QString libraryPath;
};

std::vector<std::int64_t> ip8IDs(const std::shared_ptr<VLIDList>& list);
template <class Objects>
std::vector<std::int64_t> ip8ObjectIDs(const Objects& objects)
{
    std::vector<std::int64_t> ids;
    for (const auto* object : objects)
        ids.push_back(object->idValue());
    return ids;
}

// Runs SQL on a built library's database (a test damages its own copy).
void executeSql(const QString& databasePath, const QString& sql);

// "name" for every member of album group `groupID`, a folder's children in
// brackets after it: "Trips[Best, Rated]".
QStringList groupOutline(VLArchive& archive, std::int64_t groupID);

class IPhoto8ReaderTest : public readertest::ReaderTest
{
protected:
    // Builds the library (each call its own folder), reads it and checks that
    // nothing in the library changed. `configure` sees the reader before it runs.
    Read readLibrary(fixtures::LibraryDescription description,
                     const std::function<void(VLSQLiteLoadOperation&)>& configure = {});
    // Reads an already built library folder.
    Read readFolder(const QString& path, const std::function<void(VLSQLiteLoadOperation&)>& configure = {});
    // Builds without reading.
    fixtures::BuiltLibrary build(fixtures::LibraryDescription description);

    QStringList logLines(const QString& containing) const { return m_log->linesContaining(containing); }

    std::shared_ptr<readertest::LineRecorder> m_log = std::make_shared<readertest::LineRecorder>();

private:
    int m_libraryCount = 0;
};

} // namespace ip8test
