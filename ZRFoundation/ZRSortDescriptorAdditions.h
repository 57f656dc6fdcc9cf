#pragma once

// Additions the foundation library makes to sort descriptors
// (platform::SortDescriptor): making them, and copies with one thing changed.

#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QString>

// With the default comparison "compare:".
platform::SortDescriptor sortDescriptorWithKey(const QString& keyPath, bool ascending);
platform::SortDescriptor sortDescriptorWithKey(const QString& keyPath, bool ascending, const QString& selector);
// The descriptor's direction and comparison with another key path.
platform::SortDescriptor sortDescriptorByChangingKey(const platform::SortDescriptor& descriptor,
                                                     const QString& keyPath);
// The descriptor's key path and comparison in the given direction.
platform::SortDescriptor sortDescriptorByChangingAscending(const platform::SortDescriptor& descriptor,
                                                           bool ascending);
