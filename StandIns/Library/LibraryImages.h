#pragma once

// The images a library keeps beside its masters, made with Qt from the
// master: a preview (at most 1024 pixels on the longer side) and a thumbnail
// (at most 360), both JPEG; movies get a grey placeholder thumbnail. Capture
// dates come from the master's EXIF original date, read as local time of the
// system's zone (as the photo application read it on the Mac that imported),
// else from the file's modification time.

#include "Platform/Foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <optional>

class QImage;

namespace standin {

struct EncodedImage
{
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

struct MasterImage
{
    bool movie = false;
    int width = 0;   // of the master; 0 for movies
    int height = 0;
    platform::Date captureDate;
    EncodedImage preview;    // empty for movies
    EncodedImage thumbnail;
};

constexpr int PreviewSide = 1024;
constexpr int ThumbnailSide = 360;

bool isMoviePath(const QString& path);
bool isRawPath(const QString& path);

// Which of the images beside a master a library keeps: iPhoto 8 keeps
// thumbnails only.
enum class MasterImages { PreviewAndThumbnail, ThumbnailOnly };

// Reads the file and makes its thumbnail, and its preview unless only the
// thumbnail is asked for; nullopt with a reason when it is no image Qt can
// read (and no movie). A master larger than the largest image made is
// decoded at that image's size where the format can (JPEG's scaled
// decoding), not at its own; the images have the sizes a full decode gives,
// their pixels differ only as much as the decoder's scaling does. Any thread.
std::optional<MasterImage> readMasterImage(const QString& path, QString* reason,
                                           MasterImages images = MasterImages::PreviewAndThumbnail);

// The capture date readMasterImage() gives the file, from its header alone;
// nullopt when it is no readable image (by its header) and no movie.
std::optional<platform::Date> readCaptureDate(const QString& path);

// The image scaled down to fit `side` (never up), as JPEG.
EncodedImage encodeScaled(const QImage& image, int side);
// The same for an image decoded smaller than its master, which measured
// `full`: the result has the size the master scaled to fit `side` has.
EncodedImage encodeScaled(const QImage& image, int side, QSize full);
// A thumbnail or preview made from the image file at `path`.
std::optional<EncodedImage> encodeScaledFile(const QString& path, int side);

// The file's EXIF original date as text, as platform::ImageProperties::
// exifDateTimeOriginal() reads it ("" when it has none); a JPEG's is read
// from its Exif segment directly, in less than half that reader's time,
// anything else through it. Any thread.
QString exifDateTimeOriginal(const QString& path);

// "2010:05:01 12:00:00" read in the system's zone; nullopt when it does not parse.
std::optional<platform::Date> dateFromExifText(const QString& text);

} // namespace standin
