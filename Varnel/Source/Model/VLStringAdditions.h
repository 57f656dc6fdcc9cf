#pragma once

#include "Platform/Foundation/ComparisonResult.h"

#include <QtCore/QString>

// Orders as the Finder orders names (platform::localizedStandardCompare).
platform::ComparisonResult varnStandardCompare(const QString& a, const QString& b);

// The name by which duplicates are matched, in the photo application's own
// convention: without extension, lower-cased, and without a trailing
// " copy" and a trailing "_N" or "-N" of one or two digits, when the rest has
// no blank ("IMG_1234 copy.jpg" and "IMG_1234-2.jpg" give "img_1234",
// "IMG_12.jpg" gives "img", "My Photo.jpg" gives "my photo").
QString varnBaseFilenameForDuplicateIndexing(const QString& filename);

// Whether the string has the form of an identifier of the photo databases:
// 22 characters beginning with a letter, digit, "+" or "%" (the form of
// VLUniqueIDString), or an upper-case UUID of 36 characters.
bool varnIsPhotoDatabaseUUID(const QString& string);
