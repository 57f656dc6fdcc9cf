#include "Platform/Imaging/Thumbnailer.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Imaging/ImageProperties.h"
#include "Platform/Imaging/MovieFrameReader.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QColorSpace>
#include <QtGui/QImageReader>
#include <QtGui/QTransform>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

// Opens `path` only when it is a regular file: a pipe named like a photo would
// block the reader, a device would never end.
bool thumbnailerOpenRegularFile(const QString& path, QFile& file)
{
    const int fd = openRegularFileForReading(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// What the picture will be used for: the limits and whether the embedded
// EXIF thumbnail may stand in for it.
enum class ThumbnailerPurpose { Thumbnail, Preview, FullSize };

struct ThumbnailerJpegFrame
{
    bool found = false;
    bool progressive = false;
    QSize size;
    int components = 0;
};

// The first frame header (SOFn) of a JPEG on `device`, read by walking the
// segments before it; the device is left where it was. Not found for other
// formats and for damaged or sequential files.
ThumbnailerJpegFrame thumbnailerJpegFrame(QIODevice& device)
{
    ThumbnailerJpegFrame frame;
    if (device.isSequential())
        return frame;
    const qint64 start = device.pos();
    const auto read = [&device](int count) {
        const QByteArray bytes = device.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    };
    const QByteArray soi = read(2);
    // Files have at most a few dozen segments before their frame header.
    for (int segment = 0; soi == QByteArray("\xFF\xD8", 2) && segment < 1024; ++segment) {
        QByteArray marker = read(2);
        if (marker.isEmpty() || uchar(marker[0]) != 0xFF)
            break;
        while (uchar(marker[1]) == 0xFF) {   // fill bytes
            const QByteArray next = read(1);
            if (next.isEmpty())
                break;
            marker[1] = next[0];
        }
        const uchar code = uchar(marker[1]);
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;   // no length
        if (code == 0xD9 || code == 0xDA)
            break;      // end of image or a scan before any frame
        const QByteArray lengthBytes = read(2);
        if (lengthBytes.isEmpty())
            break;
        const int length = (uchar(lengthBytes[0]) << 8) | uchar(lengthBytes[1]);
        if (length < 2)
            break;
        const bool frameHeader = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frameHeader) {
            const QByteArray body = length >= 8 ? read(6) : QByteArray();
            if (body.isEmpty())
                break;
            frame.found = true;
            frame.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            frame.size = QSize((uchar(body[3]) << 8) | uchar(body[4]), (uchar(body[1]) << 8) | uchar(body[2]));
            frame.components = uchar(body[5]);
            break;
        }
        if (!device.seek(device.pos() + length - 2))
            break;
    }
    device.seek(start);
    return frame;
}

std::int64_t thumbnailerArea(const QSize& size)
{
    return size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
}

// The size libjpeg decodes to when Qt's reader is asked for `scaled`: the
// largest reduction of 1/2, 1/4 or 1/8 that stays at least as large.
QSize thumbnailerJpegOutputSize(const QSize& size, const QSize& scaled)
{
    if (!scaled.isValid() || scaled.isEmpty())
        return size;
    const int ratio = std::min(size.width() / scaled.width(), size.height() / scaled.height());
    const int denominator = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
    return QSize((size.width() + denominator - 1) / denominator, (size.height() + denominator - 1) / denominator);
}

struct ThumbnailerDecodePlan
{
    bool refused = false;
    QSize scaled;              // invalid: decoded whole
    std::int64_t bytes = 0;    // 0: the header tells no size
};

// What decoding the image on `reader` at `maxPixelSize` (0: whole) takes,
// from its header alone; refused above the limits.
ThumbnailerDecodePlan thumbnailerPlan(QImageReader& reader, const ThumbnailerJpegFrame& jpeg, int maxPixelSize, ThumbnailerPurpose purpose)
{
    ThumbnailerDecodePlan plan;
    // A JPEG's own frame header first: Qt's reader tells no size for some
    // that claim a huge one.
    const QSize size = jpeg.found ? jpeg.size : reader.size();
    if (!size.isValid())
        return plan;   // told only by decoding: Qt's allocation limit guards it
    const std::int64_t pixels = thumbnailerArea(size);
    const std::int64_t maxPixels =
        purpose == ThumbnailerPurpose::Thumbnail ? Thumbnailer::ThumbnailMaxPixelCount : Thumbnailer::MaxPixelCount;
    if (size.isEmpty()) {
        plan.refused = true;
        return plan;
    }
    if (maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize)
        plan.scaled = size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (jpeg.found) {
        plan.bytes = 4 * (thumbnailerArea(thumbnailerJpegOutputSize(size, plan.scaled)) + thumbnailerArea(plan.scaled));
        // All coefficients of the whole image, 2 bytes each, whatever the output.
        if (jpeg.progressive)
            plan.bytes += pixels * std::max(1, jpeg.components) * 2;
    } else {
        // Other readers decode whole and scale afterwards.
        const QImage::Format format = reader.imageFormat();
        const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        const std::int64_t bytesPerPixel = std::max(1, bits / 8);
        plan.bytes = bytesPerPixel * (pixels + thumbnailerArea(plan.scaled));
    }
    plan.refused = pixels > maxPixels || plan.bytes > Thumbnailer::MaxDecodeBytes
                   || (jpeg.progressive && pixels > Thumbnailer::ProgressiveJpegMaxPixelCount);
    return plan;
}

// Decodes over the serial budget take this lock; the counters tell tests how
// many ran at once.
std::mutex g_thumbnailerLargeDecodeLock;
std::atomic<int> g_thumbnailerLargeDecodesRunning{0};
std::atomic<int> g_thumbnailerLargeDecodesPeak{0};

class ThumbnailerLargeDecode
{
public:
    explicit ThumbnailerLargeDecode(bool large) : m_lock(g_thumbnailerLargeDecodeLock, std::defer_lock)
    {
        if (!large)
            return;
        m_lock.lock();
        const int running = ++g_thumbnailerLargeDecodesRunning;
        int peak = g_thumbnailerLargeDecodesPeak.load();
        while (running > peak && !g_thumbnailerLargeDecodesPeak.compare_exchange_weak(peak, running)) {}
    }
    ~ThumbnailerLargeDecode()
    {
        if (m_lock.owns_lock())
            --g_thumbnailerLargeDecodesRunning;
    }
    ThumbnailerLargeDecode(const ThumbnailerLargeDecode&) = delete;
    ThumbnailerLargeDecode& operator=(const ThumbnailerLargeDecode&) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
};

void thumbnailerSetAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(Thumbnailer::MaxDecodeBytes >> 20)); });
}

// Tagged pictures in sRGB, which is what the screen is taken to show.
QImage thumbnailerInSRgb(QImage image)
{
    const QColorSpace space = image.colorSpace();
    if (image.isNull() || !space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return image;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return image;   // a grey picture has no gamut to convert
    default:
        break;
    }
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

// Decodes the image on `device`, reduced to at most `maxPixelSize` on its
// longer side while decoding where the format allows it (0: whole).
QImage thumbnailerDecode(QIODevice& device, int maxPixelSize, ThumbnailerPurpose purpose)
{
    thumbnailerSetAllocationLimit();
    // Read before the reader takes the device: it buffers what it reads.
    const ThumbnailerJpegFrame jpeg = thumbnailerJpegFrame(device);
    QImageReader reader(&device);
    reader.setAutoTransform(false);   // the EXIF orientation is applied by the caller
    reader.setDecideFormatFromContent(true);
    const ThumbnailerDecodePlan plan = thumbnailerPlan(reader, jpeg, maxPixelSize, purpose);
    if (plan.refused)
        return {};
    if (plan.scaled.isValid())
        reader.setScaledSize(plan.scaled);
    QImage image;
    {
        const ThumbnailerLargeDecode serial(plan.bytes > Thumbnailer::SerialDecodeBytes);
        image = reader.read();
    }
    if (image.isNull())
        return {};
    // Formats that cannot tell their size before decoding are scaled afterwards.
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return thumbnailerInSRgb(std::move(image));
}

QImage thumbnailerDecodeBytes(const QByteArray& bytes, int maxPixelSize, ThumbnailerPurpose purpose)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return thumbnailerDecode(buffer, maxPixelSize, purpose);
}

QImage thumbnailerDecodeFile(const QString& path, int maxPixelSize, ThumbnailerPurpose purpose)
{
    QFile file;
    if (!thumbnailerOpenRegularFile(path, file))
        return {};
    return thumbnailerDecode(file, maxPixelSize, purpose);
}

QImage thumbnailerPicture(const QString& path, int maxPixelSize, ThumbnailerPurpose purpose)
{
    if (path.isEmpty())
        return {};
    switch (Thumbnailer::kindOfFile(path)) {
    case Thumbnailer::FileKind::Movie:
        return Thumbnailer::moviePoster(path, maxPixelSize);
    case Thumbnailer::FileKind::CameraRaw: {
        const auto pictures = ImageProperties::embeddedPictures(path, false, true);
        if (!pictures.largestPreview.isEmpty()) {
            const QImage preview = thumbnailerDecodeBytes(pictures.largestPreview, maxPixelSize, purpose);
            if (!preview.isNull())
                return Thumbnailer::applyOrientation(preview, pictures.orientation);
        }
        // Without a preview, whatever the image readers make of the file.
        const QImage decoded = thumbnailerDecodeFile(path, maxPixelSize, purpose);
        return decoded.isNull() ? decoded : Thumbnailer::applyOrientation(decoded, pictures.orientation);
    }
    case Thumbnailer::FileKind::Image:
        break;
    }
    const auto pictures = ImageProperties::embeddedPictures(path, purpose == ThumbnailerPurpose::Thumbnail, false);
    // The embedded thumbnail (160 pixels from most cameras) only when it is
    // as large as asked: scaled up it would look soft.
    QImage embedded;
    if (!pictures.thumbnail.isEmpty())
        embedded = thumbnailerDecodeBytes(pictures.thumbnail, maxPixelSize, purpose);
    if (!embedded.isNull() && std::max(embedded.width(), embedded.height()) >= maxPixelSize)
        return Thumbnailer::applyOrientation(embedded, pictures.orientation);
    QImage decoded = thumbnailerDecodeFile(path, maxPixelSize, purpose);
    // A smaller embedded thumbnail is still better than nothing.
    if (decoded.isNull())
        decoded = embedded;
    return decoded.isNull() ? decoded : Thumbnailer::applyOrientation(decoded, pictures.orientation);
}

} // namespace

Thumbnailer::FileKind Thumbnailer::kindOfFile(const QString& path)
{
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return FileKind::Image;
    const QString type = TypeIdentifier::preferredIdentifierForTag(TypeTagClass::FilenameExtension, extension);
    if (TypeIdentifier::conformsTo(type, QString::fromLatin1(TypeIdentifier::Movie)))
        return FileKind::Movie;
    if (TypeIdentifier::conformsTo(type, QString::fromLatin1(TypeIdentifier::CameraRawImage)))
        return FileKind::CameraRaw;
    return FileKind::Image;
}

QImage Thumbnailer::thumbnail(const QString& path, int maxPixelSize)
{
    return thumbnailerPicture(path, std::max(1, maxPixelSize), ThumbnailerPurpose::Thumbnail);
}

QImage Thumbnailer::previewImage(const QString& path, int maxPixelSize)
{
    return thumbnailerPicture(path, std::max(1, maxPixelSize), ThumbnailerPurpose::Preview);
}

QImage Thumbnailer::fullSizeImage(const QString& path)
{
    return thumbnailerPicture(path, 0, ThumbnailerPurpose::FullSize);
}

std::int64_t Thumbnailer::estimatedDecodeBytes(const QString& path, int maxPixelSize)
{
    QFile file;
    if (!thumbnailerOpenRegularFile(path, file))
        return 0;
    const ThumbnailerJpegFrame jpeg = thumbnailerJpegFrame(file);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return thumbnailerPlan(reader, jpeg, std::max(0, maxPixelSize), ThumbnailerPurpose::FullSize).bytes;
}

int Thumbnailer::peakConcurrentLargeDecodes()
{
    return g_thumbnailerLargeDecodesPeak.load();
}

QImage Thumbnailer::moviePoster(const QString& path, int maxPixelSize)
{
    return MovieFrameReader::posterFrame(path, maxPixelSize);
}

QImage Thumbnailer::rotated(const QImage& image, int degrees)
{
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    if (degrees == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
}

QImage Thumbnailer::applyOrientation(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.transformed(QTransform().rotate(180));
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);   // transpose
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(90)).mirrored(false, true);   // transverse
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

} // namespace platform
