#pragma once

// The classic resource-fork format, read and written by our own code: a
// 16-byte header (offsets and lengths of the data and the map), the data area
// (each resource a 4-byte length and its bytes), and the map (a copy of the
// header, the fork's attributes, the type list, the reference lists and the
// name list). All numbers are big-endian.
//
// Every offset and count is checked against the bytes: a malformed fork is
// refused with a reason, never read out of bounds. Pure functions; any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::resourcefork {

struct Resource {
    std::uint32_t type = 0;
    std::int16_t id = 0;
    std::optional<QByteArray> name;  // Pascal-string bytes (Mac OS Roman), at most 255; none when unnamed
    std::uint8_t attributes = 0;
    QByteArray data;
};

struct Fork {
    std::uint16_t attributes = 0;
    std::vector<Resource> resources;  // grouped by type in the order the types first appear

    const Resource* find(std::uint32_t type, std::int16_t id) const;
    Resource* find(std::uint32_t type, std::int16_t id);
    // The types in their order, and the resources of one type in theirs.
    std::vector<std::uint32_t> types() const;
    std::vector<const Resource*> resourcesOfType(std::uint32_t type) const;
};

// Forks with more resources than this are refused (and not written): a real
// one holds a handful, and the map's 16-bit offsets leave room for about 5,400.
inline constexpr std::size_t MaximumResourceCount = 8192;

// Nothing (and the reason) when the bytes are not a well-formed fork. Empty
// bytes are a fork without resources. Forks come from other disks: each
// resource's data must lie in the data area apart from every other's, so a
// fork never reads as more data than it holds.
std::optional<Fork> parse(const QByteArray& bytes, QString* reason = nullptr);

// The fork as a Mac writes it: data from offset 256, the map after it.
// Nothing when it cannot be written in the format (names over 255 bytes, a
// type with more than 65,536 resources, more than MaximumResourceCount in all,
// data or map past the format's limits).
std::optional<QByteArray> serialize(const Fork& fork);

} // namespace platform::resourcefork
