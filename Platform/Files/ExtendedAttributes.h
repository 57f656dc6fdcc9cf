#pragma once

// Extended attributes of files and folders in the user namespace, where the
// program keeps what Mac disks kept beside a file's data (Finder info,
// resource forks) and what it records itself. Names are given and answered
// without the "user." prefix that Linux puts before them: "com.apple.FinderInfo"
// is stored as "user.com.apple.FinderInfo". Attributes of other namespaces
// (security, system, trusted) are neither listed nor reachable here.
//
// A final symbolic link is never followed: Linux keeps no user attributes on
// links, so asking about one fails (EPERM or ENODATA), as it should.
//
// Failures are errors in the POSIX domain with the path in the user info;
// ENOTSUP (EOPNOTSUPP) means the file system keeps no user attributes (a tmpfs
// without them, FAT, some network shares). Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

namespace platform {

inline constexpr char FinderInfoAttributeName[] = "com.apple.FinderInfo";
inline constexpr char ResourceForkAttributeName[] = "com.apple.ResourceFork";

// The names in the file system's order.
std::optional<QStringList> extendedAttributeNames(const QString& path, ErrorPtr* error);

// The attribute's bytes, of any size; ENODATA when the item has no such attribute.
std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name, ErrorPtr* error);

// The attribute's size in bytes, without reading it.
std::optional<std::uint64_t> extendedAttributeSize(const QString& path, const QString& name, ErrorPtr* error);

// Creates or replaces the attribute.
bool setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value, ErrorPtr* error);

bool removeExtendedAttribute(const QString& path, const QString& name, ErrorPtr* error);

} // namespace platform
