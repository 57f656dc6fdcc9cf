#pragma once

// Additions the foundation library makes to index paths (platform::IndexPath).

#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/Value.h"

// The index path of the numbers, each read as an unsigned 32-bit value.
platform::IndexPath indexPathWithIndexNumbers(const platform::ValueArray& numbers);
// The path's indexes followed by the other's.
platform::IndexPath indexPathByAppendingPath(const platform::IndexPath& path, const platform::IndexPath& other);
// The path without its first index; an empty path stays empty.
platform::IndexPath indexPathByRemovingFirstIndex(const platform::IndexPath& path);
// The indexes as numbers, in order.
platform::ValueArray indexNumbers(const platform::IndexPath& path);
