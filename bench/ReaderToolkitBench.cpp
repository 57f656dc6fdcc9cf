// The floor under every reader of a large library: 100,000 photos with three
// image files, five keywords and one named face each, 2,000 events and 5,000
// albums (100 of them folders) handed to the reader toolkit from rows held in
// memory (no SQL, no XML parsing) and read into a new snapshot store, with
// periodic flushing as the readers use it. Reports the time of the whole read
// and the process's peak resident memory.
//
//     build/bench/ReaderToolkitBench
//
// READERTOOLKITBENCH_PHOTOS=20000 reads fewer photos (events, albums and
// keywords stay as they are) for quicker turns while profiling.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "BenchMemory.h"
#include "BenchReaderMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace readertoolkitbench {

// 100,000 unless READERTOOLKITBENCH_PHOTOS says otherwise.
const std::int64_t PhotoCount = [] {
    const char* text = std::getenv("READERTOOLKITBENCH_PHOTOS");
    const long long count = text ? std::atoll(text) : 0;
    return count > 0 ? std::int64_t(count) : std::int64_t(100'000);
}();
constexpr int FilesPerPhoto = 3;
constexpr int KeywordsPerPhoto = 5;
constexpr std::int64_t KeywordCount = 200;
constexpr std::int64_t FaceCount = 100;
constexpr std::int64_t EventCount = 2'000;
constexpr std::int64_t AlbumCount = 5'000;
constexpr std::int64_t FolderCount = 100;
constexpr std::int64_t PhotosPerAlbum = 20;

using benchmemory::statusMegabytes;

// One photo row as a database reader holds it: its values by column, the
// column of each key resolved once for the statement.
struct PhotoRow {
    std::int64_t id;
    std::vector<platform::Value> columns;
    QStringList paths;
    std::vector<std::int64_t> keywordIDs;
    std::vector<std::int64_t> placeIDs;
    std::int64_t faceID;
};

const QStringList& photoColumns()
{
    static const QStringList columns{QStringLiteral("date"),     QStringLiteral("comment"),
                                     QStringLiteral("filename"), QStringLiteral("guid"),
                                     QStringLiteral("name"),     QStringLiteral("rating"),
                                     QStringLiteral("visible"),  QStringLiteral("showInLibrary"),
                                     QStringLiteral("eventID"),  QStringLiteral("metaModDate"),
                                     QStringLiteral("modificationDate"), QStringLiteral("latitude"),
                                     QStringLiteral("longitude")};
    return columns;
}

std::vector<PhotoRow> makePhotoRows()
{
    std::vector<PhotoRow> rows;
    rows.reserve(PhotoCount);
    for (std::int64_t id = 1; id <= PhotoCount; ++id) {
        const std::int64_t eventID = (id - 1) % EventCount + 1;
        const platform::Date date(double(id) * 60.0);
        PhotoRow row{id, {}, {}, {}, {}, (id % FaceCount) + 1};
        row.columns = {platform::Value(date),
                       platform::Value(QStringLiteral("Comment %1").arg(id)),
                       platform::Value(QStringLiteral("IMG_%1.JPG").arg(id)),
                       platform::Value(QStringLiteral("GUID-%1-0000-0000").arg(id)),
                       platform::Value(QStringLiteral("IMG_%1").arg(id)),
                       platform::Value(int(id % 6)),
                       platform::Value(true),
                       platform::Value(true),
                       platform::Value(eventID),
                       platform::Value(date),
                       platform::Value(date),
                       platform::Value(48.0 + double(id % 100) / 100.0),
                       platform::Value(2.0 + double(id % 100) / 100.0)};
        for (int file = 0; file < FilesPerPhoto; ++file)
            row.paths << QStringLiteral("/Library/Masters/2010/%1/IMG_%2-%3.JPG").arg(eventID).arg(id).arg(file);
        for (int keyword = 0; keyword < KeywordsPerPhoto; ++keyword)
            row.keywordIDs.push_back((id + keyword * 37) % KeywordCount + 1);
        row.placeIDs = {(id % 50) + 1};
        rows.push_back(std::move(row));
    }
    return rows;
}

class BenchReader : public VLArchiveLoadOperation
{
public:
    const std::vector<PhotoRow>* photos = nullptr;

    std::optional<platform::Date> archiveModificationDate() const override { return std::nullopt; }

    platform::ErrorPtr archiveWillLoad() override
    {
        setExpectedPhotoCount(photos->size());
        return nullptr;
    }

    platform::ErrorPtr loadKeywords() override
    {
        for (std::int64_t id = 1; id <= KeywordCount; ++id)
            createOrUpdateKeywordWithID(id, QStringLiteral("Keyword %1").arg(id), QString());
        return nullptr;
    }

    platform::ErrorPtr loadNamedFaces() override
    {
        platform::ErrorPtr error;
        for (std::int64_t id = 1; id <= FaceCount && !error; ++id) {
            const QString name = QStringLiteral("Person %1").arg(id);
            createOrUpdateNamedFaceWithID(
                id, [&](const QString& key) { return key == QLatin1String("name") ? platform::Value(name) : platform::Value(); },
                &error);
        }
        return error;
    }

    platform::ErrorPtr loadPlaces() override
    {
        platform::ErrorPtr error;
        for (std::int64_t id = 1; id <= 50 && !error; ++id) {
            createOrUpdatePlaceWithID(
                id, id > 10 ? (id % 10) + 1 : 0,
                [&](const QString& key) { return key == QLatin1String("type") ? platform::Value(id > 10 ? 4 : 1) : platform::Value(); },
                {}, &error);
        }
        return error;
    }

    platform::ErrorPtr loadPhotos() override
    {
        QHash<QString, int> columnOfKey;
        for (int column = 0; column < photoColumns().size(); ++column)
            columnOfKey.insert(photoColumns()[column], column);
        platform::ErrorPtr error;
        for (const PhotoRow& row : *photos) {
            const auto provider = [&](const QString& key) -> platform::Value {
                const int column = columnOfKey.value(key, -1);
                return column < 0 ? platform::Value() : row.columns[std::size_t(column)];
            };
            const platform::Date date = row.columns[9].toDate();
            createOrUpdatePhotoWithID(
                row.id, row.paths, date, date, provider,
                [&](VLPhoto* photo) {
                    int type = 1;
                    for (const QString& path : row.paths) {
                        auto* file = VLImageFile::insertInManagedObjectContext(managedObjectContext().get());
                        file->setPath(path);
                        file->setImageTypeValue(type);
                        file->setWidthValue(4000);
                        file->setHeightValue(3000);
                        file->setPhoto(photo);
                        type = type == 1 ? 6 : 5;
                    }
                },
                row.keywordIDs, row.placeIDs,
                [&](VLPhoto* photo) {
                    if (VLDetectedFace* face = createDetectedFaceWithNamedFace(namedFaceForID(row.faceID, false)))
                        face->setPhoto(photo);
                },
                &error);
            if (error)
                return error;
        }
        return nullptr;
    }

    platform::ErrorPtr loadEvents() override
    {
        platform::ErrorPtr error;
        std::vector<std::vector<std::int64_t>> photosOfEvent(EventCount);
        for (std::int64_t id = 1; id <= PhotoCount; ++id)
            photosOfEvent[std::size_t((id - 1) % EventCount)].push_back(id);
        for (std::int64_t id = 1; id <= EventCount && !error; ++id) {
            const QString name = QStringLiteral("Event %1").arg(id);
            const platform::Date date(double(id) * 3600.0);
            createOrUpdateEventWithID(
                id,
                [&](const QString& key) {
                    if (key == QLatin1String("name"))
                        return platform::Value(name);
                    if (key == QLatin1String("date"))
                        return platform::Value(date);
                    return platform::Value();
                },
                std::vector<std::int64_t>{(id % 50) + 1}, photosOfEvent[std::size_t(id - 1)], std::uint64_t(id),
                &error);
        }
        return error;
    }

    platform::ErrorPtr loadAlbums() override
    {
        platform::ErrorPtr error;
        for (std::int64_t id = 1; id <= AlbumCount && !error; ++id) {
            const bool folder = id <= FolderCount;
            const std::int64_t parentID = folder ? 0 : (id % (FolderCount + 1) == 0 ? 0 : id % (FolderCount + 1));
            const QString name = QStringLiteral("Album %1").arg(id);
            createOrUpdateAlbumWithID(
                id, platform::fourCC(folder ? "fldr" : "albm"),
                [&](const QString& key) { return key == QLatin1String("name") ? platform::Value(name) : platform::Value(); },
                [&](VLContainer* album) {
                    if (folder)
                        return;
                    std::vector<std::int64_t> ids;
                    for (std::int64_t i = 0; i < PhotosPerAlbum; ++i)
                        ids.push_back((id * 97 + i * 1009) % PhotoCount + 1);
                    auto list = std::make_shared<VLIDList>(ids.data(), ids.size());
                    album->setVisiblePhotoIDList(visibleIDListForIDList(*list));
                    album->setPhotoIDList(list);
                },
                parentID, id, &error);
        }
        return error;
    }
};

void BM_ReadLibraryThroughToolkit100k(benchmark::State& state)
{
    static const std::vector<PhotoRow> rows = makePhotoRows();
    const double baseline = statusMegabytes("VmRSS:");
    std::size_t photoCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = std::make_shared<VLArchive>();
        auto reader = std::make_shared<BenchReader>();
        reader->photos = &rows;
        state.ResumeTiming();
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, false);
        state.PauseTiming();
        if (reader->operationError() || !archive->isLoaded()) {
            const platform::ErrorPtr error = reader->operationError() ? reader->operationError() : archive->loadError();
            std::fprintf(stderr, "loaded %d, new data %d: %s\n", int(archive->isLoaded()), int(reader->didLoadNewData()),
                         error ? qPrintable(error->localizedDescription()) : "no error");
            state.SkipWithError("the read failed");
            break;
        }
        photoCount = reader->loadedPhotoCount();
        archive->deletePreviewSQLStoreFile();
        state.ResumeTiming();
    }
    state.counters["photos"] = double(photoCount);
    state.counters["rowsMB"] = baseline;
    state.counters["peakRSS_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_ReadLibraryThroughToolkit100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace readertoolkitbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "ReaderToolkitBench");
}
