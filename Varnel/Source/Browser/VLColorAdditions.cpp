#include "Varnel/Source/Browser/VLColorAdditions.h"

#include "Platform/Foundation/Color.h"

#include <algorithm>
#include <cmath>
#include <vector>

QColor vlQColor(const platform::Color& color)
{
    const std::vector<double>& c = color.components();
    const auto at = [&](std::size_t i) { return i < c.size() ? std::clamp(c[i], 0.0, 1.0) : 0.0; };
    switch (color.space()) {
    case platform::Color::Space::CalibratedWhite:
    case platform::Color::Space::DeviceWhite:
        return QColor::fromRgbF(float(at(0)), float(at(0)), float(at(0)), float(at(1)));
    case platform::Color::Space::DeviceCMYK:
        return QColor::fromCmykF(float(at(0)), float(at(1)), float(at(2)), float(at(3)), float(at(4)));
    default:
        return QColor::fromRgbF(float(at(0)), float(at(1)), float(at(2)), float(at(3)));
    }
}

double vlWhiteLevel(const QColor& color)
{
    return std::round(color.lightnessF() * 10000.0) / 10000.0;
}
