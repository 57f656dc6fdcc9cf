#pragma once

// Debug descriptions of text blocks, used when rich text is printed for
// debugging: a frame (a block of text with its own width, padding, border
// and margin; tables are frames) and a table cell.
//
// The dictionaries hold "__self__" (the short description) and:
//   "backgroundColor"           the background colour, when one is set;
//   "contentWidth", "contentWidthValueType"  the width and its type (0
//                               absolute, 1 percentage), when set;
//   "verticalAlignment"         cells only: 0 top, 1 middle, 2 bottom, 3 baseline;
//   "dimensions"                dimension name -> {"value", "type"} for the
//                               dimensions the block has ("width", "height"
//                               of a frame; a cell's column width as "width");
//   "widths"                    "{layer, edge}" -> {"value", "type"} for the
//                               layers the block has ("padding", "border",
//                               "margin"; a cell has no margin) and the edges
//                               "minX", "minY", "maxX", "maxY";
//   "borderColors"              edge -> colour, for edges with a border colour;
// and for cells "startingRow", "rowSpan", "startingColumn", "columnSpan".
// Colours are "#AARRGGBB" strings; values single-precision numbers.
//
// The descriptions follow the library's convention (ZRObject.h): above
// indent 2 the short description, else the dictionary's description with
// backslash-"n" pairs as line breaks.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

class QLocale;
class QTextFrame;
class QTextTableCell;

platform::ValueDictionary zr_debugDictionary(const QTextFrame& frame);
platform::ValueDictionary zr_debugDictionary(const QTextTableCell& cell);

// "<QTextFrame: 0x...>" (the frame's class: QTextTable for tables);
// "<QTextTableCell: 0x... (row, column)>" with the table's address.
QString zr_shortDescription(const QTextFrame& frame);
QString zr_shortDescription(const QTextTableCell& cell);

QString zr_descriptionWithLocale(const QTextFrame& frame, const QLocale* locale, unsigned indent);
QString zr_descriptionWithLocale(const QTextTableCell& cell, const QLocale* locale, unsigned indent);
