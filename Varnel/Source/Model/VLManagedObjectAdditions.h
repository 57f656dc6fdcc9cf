#pragma once

// What snapshot code asks of any managed object beyond the store's own
// interface. On the object's context's thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

namespace platform {
class ManagedObject;
} // namespace platform

// The value of `key` as last saved to the store: None for a stored null, for
// an object never saved and for a key that names no property.
platform::Value committedValueForKey(const platform::ManagedObject& object, const QString& key);
