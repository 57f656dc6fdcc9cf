#pragma once

// An oval inscribed in a rectangle: the boundary of a place that the user
// drew as a circle. iPhoto 8 keeps such a place as a centre and a radius; the
// snapshot keeps its boundary as a keyed archive (KeyedArchiver.h), in this
// form of our own:
//
//     "$top"  "root" -> an array ("NSArray") of boundary shapes, here exactly one
//     shape   class "OvalPath" (class chain "OvalPath", "NSObject") with the
//             doubles "x", "y", "width", "height": the rectangle the oval is
//             inscribed in, x and width in degrees of longitude, y and height
//             in degrees of latitude. A width or height of 0 is an empty oval
//             at (x, y).
//
//     platform::ErrorPtr error;
//     const QByteArray data = platform::OvalPath::boundaryData(platform::OvalPath(x, y, w, h), &error);
//     const std::shared_ptr<platform::OvalPath> oval = platform::OvalPath::fromBoundaryData(data, &error);
//
// Reading is strict: an archive that holds anything but one array of ovals is
// refused with an error, never half read. Immutable; any thread.

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QtCore/QByteArray>

#include <memory>

namespace platform {

class OvalPath : public Object
{
    PLATFORM_OBJECT_WITH_CLASS(OvalPath, Object, CodedClass<OvalPath>)

public:
    OvalPath() = default;
    OvalPath(double x, double y, double width, double height)
        : m_x(x), m_y(y), m_width(width), m_height(height)
    {
    }

    double x() const { return m_x; }
    double y() const { return m_y; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }

    bool operator==(const OvalPath& other) const
    {
        return m_x == other.m_x && m_y == other.m_y && m_width == other.m_width && m_height == other.m_height;
    }

    static std::shared_ptr<OvalPath> makeWithCoder(Decoder& decoder);
    void encodeWithCoder(Encoder& encoder) const;
    QString description() const override;

    // The keyed archive of an array holding only `oval`; empty and *error on failure.
    static QByteArray boundaryData(const OvalPath& oval, ErrorPtr* error);
    // The oval of such an archive; null and *error when the data is anything else.
    static std::shared_ptr<OvalPath> fromBoundaryData(const QByteArray& data, ErrorPtr* error);

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

} // namespace platform
