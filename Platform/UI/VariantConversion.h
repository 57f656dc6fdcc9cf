#pragma once

// Values as Qt's views take them and back: strings, numbers (integers keep
// their signedness), booleans, dates (QDateTime, UTC) and data pass as such;
// none and null become an invalid QVariant; containers and objects show
// their description.

#include "Platform/Foundation/Value.h"

#include <QtCore/QVariant>

namespace platform {

QVariant variantFromValue(const Value& value);
// An invalid or null QVariant gives None.
Value valueFromVariant(const QVariant& variant);

} // namespace platform
