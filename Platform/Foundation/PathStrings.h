#pragma once

// Paths held as strings, split and joined as the platform's string path
// methods do. These functions only work on the text: they neither touch the
// disk nor resolve "." and ".."; paths built from data are checked with
// SafePath.h before use.
//
// Any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

// The path's components: a leading "/" is a component of its own, and so is a
// trailing one; empty components (doubled slashes) are dropped.
// "/tmp/x" gives "/", "tmp", "x"; "a//b/" gives "a", "b", "/"; "" gives none.
QStringList pathComponents(const QString& path);

// The path with runs of "/" collapsed and a trailing "/" removed ("/" stays).
QString stringByStandardizingSlashes(const QString& path);

// The extension of the last component: the text after its last ".", unless
// that point starts the component (".profile") or ends it ("name."), in which
// case there is none (empty).
QString pathExtension(const QString& path);

// The path (slashes standardized) without its extension and the point before it.
QString stringByDeletingPathExtension(const QString& path);

// The path and the component joined by one "/", slashes standardized:
// "/tmp" or "/tmp/" with "x" give "/tmp/x", "" with "x" gives "x", "/tmp" with
// "" gives "/tmp".
QString stringByAppendingPathComponent(const QString& path, const QString& component);

// A leading "~" or "~/" replaced by the home folder (StandardPaths); the
// path as it is otherwise ("~name" included).
QString stringByExpandingTildeInPath(const QString& path);

} // namespace platform
