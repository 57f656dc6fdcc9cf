#include "StandIns/Library/LibraryImages.h"

#include "Platform/Foundation/TimeZone.h"
#include "Platform/Imaging/ImageProperties.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace standin {

namespace libraryimages {

bool hasSuffix(const QString& path, std::initializer_list<const char*> suffixes)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* candidate : suffixes) {
        if (suffix == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace libraryimages

bool isMoviePath(const QString& path)
{
    return libraryimages::hasSuffix(path, {"mov", "m4v", "mp4", "avi", "3gp", "mpg"});
}

bool isRawPath(const QString& path)
{
    return libraryimages::hasSuffix(path, {"cr2", "crw", "nef", "arw", "dng", "orf", "raf", "rw2", "pef", "srw"});
}

EncodedImage encodeScaled(const QImage& image, int side)
{
    return encodeScaled(image, side, image.size());
}

EncodedImage encodeScaled(const QImage& image, int side, QSize full)
{
    const QSize size = full.width() > side || full.height() > side ? full.scaled(side, side, Qt::KeepAspectRatio) : full;
    QImage scaled = image;
    if (image.size() != size)
        scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EncodedImage encoded;
    QBuffer buffer(&encoded.jpeg);
    buffer.open(QIODevice::WriteOnly);
    scaled.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    encoded.width = scaled.width();
    encoded.height = scaled.height();
    return encoded;
}

std::optional<EncodedImage> encodeScaledFile(const QString& path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return encodeScaled(image, side);
}

std::optional<platform::Date> dateFromExifText(const QString& text)
{
    QDateTime wall = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!wall.isValid())
        return std::nullopt;
    wall.setTimeZone(QTimeZone::utc());
    // The wall-clock time as if it were UTC, moved by the zone's offset at that moment.
    const platform::Date asUtc = platform::Date::fromQDateTime(wall);
    const platform::TimeZone zone = platform::TimeZone::system();
    const int first = zone.secondsFromGMT(asUtc);
    const int offset = zone.secondsFromGMT(asUtc.addingTimeInterval(-first));
    return asUtc.addingTimeInterval(-offset);
}

std::optional<platform::Date> readCaptureDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    if (!isMoviePath(path) && !QImageReader(path).canRead())
        return std::nullopt;
    if (!isMoviePath(path)) {
        if (const auto date = dateFromExifText(platform::ImageProperties::exifDateTimeOriginal(path)))
            return date;
    }
    return platform::Date::fromQDateTime(info.lastModified());
}

std::optional<MasterImage> readMasterImage(const QString& path, QString* reason, MasterImages images)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (reason)
            *reason = QStringLiteral("not a readable file");
        return std::nullopt;
    }
    MasterImage master;
    master.captureDate = platform::Date::fromQDateTime(info.lastModified());
    if (isMoviePath(path)) {
        master.movie = true;
        QImage placeholder(ThumbnailSide, ThumbnailSide * 3 / 4, QImage::Format_RGB32);
        placeholder.fill(QColor(128, 128, 128));
        master.thumbnail = encodeScaled(placeholder, ThumbnailSide);
        return master;
    }
    const bool preview = images == MasterImages::PreviewAndThumbnail;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // As stored, before any turn the file asks for.
    const QSize stored = reader.size();
    const int largest = preview ? PreviewSide : ThumbnailSide;
    const QSize decoded = stored.isValid() && (stored.width() > largest || stored.height() > largest)
                                  && reader.supportsOption(QImageIOHandler::ScaledSize)
                              ? stored.scaled(largest, largest, Qt::KeepAspectRatio)
                              : QSize();
    if (decoded.isValid())
        reader.setScaledSize(decoded);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (reason)
            *reason = QStringLiteral("not an image (%1)").arg(reader.errorString());
        return std::nullopt;
    }
    QSize full = image.size();
    if (decoded.isValid()) {
        // Turned a quarter by the file's orientation, the master's sides swap.
        full = stored;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            full.transpose();
    }
    master.width = full.width();
    master.height = full.height();
    if (const auto date = dateFromExifText(platform::ImageProperties::exifDateTimeOriginal(path)))
        master.captureDate = *date;
    if (preview)
        master.preview = encodeScaled(image, PreviewSide, full);
    // A master that fits the thumbnail is the preview too: one encoding serves both.
    const bool same = preview && full.width() <= ThumbnailSide && full.height() <= ThumbnailSide;
    master.thumbnail = same ? master.preview : encodeScaled(image, ThumbnailSide, full);
    return master;
}

} // namespace standin
