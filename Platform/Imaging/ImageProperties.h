#pragma once

// Metadata of image files, read through exiv2 without decoding pixels.
//
// A file that cannot be opened, or that exiv2 does not take for an image,
// has no properties: the answers are null, never an exception. exiv2's own
// warnings are kept off the program's output. Only regular files are read
// (after following a link); the open never blocks, so a pipe named like an
// image has no properties. Any thread.

#include <QtCore/QString>

namespace platform::ImageProperties {

// The EXIF original date and time of the file's first image as the camera
// wrote it ("2010:05:01 12:00:00", no zone); null when the file is no
// readable image or carries no such tag.
QString exifDateTimeOriginal(const QString& path);

} // namespace platform::ImageProperties
