#pragma once

// The three-way ordering that every compare method of the program answers:
// ascending when the receiver is smaller than the argument.

namespace platform {

enum class ComparisonResult : int { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

} // namespace platform
