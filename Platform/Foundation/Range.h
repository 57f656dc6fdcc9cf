#pragma once

// A run of positions in a string or array: where it starts and how many it
// holds. Searches that find nothing answer a range whose location is
// platform::NotFound; its length then carries no meaning.

#include <cstddef>
#include <cstdint>

namespace platform {

// The location of a range, or the index, that a search did not find.
inline constexpr std::size_t NotFound = static_cast<std::size_t>(INT64_MAX);

struct Range {
    std::size_t location = 0;
    std::size_t length = 0;

    constexpr std::size_t end() const noexcept { return location + length; }
    constexpr bool isNotFound() const noexcept { return location == NotFound; }
    constexpr bool contains(std::size_t position) const noexcept
    {
        return position >= location && position - location < length;
    }

    // Whether the range lies within [0, size); safe against overflow.
    constexpr bool fitsIn(std::size_t size) const noexcept { return location <= size && length <= size - location; }

    friend constexpr bool operator==(const Range&, const Range&) noexcept = default;
};

inline constexpr Range NotFoundRange{NotFound, 0};

} // namespace platform
