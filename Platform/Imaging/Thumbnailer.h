#pragma once

// Pictures of photo and movie files for the views that show many of them.
//
// A thumbnail is at most `maxPixelSize` pixels on its longer side and upright:
// - image files: the file's embedded EXIF thumbnail when it has one, else the
//   image decoded at a reduced size (QImageReader with a scaled size, which
//   lets libjpeg decode JPEGs at 1/2, 1/4 or 1/8), then turned by the file's
//   EXIF orientation;
// - camera-raw files: the largest preview embedded in the file, scaled and
//   turned the same way (the raw data is never developed);
// - movies: the first decodable frame (MovieFrameReader).
// The full-size picture is the whole image (a camera-raw file's largest
// preview, a movie's first frame) with its orientation.
//
// A file that is missing, not a regular file, of no type a decoder takes, or
// damaged beyond decoding gives a null image. Decoding is bounded: a picture
// claiming more than MaxPixelCount pixels is refused before any decode, and
// QImageReader's allocation limit refuses what would need more memory than it
// allows (a full-size decode of a very large image).
//
// Any thread; nothing is shared between calls.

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

    enum class FileKind { Image, CameraRaw, Movie };
    // By the type identifier of the path's extension: movies conform to
    // "public.movie", camera-raw files to "public.camera-raw-image"; anything
    // else is taken for an image.
    static FileKind kindOfFile(const QString& path);

    static QImage thumbnail(const QString& path, int maxPixelSize = ThumbnailMaxPixelSize);
    static QImage fullSizeImage(const QString& path);
    // The first decodable frame, scaled to at most `maxPixelSize` (0: as it is).
    static QImage moviePoster(const QString& path, int maxPixelSize = 0);

    // The picture as stored turned upright for an EXIF orientation (1 to 8;
    // other values leave it as it is).
    static QImage applyOrientation(const QImage& image, int orientation);
};

} // namespace platform
