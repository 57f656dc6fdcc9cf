#pragma once

// Additions the foundation library makes to user defaults
// (platform::UserDefaults): registering defaults from a property-list file.
// Registered defaults are the lowest-priority values and are never saved.

#include <QtCore/QString>

namespace platform {
class Bundle;
class UserDefaults;
} // namespace platform

// zr_loadDefaultsFromBundle() with the main bundle.
bool zr_loadDefaults(platform::UserDefaults& defaults);
// Registers the bundle's resource "Defaults.plist"; false when it has none,
// or it cannot be read, or its root is not a dictionary.
bool zr_loadDefaultsFromBundle(platform::UserDefaults& defaults, const platform::Bundle& bundle);
// Registers the dictionary stored in a property-list file; false (and nothing
// registered) when the file cannot be read or parsed or its root is not a dictionary.
bool zr_loadDefaultsFromFile(platform::UserDefaults& defaults, const QString& path);
