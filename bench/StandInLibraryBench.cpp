// The stand-ins' library model where a peer waits on it:
//   - importing 1,000 small JPEGs (16x12, EXIF dates) into a new iPhoto 9.4
//     library, previews and thumbnails included (goal: 10 ms per photo),
//     against copying the same files (the floor of any import);
//   - one metadata change (a photo's rating, one transaction over the
//     attached databases) on the generated 100,000-photo library (goal: 5 ms),
//     against the bare UPDATE of that column on the same database;
//   - a new keyword with the scripting's contents brought up to date, on a
//     library of 1,000 photos: reading again what the change touched,
//     against reading the whole library again.
//
//     VARNEL_BENCH_FOLDER=/path/on/a/disk build-release/bench/StandInLibraryBench
//
// The large library is built once below VARNEL_BENCH_FOLDER (a temporary
// folder when unset); its databases are copied for the run, so the cached
// library stays as built.

#include "BenchFolders.h"
#include "StandIns/Library/RedRockLibrary.h"
#include "tests/fixtures/LargeLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/Foundation/SqliteDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace standinlibrarybench {

constexpr int ImportCount = 1000;
const standin::LibraryVersion Version{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

using benchfolders::benchFolder;

QTemporaryDir& scratch()
{
    static QTemporaryDir folder(benchFolder() + QStringLiteral("/standin-XXXXXX"));
    return folder;
}

const QStringList& importFiles()
{
    static const QStringList files = [] {
        fixtures::LibraryDescription drop;
        drop.kind = fixtures::LibraryKind::Files;
        drop.name = QStringLiteral("Thousand");
        for (int i = 0; i < ImportCount; ++i)
            drop.looseFiles.push_back({.relativePath = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                       .content = {.exifDate = fixtures::utcDate(2014, 1 + i % 12, 1 + i % 28, 12), .seed = i}});
        const QString path = fixtures::LibraryBuilder::build(drop, scratch().path()).path;
        QStringList paths;
        for (const fixtures::LooseFile& file : drop.looseFiles)
            paths << path + u'/' + file.relativePath;
        return paths;
    }();
    return files;
}

int serial = 0;

void BM_ImportThousandJpegs(benchmark::State& state)
{
    const QStringList& files = importFiles();
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = scratch().filePath(QStringLiteral("library %1").arg(++serial));
        platform::ErrorPtr error;
        standin::RedRockLibrary::create(path, Version, &error);
        auto library = standin::RedRockLibrary::open(path, Version, &error);
        if (!library) {
            state.SkipWithError("the library does not open");
            return;
        }
        state.ResumeTiming();
        const auto result = library->importFiles({files, QStringLiteral("Thousand")}, {}, &error);
        if (!result || result->photos.size() != static_cast<std::size_t>(ImportCount)) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    state.counters["photos"] = ImportCount;
    state.counters["perPhoto"] = benchmark::Counter(ImportCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportThousandJpegs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same files copied into a new folder.
void BM_CopyThousandJpegs(benchmark::State& state)
{
    const QStringList& files = importFiles();
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = scratch().filePath(QStringLiteral("copies %1").arg(++serial));
        QDir().mkpath(folder);
        state.ResumeTiming();
        for (const QString& file : files)
            QFile::copy(file, folder + u'/' + QFileInfo(file).fileName());
    }
    state.counters["perPhoto"] = benchmark::Counter(ImportCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyThousandJpegs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A copy of the large library's databases and property lists (its empty image files are not needed).
const QString& largeLibrary()
{
    static const QString path = [] {
        const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(), QStringLiteral("iphoto9"), benchFolder());
        const QString copy = scratch().filePath(QStringLiteral("large.photolibrary"));
        QDirIterator it(cached, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = QDir(cached).relativeFilePath(file);
            if (!relative.startsWith(QLatin1String("Database/")) && relative.contains(u'/'))
                continue;
            QDir().mkpath(QFileInfo(copy + u'/' + relative).absolutePath());
            QFile::copy(file, copy + u'/' + relative);
        }
        return copy;
    }();
    return path;
}

void BM_RatingChangeOnLargeLibrary(benchmark::State& state)
{
    platform::ErrorPtr error;
    auto library = standin::RedRockLibrary::open(largeLibrary(), Version, &error);
    if (!library) {
        state.SkipWithError("the large library does not open");
        return;
    }
    int rating = 0;
    standin::Id photo = 1;
    for (auto _ : state) {
        if (!library->changePhoto(photo, {.rating = (++rating) % 6}, &error)) {
            state.SkipWithError("the change failed");
            return;
        }
        photo = (photo + 7919) % 100000 + 1;
    }
}
BENCHMARK(BM_RatingChangeOnLargeLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The floor: the one UPDATE on the library database alone, in its own transaction.
void BM_RatingUpdateStatementOnLargeLibrary(benchmark::State& state)
{
    platform::SqliteDatabase database(largeLibrary() + QStringLiteral("/Database/apdb/Library.apdb"));
    platform::ErrorPtr error;
    // Written as the library writes (without waiting for the disk).
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)
        || !database.executeUpdate(QStringLiteral("PRAGMA synchronous = OFF"), {}, &error)) {
        state.SkipWithError("the large library database does not open");
        return;
    }
    int rating = 0;
    long long photo = 1;
    for (auto _ : state) {
        if (!database.executeUpdate(QStringLiteral("UPDATE RKVersion SET mainRating = ? WHERE modelId = ?"),
                                    {platform::Value((++rating) % 6), platform::Value(photo)}, &error)) {
            state.SkipWithError("the update failed");
            return;
        }
        photo = (photo + 7919) % 100000 + 1;
    }
}
BENCHMARK(BM_RatingUpdateStatementOnLargeLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A copy of a library of 1,000 photos, as the plug-in's command benchmark uses.
QString thousandLibrary(const QString& name)
{
    fixtures::LargeLibrarySize size;
    size.photos = 1000;
    size.events = 10;
    size.albums = 20;
    size.keywords = 20;
    size.namedFaces = 2;
    const QString cached = fixtures::cachedLargeLibrary(fixtures::largeIPhoto9Library(size), QStringLiteral("iphoto9-varn-commands"), benchFolder());
    // A copy of its own for each run of a benchmark function.
    static int copies = 0;
    const QString copy = scratch().filePath(QStringLiteral("%1-%2").arg(name).arg(++copies));
    if (!benchfolders::copyTree(cached, copy))
        return QString();
    return copy;
}

// One new keyword per iteration, then the contents as the scripting keeps
// them: brought up to date (`refresh`) or read whole again.
void keywordThenContents(benchmark::State& state, const QString& name, bool refresh)
{
    platform::ErrorPtr error;
    const QString path = thousandLibrary(name);
    auto library = path.isEmpty() ? nullptr : standin::RedRockLibrary::open(path, Version, &error);
    auto contents = library ? library->readContents(&error) : std::nullopt;
    if (!contents) {
        const std::string problem = "the library of 1,000 photos does not open: "
            + (error ? error->localizedDescription() : path.isEmpty() ? QStringLiteral("not copied") : QString()).toStdString();
        state.SkipWithError(problem.c_str());
        return;
    }
    int made = 0;
    for (auto _ : state) {
        const bool done = library->findOrAddKeyword(QStringLiteral("Bench %1").arg(++made), &error).has_value();
        bool read = false;
        if (refresh) {
            read = library->refreshContents(*contents, &error);
        } else if (auto whole = library->readContents(&error)) {
            contents = std::move(whole);
            read = true;
        }
        if (!done || !read) {
            state.SkipWithError("the change or the read failed");
            return;
        }
    }
    state.counters["photos"] = double(contents->photos.size());
}

void BM_KeywordThenContentsRefreshed(benchmark::State& state)
{
    keywordThenContents(state, QStringLiteral("refreshed"), true);
}
BENCHMARK(BM_KeywordThenContentsRefreshed)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_KeywordThenContentsReadWhole(benchmark::State& state)
{
    keywordThenContents(state, QStringLiteral("whole"), false);
}
BENCHMARK(BM_KeywordThenContentsReadWhole)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace standinlibrarybench

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
