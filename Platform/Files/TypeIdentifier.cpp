#include "Platform/Files/TypeIdentifier.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::TypeIdentifier {
namespace {

// One declared type. Lists are separated by "|" (file types may hold blanks).
struct Declaration {
    const char* identifier;
    const char* conformsTo;
    const char* extensions;
    const char* osTypes;
    const char* mimeTypes;
    const char* description;
};

// The types the program meets in photo libraries and around them. Order
// matters where several types claim one tag: the first is preferred.
const Declaration declarations[] = {
    // Base hierarchy
    {"public.item", "", "", "", "", "item"},
    {"public.content", "", "", "", "", "content"},
    {"public.data", "public.item", "", "", "application/octet-stream", "data"},
    {"public.directory", "public.item", "", "", "", "directory"},
    {"public.folder", "public.directory", "", "fold", "", "folder"},
    {"public.volume", "public.folder", "", "disk", "", "volume"},
    {"com.apple.package", "public.directory", "", "", "", "package"},
    {"com.apple.bundle", "public.directory", "bundle", "", "", "bundle"},
    {"com.apple.application", "public.data", "", "", "", "application"},
    {"com.apple.application-bundle", "com.apple.application|com.apple.bundle|com.apple.package", "app", "APPL", "",
     "application"},
    {"com.apple.plugin", "com.apple.bundle|com.apple.package", "plugin", "", "", "plug-in"},
    {"public.url", "public.data", "", "", "", "URL"},
    {"public.file-url", "public.url", "", "", "", "file URL"},
    {"com.apple.alias-file", "public.data", "", "alis", "", "alias"},
    {"public.symlink", "public.item", "", "slnk", "", "symbolic link"},

    // Text and structured data
    {"public.text", "public.data|public.content", "", "", "", "text"},
    {"public.plain-text", "public.text", "txt|text", "TEXT", "text/plain", "plain text document"},
    {"public.utf8-plain-text", "public.plain-text", "", "", "", "Unicode text document"},
    {"public.log", "public.plain-text", "log", "", "", "log file"},
    {"public.xml", "public.text", "xml", "", "application/xml|text/xml", "XML document"},
    {"com.apple.property-list", "public.data", "plist", "", "", "property list"},
    {"com.apple.xml-property-list", "public.xml|com.apple.property-list", "", "", "", "XML property list"},
    {"public.html", "public.text", "html|htm", "HTML", "text/html", "HTML document"},
    {"public.comma-separated-values-text", "public.text", "csv", "", "text/csv", "comma-separated values"},
    {"public.database", "public.data", "", "", "", "database"},
    {"org.sqlite.sqlite3", "public.database", "db|sqlite|sqlite3|sqlitedb|apdb", "", "application/vnd.sqlite3",
     "SQLite database"},
    {"com.adobe.pdf", "public.data|public.composite-content", "pdf", "PDF ", "application/pdf", "PDF document"},
    {"public.composite-content", "public.content", "", "", "", "composite content"},

    // Archives
    {"public.archive", "public.data", "", "", "", "archive"},
    {"public.zip-archive", "public.archive", "zip", "ZIP ", "application/zip", "ZIP archive"},
    {"org.gnu.gnu-zip-archive", "public.archive", "gz|gzip", "", "application/gzip", "gzip archive"},
    {"public.bzip2-archive", "public.archive", "bz2|bzip2", "", "application/x-bzip2", "bzip2 archive"},
    {"public.tar-archive", "public.archive", "tar", "", "application/x-tar", "tar archive"},
    {"public.tar-bzip2-archive", "public.archive", "tbz|tbz2", "", "", "tar.bz2 archive"},

    // Images
    {"public.image", "public.data|public.content", "", "", "", "image"},
    {"public.jpeg", "public.image", "jpg|jpeg|jpe|jfif", "JPEG", "image/jpeg", "JPEG image"},
    {"public.png", "public.image", "png", "PNGf", "image/png", "PNG image"},
    {"com.compuserve.gif", "public.image", "gif", "GIFf", "image/gif", "GIF image"},
    {"public.tiff", "public.image", "tif|tiff", "TIFF", "image/tiff", "TIFF image"},
    {"com.microsoft.bmp", "public.image", "bmp|dib", "BMPf|BMP ", "image/bmp", "Windows bitmap image"},
    {"com.microsoft.ico", "public.image", "ico", "ICO ", "image/vnd.microsoft.icon|image/x-icon",
     "Windows icon image"},
    {"com.apple.icns", "public.image", "icns", "icns", "image/icns", "Apple icon image"},
    {"com.adobe.photoshop-image", "public.image", "psd", "8BPS", "image/vnd.adobe.photoshop",
     "Adobe Photoshop document"},
    {"public.jpeg-2000", "public.image", "jp2|jpf|jpx|j2k", "jp2 ", "image/jp2", "JPEG 2000 image"},
    {"org.webmproject.webp", "public.image", "webp", "", "image/webp", "WebP image"},
    {"com.truevision.tga-image", "public.image", "tga", "TPIC", "image/x-tga", "Targa image"},
    {"com.sgi.sgi-image", "public.image", "sgi|rgb", ".SGI", "image/sgi", "SGI image"},
    {"com.ilm.openexr-image", "public.image", "exr", "", "image/x-exr", "OpenEXR image"},
    {"public.xbitmap-image", "public.image", "xbm", "", "image/x-xbitmap", "X bitmap image"},
    {"public.xpixmap-image", "public.image", "xpm", "", "image/x-xpixmap", "X pixmap image"},
    {"public.pbm", "public.image", "pbm", "", "image/x-portable-bitmap", "portable bitmap image"},
    {"public.pgm", "public.image", "pgm", "", "image/x-portable-graymap", "portable graymap image"},
    {"public.ppm", "public.image", "ppm", "", "image/x-portable-pixmap", "portable pixmap image"},
    {"com.wap.wbmp", "public.image", "wbmp", "", "image/vnd.wap.wbmp", "WBMP image"},
    {"public.svg-image", "public.image", "svg", "", "image/svg+xml", "SVG image"},
    {"com.apple.pict", "public.image", "pict|pct|pic", "PICT", "image/pict", "PICT image"},

    // Camera RAW images
    {"public.camera-raw-image", "public.image", "", "", "", "camera raw image"},
    {"com.adobe.raw-image", "public.camera-raw-image", "dng", "", "image/x-adobe-dng", "Digital Negative image"},
    {"com.canon.cr2-raw-image", "public.camera-raw-image", "cr2", "", "image/x-canon-cr2", "Canon CR2 raw image"},
    {"com.canon.crw-raw-image", "public.camera-raw-image", "crw", "", "image/x-canon-crw", "Canon CRW raw image"},
    {"com.canon.tif-raw-image", "public.camera-raw-image", "tif-raw", "", "", "Canon TIF raw image"},
    {"com.nikon.raw-image", "public.camera-raw-image", "nef", "", "image/x-nikon-nef", "Nikon raw image"},
    {"com.nikon.nrw-raw-image", "public.camera-raw-image", "nrw", "", "image/x-nikon-nrw", "Nikon NRW raw image"},
    {"com.sony.arw-raw-image", "public.camera-raw-image", "arw", "", "image/x-sony-arw", "Sony ARW raw image"},
    {"com.sony.sr2-raw-image", "public.camera-raw-image", "sr2", "", "image/x-sony-sr2", "Sony SR2 raw image"},
    {"com.sony.raw-image", "public.camera-raw-image", "srf", "", "image/x-sony-srf", "Sony raw image"},
    {"com.olympus.raw-image", "public.camera-raw-image", "orf", "", "image/x-olympus-orf", "Olympus raw image"},
    {"com.fuji.raw-image", "public.camera-raw-image", "raf", "", "image/x-fuji-raf", "Fujifilm raw image"},
    {"com.panasonic.raw-image", "public.camera-raw-image", "raw", "", "image/x-panasonic-raw",
     "Panasonic raw image"},
    {"com.panasonic.rw2-raw-image", "public.camera-raw-image", "rw2", "", "image/x-panasonic-rw2",
     "Panasonic RW2 raw image"},
    {"com.pentax.raw-image", "public.camera-raw-image", "pef", "", "image/x-pentax-pef", "Pentax raw image"},
    {"com.leica.raw-image", "public.camera-raw-image", "rwl", "", "", "Leica raw image"},
    {"com.konicaminolta.raw-image", "public.camera-raw-image", "mrw", "", "image/x-minolta-mrw",
     "Minolta raw image"},
    {"com.samsung.raw-image", "public.camera-raw-image", "srw", "", "image/x-samsung-srw", "Samsung raw image"},
    {"com.epson.raw-image", "public.camera-raw-image", "erf", "", "image/x-epson-erf", "Epson raw image"},
    {"com.kodak.raw-image", "public.camera-raw-image", "dcr|kdc", "", "image/x-kodak-dcr", "Kodak raw image"},
    {"com.hasselblad.3fr-raw-image", "public.camera-raw-image", "3fr", "", "", "Hasselblad raw image"},
    {"com.leafamerica.raw-image", "public.camera-raw-image", "mos", "", "", "Leaf raw image"},
    {"com.phaseone.raw-image", "public.camera-raw-image", "iiq", "", "", "Phase One raw image"},

    // Audio and movies
    {"public.audiovisual-content", "public.data|public.content", "", "", "", "audiovisual content"},
    {"public.audio", "public.audiovisual-content", "", "", "", "audio"},
    {"public.mp3", "public.audio", "mp3", "MPG3", "audio/mpeg", "MP3 audio"},
    {"com.apple.m4a-audio", "public.audio", "m4a", "M4A ", "audio/mp4", "MPEG-4 audio"},
    {"public.aiff-audio", "public.audio", "aif|aiff", "AIFF", "audio/aiff", "AIFF audio"},
    {"com.microsoft.waveform-audio", "public.audio", "wav|wave", "WAVE", "audio/wav|audio/x-wav", "Waveform audio"},
    {"public.movie", "public.audiovisual-content", "", "", "", "movie"},
    {"public.video", "public.movie", "", "", "", "video"},
    {"com.apple.quicktime-movie", "public.movie", "mov|qt", "MooV", "video/quicktime", "QuickTime movie"},
    {"public.mpeg-4", "public.movie", "mp4|mpeg4", "mpg4", "video/mp4", "MPEG-4 movie"},
    {"com.apple.m4v-video", "public.movie", "m4v", "M4V ", "video/x-m4v", "MPEG-4 video"},
    {"public.mpeg", "public.movie", "mpg|mpeg|m75|m15", "MPG ", "video/mpeg", "MPEG movie"},
    {"public.avi", "public.movie", "avi|vfw", "VfW ", "video/avi|video/x-msvideo", "AVI movie"},
    {"public.3gpp", "public.movie", "3gp|3gpp", "3gpp", "video/3gpp", "3GPP movie"},
    {"public.3gpp2", "public.movie", "3g2|3gp2", "3gp2", "video/3gpp2", "3GPP2 movie"},
    {"public.avchd-mpeg-2-transport-stream", "public.movie", "mts|m2ts", "", "video/mp2t", "AVCHD movie"},
    {"com.microsoft.windows-media-wmv", "public.movie", "wmv", "", "video/x-ms-wmv", "Windows Media video"},
    {"public.dv-movie", "public.movie", "dv|dif", "dvc!", "video/x-dv", "DV movie"},
};

struct Type {
    QString identifier;
    QStringList conformsTo;  // lower-case identifiers
    QStringList extensions;  // lower-case
    QStringList osTypes;     // exact
    QStringList mimeTypes;   // lower-case
    QString description;
};

QStringList split(const char* list, bool lower)
{
    QStringList out;
    const QString text = QString::fromLatin1(list);
    if (text.isEmpty())
        return out;
    for (const QString& part : text.split(u'|'))
        out.append(lower ? part.toLower() : part);
    return out;
}

// The table, indexed once.
class Registry
{
public:
    Registry()
    {
        for (const Declaration& d : declarations) {
            Type type{QString::fromLatin1(d.identifier), split(d.conformsTo, true), split(d.extensions, true),
                      split(d.osTypes, false), split(d.mimeTypes, true), QString::fromLatin1(d.description)};
            const int index = static_cast<int>(types.size());
            byIdentifier.insert(type.identifier.toLower(), index);
            for (const QString& e : type.extensions)
                byExtension[e].append(index);
            for (const QString& o : type.osTypes)
                byOSType[o].append(index);
            for (const QString& m : type.mimeTypes)
                byMIMEType[m].append(index);
            types.push_back(std::move(type));
        }
    }

    const Type* find(const QString& identifier) const
    {
        const auto it = byIdentifier.find(identifier.toLower());
        return it == byIdentifier.end() ? nullptr : &types[static_cast<std::size_t>(*it)];
    }

    QList<int> claimants(TypeTagClass tagClass, const QString& tag) const
    {
        switch (tagClass) {
        case TypeTagClass::FilenameExtension:
            return byExtension.value(tag.toLower());
        case TypeTagClass::OSType:
            return byOSType.value(tag);
        case TypeTagClass::MIMEType:
            return byMIMEType.value(tag.toLower());
        }
        return {};
    }

    // Conformance answers are cached: the readers ask for every file they scan.
    bool conforms(const QString& identifier, const QString& other) const
    {
        const QString key = identifier.toLower() + u'\n' + other.toLower();
        {
            std::lock_guard lock(cacheMutex);
            const auto it = conformanceCache.constFind(key);
            if (it != conformanceCache.constEnd())
                return *it;
        }
        const bool answer = computeConforms(identifier.toLower(), other.toLower(), 0);
        std::lock_guard lock(cacheMutex);
        conformanceCache.insert(key, answer);
        return answer;
    }

    std::vector<Type> types;

private:
    bool computeConforms(const QString& identifier, const QString& other, int depth) const;

    QHash<QString, int> byIdentifier;
    QHash<QString, QList<int>> byExtension;
    QHash<QString, QList<int>> byOSType;
    QHash<QString, QList<int>> byMIMEType;
    mutable std::mutex cacheMutex;
    mutable QHash<QString, bool> conformanceCache;
};

// Never destroyed: workers (thumbnails being made) may still look types up
// while the process ends and its statics go.
const Registry& registry()
{
    static const Registry* const instance = new Registry;
    return *instance;
}

// Dynamic identifiers: "dyn." + a class letter + the tag's UTF-8 bytes in
// lower-case base 32, so they survive case-insensitive handling and decode back.
const char base32Alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
const QString dynamicPrefix = QStringLiteral("dyn.");

QChar classLetter(TypeTagClass tagClass)
{
    switch (tagClass) {
    case TypeTagClass::FilenameExtension:
        return u'e';
    case TypeTagClass::OSType:
        return u'o';
    case TypeTagClass::MIMEType:
        return u'm';
    }
    return u'e';
}

QString encodeBase32(const QByteArray& bytes)
{
    QString out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(base32Alphabet[(buffer >> (bits - 5)) & 0x1F]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out += QLatin1Char(base32Alphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

std::optional<QByteArray> decodeBase32(const QString& text)
{
    QByteArray out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char* found = std::strchr(base32Alphabet, static_cast<char>(c.toLower().unicode()));
        if (c.unicode() > 0x7F || c.isNull() || !found)
            return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(found - base32Alphabet);
        bits += 5;
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

QString dynamicIdentifier(TypeTagClass tagClass, const QString& tag)
{
    return dynamicPrefix + classLetter(tagClass) + encodeBase32(tag.toUtf8());
}

// The tag class and tag a dynamic identifier stands for.
std::optional<std::pair<TypeTagClass, QString>> decodeDynamic(const QString& identifier)
{
    if (!isDynamic(identifier) || identifier.size() < dynamicPrefix.size() + 1)
        return std::nullopt;
    const QChar letter = identifier[dynamicPrefix.size()].toLower();
    TypeTagClass tagClass;
    if (letter == u'e')
        tagClass = TypeTagClass::FilenameExtension;
    else if (letter == u'o')
        tagClass = TypeTagClass::OSType;
    else if (letter == u'm')
        tagClass = TypeTagClass::MIMEType;
    else
        return std::nullopt;
    const auto bytes = decodeBase32(identifier.mid(dynamicPrefix.size() + 1));
    if (!bytes)
        return std::nullopt;
    return std::make_pair(tagClass, QString::fromUtf8(*bytes));
}

bool Registry::computeConforms(const QString& identifier, const QString& other, int depth) const
{
    if (identifier == other)
        return true;
    if (depth > 32)
        return false;
    if (const auto dynamic = decodeDynamic(identifier)) {
        // A dynamic type is only data of some kind.
        return other == QLatin1String(Data) || other == QLatin1String(Item);
    }
    const Type* type = find(identifier);
    if (!type)
        return false;
    for (const QString& parent : type->conformsTo) {
        if (computeConforms(parent, other, depth + 1))
            return true;
    }
    return false;
}

} // namespace

QString preferredIdentifierForTag(TypeTagClass tagClass, const QString& tag, const QString& conformingTo)
{
    const Registry& r = registry();
    for (const int index : r.claimants(tagClass, tag)) {
        const Type& type = r.types[static_cast<std::size_t>(index)];
        if (conformingTo.isEmpty() || r.conforms(type.identifier, conformingTo))
            return type.identifier;
    }
    if (tag.isEmpty())
        return QString();
    return dynamicIdentifier(tagClass, tag);
}

QStringList identifiersForTag(TypeTagClass tagClass, const QString& tag)
{
    const Registry& r = registry();
    QStringList out;
    for (const int index : r.claimants(tagClass, tag))
        out.append(r.types[static_cast<std::size_t>(index)].identifier);
    return out;
}

QString preferredTagWithClass(const QString& identifier, TypeTagClass tagClass)
{
    if (const auto dynamic = decodeDynamic(identifier))
        return dynamic->first == tagClass ? dynamic->second : QString();
    const Type* type = registry().find(identifier);
    if (!type)
        return QString();
    const QStringList* tags = nullptr;
    switch (tagClass) {
    case TypeTagClass::FilenameExtension:
        tags = &type->extensions;
        break;
    case TypeTagClass::OSType:
        tags = &type->osTypes;
        break;
    case TypeTagClass::MIMEType:
        tags = &type->mimeTypes;
        break;
    }
    return tags->isEmpty() ? QString() : tags->first();
}

bool conformsTo(const QString& identifier, const QString& other)
{
    if (identifier.isEmpty() || other.isEmpty())
        return false;
    return registry().conforms(identifier, other);
}

bool isDynamic(const QString& identifier)
{
    return identifier.startsWith(dynamicPrefix, Qt::CaseInsensitive);
}

bool isDeclared(const QString& identifier)
{
    return registry().find(identifier) != nullptr;
}

QString localizedDescription(const QString& identifier)
{
    const Type* type = registry().find(identifier);
    return type ? type->description : QString();
}

QString typeOfFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    const QString extension = info.suffix();
    if (info.isDir()) {
        if (!extension.isEmpty()) {
            const QString type = preferredIdentifierForTag(TypeTagClass::FilenameExtension, extension);
            if (conformsTo(type, QLatin1String(Package)) || conformsTo(type, QStringLiteral("com.apple.bundle")))
                return type;
        }
        return QLatin1String(Folder);
    }
    if (extension.isEmpty())
        return QLatin1String(Data);
    return preferredIdentifierForTag(TypeTagClass::FilenameExtension, extension);
}

QStringList imageReaderTypeIdentifiers()
{
    static const QStringList* const identifiers = new QStringList([] {
        QStringList out;
        const auto add = [&out](const QString& identifier) {
            if (!identifier.isEmpty() && !isDynamic(identifier) && !out.contains(identifier, Qt::CaseInsensitive))
                out.append(identifier);
        };
        for (const QByteArray& mime : QImageReader::supportedMimeTypes())
            add(preferredIdentifierForTag(TypeTagClass::MIMEType, QString::fromLatin1(mime), QLatin1String(Image)));
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            add(preferredIdentifierForTag(TypeTagClass::FilenameExtension, QString::fromLatin1(format),
                                          QLatin1String(Image)));
        add(QLatin1String(CameraRawImage));
        return out;
    }());
    return *identifiers;
}

QStringList imageWriterTypeIdentifiers()
{
    static const QStringList* const identifiers = new QStringList([] {
        QStringList out;
        const auto add = [&out](const QString& identifier) {
            if (!identifier.isEmpty() && !isDynamic(identifier) && !out.contains(identifier, Qt::CaseInsensitive))
                out.append(identifier);
        };
        for (const QByteArray& mime : QImageWriter::supportedMimeTypes())
            add(preferredIdentifierForTag(TypeTagClass::MIMEType, QString::fromLatin1(mime), QLatin1String(Image)));
        for (const QByteArray& format : QImageWriter::supportedImageFormats())
            add(preferredIdentifierForTag(TypeTagClass::FilenameExtension, QString::fromLatin1(format),
                                          QLatin1String(Image)));
        return out;
    }());
    return *identifiers;
}

} // namespace platform::TypeIdentifier
