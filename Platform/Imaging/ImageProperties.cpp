#include "Platform/Imaging/ImageProperties.h"

#include <QtCore/QFile>

#include <exiv2/exiv2.hpp>

#include <mutex>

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
    try {
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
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
