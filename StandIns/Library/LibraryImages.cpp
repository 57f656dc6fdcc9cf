#include "StandIns/Library/LibraryImages.h"

#include "Platform/Foundation/TimeZone.h"
#include "Platform/Imaging/ImageProperties.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The bytes of a file the reader of a JPEG's Exif segment looks at.
class ByteView
{
public:
    ByteView(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool has(std::size_t offset, std::size_t count) const { return offset <= m_size && count <= m_size - offset; }
    unsigned byte(std::size_t offset) const { return m_data[offset]; }
    const unsigned char* at(std::size_t offset) const { return m_data + offset; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

// A TIFF structure (the Exif segment's body) in its byte order.
class TiffView
{
public:
    TiffView(ByteView bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}
    std::uint32_t read(std::size_t offset, int count) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned b = m_bytes.byte(offset + std::size_t(m_bigEndian ? i : count - 1 - i));
            value = (value << 8) | b;
        }
        return value;
    }
    // The entry of `tag` in the directory at `directory`: its type, count and
    // the offset of its value (inline when it fits four bytes). False when
    // the directory is not wholly there or lacks the tag.
    bool entry(std::size_t directory, std::uint16_t tag, std::uint16_t* type, std::uint32_t* count, std::size_t* value) const
    {
        if (!m_bytes.has(directory, 2))
            return false;
        const std::size_t entries = read(directory, 2);
        if (!m_bytes.has(directory + 2, entries * 12))
            return false;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = directory + 2 + i * 12;
            if (read(at, 2) != tag)
                continue;
            *type = std::uint16_t(read(at + 2, 2));
            *count = read(at + 4, 4);
            const std::size_t unit = *type == 2 || *type == 1 || *type == 7 ? 1 : *type == 3 ? 2 : 4;
            *value = std::uint64_t(*count) * unit <= 4 ? at + 8 : read(at + 8, 4);
            return true;
        }
        return false;
    }
    const ByteView& bytes() const { return m_bytes; }

private:
    ByteView m_bytes;
    bool m_bigEndian;
};

// The original date of a JPEG's Exif segment (tag 0x9003 of the Exif
// directory that IFD0 points to), read directly; nullopt when the file is
// no JPEG, or its segments, directories or the tag are not all there as
// expected, or a second Exif segment precedes the image data: the caller
// then asks exiv2, which answers the same for every file this reads (an
// import of 1,000 small JPEGs read each date in 40 to 90 µs this way, in
// 160 to 210 µs through exiv2, which probes the file's type, opens it again
// by name and parses all of its metadata).
std::optional<QString> jpegExifDateTimeOriginal(const QString& path, bool* startsAsJpeg = nullptr)
{
    // Metadata segments of 64 KiB at most, before the image data.
    constexpr std::size_t Window = std::size_t(256) << 10;
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat status {};
    QByteArray buffer;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        buffer.resize(qsizetype(std::min<std::uint64_t>(std::uint64_t(status.st_size), Window)));
        qsizetype got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(file, buffer.data() + got, std::size_t(buffer.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        buffer.truncate(got);
    }
    ::close(file);
    const ByteView bytes(reinterpret_cast<const unsigned char*>(buffer.constData()), std::size_t(buffer.size()));
    if (!bytes.has(0, 2) || bytes.byte(0) != 0xFF || bytes.byte(1) != 0xD8)
        return std::nullopt;
    if (startsAsJpeg)
        *startsAsJpeg = true;
    std::optional<std::pair<std::size_t, std::size_t>> exif;  // the TIFF structure's offset and size
    for (std::size_t at = 2;;) {
        if (!bytes.has(at, 2) || bytes.byte(at) != 0xFF)
            return std::nullopt;
        const unsigned marker = bytes.byte(at + 1);
        if (marker == 0xFF) {  // fill
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // the image data, or its end
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))  // no length
            return std::nullopt;
        if (!bytes.has(at + 2, 2))
            return std::nullopt;
        const std::size_t length = (bytes.byte(at + 2) << 8) | bytes.byte(at + 3);
        if (length < 2 || !bytes.has(at + 2, length))
            return std::nullopt;
        if (marker == 0xE1 && length >= 8 && std::memcmp(bytes.at(at + 4), "Exif\0\0", 6) == 0) {
            if (exif)
                return std::nullopt;
            exif = std::make_pair(at + 10, length - 8);
        }
        at += 2 + length;
    }
    if (!exif)
        return std::nullopt;
    const ByteView tiffBytes(bytes.at(exif->first), exif->second);
    if (!tiffBytes.has(0, 8))
        return std::nullopt;
    const bool bigEndian = std::memcmp(tiffBytes.at(0), "MM", 2) == 0;
    if (!bigEndian && std::memcmp(tiffBytes.at(0), "II", 2) != 0)
        return std::nullopt;
    const TiffView tiff(tiffBytes, bigEndian);
    if (tiff.read(2, 2) != 42)
        return std::nullopt;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t value = 0;
    if (!tiff.entry(tiff.read(4, 4), 0x8769, &type, &count, &value) || (type != 4 && type != 13) || count != 1)
        return std::nullopt;
    if (!tiff.entry(tiff.read(value, 4), 0x9003, &type, &count, &value) || type != 2 || !tiffBytes.has(value, count))
        return std::nullopt;
    QByteArray text(reinterpret_cast<const char*>(tiffBytes.at(value)), qsizetype(count));
    while (text.endsWith('\0'))
        text.chop(1);
    for (const char c : text) {
        if (c == '\0' || static_cast<unsigned char>(c) > 0x7F)
            return std::nullopt;
    }
    return QString::fromLatin1(text).trimmed();
}

// Whether Qt's image reader can read the file, as QImageReader::canRead()
// answers, given whether its first bytes are a JPEG's start-of-image marker.
// A file named .jpg or .jpeg goes to the JPEG plug-in, which reads any file
// that starts with that marker: such a file is answered without making a
// reader (which looks up the plug-ins for each file, some 20 µs).
bool qtCanRead(const QString& path, bool startsAsJpeg)
{
    static const bool jpegPlugin = QImageReader::supportedImageFormats().contains("jpeg");
    if (startsAsJpeg && jpegPlugin && hasSuffix(path, {"jpg", "jpeg"}))
        return true;
    return QImageReader(path).canRead();
}

// "yyyy:MM:dd HH:mm:ss" exactly, in ASCII digits: its date and time (either
// invalid when out of range); nullopt for any other text.
std::optional<std::pair<QDate, QTime>> exifDateFields(QStringView text)
{
    static constexpr char Pattern[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() != qsizetype(sizeof Pattern - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (Pattern[i] == 'd' ? (c < u'0' || c > u'9') : c != char16_t(Pattern[i]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype at, qsizetype count) {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    return std::make_pair(QDate(number(0, 4), number(5, 2), number(8, 2)), QTime(number(11, 2), number(14, 2), number(17, 2)));
}

// The wall-clock time of the text in UTC, when it names a time of the local
// zone, as QDateTime::fromString() with "yyyy:MM:dd HH:mm:ss" reads it; an
// invalid QDateTime when it does not parse. The usual form is read here
// directly (the parser takes some 25 µs a date); a wall-clock time the local
// clocks skip is invalid, as the parser has it.
QDateTime exifWallClock(const QString& text)
{
    if (const auto fields = exifDateFields(text)) {
        // An invalid time would stand for midnight.
        if (!fields->first.isValid() || !fields->second.isValid() || !QDateTime(fields->first, fields->second).isValid())
            return {};
        return QDateTime(fields->first, fields->second, QTimeZone::utc());
    }
    QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (wall.isValid())
        wall.setTimeZone(QTimeZone::utc());
    return wall;
}

} // namespace libraryimages

QString exifDateTimeOriginal(const QString& path)
{
    if (const auto text = libraryimages::jpegExifDateTimeOriginal(path))
        return *text;
    return platform::ImageProperties::exifDateTimeOriginal(path);
}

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
    const QDateTime wall = libraryimages::exifWallClock(text.trimmed());
    if (!wall.isValid())
        return std::nullopt;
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
    if (!isMoviePath(path)) {
        bool startsAsJpeg = false;
        const std::optional<QString> direct = libraryimages::jpegExifDateTimeOriginal(path, &startsAsJpeg);
        if (!libraryimages::qtCanRead(path, startsAsJpeg))
            return std::nullopt;
        if (const auto date = dateFromExifText(direct ? *direct : platform::ImageProperties::exifDateTimeOriginal(path)))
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
    if (const auto date = dateFromExifText(exifDateTimeOriginal(path)))
        master.captureDate = *date;
    if (preview)
        master.preview = encodeScaled(image, PreviewSide, full);
    // A master that fits the thumbnail is the preview too: one encoding serves both.
    const bool same = preview && full.width() <= ThumbnailSide && full.height() <= ThumbnailSide;
    master.thumbnail = same ? master.preview : encodeScaled(image, ThumbnailSide, full);
    return master;
}

} // namespace standin
