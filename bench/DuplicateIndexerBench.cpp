// Filing the 100,000 photos of the generated iPhoto 9 library under
// precomputed keys (70% of the photos alone under their key, 30% in keys of
// 2 to 4 photos, spread over the library) and grouping them, against a plain
// hash map grouping the same key strings, in one run. The indexer's time is
// the base class's whole run (both segments, progress and cancellation checks
// included); its first run also asks the disk whether each image file exists
// and is reported apart, later runs find the answers remembered. The best of
// five rounds of each side, in elapsed and in processor time. The snapshot's
// read is reported apart too.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/DuplicateIndexerBench
//
// The library is built once below VARNEL_BENCH_FOLDER (a temporary folder
// when unset) and reused by later runs.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateIndexer.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/LargeLibraries.h"

#include "BenchReaderMain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <unordered_map>
#include <vector>

namespace duplicateindexerbench {

QString libraryPath()
{
    static const QString path = [] {
        QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
        static QTemporaryDir temporary;
        if (folder.isEmpty())
            folder = temporary.path();
        return fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(), QStringLiteral("iphoto9"), folder);
    }();
    return path;
}

// Milliseconds of processor time this thread has used: steadier than the
// elapsed time on a machine busy with other work.
double threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Files each photo under the key its id names.
class PrecomputedKeyIndexer : public VLDuplicateIndexer
{
public:
    explicit PrecomputedKeyIndexer(const std::vector<platform::Value>& keysByID) : m_keysByID(keysByID) {}

    void indexPhoto(VLPhoto* photo) override
    {
        const std::int64_t id = photo->idValue();
        if (id >= 0 && std::size_t(id) < m_keysByID.size() && !m_keysByID[std::size_t(id)].isNone())
            addPhotoToIndex(photo, m_keysByID[std::size_t(id)]);
    }

private:
    const std::vector<platform::Value>& m_keysByID;
};

// Keys over the photos in a seeded order: a slot starts a key of 2 to 4
// photos with probability 1/8, else holds one photo, so that 30% of the
// photos share their key.
std::vector<QString> makeKeys(std::size_t count, std::size_t* photosInSharedKeys, std::size_t* sharedKeys)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::mt19937_64 random(20121);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<QString> keys(count);
    std::size_t next = 0, key = 0;
    *photosInSharedKeys = 0;
    *sharedKeys = 0;
    while (next < count) {
        std::size_t size = 1;
        if (random() % 8 == 0) {
            size = std::min<std::size_t>(2 + random() % 3, count - next);
            if (size > 1) {
                *photosInSharedKeys += size;
                ++*sharedKeys;
            }
        }
        const QString text = QStringLiteral("%1-%2").arg(key++).arg(random() % 1000000);
        for (std::size_t i = 0; i < size; ++i)
            keys[order[next++]] = text;
    }
    return keys;
}

void BM_IndexAndGroup100kPhotosAgainstHashMap(benchmark::State& state)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(QStringLiteral("Bench"));
    library->setPath(libraryPath());
    library->setGUID(QStringLiteral("GUID-Bench"));
    auto archive = std::make_shared<VLArchive>(library);
    archive->setArchiveType(1);
    archive->setUseSQLiteStore(true);
    // Read as timeRead() does, keeping the store file: the photos are read from it.
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(archive);
    QElapsedTimer readTimer;
    readTimer.start();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    const double readMs = double(readTimer.nsecsElapsed()) / 1e6;
    if (!reader || reader->operationError() || !archive->isLoaded()) {
        state.SkipWithError("the read failed");
        return;
    }
    std::vector<VLPhoto*> photos = archive->photos().value_or(std::vector<VLPhoto*>());
    std::size_t inShared = 0, sharedKeys = 0;
    const std::vector<QString> keyStrings = makeKeys(photos.size(), &inShared, &sharedKeys);
    std::int64_t maxID = 0;
    for (VLPhoto* photo : photos)
        maxID = std::max(maxID, photo->idValue());
    std::vector<platform::Value> keysByID(std::size_t(maxID) + 1);
    for (std::size_t i = 0; i < photos.size(); ++i)
        keysByID[std::size_t(photos[i]->idValue())] = platform::Value(keyStrings[i]);

    const auto indexOnce = [&](std::size_t* groups, double* cpuMs) {
        auto analysis = std::make_shared<VLDuplicateAnalysis>();
        analysis->setPhotosToSearch(photos);
        auto indexer = std::make_shared<PrecomputedKeyIndexer>(keysByID);
        indexer->setDuplicateAnalysis(analysis);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadProcessorMs();
        indexer->start();
        *cpuMs = threadProcessorMs() - cpu;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        *groups = analysis->numberOfDuplicateGroups();
        return ms;
    };

    double firstMs = 0, firstCpuMs = 0, indexMs = 0, mapMs = 0, indexCpuMs = 0, mapCpuMs = 0;
    std::size_t groups = 0, mapGroups = 0;
    for (auto _ : state) {
        firstMs = indexOnce(&groups, &firstCpuMs);
        indexMs = indexCpuMs = mapMs = mapCpuMs = 1e300;
        for (int round = 0; round < 5; ++round) {
            double cpuMs = 0;
            indexMs = std::min(indexMs, indexOnce(&groups, &cpuMs));
            indexCpuMs = std::min(indexCpuMs, cpuMs);

            QElapsedTimer timer;
            timer.start();
            const double cpu = threadProcessorMs();
            std::unordered_map<QString, std::vector<std::size_t>> map;
            map.reserve(keyStrings.size());
            for (std::size_t i = 0; i < keyStrings.size(); ++i)
                map[keyStrings[i]].push_back(i);
            std::vector<const std::vector<std::size_t>*> shared;
            for (const auto& [key, members] : map) {
                if (members.size() > 1)
                    shared.push_back(&members);
            }
            mapCpuMs = std::min(mapCpuMs, threadProcessorMs() - cpu);
            mapMs = std::min(mapMs, double(timer.nsecsElapsed()) / 1e6);
            mapGroups = shared.size();
            benchmark::DoNotOptimize(shared.data());
        }
    }
    state.counters["photos"] = double(photos.size());
    state.counters["photosInSharedKeys"] = double(inShared);
    state.counters["sharedKeys"] = double(sharedKeys);
    state.counters["groups"] = double(groups);
    state.counters["mapGroups"] = double(mapGroups);
    state.counters["snapshotRead_ms"] = readMs;
    state.counters["firstIndex_ms"] = firstMs;
    state.counters["index_ms"] = indexMs;
    state.counters["hashMap_ms"] = mapMs;
    state.counters["ratio"] = mapMs > 0 ? indexMs / mapMs : 0;
    state.counters["firstIndex_cpu_ms"] = firstCpuMs;
    state.counters["index_cpu_ms"] = indexCpuMs;
    state.counters["hashMap_cpu_ms"] = mapCpuMs;
    state.counters["cpuRatio"] = mapCpuMs > 0 ? indexCpuMs / mapCpuMs : 0;
    archive->deletePreviewSQLStoreFile();
}
BENCHMARK(BM_IndexAndGroup100kPhotosAgainstHashMap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace duplicateindexerbench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "DuplicateIndexerBench");
}
