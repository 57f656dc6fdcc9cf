// Thumbnails and full-size pictures of real files written by the fixture
// writer: orientation, embedded thumbnails, camera-raw previews, reduced
// decodes, movie posters, and files that must give no picture.

#include "Platform/Imaging/ImageProperties.h"
#include "Platform/Imaging/MovieFrameReader.h"
#include "Platform/Imaging/Thumbnailer.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QtEndian>
#include <QtGui/QColorSpace>
#include <QtGui/QColorTransform>
#include <QtGui/QImage>

#include <thread>

#include <gtest/gtest.h>

namespace thumbnailertest {

using platform::Thumbnailer;

QByteArray fixtureBytes(fixtures::ContentKind kind, int orientation = 1)
{
    fixtures::FileContent content;
    content.kind = kind;
    content.orientation = orientation;
    return fixtures::fileContentBytes(content, QStringLiteral("thumbnailer"));
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return data;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Colours survive JPEG only approximately.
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

std::uint32_t pngCrc(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG whose header claims `width` x `height` with one tiny data block, as
// a hostile or broken file would.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height)
{
    const auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray length(4, '\0');
        qToBigEndian(std::uint32_t(body.size()), length.data());
        const QByteArray typed = QByteArray(type, 4) + body;
        QByteArray crc(4, '\0');
        qToBigEndian(pngCrc(typed), crc.data());
        return length + typed + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;   // bit depth
    header[9] = 2;   // RGB
    // qCompress gives a zlib stream behind a 4-byte length.
    const QByteArray compressed = qCompress(QByteArray(1 + 3 * 16, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed)
           + chunk("IEND", QByteArray());
}

class ThumbnailerTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    testsupport::TemporaryFolder m_folder;
};

// Stored turned, shown upright: the red quarter is at the top left and the
// picture is landscape whichever way the camera stored it.
TEST_F(ThumbnailerTest, AppliesTheExifOrientation)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = write(QStringLiteral("oriented-%1.jpg").arg(orientation),
                                   fixtureBytes(fixtures::ContentKind::OrientedJpeg, orientation));
        EXPECT_EQ(platform::ImageProperties::exifOrientation(path), orientation);
        for (const QImage& image : {Thumbnailer::thumbnail(path), Thumbnailer::fullSizeImage(path)}) {
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(64, 48));
            EXPECT_TRUE(isRed(image.pixel(4, 4)));
            EXPECT_TRUE(isBlue(image.pixel(60, 4)));
            EXPECT_TRUE(isBlue(image.pixel(4, 44)));
            EXPECT_TRUE(isBlue(image.pixel(60, 44)));
        }
    }
}

// A 160-pixel EXIF thumbnail scaled up to a larger cell looks soft: it stands
// in only for thumbnails no larger than itself.
TEST_F(ThumbnailerTest, UsesTheEmbeddedThumbnailOnlyWhenAsLargeAsAsked)
{
    const QString path = write(QStringLiteral("with-thumbnail.jpg"), fixtureBytes(fixtures::ContentKind::JpegWithThumbnail));
    const QImage thumbnail = Thumbnailer::thumbnail(path);
    EXPECT_EQ(thumbnail.size(), QSize(256, 192));
    EXPECT_TRUE(isBlue(thumbnail.pixel(128, 96)));
    const QImage fits = Thumbnailer::thumbnail(path, 160);
    EXPECT_EQ(fits.size(), QSize(160, 120));
    EXPECT_TRUE(isRed(fits.pixel(80, 60)));
    // Asked smaller than the embedded thumbnail, it is scaled down.
    EXPECT_EQ(Thumbnailer::thumbnail(path, 64).size(), QSize(64, 48));

    const QImage full = Thumbnailer::fullSizeImage(path);
    EXPECT_EQ(full.size(), QSize(320, 240));
    EXPECT_TRUE(isBlue(full.pixel(160, 120)));

    // A camera's 24-megapixel photo at a 512-pixel cell on a 2x screen.
    fixtures::CameraPhoto camera;
    camera.exifThumbnailSize = QSize(160, 120);
    const QString cameraPath = write(QStringLiteral("camera-with-thumbnail.jpg"), fixtures::cameraPhotoBytes(camera));
    const QImage sharp = Thumbnailer::thumbnail(cameraPath, 1024);
    EXPECT_EQ(sharp.size(), camera.size.scaled(1024, 1024, Qt::KeepAspectRatio));
    EXPECT_TRUE(isBlue(sharp.pixel(512, 340)));
    EXPECT_TRUE(isRed(Thumbnailer::thumbnail(cameraPath, 128).pixel(64, 48)));
}

TEST_F(ThumbnailerTest, DecodesLargeImagesReducedToTheLimit)
{
    struct Row
    {
        const char* name;
        QSize stored;
        const char* format;
        QSize expected;
    };
    const Row rows[] = {
        {"landscape.jpg", {1600, 1200}, "JPG", {256, 192}},
        {"portrait.jpg", {900, 1200}, "JPG", {192, 256}},
        {"wide.png", {1000, 100}, "PNG", {256, 25}},
        {"small.png", {40, 30}, "PNG", {40, 30}},   // never enlarged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = write(QString::fromLatin1(row.name), encoded(filled(row.stored.width(), row.stored.height(), Qt::blue), row.format));
        const QImage thumbnail = Thumbnailer::thumbnail(path);
        EXPECT_EQ(thumbnail.size(), row.expected);
        EXPECT_TRUE(isBlue(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)));
        EXPECT_EQ(Thumbnailer::fullSizeImage(path).size(), row.stored);
    }
}

TEST_F(ThumbnailerTest, TakesTheLargestPreviewOfACameraRawFile)
{
    const QByteArray raw = fixtureBytes(fixtures::ContentKind::RawWithPreview);
    const QString path = write(QStringLiteral("IMG_0001.dng"), raw);
    EXPECT_EQ(Thumbnailer::kindOfFile(path), Thumbnailer::FileKind::CameraRaw);
    const auto pictures = platform::ImageProperties::embeddedPictures(path, false, true);
    EXPECT_EQ(pictures.largestPreviewSize, QSize(160, 120));

    const QImage thumbnail = Thumbnailer::thumbnail(path);
    EXPECT_EQ(thumbnail.size(), QSize(160, 120));
    EXPECT_TRUE(isGreen(thumbnail.pixel(80, 60)));
    EXPECT_EQ(Thumbnailer::thumbnail(path, 80).size(), QSize(80, 60));
    const QImage full = Thumbnailer::fullSizeImage(path);
    EXPECT_EQ(full.size(), QSize(160, 120));
    EXPECT_TRUE(isGreen(full.pixel(10, 10)));
}

TEST_F(ThumbnailerTest, FilesThatGiveNoPicture)
{
    const QByteArray jpeg = encoded(filled(640, 480, Qt::blue), "JPG");
    QDir(m_folder.path()).mkdir(QStringLiteral("folder.jpg"));
    struct Row
    {
        const char* name;
        QByteArray bytes;   // null: not written
    };
    const Row rows[] = {
        {"missing.jpg", QByteArray()},
        {"folder.jpg", QByteArray()},
        {"empty.jpg", QByteArray("")},
        {"header-cut.jpg", jpeg.left(300)},
        {"text.cr2", QByteArray("not a raw file\n")},
        {"text.jpg", QByteArray("not a photo\n")},
        {"huge-claim.png", pngClaiming(30000, 30000)},
        // Below the claim ceiling, above what the reader may allocate.
        {"large-claim.png", pngClaiming(12000, 12000)},
        {"movie.mov", fixtureBytes(fixtures::ContentKind::Movie)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString path = m_folder.filePath(QString::fromLatin1(row.name));
        if (!row.bytes.isNull())
            path = write(QString::fromLatin1(row.name), row.bytes);
        EXPECT_TRUE(Thumbnailer::thumbnail(path).isNull());
        EXPECT_TRUE(Thumbnailer::fullSizeImage(path).isNull());
    }
}

TEST_F(ThumbnailerTest, DecodesByContentWhateverTheName)
{
    const QString path = write(QStringLiteral("really-a-png.jpg"), encoded(filled(30, 20, Qt::blue), "PNG"));
    const QImage thumbnail = Thumbnailer::thumbnail(path);
    EXPECT_EQ(thumbnail.size(), QSize(30, 20));
    EXPECT_TRUE(isBlue(thumbnail.pixel(15, 10)));
}

TEST_F(ThumbnailerTest, MoviePosterIsTheFirstFrame)
{
    const QString path = write(QStringLiteral("clip.avi"), fixtureBytes(fixtures::ContentKind::MotionJpegMovie));
    EXPECT_EQ(Thumbnailer::kindOfFile(path), Thumbnailer::FileKind::Movie);
    const QImage poster = Thumbnailer::fullSizeImage(path);
    ASSERT_FALSE(poster.isNull());
    EXPECT_EQ(poster.size(), QSize(64, 48));
    EXPECT_TRUE(isOrange(poster.pixel(32, 24)));
    const QImage small = Thumbnailer::thumbnail(path, 32);
    EXPECT_EQ(small.size(), QSize(32, 24));
    EXPECT_TRUE(isOrange(small.pixel(16, 12)));
    // A colon in the name is no protocol.
    const QString colon = write(QStringLiteral("concat:clip.avi"), fixtureBytes(fixtures::ContentKind::MotionJpegMovie));
    EXPECT_EQ(platform::MovieFrameReader::posterFrame(colon).size(), QSize(64, 48));
}

// A movie that opens on black (a fade in, a camera's dark first frames) is
// shown by its first frame that is not near-black; a dim frame counts as a
// picture; an all-black movie still gives its first frame.
TEST_F(ThumbnailerTest, MoviePosterSkipsBlackOpeningFrames)
{
    const QColor black(0, 0, 0), nearBlack(8, 10, 6), dim(40, 40, 48), orange(255, 128, 0), cyan(0, 220, 220);
    struct Row {
        const char* what;
        QList<QColor> frames;
        QColor expected;
    } rows[] = {
        {"picture first", {orange, cyan}, orange},
        {"black then a picture", {black, black, black, orange, cyan}, orange},
        {"near-black then a picture", {nearBlack, black, cyan}, cyan},
        {"a dim first frame is a picture", {dim, orange}, dim},
        {"all black: the first frame", {nearBlack, black, black}, nearBlack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = write(QStringLiteral("clip.avi"), fixtures::motionJpegMovieBytes(row.frames));
        for (const QImage& poster : {platform::MovieFrameReader::posterFrame(path), Thumbnailer::thumbnail(path, 32)}) {
            ASSERT_FALSE(poster.isNull());
            const QColor centre = poster.pixelColor(poster.width() / 2, poster.height() / 2);
            // JPEG rounding: within a few levels.
            EXPECT_NEAR(centre.red(), row.expected.red(), 6);
            EXPECT_NEAR(centre.green(), row.expected.green(), 6);
            EXPECT_NEAR(centre.blue(), row.expected.blue(), 6);
        }
    }
}

// Movie files are outside input: cut and damaged copies of a good movie give
// a poster or none, within bounded memory, and never crash.
TEST_F(ThumbnailerTest, HostileMoviesGiveNoPosterOrABoundedOne)
{
    const QByteArray movie = fixtureBytes(fixtures::ContentKind::MotionJpegMovie);
    struct Row
    {
        QString name;
        QByteArray bytes;
        bool mayGivePoster;
    };
    std::vector<Row> rows;
    rows.push_back({QStringLiteral("empty"), QByteArray(""), false});
    rows.push_back({QStringLiteral("riff-only"), movie.left(12), false});
    rows.push_back({QStringLiteral("headers-only"), movie.left(200), false});
    for (int cut : {16, 64, 150, 230, 260, 400, 700})
        rows.push_back({QStringLiteral("cut-%1").arg(cut), movie.left(cut), true});
    for (int stride : {7, 13, 31, 97}) {
        QByteArray damaged = movie;
        for (int i = 12; i < damaged.size(); i += stride)
            damaged[i] = char(damaged[i] ^ 0x5A);
        rows.push_back({QStringLiteral("flipped-every-%1").arg(stride), damaged, true});
    }
    QByteArray headersClaim = movie;
    // The main header's and the format's width and height claim 60000 x 60000;
    // the frames' own size wins.
    for (const char* tag : {"avih", "strf"}) {
        const int at = headersClaim.indexOf(tag);
        ASSERT_GE(at, 0);
        const int widthOffset = at + 8 + (qstrcmp(tag, "avih") == 0 ? 32 : 4);
        qToLittleEndian(std::uint32_t(60000), headersClaim.data() + widthOffset);
        qToLittleEndian(std::uint32_t(60000), headersClaim.data() + widthOffset + 4);
    }
    rows.push_back({QStringLiteral("headers-claim-huge"), headersClaim, true});
    // Every frame's JPEG header claims 60000 x 60000.
    QByteArray framesClaim = movie;
    for (int at = framesClaim.indexOf(QByteArray("\xFF\xC0", 2)); at >= 0;
         at = framesClaim.indexOf(QByteArray("\xFF\xC0", 2), at + 2)) {
        qToBigEndian(std::uint16_t(60000), framesClaim.data() + at + 5);
        qToBigEndian(std::uint16_t(60000), framesClaim.data() + at + 7);
    }
    rows.push_back({QStringLiteral("frames-claim-huge"), framesClaim, false});
    rows.push_back({QStringLiteral("zeros"), QByteArray(4096, '\0'), false});
    rows.push_back({QStringLiteral("random-after-riff"),
                    movie.left(12) + fixtures::fileContentBytes(fixtures::FileContent{.kind = fixtures::ContentKind::Placeholder,
                                                                                       .size = 8192},
                                                                QStringLiteral("noise")),
                    false});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QString path = write(row.name + QStringLiteral(".avi"), row.bytes);
        const QImage poster = Thumbnailer::moviePoster(path, 256);
        if (!row.mayGivePoster) {
            EXPECT_TRUE(poster.isNull());
        }
        if (!poster.isNull()) {
            EXPECT_LE(std::max(poster.width(), poster.height()), 256);
        }
    }
}

// An AVI of 80 bytes whose header list claims more bytes than the file holds
// ("RIFF", "AVI ", a "LIST" of 256 bytes holding "hdrl" and a 56-byte
// "avih", then zeros): a metadata parser that trusts the claim walks past the
// end for ever. Whatever the file is named, metadata and pictures come back
// at once and empty.
QByteArray aviWithOverlongList()
{
    const auto le32 = [](std::uint32_t value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray bytes = "RIFF" + le32(72) + "AVI " + "LIST" + le32(256) + "hdrl" + "avih" + le32(56);
    bytes.append(QByteArray(80 - bytes.size(), '\0'));
    return bytes;
}

TEST_F(ThumbnailerTest, AMovieWithAnOverlongChunkHasNoMetadataUnderAnyName)
{
    const QByteArray movie = aviWithOverlongList();
    ASSERT_EQ(movie.size(), 80);
    // The names the thumbnailer and the readers meet: movies, photos, raw
    // files of each family, and no extension at all.
    for (const char* name : {"clip.avi", "clip.mov", "photo.jpg", "photo.JPG", "photo.png", "photo.tif",
                             "IMG_0001.nef", "IMG_0001.cr2", "IMG_0001.dng", "IMG_0001.raf", "noextension"}) {
        SCOPED_TRACE(name);
        const QString path = write(QString::fromLatin1(name), movie);
        EXPECT_TRUE(platform::ImageProperties::exifDateTimeOriginal(path).isNull());
        const auto pictures = platform::ImageProperties::embeddedPictures(path, true, true);
        EXPECT_EQ(pictures.orientation, 1);
        EXPECT_TRUE(pictures.thumbnail.isEmpty());
        EXPECT_TRUE(pictures.largestPreview.isEmpty());
        EXPECT_EQ(platform::ImageProperties::exifOrientation(path), 1);
        EXPECT_TRUE(Thumbnailer::thumbnail(path).isNull());
        EXPECT_TRUE(Thumbnailer::previewImage(path, 512).isNull());
        EXPECT_TRUE(Thumbnailer::fullSizeImage(path).isNull());
    }
}

// Still images keep their metadata whatever their names, the raw formats'
// previews included; only the content decides.
TEST_F(ThumbnailerTest, StillImagesKeepTheirMetadataUnderOtherNames)
{
    const QByteArray oriented = fixtureBytes(fixtures::ContentKind::OrientedJpeg, 6);
    const QByteArray raw = fixtureBytes(fixtures::ContentKind::RawWithPreview);
    for (const char* name : {"oriented.jpg", "oriented.avi", "oriented.nef", "oriented"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::ImageProperties::exifOrientation(write(QString::fromLatin1(name), oriented)), 6);
    }
    for (const char* name : {"raw.dng", "raw.tif", "raw.mov"}) {
        SCOPED_TRACE(name);
        const auto pictures = platform::ImageProperties::embeddedPictures(write(QString::fromLatin1(name), raw), false, true);
        EXPECT_EQ(pictures.largestPreviewSize, QSize(160, 120));
    }
}

// Camera-sized files, made cheaply (one colour): every thumbnail and preview
// is decoded reduced; full-size decodes of photos up to 48 megapixels and of
// 16-bit scans work, which Qt's default 128 MB allocation limit refused.
TEST_F(ThumbnailerTest, CameraSizedPhotosDecodeAtTheSizeAsked)
{
    using F = fixtures::CameraPhotoFormat;
    struct Row
    {
        const char* name;
        QSize size;
        F format;
        bool preview;    // also decoded for the preview panel
        bool fullSize;   // also decoded whole (memory: width x height x 4 or 8)
    };
    const Row rows[] = {
        {"45mp.jpg", {8192, 5464}, F::Jpeg, true, true},
        {"24mp-progressive.jpg", {6000, 4000}, F::ProgressiveJpeg, false, false},
        {"24mp-16bit.tif", {6000, 4000}, F::Tiff16, false, true},
        {"24mp-16bit.png", {6000, 4000}, F::Png16, false, false},
        {"24mp-cmyk.jpg", {6000, 4000}, F::CmykJpeg, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::CameraPhoto photo;
        photo.size = row.size;
        photo.format = row.format;
        const QString path = write(QString::fromLatin1(row.name), fixtures::cameraPhotoBytes(photo));
        const QImage thumbnail = Thumbnailer::thumbnail(path, 256);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), row.size.scaled(256, 256, Qt::KeepAspectRatio));
        EXPECT_TRUE(isBlue(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)));
        if (row.preview) {
            const QImage preview = Thumbnailer::previewImage(path, 2048);
            ASSERT_FALSE(preview.isNull());
            EXPECT_EQ(preview.size(), row.size.scaled(2048, 2048, Qt::KeepAspectRatio));
        }
        if (row.fullSize) {
            const QImage full = Thumbnailer::fullSizeImage(path);
            EXPECT_EQ(full.size(), row.size);
        }
    }
}

// Files whose headers claim more than a thumbnail may cost are refused before
// any decode; the same limits hold for the preview and the full size.
TEST_F(ThumbnailerTest, RefusesDecodingBombsBeforeDecoding)
{
    using F = fixtures::CameraPhotoFormat;
    struct Row
    {
        const char* name;
        F format;
        QSize claimed;
        bool previewRefused;   // the preview's limit is the 512-megapixel one
        const char* reason;
    };
    const Row rows[] = {
        {"progressive-16000.jpg", F::ProgressiveJpeg, {16000, 16000}, true, "all coefficients kept: 1.5 GB"},
        {"progressive-9000.jpg", F::ProgressiveJpeg, {9000, 9000}, true, "81 MP progressive"},
        {"baseline-13000.jpg", F::Jpeg, {13000, 13000}, false, "169 MP: above the thumbnail limit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(row.reason);
        fixtures::CameraPhoto photo;
        photo.size = QSize(64, 64);
        photo.format = row.format;
        photo.claimedSize = row.claimed;
        const QString path = write(QString::fromLatin1(row.name), fixtures::cameraPhotoBytes(photo));
        EXPECT_TRUE(Thumbnailer::thumbnail(path, 256).isNull());
        if (row.previewRefused) {
            EXPECT_TRUE(Thumbnailer::previewImage(path, 2048).isNull());
            EXPECT_TRUE(Thumbnailer::fullSizeImage(path).isNull());
        }
    }
    // The cost of a progressive file is all of its coefficients, whatever the
    // size asked; a baseline one decoded reduced costs little.
    fixtures::CameraPhoto progressive;
    progressive.size = QSize(64, 64);
    progressive.format = F::ProgressiveJpeg;
    progressive.claimedSize = QSize(16000, 16000);
    EXPECT_GT(Thumbnailer::estimatedDecodeBytes(write(QStringLiteral("p.jpg"), fixtures::cameraPhotoBytes(progressive)), 256),
              Thumbnailer::MaxDecodeBytes);
    fixtures::CameraPhoto baseline;
    baseline.claimedSize = QSize(8000, 6000);
    baseline.size = QSize(64, 48);
    EXPECT_LT(Thumbnailer::estimatedDecodeBytes(write(QStringLiteral("b.jpg"), fixtures::cameraPhotoBytes(baseline)), 256),
              std::int64_t(4) << 20);
}

// Ten workers of the thumbnail cache must never hold several large decodes at
// once: those above the serial budget wait for each other.
TEST_F(ThumbnailerTest, LargeDecodesRunOneAtATime)
{
    fixtures::CameraPhoto photo;
    photo.size = QSize(6000, 4000);   // 96 MB whole
    const QString path = write(QStringLiteral("24mp.jpg"), fixtures::cameraPhotoBytes(photo));
    ASSERT_GT(Thumbnailer::estimatedDecodeBytes(path, 0), Thumbnailer::SerialDecodeBytes);
    ASSERT_LT(Thumbnailer::estimatedDecodeBytes(path, 256), Thumbnailer::SerialDecodeBytes);
    std::vector<QSize> sizes(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        threads.emplace_back([&, i] { sizes[i] = Thumbnailer::fullSizeImage(path).size(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const QSize& size : sizes)
        EXPECT_EQ(size, photo.size);
    EXPECT_EQ(Thumbnailer::peakConcurrentLargeDecodes(), 1);
}

// Display P3 photos (every iPhone's since 2016) are shown in sRGB, as the
// screen is taken to be: their colours converted, not read as sRGB numbers.
TEST_F(ThumbnailerTest, ConvertsTaggedPicturesToSRgb)
{
    const QColor stored(40, 200, 70);
    const QColor expected = QColorSpace(QColorSpace::DisplayP3)
                                .transformationToColorSpace(QColorSpace(QColorSpace::SRgb))
                                .map(stored);
    ASSERT_GT(std::abs(expected.red() - stored.red()) + std::abs(expected.blue() - stored.blue()), 20);
    fixtures::CameraPhoto photo;
    photo.colour = stored;
    photo.displayP3 = true;
    const QString path = write(QStringLiteral("iphone.jpg"), fixtures::cameraPhotoBytes(photo));
    const auto near = [](QRgb pixel, const QColor& colour) {
        return std::abs(qRed(pixel) - colour.red()) <= 8 && std::abs(qGreen(pixel) - colour.green()) <= 8
               && std::abs(qBlue(pixel) - colour.blue()) <= 8;
    };
    for (const QImage& image : {Thumbnailer::thumbnail(path, 256), Thumbnailer::previewImage(path, 1024)}) {
        ASSERT_FALSE(image.isNull());
        const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
        EXPECT_TRUE(near(pixel, expected)) << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
        EXPECT_TRUE(!image.colorSpace().isValid() || image.colorSpace() == QColorSpace(QColorSpace::SRgb));
    }
    // Untagged pictures are taken as sRGB and left as they are.
    photo.displayP3 = false;
    const QImage plain = Thumbnailer::thumbnail(write(QStringLiteral("plain.jpg"), fixtures::cameraPhotoBytes(photo)), 256);
    EXPECT_TRUE(near(plain.pixel(10, 10), stored));
}

} // namespace thumbnailertest
