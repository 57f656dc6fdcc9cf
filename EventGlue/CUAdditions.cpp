#include "EventGlue/CUAdditions.h"

#include "Platform/AppleEvents/MacRoman.h"
#include "Platform/Files/SearchPaths.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TimeZone.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include <QtCore/QFileInfo>

#include <cmath>
#include <cstring>

platform::Value numberWithOSType(platform::FourCharCode code)
{
    return platform::Value::integer(std::int64_t(code.value()), platform::IntegerKind::Int64);
}

platform::FourCharCode typeValue(const platform::Value& number)
{
    return std::uint32_t(number.toInt64());
}

QString stringWithOSType(platform::FourCharCode code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return platform::decodeMacRoman(QByteArrayView(bytes, 4));
}

QString stringWithPString(const unsigned char* pascalString)
{
    if (!pascalString)
        return QString();
    return platform::decodeMacRoman(QByteArrayView(reinterpret_cast<const char*>(pascalString + 1), pascalString[0]));
}

void getPString(const QString& string, unsigned char (&buffer)[256])
{
    buffer[0] = 0;
    const auto bytes = platform::encodeMacRoman(string);
    if (!bytes || bytes->size() > 255)
        return;
    buffer[0] = static_cast<unsigned char>(bytes->size());
    if (!bytes->isEmpty())
        std::memcpy(buffer + 1, bytes->constData(), std::size_t(bytes->size()));
}

std::unique_ptr<unsigned char[]> pString(const QString& string)
{
    if (string.size() >= 256)
        return nullptr;
    const auto bytes = platform::encodeMacRoman(string);
    if (!bytes || bytes->size() > 255)
        return nullptr;
    const std::size_t length = std::size_t(bytes->size());
    auto buffer = std::make_unique<unsigned char[]>(length + 2);
    buffer[0] = static_cast<unsigned char>(length);
    if (length > 0)
        std::memcpy(buffer.get() + 1, bytes->constData(), length);
    buffer[length + 1] = 0;
    return buffer;
}

platform::Date carbonEpoch()
{
    // 1904-01-01 00:00:00 GMT: 35,430 days (97 years, 25 of them leap years)
    // before the reference date 2001-01-01.
    return platform::Date(-3061152000.0);
}

platform::Date dateWithSecondsSince1904(std::uint64_t seconds)
{
    const platform::Date date = carbonEpoch().addingTimeInterval(double(seconds));
    if (platform::TimeZone::system().isDaylightSavingTime(date))
        return date.addingTimeInterval(-3600);
    return date;
}

std::uint64_t secondsSince1904(platform::Date date)
{
    const double interval = std::floor(date.timeIntervalSinceDate(carbonEpoch()));
    if (!(interval > 0))
        return 0;
    if (interval >= 18446744073709551616.0)
        return UINT64_MAX;
    const std::uint64_t seconds = std::uint64_t(interval);
    // The inverse of the reading, which takes a count that lands in summer
    // time one hour earlier.
    const platform::TimeZone zone = platform::TimeZone::system();
    const platform::Date whole = carbonEpoch().addingTimeInterval(double(seconds));
    if (zone.isDaylightSavingTime(whole) || zone.isDaylightSavingTime(whole.addingTimeInterval(3600)))
        return seconds + 3600;
    return seconds;
}

bool CUPathToFSRef(const QString& path, CUFileReference& reference)
{
    if (path.isEmpty())
        return false;
    const ZRFileObjectID objectID = objectIDAtPath(currentThreadFileManager(), path, false);
    if (objectID == ZRFileObjectID())
        return false;
    reference = CUFileReference{path, objectID};
    return true;
}

QString CUFSRefToPath(const CUFileReference& reference)
{
    return reference.path.isEmpty() ? QString() : reference.path;
}

bool CUPathToFSSpec(const QString& path, CUFileSpecification& fileSpec)
{
    CUFileReference reference;
    if (!CUPathToFSRef(path, reference))
        return false;
    const QFileInfo info(path);
    const ZRFileObjectID parent = objectIDAtPath(currentThreadFileManager(), info.absolutePath(), true);
    if (parent == ZRFileObjectID())
        return false;
    fileSpec = CUFileSpecification{parent, info.fileName()};
    return true;
}

namespace cuadditions {

unsigned searchDomainOf(std::int16_t domain)
{
    switch (domain) {
    case CUUserDomain:
        return platform::UserDomain;
    case CULocalDomain:
        return platform::LocalDomain;
    case CUSystemDomain:
        return platform::SystemDomain;
    default:
        return 0;
    }
}

QString folderPathFor(std::int16_t domain, platform::FourCharCode folderType)
{
    using platform::SearchPathDirectory;
    std::optional<SearchPathDirectory> directory;
    if (folderType == CUApplicationSupportFolderType)
        directory = SearchPathDirectory::ApplicationSupport;
    else if (folderType == CUCachesFolderType)
        directory = SearchPathDirectory::Caches;
    else if (folderType == CUDesktopFolderType)
        directory = SearchPathDirectory::Desktop;
    else if (folderType == CUPicturesFolderType)
        directory = SearchPathDirectory::Pictures;
    if (directory) {
        const unsigned mask = searchDomainOf(domain);
        const QStringList paths = mask ? platform::searchPaths(*directory, mask, true) : QStringList();
        return paths.isEmpty() ? QString() : paths.first();
    }
    // The remaining folders exist for the user only.
    if (domain != CUUserDomain)
        return QString();
    if (folderType == CUPreferencesFolderType)
        return platform::StandardPaths::preferencesFolder();
    if (folderType == CULogsFolderType)
        return platform::StandardPaths::logsFolder();
    if (folderType == CUTrashFolderType)
        return platform::StandardPaths::trashFolder();
    if (folderType == CUTemporaryFolderType)
        return platform::StandardPaths::temporaryFolder();
    return QString();
}

} // namespace cuadditions

QString CUFindFolderPath(std::int16_t domain, platform::FourCharCode folderType, bool create)
{
    const QString path = cuadditions::folderPathFor(domain, folderType);
    if (path.isEmpty())
        return QString();
    if (create && !platform::StandardPaths::ensureFolder(path, nullptr))
        return QString();
    return path;
}

namespace cuadditions {

// Bits 0 and 1 change places; of bits 5 and 6 only the one tested first
// survives, moved to the other's place.
std::uint8_t swapFlagBits(std::uint32_t flags, bool bit6First)
{
    std::uint8_t swapped = 0;
    if (flags & 0x01)
        swapped |= 0x02;
    if (flags & 0x02)
        swapped |= 0x01;
    const bool bit5 = flags & 0x20;
    const bool bit6 = flags & 0x40;
    if (bit6 && (bit6First || !bit5))
        swapped |= 0x20;
    else if (bit5)
        swapped |= 0x40;
    return swapped;
}

} // namespace cuadditions

std::uint8_t CUSwapFlagBits(std::uint32_t flags)
{
    return cuadditions::swapFlagBits(flags, false);
}

std::uint8_t CUSwapFlagBitsBack(std::uint32_t flags)
{
    return cuadditions::swapFlagBits(flags, true);
}

std::shared_ptr<const ZRVersionNumber> CUSystemVersion()
{
    return ZRSystemVersionNumber();
}
