#pragma once

// Helpers the iPhoto 9 reader's source files share.

#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/AttributeDescription.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace VLRedRockReader {

inline const QString PhotoEntity = QStringLiteral("VLPhoto");
inline const QString EventEntity = QStringLiteral("VLEvent");
inline const QString PlaceEntity = QStringLiteral("VLPlace");
inline const QString NamedFaceEntity = QStringLiteral("VLNamedFace");
inline const QString DetectedFaceEntity = QStringLiteral("VLDetectedFace");

// NULL reads as no value.
inline platform::Value noNull(platform::Value value)
{
    return value.isNull() ? platform::Value() : value;
}

// A text column; any other kind reads as none.
inline QString textValue(const platform::Value& value)
{
    return value.isString() ? value.string() : QString();
}

// An integer column; any other kind reads as none.
inline std::optional<std::int64_t> integerValue(const platform::Value& value)
{
    if (value.kind() == platform::Value::Kind::Integer)
        return value.toInt64();
    return std::nullopt;
}

} // namespace VLRedRockReader
