// A catalogue of 1,000 stored libraries on disk, of every kind (iPhoto 8,
// iPhoto 9 before and after the move to "Database/apdb", Aperture, album data
// of older versions): what the user waits for at start-up (loading the list,
// each library's type and version, the store cleanup, the active library)
// and when renaming one library (the whole list saved and synchronized).
// Each start-up reads the preferences file from disk, as a program starting
// does: the shared defaults are let go of before it.
// Goals, in a Release build: start-up under 0.5 s, a rename under 50 ms.
//
//   build/bench/LibraryCatalogueBench [--benchmark_filter=...]
// VARNEL_BENCH_FOLDER chooses the disk for the libraries (default: /tmp).

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace librarycataloguebench {

constexpr int LibraryCount = 1000;

struct Setup
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<fixtures::ScopedUserFolders> user;
    QString libraries;
};

Setup& setup()
{
    static Setup shared = [] {
        Setup made;
        const QByteArray where = qgetenv("VARNEL_BENCH_FOLDER");
        made.folder = std::make_unique<QTemporaryDir>(
            (where.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(where)) + QStringLiteral("/catalogue-XXXXXX"));
        made.user = std::make_unique<fixtures::ScopedUserFolders>(made.folder->path());
        made.libraries = made.folder->filePath(QStringLiteral("Libraries"));
        QDir().mkpath(made.libraries);

        // One skeleton of each kind, copied to make up the thousand.
        struct Kind
        {
            fixtures::LibraryKind kind;
            const char* version;
        };
        const Kind kinds[] = {
            {fixtures::LibraryKind::IPhoto8, "8.1.2"},   {fixtures::LibraryKind::IPhoto9, "9.0"},
            {fixtures::LibraryKind::IPhoto9, "9.2"},     {fixtures::LibraryKind::IPhoto9, "9.4.3"},
            {fixtures::LibraryKind::Aperture, "3.1.3"},  {fixtures::LibraryKind::Aperture, "3.4"},
            {fixtures::LibraryKind::AlbumData, "7.1.5"},
        };
        const QString templates = made.folder->filePath(QStringLiteral("Templates"));
        QDir().mkpath(templates);
        std::vector<QString> skeletons;
        for (const Kind& kind : kinds) {
            fixtures::LibraryDescription description;
            description.kind = kind.kind;
            description.version = QString::fromLatin1(kind.version);
            description.name = QStringLiteral("Template %1").arg(skeletons.size());
            description.markers.library6IPhoto = kind.kind == fixtures::LibraryKind::AlbumData;
            skeletons.push_back(fixtures::LibraryBuilder::build(description, templates).path);
        }
        platform::ValueArray stored;
        for (int index = 0; index < LibraryCount; ++index) {
            const QString& skeleton = skeletons[index % skeletons.size()];
            const QString extension = QFileInfo(skeleton).suffix();
            const QString path = made.libraries + QStringLiteral("/Library %1").arg(index)
                + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            std::filesystem::copy(QFile::encodeName(skeleton).constData(), QFile::encodeName(path).constData(),
                                  std::filesystem::copy_options::recursive);
            stored.push_back(platform::Value(VLLibrary::create(path)->infoDictionary()));
        }
        fixtures::writeUserPreferences({{"com.apple.iPhoto",
                                         fixtures::PlistForm::Xml,
                                         {{"RootDirectory", platform::Value(made.libraries + "/Library 500")}}}},
                                       made.folder->path());
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(platform::Value(stored), QStringLiteral("libraries"));
        defaults->synchronize();
        return made;
    }();
    return shared;
}

void BM_StartUp1000Libraries(benchmark::State& state)
{
    (void)setup();
    std::size_t versions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VLLibraryManager::resetSharedManagerForTesting();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        state.ResumeTiming();
        const auto manager = VLLibraryManager::create();
        versions = 0;
        for (const auto& library : manager->libraries()) {
            benchmark::DoNotOptimize(library->libraryType());
            if (library->versionNumber())
                ++versions;
        }
        benchmark::DoNotOptimize(manager->activeLibrary());
    }
    const auto manager = VLLibraryManager::sharedManager();
    state.counters["libraries"] = static_cast<double>(manager->countOfLibraries());
    state.counters["active"] = manager->activeLibrary() ? 1 : 0;
    state.counters["versions"] = static_cast<double>(versions);
}
BENCHMARK(BM_StartUp1000Libraries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenameOneOf1000Libraries(benchmark::State& state)
{
    (void)setup();
    VLLibraryManager::resetSharedManagerForTesting();
    const auto manager = VLLibraryManager::create();
    const auto library = manager->objectInLibrariesAtIndex(LibraryCount / 2);
    int round = 0;
    for (auto _ : state)
        library->setName(QStringLiteral("Renamed %1").arg(++round));
}
BENCHMARK(BM_RenameOneOf1000Libraries)->Unit(benchmark::kMillisecond);

} // namespace librarycataloguebench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("LibraryCatalogueBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
