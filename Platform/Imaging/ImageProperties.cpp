#include "Platform/Imaging/ImageProperties.h"

#include "Platform/Files/FileStatus.h"

#include <QtCore/QFile>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <mutex>
#include <string>

#include <unistd.h>

namespace platform::ImageProperties {

namespace {

// exiv2 prints warnings about odd files to stderr, and its XMP parser must be
// set up once before threads read files at the same time.
void imagePropertiesSetUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// An image file kept open while exiv2 reads it through the descriptor's name:
// only a regular file is read, and a pipe, a device or a socket put in its
// place can neither block the open nor be read.
class ImagePropertiesRegularFile
{
public:
    explicit ImagePropertiesRegularFile(const QString& path) : m_descriptor(openRegularFileForReading(path)) {}
    ~ImagePropertiesRegularFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ImagePropertiesRegularFile(const ImagePropertiesRegularFile&) = delete;
    ImagePropertiesRegularFile& operator=(const ImagePropertiesRegularFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // The name exiv2 opens while this object lives.
    std::string exiv2Path() const { return "/proc/self/fd/" + std::to_string(m_descriptor); }

private:
    int m_descriptor;
};

// Whether exiv2 may parse a file it took for `type`: the still-image formats
// the program shows (JPEG; TIFF and the raw formats built on it; the other
// raw formats; PNG, GIF, BMP, Photoshop, Targa, JPEG 2000, WebP). exiv2's
// movie parsers (RIFF, QuickTime, Matroska, ASF) trust chunk sizes: an
// 80-byte AVI whose list claims more bytes than the file holds kept
// RiffVideo::decodeBlock looping for ever. Movies get their posters from
// MovieFrameReader, which is bounded.
bool imagePropertiesReadsType(int type)
{
    switch (type) {
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::exv:
    case Exiv2::ImageType::tiff:
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::mrw:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::png:
    case Exiv2::ImageType::gif:
    case Exiv2::ImageType::bmp:
    case Exiv2::ImageType::psd:
    case Exiv2::ImageType::tga:
    case Exiv2::ImageType::jp2:
    case Exiv2::ImageType::webp:
        return true;
    default:
        return false;
    }
}

// The file's metadata as exiv2 reads it, when its content (not its name) is
// of a still-image type; null otherwise. The type is what exiv2 decided from
// the bytes it opened, so the parser that runs is the one that was checked.
Exiv2::Image::AutoPtr imagePropertiesReadImage(const ImagePropertiesRegularFile& file)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.exiv2Path(), false);
    if (!image.get() || !imagePropertiesReadsType(image->imageType()))
        return Exiv2::Image::AutoPtr();
    image->readMetadata();
    return image;
}

} // namespace

QString exifDateTimeOriginal(const QString& path)
{
    const ImagePropertiesRegularFile file(path);
    if (!file.isOpen())
        return {};
    imagePropertiesSetUpExiv2();
    try {
        const auto image = imagePropertiesReadImage(file);
        if (!image.get())
            return {};
        const Exiv2::ExifData& exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (found == exif.end())
            return {};
        // The tag is ASCII with a terminating NUL that exiv2 may keep.
        QString text = QString::fromStdString(found->toString());
        while (text.endsWith(QChar(u'\0')))
            text.chop(1);
        return text.trimmed();
    } catch (const Exiv2::AnyError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

int imagePropertiesOrientation(const Exiv2::ExifData& exif)
{
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (found == exif.end() || found->count() == 0)
        return 1;
    const long value = found->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

} // namespace

EmbeddedPictures embeddedPictures(const QString& path, bool wantThumbnail, bool wantLargestPreview,
                                  qint64 maxEmbeddedBytes)
{
    EmbeddedPictures pictures;
    const ImagePropertiesRegularFile file(path);
    if (!file.isOpen())
        return pictures;
    imagePropertiesSetUpExiv2();
    try {
        const auto image = imagePropertiesReadImage(file);
        if (!image.get())
            return pictures;
        const Exiv2::ExifData& exif = image->exifData();
        pictures.orientation = imagePropertiesOrientation(exif);
        if (wantThumbnail) {
            const Exiv2::ExifThumbC thumb(exif);
            const Exiv2::DataBuf data = thumb.copy();
            if (data.size_ > 0 && data.size_ <= maxEmbeddedBytes)
                pictures.thumbnail = QByteArray(reinterpret_cast<const char*>(data.pData_), data.size_);
        }
        if (wantLargestPreview) {
            Exiv2::PreviewManager previews(*image);
            const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
            // The list comes sorted by size, smallest first.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->size_ == 0 || it->size_ > maxEmbeddedBytes)
                    continue;
                const Exiv2::PreviewImage preview = previews.getPreviewImage(*it);
                if (preview.size() == 0)
                    continue;
                pictures.largestPreview =
                    QByteArray(reinterpret_cast<const char*>(preview.pData()), static_cast<qsizetype>(preview.size()));
                pictures.largestPreviewSize = QSize(int(preview.width()), int(preview.height()));
                break;
            }
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return pictures;
}

int exifOrientation(const QString& path)
{
    return embeddedPictures(path, false, false).orientation;
}

} // namespace platform::ImageProperties
