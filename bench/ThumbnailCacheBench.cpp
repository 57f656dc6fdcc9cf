// Thumbnails of 1,000 camera-sized JPEGs (4000 x 3000, quality 90, eight
// different pictures behind hard links), made by the benchmark itself and
// read from a warm page cache: the thumbnail cache
// with its 10-wide queue until the last handler has run, against
// vipsthumbnail --size 256 over the same files in one invocation, and
// ImageMagick's convert -thumbnail 256x256 (one process per file, over a
// sample, given per file). The cache is also timed over copies that carry an
// embedded EXIF thumbnail.
//
//     build-release/bench/ThumbnailCacheBench --benchmark_counters_tabular=true
//
// VARNEL_THUMBNAIL_BENCH_FILES sets the number of files (default 1000).

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "VarnEntityClasses.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace thumbnailcachebench {

int fileCount()
{
    const int count = qEnvironmentVariableIntValue("VARNEL_THUMBNAIL_BENCH_FILES");
    return count > 0 ? count : 1000;
}

// A photo-like picture: gradients, shapes and grain, so that it compresses
// like a photograph (a few megabytes at quality 90).
QByteArray cameraJpeg(int variant)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor::fromHsv((variant * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((variant * 37 + 90) % 360, 160, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(variant + 1));
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 150, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(random.bounded(4000), random.bounded(3000), 100 + random.bounded(800), 100 + random.bounded(600));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(25)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return data;
}

QByteArray withEmbeddedThumbnail(const QByteArray& jpeg)
{
    QImage full;
    full.loadFromData(jpeg);
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    full.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPG", 85);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Bench";
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

void warm(const QStringList& paths)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
}

struct Files
{
    QTemporaryDir folder{QDir::currentPath() + QStringLiteral("/thumbnail-bench-XXXXXX")};
    QStringList plain;
    QStringList embedded;

    Files()
    {
        constexpr int Variants = 8;
        QList<QByteArray> variants;
        QList<QByteArray> variantsWithThumbnails;
        for (int v = 0; v < Variants; ++v) {
            variants.append(cameraJpeg(v));
            variantsWithThumbnails.append(withEmbeddedThumbnail(variants.back()));
        }
        QDir(folder.path()).mkdir(QStringLiteral("plain"));
        QDir(folder.path()).mkdir(QStringLiteral("embedded"));
        QDir(folder.path()).mkdir(QStringLiteral("variants"));
        for (int v = 0; v < Variants; ++v) {
            for (const auto& [kind, bytes] : {std::pair{QStringLiteral("plain"), variants[v]},
                                              std::pair{QStringLiteral("embedded"), variantsWithThumbnails[v]}}) {
                QFile file(folder.filePath(QStringLiteral("variants/%1-%2.jpg").arg(kind).arg(v)));
                file.open(QIODevice::WriteOnly);
                file.write(bytes);
            }
        }
        // Hard links to eight different pictures: every reader decodes a
        // whole file each time, and the page cache holds them all.
        for (int i = 0; i < fileCount(); ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            plain.append(folder.filePath(QStringLiteral("plain/") + name));
            embedded.append(folder.filePath(QStringLiteral("embedded/") + name));
            for (const auto& [path, kind] : {std::pair{plain.back(), QStringLiteral("plain")},
                                             std::pair{embedded.back(), QStringLiteral("embedded")}}) {
                const QString source = folder.filePath(QStringLiteral("variants/%1-%2.jpg").arg(kind).arg(i % Variants));
                if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                    qFatal("Cannot link %s", qPrintable(path));
            }
        }
    }
};

Files& files()
{
    static Files shared;
    return shared;
}

struct Photos
{
    QTemporaryDir caches;
    std::shared_ptr<VLArchive> archive;
    std::vector<VLPhoto*> plain;
    std::vector<VLPhoto*> embedded;

    Photos()
    {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
        archive = std::make_shared<VLArchive>();
        archive->createNewCoreDataStack();
        archive->setIsLoaded(true);
        platform::ManagedObjectContext* context = archive->managedObjectContext().get();
        std::int64_t id = 0;
        for (const auto& [paths, photos] : {std::pair{&files().plain, &plain}, std::pair{&files().embedded, &embedded}}) {
            for (const QString& path : *paths) {
                VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
                photo->setIdValue(++id);
                VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
                image->setPath(path);
                photo->setImage(image);
                photos->push_back(photo);
            }
        }
    }
};

Photos& photos()
{
    static Photos shared;
    return shared;
}

void runCache(benchmark::State& state, const std::vector<VLPhoto*>& list, const QStringList& paths)
{
    warm(paths);
    for (auto _ : state) {
        // The default budget (256 MiB) holds every thumbnail of the run.
        const auto cache = std::make_shared<VLThumbnailCache>();
        std::mutex mutex;
        std::condition_variable done;
        std::size_t handled = 0;
        for (VLPhoto* photo : list) {
            cache->imageForPhoto(photo, true, [&](const QImage&) {
                std::lock_guard lock(mutex);
                if (++handled == list.size())
                    done.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return handled == list.size(); });
    }
    state.counters["files/s"] = benchmark::Counter(double(list.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThumbnailCache(benchmark::State& state)
{
    runCache(state, photos().plain, files().plain);
}
BENCHMARK(BM_ThumbnailCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ThumbnailCacheEmbeddedThumbnails(benchmark::State& state)
{
    runCache(state, photos().embedded, files().embedded);
}
BENCHMARK(BM_ThumbnailCacheEmbeddedThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_Vipsthumbnail(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (program.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    const QStringList& paths = files().plain;
    warm(paths);
    for (auto _ : state) {
        QTemporaryDir out;
        QStringList arguments{QStringLiteral("--size"), QStringLiteral("256"), QStringLiteral("-o"),
                              out.path() + QStringLiteral("/%s.jpg")};
        arguments += paths;
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
    }
    state.counters["files/s"] = benchmark::Counter(double(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// One convert per file over the first 50 files; the time is per file.
void BM_ConvertThumbnailPerFile(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (program.isEmpty()) {
        state.SkipWithError("convert is not installed (imagemagick)");
        return;
    }
    const QStringList paths = files().plain.mid(0, 50);
    warm(paths);
    for (auto _ : state) {
        QTemporaryDir out;
        for (const QString& path : paths) {
            QProcess process;
            process.start(program, {path, QStringLiteral("-thumbnail"), QStringLiteral("256x256"),
                                    out.filePath(QFileInfo(path).fileName())});
            process.waitForFinished(-1);
        }
    }
    state.counters["files/s"] = benchmark::Counter(double(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertThumbnailPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace thumbnailcachebench

BENCHMARK_MAIN();
