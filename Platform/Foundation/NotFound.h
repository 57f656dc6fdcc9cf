#pragma once

// What searches by index answer when there is no such element: the
// platform's NotFound, the largest signed 64-bit integer.

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::size_t NotFound = static_cast<std::size_t>(INT64_MAX);

} // namespace platform
