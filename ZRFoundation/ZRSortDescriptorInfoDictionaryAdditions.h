#pragma once

// The info-dictionary form of sort descriptors (platform::SortDescriptor is a
// value, not an object): a flat dictionary
//
//     {"key": "fileSize", "ascending": YES, "selector": "compare:", "class": "SortDescriptor"}
//
// without "properties". Any thread.

#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/Value.h"

#include <optional>

// The descriptor the dictionary describes: key "key" (empty when missing),
// ascending the boolean value of "ascending" (false when missing), the
// comparison named by "selector" ("compare:" when missing or when no
// comparison has that name). Nothing for a value that is not a dictionary.
std::optional<platform::SortDescriptor> sortDescriptorFromInfoDictionary(const platform::Value& info);

// The flat form; an empty dictionary for a descriptor without key.
platform::ValueDictionary infoDictionary(const platform::SortDescriptor& descriptor);
