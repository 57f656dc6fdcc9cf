#pragma once

// What the comparison tests share:
//   - CompareTest: the readers' fixture; pairs of fixture libraries (iPhoto
//     8.1.2 or 9.4.3) built from one description with chosen differences,
//     catalogued as "First" and "Second", compared by a task run on this
//     thread with a task log kept in memory;
//   - LevelRecorder: that log, each line with its level;
//   - findings(): the lines of a log that are findings of the comparison
//     (every wording the comparison writes), leaving out what the task
//     framework and the readers write;
//   - baseLibrary(): the small library every pair starts from.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "ZRFoundation/ZRLogWriter.h"

#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class VLArchive;
class VLCompareLibrariesOperation;
class VLLibrary;

namespace comparetest {

class LevelRecorder : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override;
    std::vector<std::pair<QString, ZRLogLevel>> entries() const;
    QStringList lines() const;
    // Called with every line as it is written (on the writing thread).
    void setObserver(std::function<void(const QString& line)> observer);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, ZRLogLevel>> m_entries;
    std::function<void(const QString& line)> m_observer;
};

// The finding lines among `lines`, in order.
QStringList findings(const QStringList& lines);

// Files of a photo of either kind: an original (a JPEG seeded by `seed`,
// so two photos differ in their bytes unless given one seed) and a thumbnail.
std::vector<fixtures::ImageFile> photoFiles(fixtures::LibraryKind kind, const QString& name, int seed);

// A photo of the kind, its files seeded by its id.
fixtures::Photo makePhoto(fixtures::LibraryKind kind, fixtures::Id id, const QString& name, platform::Date date,
                          fixtures::Id event);

// Makes the album a smart album of the photos rated at least each of
// `ratings` (all must hold), archived as the kind archives its conditions.
void rateAtLeast(fixtures::LibraryKind kind, fixtures::Album& album, std::vector<int> ratings);

// iPhoto 8.1.2 (IPhoto8) or 9.4.3 (IPhoto9): photos 1 to 3 in event 1
// "Summer", a keyword "Beach" on photo 1, a named face "Dee" on photo 1,
// a country 100 "France" (record locator 1000) holding a city 101 "Paris"
// (1001), photo 2 in Paris, the library album of all photos and a regular
// album "Best" of photos 1 and 2. No checksum database.
fixtures::LibraryDescription baseLibrary(fixtures::LibraryKind kind);

struct Comparison {
    std::shared_ptr<VLCompareLibrariesOperation> task;
    std::shared_ptr<LevelRecorder> log;
    std::shared_ptr<VLArchive> first;
    std::shared_ptr<VLArchive> second;

    QStringList findings() const;
};

class CompareTest : public readertest::ReaderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds both libraries (named "First" and "Second" whatever the
    // descriptions say), catalogues them and compares them with new
    // transfer snapshots on this thread.
    Comparison compare(fixtures::LibraryDescription first, fixtures::LibraryDescription second,
                       bool logMappingInfo = false,
                       const std::function<void(VLCompareLibrariesOperation&, LevelRecorder&)>& prepare = {});
    // Compares the snapshots as they are.
    Comparison compare(const std::shared_ptr<VLArchive>& first, const std::shared_ptr<VLArchive>& second,
                       bool logMappingInfo = false,
                       const std::function<void(VLCompareLibrariesOperation&, LevelRecorder&)>& prepare = {});

    // The library record of each built library, by name.
    std::shared_ptr<VLLibrary> libraryNamed(const QString& name) const;

private:
    std::vector<std::shared_ptr<VLLibrary>> m_built;
    int m_pairs = 0;
};

} // namespace comparetest
