#pragma once

// What the three files of the iPhoto 8 reader share: reading integers and
// reals out of database values of any type, and the two album tables.

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>

#include <cstdint>
#include <optional>

namespace vlsqliteloadoperation {

// An integer value, a real holding a whole number, or a boolean; none for
// NULL, text, data and reals with a fraction or out of range.
std::optional<std::int64_t> integerOf(const platform::Value& value);
// A number as a double; none for anything else.
std::optional<double> doubleOf(const platform::Value& value);
// The value, with NULL as none.
platform::Value valueOrNone(const platform::Value& value);

// The eight place columns of photos, events and user places, largest first.
inline constexpr const char* PlaceColumns[] = {"ocean", "country", "province", "county", "city", "neighborhood",
                                               "aoi", "poi"};

// SqAlbum.primaryKey of the special albums -> container type.
const QHash<std::int64_t, platform::FourCharCode>& specialAlbumTypes();
// SqAlbum.className -> container type.
const QHash<QString, platform::FourCharCode>& albumClassTypes();

} // namespace vlsqliteloadoperation
