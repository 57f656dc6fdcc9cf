#pragma once

// Colours as the photo views read them: iPhoto's preference colours as Qt
// colours, and a colour's white level, which decides between light and dark
// text and badges.

#include <QtGui/QColor>

namespace platform {
class Color;
} // namespace platform

// The colour of a preference value; components are clamped to 0...1.
QColor vlQColor(const platform::Color& color);

// The colour's lightness rounded to four decimals. Qt keeps 16-bit channels,
// so a grey of 0.5 reads back as 0.500008: rounding gives the level that was
// set, and a grey of exactly 0.5 does not count as light.
double vlWhiteLevel(const QColor& color);
