#pragma once

// Operations on dotted key paths ("album.photos.@count"): splitting off and
// adding components. The text is not checked beyond its points, so empty
// components ("a..b") are kept as they are. Pure; any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

// The components between the points; "" gives none, "a..b" gives "a", "", "b".
QStringList keyPathComponents(const QString& keyPath);

// The text before the first point; the whole key path when it has none.
QString firstKeyPathComponent(const QString& keyPath);
// The text after the last point; the whole key path when it has none.
QString lastKeyPathComponent(const QString& keyPath);

// The text after the first point; empty when there is none.
QString keyPathByDeletingFirstComponent(const QString& keyPath);
// The text before the last point; empty when there is none.
QString keyPathByDeletingLastComponent(const QString& keyPath);

// "<keyPath>.<component>"; the component alone when the key path is empty.
QString keyPathByAddingComponent(const QString& keyPath, const QString& component);
