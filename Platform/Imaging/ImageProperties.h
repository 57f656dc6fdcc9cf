#pragma once

// Metadata of image files, read through exiv2 without decoding pixels.
//
// A file that cannot be opened, or that exiv2 does not take for an image,
// has no properties: the answers are null, never an exception. Only files
// whose content is of a still-image type (JPEG, TIFF and the raw formats,
// PNG, GIF, BMP, Photoshop, Targa, JPEG 2000, WebP) are parsed, whatever
// their names: a movie, or anything else exiv2 takes for one, has no
// properties here (its poster comes from MovieFrameReader). exiv2's own
// warnings are kept off the program's output. Only regular files are read
// (after following a link); the open never blocks, so a pipe named like an
// image has no properties. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>

namespace platform::ImageProperties {

// The EXIF original date and time of the file's first image as the camera
// wrote it ("2010:05:01 12:00:00", no zone); null when the file is no
// readable image or carries no such tag.
QString exifDateTimeOriginal(const QString& path);

// What a thumbnailer takes from a file besides its pixels.
struct EmbeddedPictures
{
    // The EXIF orientation (1 to 8); 1 when the file has none or an invalid one.
    int orientation = 1;
    // The encoded EXIF thumbnail (JPEG); empty when not asked for or absent.
    QByteArray thumbnail;
    // The encoded bytes and size of the largest embedded preview (camera-raw
    // files carry several); empty when not asked for or absent.
    QByteArray largestPreview;
    QSize largestPreviewSize;
};

// Reads the file's metadata once: the orientation always, the EXIF thumbnail
// and the largest preview when asked. Only regular files are opened; anything
// else gives the defaults. An embedded picture larger than `maxEmbeddedBytes`
// is left out.
EmbeddedPictures embeddedPictures(const QString& path, bool wantThumbnail, bool wantLargestPreview,
                                  qint64 maxEmbeddedBytes = 64 * 1024 * 1024);

// The EXIF orientation alone (see EmbeddedPictures).
int exifOrientation(const QString& path);

} // namespace platform::ImageProperties
