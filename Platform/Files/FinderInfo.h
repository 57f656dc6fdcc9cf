#pragma once

// Finder information and resource forks of files and folders, the two things
// Mac disks kept beside a file's data.
//
// Each lives in one of two stores:
// - the extended attributes "com.apple.FinderInfo" and "com.apple.ResourceFork"
//   (ExtendedAttributes.h), where the file system takes them;
// - an AppleDouble companion file "._name" beside the item (the form Macs
//   write on disks without their own attributes), where the file system
//   refuses user attributes (ENOTSUP, EPERM) or the value does not fit
//   (ENOSPC: ext4 keeps about 4 KB per value; E2BIG: none over 64 KiB).
//
// Readers answer from the attributes first, then from the companion, Mac-
// written companions included. Writers put each value in exactly one store
// and take it out of the other, so the two never disagree.
//
// Errors are in the POSIX domain with the path; ENODATA means the item has no
// such value in either store, EBADMSG a companion file that is not AppleDouble
// or whose entries lie outside it or overlap, EFBIG a companion larger than
// appledouble::MaximumFileSize (companions come from other disks: one is
// never read whole whatever its size). Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

inline constexpr int FinderInfoSize = 32;

// Finder flags (in the Finder info's bytes 8 and 9, most significant first).
inline constexpr std::uint16_t FinderFlagIsInvisible = 0x4000;
inline constexpr std::uint16_t FinderFlagIsAlias = 0x8000;
inline constexpr std::uint16_t FinderFlagHasCustomIcon = 0x0400;

// The AppleDouble companion's path: "/a/._b" for "/a/b".
QString appleDoublePath(const QString& path);
// Whether the name is that of a companion ("._b").
bool isAppleDoubleName(const QString& name);

// The 32 bytes of Finder info.
std::optional<QByteArray> finderInfo(const QString& path, ErrorPtr* error);
// Stores 32 bytes (fewer are padded with zeros, more are EINVAL); all-zero
// Finder info is no Finder info and is removed from both stores.
bool setFinderInfo(const QString& path, const QByteArray& info, ErrorPtr* error);

// The type and creator codes and the Finder flags out of Finder info; zero
// when the item has none.
std::uint32_t finderTypeCode(const QByteArray& info);
std::uint32_t finderCreatorCode(const QByteArray& info);
std::uint16_t finderFlags(const QByteArray& info);
void setFinderFlagsInInfo(QByteArray* info, std::uint16_t flags);

// The resource fork's bytes, or its size without reading it.
std::optional<QByteArray> resourceFork(const QString& path, ErrorPtr* error);
std::optional<std::uint64_t> resourceForkSize(const QString& path, ErrorPtr* error);
// Stores the fork; an empty fork is removed from both stores.
bool setResourceFork(const QString& path, const QByteArray& fork, ErrorPtr* error);

// Whether a failure to set an extended attribute means "put it in the
// companion instead" (the file system refuses them, or the value is too big).
bool isAttributeRefusal(int code);

// The AppleDouble format (version 2): a 26-byte header (magic 0x00051607,
// version, 16 filler bytes, entry count) and 12-byte entry descriptors (ID,
// offset, length), big-endian.
namespace appledouble {

inline constexpr std::uint32_t ResourceForkEntry = 2;
inline constexpr std::uint32_t FinderInfoEntry = 9;

// Companions above this size are refused unread; a real one holds Finder
// info and a resource fork of a few kilobytes.
inline constexpr std::int64_t MaximumFileSize = std::int64_t(64) << 20;
// More entries than this are refused (a Mac writes two).
inline constexpr int MaximumEntryCount = 64;

struct Entry {
    std::uint32_t id = 0;
    QByteArray data;
};

struct File {
    QByteArray filler = QByteArray(16, '\0');
    std::vector<Entry> entries;

    const Entry* entry(std::uint32_t id) const;
    // The entry, made empty and added when missing.
    Entry& entryForWriting(std::uint32_t id);
    void removeEntry(std::uint32_t id);
};

// Nothing when the bytes are not AppleDouble, declare more than
// MaximumEntryCount entries or one ID twice, or when an entry lies outside
// them, inside the descriptor table or over another entry.
std::optional<File> parse(const QByteArray& bytes);
// Finder info first at offset 50 with two entries (the layout Macs write, so
// extended attributes that a Mac stored after the Finder info keep their
// offsets), the resource fork last.
QByteArray serialize(const File& file);

} // namespace appledouble

} // namespace platform
