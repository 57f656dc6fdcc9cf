#include "Platform/Imaging/ImageProperties.h"

#include <QtCore/QFile>

#include <exiv2/exiv2.hpp>

#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

QString exifDateTimeOriginal(const QString& path)
{
    if (path.isEmpty())
        return {};
    imagePropertiesSetUpExiv2();
    // Opened without blocking and kept open while exiv2 reads it through the
    // descriptor's name: only a regular file is read, and a pipe, a device or
    // a socket put in its place can neither block the open nor be read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const struct ImagePropertiesDescriptorCloser {
        int descriptor;
        ~ImagePropertiesDescriptorCloser() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    try {
        auto image = Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(descriptor));
        if (!image.get())
            return {};
        image->readMetadata();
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

} // namespace platform::ImageProperties
