#pragma once

// Conversions between Carbon-era values and the program's own: four-character
// codes as numbers and strings, Pascal strings, dates counted in seconds from
// 1904, file references and paths, special folders, Finder flag bits and the
// system version. Pure functions; any thread.
//
// Four-character codes and Pascal strings are Mac OS Roman text.
//
// 1904 dates follow the photo application's convention when read: a date that
// falls in daylight-saving time of the system time zone is taken one hour
// earlier (dateWithSecondsSince1904). secondsSince1904 is the exact inverse, so
// a date written and read back is the date written. Two cases cannot be exact:
// in the hour before summer time begins, two counts read as the same date (the
// later one is written); the last hour of summer time before it ends is no
// count's reading (the count one hour later is written).

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

class ZRVersionNumber;

// ---- Four-character codes

// A number holding the code as a non-negative 64-bit integer.
platform::Value numberWithOSType(platform::FourCharCode code);
// The number's integer value cut to unsigned 32 bits.
platform::FourCharCode typeValue(const platform::Value& number);
// The four bytes, most significant first, as Mac OS Roman characters.
QString stringWithOSType(platform::FourCharCode code);

// ---- Pascal strings: a length byte (0 to 255) and that many bytes

// The bytes after the length byte, decoded as Mac OS Roman.
QString stringWithPString(const unsigned char* pascalString);
// Writes the string into a 256-byte buffer as a Pascal string in Mac OS
// Roman; one that does not fit or has no Mac OS Roman form leaves an empty
// Pascal string.
void getPString(const QString& string, unsigned char (&buffer)[256]);
// The string as a Pascal string with a terminating zero byte after it (length
// + 2 bytes, owned by the caller); null when it has 256 characters or more or
// no Mac OS Roman form.
std::unique_ptr<unsigned char[]> pString(const QString& string);

// ---- Dates in seconds since 1904-01-01 00:00:00 GMT

platform::Date carbonEpoch();
platform::Date dateWithSecondsSince1904(std::uint64_t seconds);
// Fractions are dropped; dates before 1904 give 0.
std::uint64_t secondsSince1904(platform::Date date);

// ---- Files

// A reference to an existing item: its path and its file-system identity.
struct CUFileReference {
    QString path;
    ZRFileObjectID objectID;
};

// The parent folder's identity and the item's name, as a classic file spec record
// named an item.
struct CUFileSpecification {
    ZRFileObjectID parentID;
    QString name;
};

// False when the item does not exist (links are not followed).
bool CUPathToFSRef(const QString& path, CUFileReference& reference);
// The reference's path; null when the reference holds none.
QString CUFSRefToPath(const CUFileReference& reference);
bool CUPathToFSSpec(const QString& path, CUFileSpecification& fileSpec);

// Domains and folder types of CUFindFolderPath.
inline constexpr std::int16_t CUSystemDomain = -32766;
inline constexpr std::int16_t CULocalDomain = -32765;
inline constexpr std::int16_t CUUserDomain = -32763;
inline constexpr platform::FourCharCode CUApplicationSupportFolderType = platform::fourCC("asup");
inline constexpr platform::FourCharCode CUCachesFolderType = platform::fourCC("cach");
inline constexpr platform::FourCharCode CUDesktopFolderType = platform::fourCC("desk");
inline constexpr platform::FourCharCode CUPicturesFolderType = platform::fourCC("pdoc");
inline constexpr platform::FourCharCode CUPreferencesFolderType = platform::fourCC("pref");
inline constexpr platform::FourCharCode CULogsFolderType = platform::fourCC("logs");
inline constexpr platform::FourCharCode CUTrashFolderType = platform::fourCC("trsh");
inline constexpr platform::FourCharCode CUTemporaryFolderType = platform::fourCC("temp");

// The special folder of that type in the domain (from platform::StandardPaths
// and platform::searchPaths()), created when asked; null when the domain has
// no such folder or it cannot be created.
QString CUFindFolderPath(std::int16_t domain, platform::FourCharCode folderType, bool create);

// ---- Finder flag bits

// Bit 0 becomes bit 1, bit 1 bit 0, and bit 5 bit 6 or else bit 6 bit 5.
std::uint8_t CUSwapFlagBits(std::uint32_t flags);
// The same, except that bit 6 is tested first.
std::uint8_t CUSwapFlagBitsBack(std::uint32_t flags);

// ---- System

// The running system's version (ZRSystemVersionNumber()).
std::shared_ptr<const ZRVersionNumber> CUSystemVersion();
