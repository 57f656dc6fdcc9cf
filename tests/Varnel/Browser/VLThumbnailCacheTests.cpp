// The thumbnail cache over photos of a small snapshot whose files the tests
// write with the fixture writer: what each request answers, the pictures the
// operations make from good and bad files, the byte budget, memory pressure,
// coalesced requests, cancellation and clearing, and a contact sheet of the
// answers for a person to look at.

#include "Platform/Foundation/Cache.h"
#include "Platform/Foundation/MemoryPressure.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Varnel/Shared/VarnTestSnapshot.h"
#include "Varnel/Source/Browser/VLCachedImage.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Browser/VLThumbnailCacheOperation.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QColorSpace>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vlthumbnailcachetests {

using namespace std::chrono_literals;
using fixtures::ContentKind;

QByteArray fixtureBytes(ContentKind kind, int orientation = 1, int seed = 0)
{
    fixtures::FileContent content;
    content.kind = kind;
    content.orientation = orientation;
    content.seed = seed;
    return fixtures::fileContentBytes(content, QStringLiteral("thumbnail-cache"));
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return data;
}

QByteArray filledJpeg(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "JPG");
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 80 && qBlue(pixel) < 80;
}
bool isOrange(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 80 && qGreen(pixel) < 180 && qBlue(pixel) < 80;
}

// Waits for handler calls from the cache's workers.
class HandlerRecorder
{
public:
    VLThumbnailCache::CompletionHandler handler()
    {
        return [this](const QImage& image) {
            std::lock_guard lock(m_mutex);
            m_images.push_back(image);
            m_changed.notify_all();
        };
    }
    // False when fewer than `count` calls came within a generous time (a hang, not a speed check).
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_images.size() >= count; });
    }
    std::vector<QImage> images() const
    {
        std::lock_guard lock(m_mutex);
        return m_images;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QImage> m_images;
};

// A gate that operations wait at until the test opens it.
class Gate
{
public:
    void waitUntilOpen()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool waitForWaiters(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_waiting >= count; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

// Counts decodes and, with a gate, holds them until the test lets them go.
class InstrumentedOperation : public VLThumbnailCacheOperation
{
public:
    InstrumentedOperation(std::shared_ptr<VLThumbnailCache> cache, platform::ManagedObjectID id, QStringList paths,
                          std::shared_ptr<Gate> gate, std::shared_ptr<std::atomic<int>> decodes)
        : VLThumbnailCacheOperation(std::move(cache), std::move(id), std::move(paths)),
          m_gate(std::move(gate)),
          m_decodes(std::move(decodes))
    {
    }
    QImage createImageForPhotoAtPath(const QString& path, bool fullSize) override
    {
        ++*m_decodes;
        if (m_gate)
            m_gate->waitUntilOpen();
        return VLThumbnailCacheOperation::createImageForPhotoAtPath(path, fullSize);
    }

private:
    std::shared_ptr<Gate> m_gate;
    std::shared_ptr<std::atomic<int>> m_decodes;
};

class InstrumentedCache : public VLThumbnailCache
{
public:
    std::shared_ptr<Gate> gate;
    std::shared_ptr<std::atomic<int>> decodes = std::make_shared<std::atomic<int>>(0);

protected:
    std::shared_ptr<VLThumbnailCacheOperation> makeOperation(const platform::ManagedObjectID& id,
                                                             const QStringList& paths) override
    {
        return std::make_shared<InstrumentedOperation>(sharedThumbnailCache(), id, paths, gate, decodes);
    }
};

class VLThumbnailCacheTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    VLImageFile* file(const QString& path)
    {
        VLImageFile* imageFile = VLImageFile::insertInManagedObjectContext(m_snapshot.context());
        imageFile->setPath(path);
        return imageFile;
    }

    // A photo whose current image and thumbnail are at those paths (none for null).
    VLPhoto* photo(const QString& currentPath, const QString& thumbnailPath = QString())
    {
        VLPhoto* made = m_snapshot.insertPhoto(++m_lastId);
        if (!currentPath.isNull())
            made->setImage(file(currentPath));
        if (!thumbnailPath.isNull())
            made->setThumbnailImage(file(thumbnailPath));
        return made;
    }

    // The picture the cache makes for the photo, through a request and its handler.
    QImage made(VLThumbnailCache& cache, const VLPhoto* photo)
    {
        HandlerRecorder recorder;
        const QImage answer = cache.imageForPhoto(photo, true, recorder.handler());
        EXPECT_TRUE(answer == cache.placeholderImage());
        if (!recorder.waitFor(1))
            return {};
        return recorder.images().front();
    }

    testsupport::TemporaryFolder m_folder;
    VarnTestSnapshot m_snapshot;
    std::int64_t m_lastId = 0;
};

enum class Expect { Placeholder, Exclamation, Missing, Picture };

// What a picture should be: the placeholder, the "exclamation" picture, the
// "missing" picture, or a picture of that size whose centre pixel passes the check.
struct Outcome
{
    Expect expect = Expect::Picture;
    QSize size{};
    bool (*centre)(QRgb) = nullptr;
};

void expectOutcome(const QImage& image, const Outcome& outcome)
{
    switch (outcome.expect) {
    case Expect::Placeholder:
        EXPECT_TRUE(image == VLThumbnailCache::applicationImage(QStringLiteral("dotted_rectangle")));
        return;
    case Expect::Exclamation:
        EXPECT_TRUE(image == VLThumbnailCache::failureImage());
        return;
    case Expect::Missing:
        EXPECT_TRUE(image == VLThumbnailCache::missingImage());
        return;
    case Expect::Picture:
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(image == VLThumbnailCache::failureImage());
        EXPECT_FALSE(image == VLThumbnailCache::missingImage());
        EXPECT_EQ(image.size(), outcome.size);
        if (outcome.centre) {
            EXPECT_TRUE(outcome.centre(image.pixel(image.width() / 2, image.height() / 2)));
        }
        return;
    }
}

// A green stored in Display P3, and what it is in sRGB.
const QColor P3Green(40, 200, 70);
bool isP3GreenInSRgb(QRgb pixel)
{
    static const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(P3Green);
    return std::abs(qRed(pixel) - expected.red()) <= 8 && std::abs(qGreen(pixel) - expected.green()) <= 8
           && std::abs(qBlue(pixel) - expected.blue()) <= 8;
}

TEST_F(VLThumbnailCacheTest, ApplicationImagesAreThere)
{
    const QImage placeholder = VLThumbnailCache::applicationImage(QStringLiteral("dotted_rectangle"));
    const QImage exclamation = VLThumbnailCache::failureImage();
    EXPECT_EQ(placeholder.size(), QSize(64, 64));
    EXPECT_EQ(exclamation.size(), QSize(32, 32));
    EXPECT_FALSE(placeholder == exclamation);
    EXPECT_EQ(VLThumbnailCache::missingImage().size(), QSize(128, 128));
    EXPECT_FALSE(VLThumbnailCache::missingImage() == exclamation);
    EXPECT_TRUE(VLThumbnailCache::create()->placeholderImage() == placeholder);
}

// A thumbnail worker that asks for the missing-file picture while the process
// ends (the grid's pictures still being made as the program quits) finds the
// pictures still there: exit destroys nothing it reads.
TEST_F(VLThumbnailCacheTest, ApplicationImagesWhileTheProcessEndsAreSafe)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            std::thread([&started] {
                for (;;) {
                    (void)VLThumbnailCache::missingImage();
                    (void)VLThumbnailCache::failureImage();
                    started = true;
                }
            }).detach();
            while (!started)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VLThumbnailCacheTest, RequestWithoutCreationAnswersThePlaceholderAndQueuesNothing)
{
    const auto cache = VLThumbnailCache::create();
    VLPhoto* photo = this->photo(write(QStringLiteral("a.jpg"), filledJpeg(40, 30, Qt::blue)));
    expectOutcome(cache->imageForPhoto(photo, false, {}), {Expect::Placeholder});
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 0u);
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(cache->isImageCachedForPhoto(photo));
}

TEST_F(VLThumbnailCacheTest, RequestWithCreationHandsThePictureOverAndKeepsIt)
{
    const auto cache = VLThumbnailCache::create();
    VLPhoto* photo = this->photo(write(QStringLiteral("a.jpg"), filledJpeg(40, 30, Qt::blue)));
    const QImage picture = made(*cache, photo);
    expectOutcome(picture, {Expect::Picture, {40, 30}, isBlue});
    EXPECT_TRUE(cache->isImageCachedForPhoto(photo));
    EXPECT_TRUE(cache->imageForPhoto(photo, false, {}) == picture);
    // Nothing more is queued for a photo that has its picture.
    cache->imageForPhoto(photo, true, {});
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 0u);
}

TEST_F(VLThumbnailCacheTest, IsImageCachedLeavesAnEmptyEntryBehind)
{
    const auto cache = VLThumbnailCache::create();
    VLPhoto* photo = this->photo(write(QStringLiteral("a.jpg"), filledJpeg(40, 30, Qt::blue)));
    EXPECT_EQ(cache->thumbnailCache().count(), 0u);
    EXPECT_FALSE(cache->isImageCachedForPhoto(photo));
    EXPECT_EQ(cache->thumbnailCache().count(), 1u);
    const auto entry = cache->cachedImageForObjectID(photo->objectID());
    EXPECT_TRUE(entry->image().isNull());
    EXPECT_EQ(entry->accessCount(), 0u);   // discardable: nobody holds it
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 0u);
}

// Which file gives the picture, in thumbnail and full-size mode.
TEST_F(VLThumbnailCacheTest, PicturesFromThePhotosFiles)
{
    const QString large = write(QStringLiteral("large.jpg"), filledJpeg(1200, 900, Qt::blue));
    const QString withThumbnail = write(QStringLiteral("with-thumbnail.jpg"), fixtureBytes(ContentKind::JpegWithThumbnail));
    const QString redThumbnail = write(QStringLiteral("thumb.jpg"), filledJpeg(48, 36, Qt::red));
    const QString text = write(QStringLiteral("thumb-text.jpg"), QByteArray("no picture\n"));
    const QString movie = write(QStringLiteral("clip.avi"), fixtureBytes(ContentKind::MotionJpegMovie));
    const QString brokenMovie = write(QStringLiteral("broken.mov"), fixtureBytes(ContentKind::Movie));
    const QString raw = write(QStringLiteral("IMG_0002.dng"), fixtureBytes(ContentKind::RawWithPreview));
    const QString missing = m_folder.filePath(QStringLiteral("missing.jpg"));
    fixtures::CameraPhoto camera;
    camera.size = QSize(8192, 5464);   // 45 megapixels, with the camera's 160-pixel EXIF thumbnail
    camera.exifThumbnailSize = QSize(160, 107);
    const QString camera45 = write(QStringLiteral("DSC_0045.jpg"), fixtures::cameraPhotoBytes(camera));
    fixtures::CameraPhoto bomb;
    bomb.size = QSize(64, 64);
    bomb.format = fixtures::CameraPhotoFormat::ProgressiveJpeg;
    bomb.claimedSize = QSize(16000, 16000);
    const QString progressiveBomb = write(QStringLiteral("bomb.jpg"), fixtures::cameraPhotoBytes(bomb));
    // Camera-sized files as cameras, phones and scanners write them.
    fixtures::CameraPhoto scan;
    scan.format = fixtures::CameraPhotoFormat::Tiff16;
    const QString scan16 = write(QStringLiteral("scan-16bit.tif"), fixtures::cameraPhotoBytes(scan));
    fixtures::CameraPhoto phone;
    phone.colour = P3Green;
    phone.displayP3 = true;
    const QString displayP3 = write(QStringLiteral("IMG_0003.JPG"), fixtures::cameraPhotoBytes(phone));
    fixtures::CameraPhoto withExif;
    withExif.exifThumbnailSize = QSize(160, 107);
    const QString camera24 = write(QStringLiteral("IMG_0024.JPG"), fixtures::cameraPhotoBytes(withExif));
    fixtures::CameraPhoto portrait;
    portrait.orientation = 6;
    const QString portrait24 = write(QStringLiteral("IMG_0025.JPG"), fixtures::cameraPhotoBytes(portrait));
    struct Row
    {
        const char* name;
        QString current;
        QString thumbnail;
        bool fullSize;
        Outcome outcome;
    };
    const Row rows[] = {
        {"the thumbnail file first", large, redThumbnail, false, {Expect::Picture, {48, 36}, isRed}},
        {"full size skips the thumbnail file", large, redThumbnail, true, {Expect::Picture, {1200, 900}, isBlue}},
        {"missing thumbnail file: the current image scaled", large, missing, false, {Expect::Picture, {256, 192}, isBlue}},
        {"undecodable thumbnail file: the current image scaled", large, text, false, {Expect::Picture, {256, 192}, isBlue}},
        {"no thumbnail file: the current image, its 160-pixel embedded thumbnail too small", withThumbnail, QString(), false, {Expect::Picture, {256, 192}, isBlue}},
        {"a 45-megapixel photo decoded reduced", camera45, QString(), false, {Expect::Picture, {256, 170}, isBlue}},
        {"a 45-megapixel photo in full size", camera45, QString(), true, {Expect::Picture, {8192, 5464}, isBlue}},
        {"a progressive JPEG claiming 16000 x 16000 gives exclamation", progressiveBomb, QString(), false, {Expect::Exclamation}},
        {"a 24-megapixel 16-bit scan", scan16, QString(), false, {Expect::Picture, {256, 170}, isBlue}},
        {"a Display P3 photo in sRGB", displayP3, QString(), false, {Expect::Picture, {256, 170}, isP3GreenInSRgb}},
        {"a 24-megapixel photo: its red 160-pixel EXIF thumbnail too small", camera24, QString(), false, {Expect::Picture, {256, 170}, isBlue}},
        {"a 24-megapixel portrait turned upright", portrait24, QString(), false, {Expect::Picture, {170, 256}, isBlue}},
        {"full size ignores the embedded thumbnail", withThumbnail, QString(), true, {Expect::Picture, {320, 240}, isBlue}},
        {"a movie gives its poster", movie, QString(), false, {Expect::Picture, {64, 48}, isOrange}},
        {"a movie that cannot be opened falls through", large, brokenMovie, false, {Expect::Picture, {256, 192}, isBlue}},
        {"a camera-raw file gives its preview", raw, QString(), false, {Expect::Picture, {160, 120}, isGreen}},
        {"no file gives missing", QString(), QString(), false, {Expect::Missing}},
        {"no file in full size gives missing", QString(), redThumbnail, true, {Expect::Missing}},
        {"a current image that is gone gives missing", missing, QString(), false, {Expect::Missing}},
        {"an unreadable image whose thumbnail is gone gives exclamation", text, missing, false, {Expect::Exclamation}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cache = VLThumbnailCache::create();
        cache->setCacheFullSizeImages(row.fullSize);
        VLPhoto* photo = this->photo(row.current, row.thumbnail);
        const QImage picture = made(*cache, photo);
        expectOutcome(picture, row.outcome);
        // The entry keeps what was made, exclamation included.
        EXPECT_TRUE(cache->imageForPhoto(photo, false, {}) == picture);
    }
}

// Damaged and odd files: each ends in the picture named, never in the
// placeholder, a crash or a hang.
TEST_F(VLThumbnailCacheTest, BadInput)
{
    const QByteArray jpeg = filledJpeg(640, 480, Qt::blue);
    QDir(m_folder.path()).mkdir(QStringLiteral("x.jpg"));
    QImage png(30, 20, QImage::Format_RGB32);
    png.fill(Qt::blue);
    // A JPEG whose frame header claims 30,000 x 30,000 pixels.
    QByteArray hugeClaim = jpeg;
    const int frame = hugeClaim.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    hugeClaim[frame + 5] = char(30000 >> 8);
    hugeClaim[frame + 6] = char(30000 & 0xFF);
    hugeClaim[frame + 7] = char(30000 >> 8);
    hugeClaim[frame + 8] = char(30000 & 0xFF);
    // A name whose bytes are no UTF-8: the photo's path, a string, cannot name it.
    const QByteArray latin1Name = QFile::encodeName(m_folder.path()) + "/caf\xE9.jpg";
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, jpeg.constData(), std::size_t(jpeg.size())), ssize_t(jpeg.size()));
    ::close(fd);

    struct Row
    {
        const char* name;
        QString path;
        Outcome outcome;
    };
    const Row rows[] = {
        {"a JPEG cut inside its headers", write(QStringLiteral("cut-header.jpg"), jpeg.left(300)), {Expect::Exclamation}},
        // The decoder shows what it could read; the rest is grey, not white.
        {"a JPEG cut in its image data", write(QStringLiteral("cut-data.jpg"), jpeg.left(jpeg.size() / 2)), {Expect::Picture, {256, 192}}},
        {"a zero-byte file", write(QStringLiteral("empty.jpg"), QByteArray("")), {Expect::Exclamation}},
        {"a folder named x.jpg", m_folder.filePath(QStringLiteral("x.jpg")), {Expect::Exclamation}},
        {"a PNG named .jpg", write(QStringLiteral("png.jpg"), encoded(png, "PNG")), {Expect::Picture, {30, 20}, isBlue}},
        {"a text file named .cr2", write(QStringLiteral("notes.cr2"), QByteArray("not a raw file\n")), {Expect::Exclamation}},
        {"an image claiming huge dimensions", write(QStringLiteral("huge.jpg"), hugeClaim), {Expect::Exclamation}},
        {"a movie no backend can open", write(QStringLiteral("broken.mov"), fixtureBytes(ContentKind::Movie)), {Expect::Exclamation}},
        {"a missing file", m_folder.filePath(QStringLiteral("gone.jpg")), {Expect::Missing}},
        // Decoded from the locale's UTF-8 the name finds no file.
        {"a name that is not UTF-8 on disk", QFile::decodeName(latin1Name), {Expect::Missing}},
        {"a name with characters outside ASCII", write(QStringLiteral("Überfahrt – 1.jpg"), jpeg), {Expect::Picture, {256, 192}, isBlue}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cache = VLThumbnailCache::create();
        expectOutcome(made(*cache, photo(row.path)), row.outcome);
    }
    // The temporary folder cannot name it either.
    ::unlink(latin1Name.constData());
}

TEST_F(VLThumbnailCacheTest, FileRemovedBetweenRequestAndDecode)
{
    const auto cache = VLThumbnailCache::create();
    const QString path = write(QStringLiteral("soon-gone.jpg"), filledJpeg(40, 30, Qt::blue));
    VLPhoto* photo = this->photo(path);
    cache->cacheQueue()->setSuspended(true);
    HandlerRecorder recorder;
    cache->imageForPhoto(photo, true, recorder.handler());
    ASSERT_TRUE(QFile::remove(path));
    cache->cacheQueue()->setSuspended(false);
    ASSERT_TRUE(recorder.waitFor(1));
    expectOutcome(recorder.images().front(), {Expect::Missing});
}

// Thumbnails of photos stored turned come out upright.
TEST_F(VLThumbnailCacheTest, OrientedPhotosComeOutUpright)
{
    for (int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const auto cache = VLThumbnailCache::create();
        VLPhoto* photo = this->photo(write(QStringLiteral("oriented-%1.jpg").arg(orientation),
                                           fixtureBytes(ContentKind::OrientedJpeg, orientation)));
        const QImage picture = made(*cache, photo);
        ASSERT_EQ(picture.size(), QSize(64, 48));
        EXPECT_TRUE(isRed(picture.pixel(4, 4)));
        EXPECT_TRUE(isBlue(picture.pixel(60, 44)));
    }
}

TEST_F(VLThumbnailCacheTest, TheBudgetEvictsTheLeastRecentlyUsedPictureNobodyHolds)
{
    const auto cache = VLThumbnailCache::create();
    const QByteArray jpeg = filledJpeg(40, 30, Qt::blue);
    std::vector<VLPhoto*> photos;
    for (int i = 0; i < 11; ++i)
        photos.push_back(photo(write(QStringLiteral("p%1.jpg").arg(i), jpeg)));
    const QImage first = made(*cache, photos[0]);
    cache->setMemoryLimit(std::size_t(first.sizeInBytes()) * 10);   // room for ten
    for (int i = 1; i < 10; ++i)
        made(*cache, photos[i]);
    for (VLPhoto* each : photos)
        EXPECT_EQ(cache->isImageCachedForPhoto(each), each != photos[10]);

    // Photo 0 is held (on screen), then photos 1 to 9 are used again: photo 0
    // is the least recently used, photo 1 the least recently used nobody holds.
    const auto held = cache->cachedImageForObjectID(photos[0]->objectID());
    held->beginContentAccess();
    for (int i = 1; i < 10; ++i)
        cache->imageForPhoto(photos[i], false, {});
    made(*cache, photos[10]);

    EXPECT_TRUE(cache->isImageCachedForPhoto(photos[0]));
    EXPECT_FALSE(cache->isImageCachedForPhoto(photos[1]));
    for (int i = 2; i <= 10; ++i)
        EXPECT_TRUE(cache->isImageCachedForPhoto(photos[i])) << i;
    EXPECT_LE(cache->thumbnailCache().totalCost(), cache->memoryLimit());
    held->endContentAccess();
}

TEST_F(VLThumbnailCacheTest, MemoryPressureEmptiesEverythingNotUnderAccess)
{
    const auto cache = VLThumbnailCache::create();
    std::vector<VLPhoto*> photos;
    for (int i = 0; i < 4; ++i) {
        photos.push_back(photo(write(QStringLiteral("p%1.jpg").arg(i), filledJpeg(40, 30, Qt::blue))));
        made(*cache, photos.back());
    }
    const auto held = cache->cachedImageForObjectID(photos[2]->objectID());
    held->beginContentAccess();
    platform::MemoryPressure::simulatePressure();
    EXPECT_FALSE(held->image().isNull());
    held->endContentAccess();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cache->isImageCachedForPhoto(photos[i]), i == 2) << i;
    // An emptied entry is made again on the next request with creation.
    expectOutcome(made(*cache, photos[0]), {Expect::Picture, {40, 30}, isBlue});
}

TEST_F(VLThumbnailCacheTest, RequestsForAPictureBeingMadeShareOneDecode)
{
    const auto cache = std::make_shared<InstrumentedCache>();
    cache->gate = std::make_shared<Gate>();
    VLPhoto* photo = this->photo(write(QStringLiteral("a.jpg"), filledJpeg(40, 30, Qt::blue)));
    HandlerRecorder recorder;
    cache->imageForPhoto(photo, true, recorder.handler());
    ASSERT_TRUE(cache->gate->waitForWaiters(1));   // decoding, held at the gate
    for (int i = 1; i < 10; ++i)
        expectOutcome(cache->imageForPhoto(photo, true, recorder.handler()), {Expect::Placeholder});
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 1u);
    cache->gate->open();
    ASSERT_TRUE(recorder.waitFor(10));
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cache->decodes->load(), 1);
    for (const QImage& image : recorder.images())
        expectOutcome(image, {Expect::Picture, {40, 30}, isBlue});

    // A full-size request is not served by a thumbnail decode.
    cache->clearCache();
    cache->gate = std::make_shared<Gate>();
    HandlerRecorder mixed;
    cache->imageForPhoto(photo, true, mixed.handler());
    ASSERT_TRUE(cache->gate->waitForWaiters(1));
    cache->setCacheFullSizeImages(true);
    cache->imageForPhoto(photo, true, mixed.handler());
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 2u);
    cache->gate->open();
    ASSERT_TRUE(mixed.waitFor(2));
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
}

// Panes ask for their cell's size in device pixels. The camera's red
// 160-pixel EXIF thumbnail serves a small cell; a larger one gets the photo
// decoded at its size, the smaller picture standing in meanwhile; a smaller
// request later is served by the larger picture without a decode.
TEST_F(VLThumbnailCacheTest, PicturesAreMadeAtTheSizeAsked)
{
    const auto cache = std::make_shared<InstrumentedCache>();
    fixtures::CameraPhoto camera;   // 24 megapixels, blue
    camera.exifThumbnailSize = QSize(160, 107);
    VLPhoto* photo = this->photo(write(QStringLiteral("IMG_0001.JPG"), fixtures::cameraPhotoBytes(camera)));
    const auto centre = [](const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); };

    HandlerRecorder small;
    expectOutcome(cache->imageForPhoto(photo, true, small.handler(), 128), {Expect::Placeholder});
    ASSERT_TRUE(small.waitFor(1));
    const QImage smallPicture = small.images().front();
    EXPECT_EQ(std::max(smallPicture.width(), smallPicture.height()), 128);
    EXPECT_TRUE(isRed(centre(smallPicture)));

    // A 256-point cell on a screen of pixel ratio 2; a request while that is
    // made is not served by a smaller decode.
    cache->gate = std::make_shared<Gate>();
    HandlerRecorder large;
    EXPECT_TRUE(cache->imageForPhoto(photo, true, large.handler(), 512) == smallPicture);
    ASSERT_TRUE(cache->gate->waitForWaiters(1));
    EXPECT_TRUE(cache->imageForPhoto(photo, true, large.handler(), 256) == smallPicture);
    EXPECT_EQ(cache->cacheQueue()->operationCount(), 1u);
    cache->gate->open();
    ASSERT_TRUE(large.waitFor(2));
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    for (const QImage& image : large.images()) {
        EXPECT_EQ(image.size(), QSize(512, 341));
        EXPECT_TRUE(isBlue(centre(image)));
    }

    const int decodes = cache->decodes->load();
    EXPECT_EQ(cache->imageForPhoto(photo, true, {}, 256).size(), QSize(512, 341));
    EXPECT_EQ(cache->imageForPhoto(photo, true, {}).size(), QSize(512, 341));
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cache->decodes->load(), decodes);
}

TEST_F(VLThumbnailCacheTest, CancelPendingCachingLeavesNoHandlerToRun)
{
    const auto cache = std::make_shared<InstrumentedCache>();
    cache->gate = std::make_shared<Gate>();
    std::vector<VLPhoto*> photos;
    for (int i = 0; i < 14; ++i)
        photos.push_back(photo(write(QStringLiteral("p%1.jpg").arg(i), filledJpeg(40, 30, Qt::blue))));
    HandlerRecorder recorder;
    for (VLPhoto* each : photos)
        cache->imageForPhoto(each, true, recorder.handler());
    // Ten run (held at the gate), four wait for a slot.
    ASSERT_TRUE(cache->gate->waitForWaiters(10));
    cache->cancelPendingCaching();
    cache->gate->open();
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(recorder.images().empty());
    EXPECT_EQ(cache->decodes->load(), 10);   // the waiting ones never ran
    int cached = 0;
    for (VLPhoto* each : photos)
        cached += cache->isImageCachedForPhoto(each) ? 1 : 0;
    EXPECT_EQ(cached, 10);   // the running ones stored their pictures

    // Later requests are served as usual.
    cache->gate.reset();
    VLPhoto* later = photo(write(QStringLiteral("later.jpg"), filledJpeg(40, 30, Qt::blue)));
    expectOutcome(made(*cache, later), {Expect::Picture, {40, 30}, isBlue});
}

TEST_F(VLThumbnailCacheTest, ClearCacheWhileOperationsRunStoresIntoFreshEntries)
{
    const auto cache = std::make_shared<InstrumentedCache>();
    cache->gate = std::make_shared<Gate>();
    VLPhoto* photo = this->photo(write(QStringLiteral("a.jpg"), filledJpeg(40, 30, Qt::blue)));
    HandlerRecorder recorder;
    cache->imageForPhoto(photo, true, recorder.handler());
    ASSERT_TRUE(cache->gate->waitForWaiters(1));
    const auto before = cache->cachedImageForObjectID(photo->objectID());
    cache->clearCache();
    EXPECT_EQ(cache->thumbnailCache().count(), 0u);
    cache->gate->open();
    ASSERT_TRUE(recorder.waitFor(1));
    cache->cacheQueue()->waitUntilAllOperationsAreFinished();
    expectOutcome(recorder.images().front(), {Expect::Picture, {40, 30}, isBlue});
    EXPECT_TRUE(cache->isImageCachedForPhoto(photo));
    EXPECT_NE(cache->cachedImageForObjectID(photo->objectID()), before);
    EXPECT_TRUE(before->image().isNull());
}

// ---- the contact sheet

TEST_F(VLThumbnailCacheTest, ContactSheetOfCacheAnswers)
{
    const testsupport::ScreenshotLook look;
    const auto cache = VLThumbnailCache::create();
    struct Cell
    {
        QString caption;
        QImage image;
    };
    std::vector<Cell> cells;
    VLPhoto* waiting = photo(write(QStringLiteral("waiting.jpg"), filledJpeg(40, 30, Qt::blue)));
    cells.push_back({QStringLiteral("not made yet"), cache->imageForPhoto(waiting, false, {})});
    for (int orientation : {1, 3, 6, 8}) {
        VLPhoto* oriented = photo(write(QStringLiteral("oriented-%1.jpg").arg(orientation),
                                        fixtureBytes(ContentKind::OrientedJpeg, orientation)));
        cells.push_back({QStringLiteral("orientation %1").arg(orientation), made(*cache, oriented)});
    }
    const QImage poster = made(*cache, photo(write(QStringLiteral("clip.avi"), fixtureBytes(ContentKind::MotionJpegMovie))));
    cells.push_back({QStringLiteral("movie poster"), poster});
    cells.push_back({QStringLiteral("camera-raw preview"),
                     made(*cache, photo(write(QStringLiteral("IMG_0003.dng"), fixtureBytes(ContentKind::RawWithPreview))))});
    const QByteArray jpeg = filledJpeg(640, 480, Qt::blue);
    cells.push_back({QStringLiteral("zero-byte file"), made(*cache, photo(write(QStringLiteral("empty.jpg"), QByteArray(""))))});
    cells.push_back({QStringLiteral("cut JPEG header"), made(*cache, photo(write(QStringLiteral("cut.jpg"), jpeg.left(300))))});
    cells.push_back({QStringLiteral("text named .cr2"), made(*cache, photo(write(QStringLiteral("notes.cr2"), QByteArray("text\n"))))});
    cells.push_back({QStringLiteral("unopenable movie"), made(*cache, photo(write(QStringLiteral("broken.mov"), fixtureBytes(ContentKind::Movie))))});
    cells.push_back({QStringLiteral("missing file"), made(*cache, photo(m_folder.filePath(QStringLiteral("gone.jpg"))))});
    ASSERT_EQ(cells.size(), 12u);

    constexpr int Columns = 4, CellWidth = 200, CellHeight = 170, Picture = 128;
    QImage sheet(Columns * CellWidth, 3 * CellHeight, QImage::Format_RGB32);
    sheet.fill(QColor(235, 235, 235));
    {
        QPainter painter(&sheet);
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QRect cell(int(i % Columns) * CellWidth, int(i / Columns) * CellHeight, CellWidth, CellHeight);
            const QImage& image = cells[i].image;
            QSize size = image.size();
            if (size.width() > Picture || size.height() > Picture)
                size.scale(Picture, Picture, Qt::KeepAspectRatio);
            const QRect target(cell.x() + (CellWidth - size.width()) / 2, cell.y() + 10 + (Picture - size.height()) / 2,
                               size.width(), size.height());
            painter.drawImage(target, image);
            painter.setPen(Qt::black);
            painter.drawText(QRect(cell.x(), cell.y() + Picture + 14, CellWidth, 24), Qt::AlignCenter, cells[i].caption);
        }
    }
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(sheet));
    shown.resize(sheet.size());
    EXPECT_FALSE(testsupport::writeScreenshot(&shown, QStringLiteral("thumbnail-results")).isEmpty());
    // The sheet shows what the tests above check: posters and previews, not exclamation.
    EXPECT_FALSE(poster == VLThumbnailCache::failureImage());
    for (std::size_t i = 7; i + 1 < cells.size(); ++i)
        EXPECT_TRUE(cells[i].image == VLThumbnailCache::failureImage()) << cells[i].caption.toStdString();
    EXPECT_TRUE(cells.back().image == VLThumbnailCache::missingImage());
}

} // namespace vlthumbnailcachetests
