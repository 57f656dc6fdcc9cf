#pragma once

// Free functions of the foundation library: the running system's version,
// the application's standard folders, rectangle and range geometry, and a
// key-path comparison for sorting. Each answers at once; any thread.

#include "Platform/Files/SearchPaths.h"
#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Range.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class ZRVersionNumber;

namespace platform {
class Value;
}

// The running system's version as three parts, major, minor and update (see
// Platform/Files/SystemVersion.h for what Linux reports: Debian 12 is 12.0.0).
// Read on the first call and kept for the process; shared, so not to be changed.
std::shared_ptr<const ZRVersionNumber> ZRSystemVersionNumber();

// The user's caches folder joined with the main bundle's identifier (the
// application's name where the bundle has no usable identifier).
QString ZRApplicationCachesFolderPath();

// "Application Support/<name>": a path relative to a library folder, named by
// the main bundle's "CFBundleName" (the application's name where it has none).
QString ZRApplicationSupportSubpath();

// The standard folders of the kind in the domains of the mask, each joined
// with `component` when one is given.
QStringList ZRSearchPathsWithComponent(platform::SearchPathDirectory directory, unsigned domainMask,
                                       bool expandTilde, const QString& component = QString());

// The largest rectangle of the size's proportions centred in `rect`, the two
// proportions compared in single precision.
QRectF ZRRectByFittingSizeInRect(double width, double height, const QRectF& rect);

// (x + width / 2, y + height / 2).
QPointF ZRRectCenter(const QRectF& rect);

// Whether the first and the last index of `inner` (location + length - 1) both
// lie in `outer`, in unsigned arithmetic: an empty inner range counts by its
// location and the index before it.
bool ZRRangeContainsRange(platform::Range outer, platform::Range inner);

// The values of `a` and `b` at the key path, compared as "compare:" does;
// suitable for sorting with the key path as context.
platform::ComparisonResult ZRCompareByKeyPath(const platform::Value& a, const platform::Value& b,
                                              const QString& keyPath);
