#pragma once

// Row and column arithmetic of a grid of items laid out left to right, then
// top to bottom (a photo grid, an image browser), over the items in order and
// their frames. The first row is the run of items whose frame starts at the
// first item's vertical origin; every row is taken to be as long.

#include <QtCore/QRectF>

#include <cstddef>
#include <span>

// One item of a grid: the object it shows (compared by identity) and its frame.
struct VLGridItem
{
    const void* item = nullptr;
    QRectF frame;
};

// 0 for no items; else the length of the first row.
std::size_t numberOfColumns(std::span<const VLGridItem> items);
// The items divided by the columns, rounded up; 0 for no items.
std::size_t numberOfRows(std::span<const VLGridItem> items);
// The row and column of the first item that is `item`; platform::NotFound for
// both when it is not among the items. Either out-parameter may be null.
void getRow(std::span<const VLGridItem> items, std::size_t* row, std::size_t* column, const void* item);
// The item at columns × row + column, or null beyond the last item; a column
// past the last one reaches into the following row.
const void* itemAtRow(std::span<const VLGridItem> items, std::size_t row, std::size_t column);
