#pragma once

// Pictures of photo and movie files for the views that show many of them.
//
// A thumbnail is at most `maxPixelSize` pixels on its longer side and upright:
// - image files: the file's embedded EXIF thumbnail when it is at least the
//   size asked, else the image decoded at a reduced size (QImageReader with a
//   scaled size, which lets libjpeg decode JPEGs at 1/2, 1/4 or 1/8), then
//   turned by the file's EXIF orientation;
// - camera-raw files: the largest preview embedded in the file, scaled and
//   turned the same way (the raw data is never developed);
// - movies: the first frame that is not near-black (MovieFrameReader).
// A preview image is the same reduced decode for a larger picture (the
// preview panel's); the full-size picture is the whole image (a camera-raw
// file's largest preview, a movie's first frame) with its orientation.
// Pictures of files tagged with a colour profile other than sRGB (Display P3,
// Adobe RGB) are converted to sRGB.
//
// A file that is missing, not a regular file, of no type a decoder takes, or
// damaged beyond decoding gives a null image. Decoding is bounded by the
// header's claims, before any decode:
// - a picture claiming more than MaxPixelCount pixels is refused, and for
//   thumbnails one claiming more than ThumbnailMaxPixelCount;
// - a progressive JPEG (libjpeg keeps all its coefficients, about 6 bytes a
//   pixel) claiming more than ProgressiveJpegMaxPixelCount is refused;
// - a decode estimated to need more than MaxDecodeBytes is refused, and one
//   needing more than SerialDecodeBytes waits for any other such decode, so
//   that many workers never hold several large decodes at once.
// Qt's process-wide image allocation limit is set once, on first use, to
// MaxDecodeBytes: the limits above are the guards, Qt's is the backstop.
//
// Any thread; nothing is shared between calls but the lock of large decodes.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>

namespace platform {

class Thumbnailer final
{
public:
    Thumbnailer() = delete;

    static constexpr int ThumbnailMaxPixelSize = 256;
    // Pictures claiming more pixels than this are refused (512 megapixels:
    // the largest stitched panoramas, far beyond any camera).
    static constexpr std::int64_t MaxPixelCount = std::int64_t(1) << 29;
    // Thumbnails of larger pictures are refused: 150 megapixels is three
    // times the largest camera's (a 16000 x 16000 file took 10 s a thumbnail).
    static constexpr std::int64_t ThumbnailMaxPixelCount = 150'000'000;
    // Progressive JPEGs are decoded whole into coefficients whatever the size
    // asked: 64 megapixels need up to 384 MB.
    static constexpr std::int64_t ProgressiveJpegMaxPixelCount = 64'000'000;
    // A decode estimated above this is refused (a 16-bit 64-megapixel scan).
    static constexpr std::int64_t MaxDecodeBytes = std::int64_t(512) << 20;
    // Decodes estimated above this run one at a time (a full-size 16-megapixel
    // photo, a thumbnail of a 8-megapixel 16-bit TIFF).
    static constexpr std::int64_t SerialDecodeBytes = std::int64_t(64) << 20;

    enum class FileKind { Image, CameraRaw, Movie };
    // By the type identifier of the path's extension: movies conform to
    // "public.movie", camera-raw files to "public.camera-raw-image"; anything
    // else is taken for an image.
    static FileKind kindOfFile(const QString& path);

    static QImage thumbnail(const QString& path, int maxPixelSize = ThumbnailMaxPixelSize);
    // The picture reduced while decoding to at most `maxPixelSize` on its
    // longer side (never enlarged), under the full-size limits; no embedded
    // thumbnail is taken.
    static QImage previewImage(const QString& path, int maxPixelSize);
    static QImage fullSizeImage(const QString& path);
    // The first frame that is not near-black (MovieFrameReader::posterFrame),
    // scaled to at most `maxPixelSize` (0: as it is).
    static QImage moviePoster(const QString& path, int maxPixelSize = 0);

    // The memory a decode of the image file at `maxPixelSize` (0: whole)
    // would take, from its header; 0 when the header tells nothing.
    static std::int64_t estimatedDecodeBytes(const QString& path, int maxPixelSize);
    // The most decodes above SerialDecodeBytes that ever ran at once.
    static int peakConcurrentLargeDecodes();

    // The picture as stored turned upright for an EXIF orientation (1 to 8;
    // other values leave it as it is).
    static QImage applyOrientation(const QImage& image, int orientation);
    // The picture turned clockwise by `degrees` (modulo 360), its turned
    // extent from the origin; corners outside it transparent.
    static QImage rotated(const QImage& image, int degrees);
};

} // namespace platform
