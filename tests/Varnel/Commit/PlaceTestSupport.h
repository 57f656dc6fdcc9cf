#pragma once

// What the place tests share: fixture libraries (or libraries the stand-in
// made) read into transfer snapshots with the reader of their format, new
// places added to a snapshot as a transfer adds them (temporary ids, names,
// a parent), the place copy run as a commit runs it (a sub-operation on a
// task thread), and the rows a database file holds.
//
//     const QString path = build(fixtures::sampleIPhoto8Library());
//     const auto archive = read(path);
//     VLPlace* home = addPlace(*archive, {.name = "Home", .type = 45, .userDefined = true, .parent = city});
//     ASSERT_EQ(copyPlaces(archive), nullptr);

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLOperation.h"

#include "tests/fixtures/LibraryDescription.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VLArchive;
class VLCopyPlacesOperation;
class VLPlace;

namespace placetest {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault fails instead of hanging.
inline constexpr auto Patience = 60s;

// A place as a transfer adds it to a snapshot: a temporary id, its names
// (the first is its default name unless noDefaultName) and its parent.
struct NewPlace
{
    QStringList names{};
    int type = 0;
    bool userDefined = false;
    std::optional<float> latitude{}, longitude{};
    std::optional<float> minLatitude{}, maxLatitude{}, minLongitude{}, maxLongitude{};
    VLPlace* parent = nullptr;
    bool noDefaultName = false;
};

// A task whose work the test gives.
class BodyTask : public VLOperation
{
public:
    using Body = std::function<platform::Value(BodyTask& task, platform::ErrorPtr* error)>;
    explicit BodyTask(Body body) : m_body(std::move(body)) {}
    platform::Value performOperationWithError(platform::ErrorPtr* error) override { return m_body(*this, error); }

private:
    Body m_body;
};

// A task log in memory that also hands each line to the test's hook (set
// before the run), on the thread that writes it.
class HookedRecorder : public readertest::LineRecorder
{
public:
    std::function<void(const QString& line)> hook;
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineRecorder::writeLine(line, level);
        if (hook)
            hook(line);
    }
};

// Starts the task on the shared queue and runs the main loop until it has
// finished; false when it did not within Patience.
bool runToEnd(const std::shared_ptr<VLOperation>& task);

// The rows the query answers on the database file, each as column -> value.
std::vector<platform::ValueDictionary> rowsOf(const QString& databasePath, const QString& sql);
// The first column of the first row; none when there is no row.
platform::Value valueOf(const QString& databasePath, const QString& sql);

class PlaceTest : public readertest::ReaderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the description (each call a folder of its own); its path.
    QString build(fixtures::LibraryDescription description);
    // A new, empty library made by the stand-in's library code, of that
    // version ("8.1.2" or a 9.x); its path.
    QString standInLibrary(const QString& version);
    // The library read into a new transfer snapshot by the reader of its
    // format (iPhoto 8: the SQLite reader, iPhoto 9: the RedRock reader);
    // null, and the test fails, when the read fails.
    std::shared_ptr<VLArchive> read(const QString& path);
    // The snapshot's place of that id; null when there is none.
    static VLPlace* placeWithID(VLArchive& archive, std::int64_t id);
    // Adds the place to the snapshot as a transfer does.
    static VLPlace* addPlace(VLArchive& archive, const NewPlace& place);
    // Runs the copy on a task thread as a commit's sub-operation; the task's
    // error. The snapshot is the main thread's again afterwards. `prepare`
    // sees the copy before it runs.
    platform::ErrorPtr copyPlaces(const std::shared_ptr<VLArchive>& archive,
                                  const std::function<void(const std::shared_ptr<VLCopyPlacesOperation>&)>& prepare = {});
    // The task log's lines that contain the text.
    QStringList logLines(const QString& containing) const { return m_log->linesContaining(containing); }

    std::unique_ptr<fixtures::ScopedUserFolders> m_userFolders;
    std::shared_ptr<HookedRecorder> m_log = std::make_shared<HookedRecorder>();

private:
    int m_libraryCount = 0;
};

} // namespace placetest
