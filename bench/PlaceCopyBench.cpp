// Copying 1,000 new user places, each under a new city of its own (2,000
// places with their names), into an iPhoto 8 and an iPhoto 9 fixture
// library, as a commit does (iPhoto quit, write lock, one transaction, a
// savepoint per place), against the same rows inserted by raw SQL in one
// transaction with prepared statements. The goal is at most 1 s for the
// copy. Counters: copy_s, rawSQL_s, ratio (copy / raw). Run it under
// dbus-run-session: the copy asks the session bus whether iPhoto runs.

#include "BenchReaderMain.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteStatement.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace placecopybench {

constexpr int UserPlaces = 1000;

QString buildLibrary(const QString& folder, bool version9, int number)
{
    fixtures::LibraryDescription library = version9 ? fixtures::sampleVersion9Library() : fixtures::sampleIPhoto8Library();
    library.name = QStringLiteral("Places %1").arg(number);
    library.places = {{.id = 1, .defaultName = 11, .type = 1, .latitude = 46.6, .longitude = 2.4,
                       .names = {{.id = 11, .string = QStringLiteral("France")}}}};
    return fixtures::LibraryBuilder::build(library, folder).path;
}

std::shared_ptr<VLArchive> readLibrary(const QString& path, bool version9)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(QFileInfo(path).completeBaseName());
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-") + library->name());
    auto archive = std::make_shared<VLArchive>(library);
    archive->setArchiveType(1);
    archive->setUseSQLiteStore(true);
    std::shared_ptr<VLArchiveLoadOperation> reader;
    if (version9)
        reader = std::make_shared<VLRedRockLoadOperation>();
    else
        reader = std::make_shared<VLSQLiteLoadOperation>();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    return reader->operationError() ? nullptr : archive;
}

VLPlace* addPlace(VLArchive& archive, const QString& string, int type, bool userDefined, float latitude, VLPlace* parent)
{
    platform::ManagedObjectContext* context = archive.managedObjectContext().get();
    VLPlace* place = VLPlace::insertInManagedObjectContext(context);
    place->setIdValue(archive.createTemporaryObjectID());
    place->setTypeValue(type);
    place->setUserDefinedValue(userDefined);
    place->setLatitudeValue(latitude);
    place->setLongitudeValue(2.0f);
    place->setMinLatitudeValue(latitude - 0.01f);
    place->setMaxLatitudeValue(latitude + 0.01f);
    place->setMinLongitudeValue(1.99f);
    place->setMaxLongitudeValue(2.01f);
    place->setParent(parent);
    VLPlaceName* name = VLPlaceName::insertInManagedObjectContext(context);
    name->setIdValue(archive.createTemporaryObjectID());
    name->setLanguage(QStringLiteral("en"));
    name->setString(string);
    name->setPlace(place);
    place->setDefaultName(name);
    return place;
}

// The rows of the copy written by hand: each city with its name (and, in
// iPhoto 9, its bounds), each user place.
void rawInserts(const QString& libraryPath, bool version9)
{
    auto library = std::make_shared<VLLibrary>();
    library->setPath(libraryPath);
    platform::SqliteDatabase database(version9 ? library->currentIPhoto9PropertiesDatabasePath()
                                               : library->mainDatabasePath());
    database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr);
    platform::SqliteTransaction transaction(database, platform::SqliteTransactionMode::Immediate, nullptr);
    const auto prepare = [&](const char* sql) { return database.prepare(QString::fromLatin1(sql), nullptr); };
    if (version9) {
        const auto place = prepare("INSERT INTO RKPlace (type, userDefined, minLatitude, maxLatitude, minLongitude, "
                                   "maxLongitude, defaultName, uuid, centroid, isLowest) VALUES (?,?,?,?,?,?,?,?,?,0)");
        const auto bounds = prepare("INSERT INTO RKPlace_RTree (modelId, minLatitude, maxLatitude, minLongitude, "
                                    "maxLongitude) VALUES (?,?,?,?,?)");
        const auto name = prepare("INSERT INTO RKPlaceName (placeId, description, language) VALUES (?,?,?)");
        for (int i = 0; i < 2 * UserPlaces; ++i) {
            const double latitude = 43.0 + i / 500.0;
            const QString text = QStringLiteral("Place %1").arg(i);
            place->bind({platform::Value(i % 2 ? 45 : 16), platform::Value(i % 2), platform::Value(latitude - 0.01),
                         platform::Value(latitude + 0.01), platform::Value(1.99), platform::Value(2.01),
                         platform::Value(text), platform::Value(QStringLiteral("uuid%1==").arg(i)),
                         platform::Value(QString::asprintf("%.6f,%.6f", 2.0, latitude))},
                        nullptr);
            place->executeUpdate(nullptr);
            const std::int64_t id = database.lastInsertRowId();
            bounds->bind({platform::Value(id), platform::Value(latitude - 0.01), platform::Value(latitude + 0.01),
                          platform::Value(1.99), platform::Value(2.01)},
                         nullptr);
            bounds->executeUpdate(nullptr);
            name->bind({platform::Value(id), platform::Value(text), platform::Value(QStringLiteral("en"))}, nullptr);
            name->executeUpdate(nullptr);
        }
    } else {
        const auto place = prepare("INSERT INTO SqPlace (type, subtype, latitude, longitude, parent) VALUES (16,0,?,2.0,1)");
        const auto name = prepare("INSERT INTO SqPlaceName (string, language, place) VALUES (?,'en',?)");
        const auto defaultName = prepare("UPDATE SqPlace SET defaultName=? WHERE primaryKey=?");
        const auto user = prepare("INSERT INTO SqUserPlace (name, latitude, longitude, radius, ocean, country, province, "
                                  "county, city, neighborhood, aoi, poi) VALUES (?,?,2.0,0.01,0,1,0,0,?,0,0,0)");
        for (int i = 0; i < UserPlaces; ++i) {
            const double latitude = 43.0 + i / 500.0;
            place->bind({platform::Value(latitude)}, nullptr);
            place->executeUpdate(nullptr);
            const std::int64_t city = database.lastInsertRowId();
            name->bind({platform::Value(QStringLiteral("City %1").arg(i)), platform::Value(city)}, nullptr);
            name->executeUpdate(nullptr);
            defaultName->bind({platform::Value(database.lastInsertRowId()), platform::Value(city)}, nullptr);
            defaultName->executeUpdate(nullptr);
            user->bind({platform::Value(QStringLiteral("Spot %1").arg(i)), platform::Value(latitude), platform::Value(city)},
                       nullptr);
            user->executeUpdate(nullptr);
        }
    }
    transaction.commit(nullptr);
}

void BM_CopyThousandUserPlacesWithNewParents(benchmark::State& state)
{
    const bool version9 = state.range(0) == 9;
    const QTemporaryDir folder;
    double copySeconds = 0;
    double rawSeconds = 0;
    int number = 0;
    for (auto _ : state) {
        const QString rawPath = buildLibrary(folder.path(), version9, ++number);
        QElapsedTimer timer;
        timer.start();
        rawInserts(rawPath, version9);
        rawSeconds = double(timer.nsecsElapsed()) / 1e9;

        const QString path = buildLibrary(folder.path(), version9, ++number);
        const auto archive = readLibrary(path, version9);
        if (!archive) {
            state.SkipWithError("the library does not read");
            break;
        }
        VLPlace* country = nullptr;
        for (VLPlace* place : archive->places().value_or(std::vector<VLPlace*>{})) {
            if (place->idValue() == 1)
                country = place;
        }
        for (int i = 0; i < UserPlaces; ++i) {
            const float latitude = 43.0f + float(i) / 500;
            VLPlace* city = addPlace(*archive, QStringLiteral("City %1").arg(i), 16, false, latitude, country);
            (void)addPlace(*archive, QStringLiteral("Spot %1").arg(i), 45, true, latitude, city);
        }
        // The main thread's pass over the new objects first; then the task's thread may have them.
        archive->managedObjectContext()->processPendingChanges();
        auto passed = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([passed] { passed->store(true); });
        platform::runMainLoopUntil([passed] { return passed->load(); }, std::chrono::seconds(20));
        archive->managedObjectContext()->releaseFromThread();

        const auto copy = std::make_shared<VLCopyPlacesOperation>(archive);
        timer.restart();
        copy->startInBackground();
        platform::runMainLoopUntil([&] { return copy->isFinished(); }, std::chrono::seconds(600));
        copySeconds = double(timer.nsecsElapsed()) / 1e9;
        if (copy->operationError()) {
            const std::string text = "the copy failed: " + copy->operationError()->localizedDescription().toStdString();
            state.SkipWithError(text.c_str());
            break;
        }
        state.SetIterationTime(copySeconds);
    }
    state.counters["places"] = 2.0 * UserPlaces;
    state.counters["copy_s"] = copySeconds;
    state.counters["rawSQL_s"] = rawSeconds;
    state.counters["ratio"] = rawSeconds > 0 ? copySeconds / rawSeconds : 0;
}
BENCHMARK(BM_CopyThousandUserPlacesWithNewParents)->Arg(8)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace placecopybench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "PlaceCopyBench");
}
