#pragma once

// Property lists (XML and binary) to and from platform::Value, through libplist.
//
// Kinds map one to one: booleans, integers (read back as 64-bit; an unsigned
// value above INT64_MAX stays unsigned), reals (kept apart from integers),
// strings, data, dates (the binary form keeps the exact double; XML holds whole
// seconds, rounded down), arrays and dictionaries. Keyed-archive UIDs read as
// {"CF$UID": n} and such a dictionary is written back as a UID in binary.
// Null, sets and object references have no property-list form: writing them is
// an error (code 3851), never a silent drop. Nesting is limited to 512 levels.
//
// Reading never crashes on malformed or truncated input: it answers an error in
// the Cocoa domain with code 3840 ("PropertyListReadCorruptError"). Hostile
// input is refused the same way:
// - A binary file may name one object from many places. Reading hands out the
//   same value again, but whoever walks the result (a description, the XML
//   form) visits it at every reference, so a few hundred bytes of arrays that
//   each hold the one below twice could stand for 10^18 values. A binary
//   file whose values, counted at every reference, exceed the larger of
//   PropertyListExpandedValueFloor and PropertyListExpandedValuesPerByte times
//   its size in bytes is refused. No real file comes near: without shared
//   containers a file stands for at most one value per byte, since every
//   reference takes at least one (a 100,000-photo library's data is a few
//   million values in tens of megabytes).
// - An XML file whose document type declares entities is refused, and so is a
//   reference to an entity that was not declared: property lists use only the
//   predefined ones (&lt; &amp; ...) and character references, and a declared
//   entity can expand a small file into gigabytes of text.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

enum class PropertyListFormat { Xml, Binary };

inline constexpr std::uint64_t PropertyListExpandedValueFloor = 1'000'000;
inline constexpr std::uint64_t PropertyListExpandedValuesPerByte = 4;

// Cocoa-domain codes used by property-list and file errors.
namespace CocoaError {
inline constexpr std::int64_t FileNoSuchFile = 4;
inline constexpr std::int64_t FileReadUnknown = 256;
inline constexpr std::int64_t FileReadNoPermission = 257;
inline constexpr std::int64_t FileReadNoSuchFile = 260;
inline constexpr std::int64_t FileWriteUnknown = 512;
inline constexpr std::int64_t FileWriteNoPermission = 513;
inline constexpr std::int64_t FileWriteOutOfSpace = 640;
inline constexpr std::int64_t PropertyListReadCorrupt = 3840;
inline constexpr std::int64_t PropertyListWriteInvalid = 3851;
inline constexpr std::int64_t UserCancelled = 3072;
} // namespace CocoaError

// Parses XML or binary data (told apart by their first bytes). On success
// *format (when given) says which form it was.
Value propertyListFromData(const QByteArray& data, PropertyListFormat* format, ErrorPtr* error);
QByteArray dataFromPropertyList(const Value& plist, PropertyListFormat format, ErrorPtr* error);

// Reads a file; a missing file gives Cocoa error 260 with the path under "NSFilePath".
Value readPropertyListFile(const QString& path, PropertyListFormat* format, ErrorPtr* error);
// Writes atomically (see writeFileAtomically).
bool writePropertyListFile(const Value& plist, const QString& path, PropertyListFormat format, ErrorPtr* error);

// Writes data to a temporary file in the destination's folder, flushes it to
// disk and renames it over the destination, so that readers see the old or the
// new contents and never a part. The destination's permissions are kept when it
// existed (0644 otherwise).
bool writeFileAtomically(const QString& path, const QByteArray& data, ErrorPtr* error);

// The Cocoa-domain error that writing `path` failed with errno `code` (512,
// 513 or 640, with the path and the POSIX error underneath), for writers of
// their own.
ErrorPtr fileWriteError(int code, const QString& path);

} // namespace platform
