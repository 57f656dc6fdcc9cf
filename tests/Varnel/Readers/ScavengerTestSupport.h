#pragma once

// What the damaged-library reader's tests and the rebuild chain's tests
// share: an outline of a read snapshot that names each photo by its image
// files, and the invariants every recovery must keep.
//
//     const QStringList outline = scavengertest::eventOutline(*archive, libraryPath);
//     // "Roll 12: Modified/2011/Roll 12/IMG_0001.jpg < Originals/2011/Roll 12/IMG_0001.JPG"

#include "tests/fixtures/LibraryDescription.h"

#include "Platform/Foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class VLArchive;
class VLPhoto;

namespace scavengertest {

// A small JPEG at `path` with that EXIF date; `seed` tells files apart.
fixtures::LooseFile jpeg(const QString& path, std::optional<platform::Date> date, int seed = 0);

// A photo as "current < original" (library-relative paths), "current" alone
// without an original, with " [library]" for a photo that is not scavenged.
QString photoText(VLPhoto& photo, const QString& libraryPath);

// One line per event, sorted: its name (or "@yyyy-MM-dd HH:mm" of its date in
// the system time zone when it has none), ": ", its photos in order joined by
// " | ". Photos in no event get a line "(no event): ...". With `dates`, each
// photo is followed by its date as "{yyyy-MM-dd HH:mm:ss}" (UTC) or "{}".
QStringList eventOutline(VLArchive& archive, const QString& libraryPath, bool dates = false);

// The names of album group `groupID`'s members in order.
QStringList groupNames(VLArchive& archive, std::int64_t groupID);

// Problems with: every path of `imageFiles` (library-relative) in exactly one
// photo, every photo in exactly one event that also is its eventID; empty
// when there are none.
QString recoveryProblems(VLArchive& archive, const QString& libraryPath, const QStringList& imageFiles);

} // namespace scavengertest
