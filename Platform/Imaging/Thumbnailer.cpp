#include "Platform/Imaging/Thumbnailer.h"

#include "Platform/Files/FileStatus.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Imaging/ImageProperties.h"
#include "Platform/Imaging/MovieFrameReader.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QTransform>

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

// Decodes the image on `device`, reduced to at most `maxPixelSize` on its
// longer side while decoding where the format allows it (0: whole).
QImage thumbnailerDecode(QIODevice& device, int maxPixelSize)
{
    QImageReader reader(&device);
    reader.setAutoTransform(false);   // the EXIF orientation is applied by the caller
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.isEmpty() || std::int64_t(size.width()) * size.height() > Thumbnailer::MaxPixelCount)
            return {};
        if (maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize) {
            QSize scaled = size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
            reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats that cannot tell their size before decoding are scaled afterwards.
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage thumbnailerDecodeBytes(const QByteArray& bytes, int maxPixelSize)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return thumbnailerDecode(buffer, maxPixelSize);
}

QImage thumbnailerDecodeFile(const QString& path, int maxPixelSize)
{
    QFile file;
    if (!thumbnailerOpenRegularFile(path, file))
        return {};
    return thumbnailerDecode(file, maxPixelSize);
}

QImage thumbnailerPicture(const QString& path, int maxPixelSize)
{
    if (path.isEmpty())
        return {};
    switch (Thumbnailer::kindOfFile(path)) {
    case Thumbnailer::FileKind::Movie:
        return Thumbnailer::moviePoster(path, maxPixelSize);
    case Thumbnailer::FileKind::CameraRaw: {
        const auto pictures = ImageProperties::embeddedPictures(path, false, true);
        if (!pictures.largestPreview.isEmpty()) {
            const QImage preview = thumbnailerDecodeBytes(pictures.largestPreview, maxPixelSize);
            if (!preview.isNull())
                return Thumbnailer::applyOrientation(preview, pictures.orientation);
        }
        // Without a preview, whatever the image readers make of the file.
        const QImage decoded = thumbnailerDecodeFile(path, maxPixelSize);
        return decoded.isNull() ? decoded : Thumbnailer::applyOrientation(decoded, pictures.orientation);
    }
    case Thumbnailer::FileKind::Image:
        break;
    }
    const bool wantThumbnail = maxPixelSize > 0;
    const auto pictures = ImageProperties::embeddedPictures(path, wantThumbnail, false);
    if (!pictures.thumbnail.isEmpty()) {
        const QImage embedded = thumbnailerDecodeBytes(pictures.thumbnail, maxPixelSize);
        if (!embedded.isNull())
            return Thumbnailer::applyOrientation(embedded, pictures.orientation);
    }
    const QImage decoded = thumbnailerDecodeFile(path, maxPixelSize);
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
    return thumbnailerPicture(path, std::max(1, maxPixelSize));
}

QImage Thumbnailer::fullSizeImage(const QString& path)
{
    return thumbnailerPicture(path, 0);
}

QImage Thumbnailer::moviePoster(const QString& path, int maxPixelSize)
{
    return MovieFrameReader::posterFrame(path, maxPixelSize);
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
