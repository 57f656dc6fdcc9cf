#pragma once

// The running system's version, as the program compares it with the desktop
// platform's versions ("10.7 or later"): the distribution's release from
// os-release ("VERSION_ID", for Debian 12 "12"), which every current
// distribution numbers above 10; where os-release gives none (rolling and
// testing distributions), the kernel's release ("6.1.0-18-amd64").
//
// Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace platform {

// "VERSION_ID" of os-release text, quotes and escapes removed; null when absent.
QString osReleaseVersionID(const QByteArray& osReleaseText);

// The first three numbers of a version text, missing ones 0: "12" gives 12, 0,
// 0; "22.04" gives 22, 4, 0; "6.1.0-18-amd64" gives 6, 1, 0. Reading stops at
// the first character that is neither a digit nor a point between numbers.
std::array<std::int32_t, 3> versionParts(const QString& text);

// The kernel's release (uname).
QString kernelRelease();

// The version text: VERSION_ID of the os-release file (/etc/os-release, or
// /usr/lib/os-release where the first is missing), else the kernel's release.
QString systemVersionString();

} // namespace platform
