#pragma once

// A colour as archives hold it (the platform's "NSColor"): a colour space and
// its components, alpha last. Read from and written to both archive kinds,
// for preference values such as iPhoto's background colours.

#include "Platform/Foundation/CodedClass.h"
#include "Platform/Foundation/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Color : public Object
{
    PLATFORM_OBJECT_WITH_CLASS(Color, Object, CodedClass<Color>)
public:
    // The platform's numbering of the colour spaces archives use.
    enum class Space : std::uint8_t { CalibratedRGB = 1, DeviceRGB = 2, CalibratedWhite = 3, DeviceWhite = 4, DeviceCMYK = 5 };

    // `components` are red, green, blue and alpha; white and alpha; or cyan,
    // magenta, yellow, black and alpha. Missing ones are 0, alpha 1.
    Color(Space space, std::vector<double> components);
    static std::shared_ptr<Color> calibratedRGB(double red, double green, double blue, double alpha = 1.0);

    Space space() const { return m_space; }
    const std::vector<double>& components() const { return m_components; }
    double alpha() const { return m_components.back(); }
    // How many components a space has, alpha included.
    static std::size_t componentCount(Space space);

    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    QString description() const override;

    static std::shared_ptr<Color> makeWithCoder(Decoder& decoder);
    void encodeWithCoder(Encoder& encoder) const;

private:
    Space m_space;
    std::vector<double> m_components;
};

} // namespace platform
