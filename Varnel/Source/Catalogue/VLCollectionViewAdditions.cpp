#include "VLCollectionViewAdditions.h"

#include "Platform/Foundation/Range.h"

#include <cmath>

std::size_t numberOfColumns(std::span<const VLGridItem> items)
{
    if (items.empty())
        return 0;
    const qreal firstRow = items.front().frame.y();
    std::size_t columns = 1;
    while (columns < items.size() && items[columns].frame.y() == firstRow)
        ++columns;
    return columns;
}

std::size_t numberOfRows(std::span<const VLGridItem> items)
{
    const std::size_t columns = numberOfColumns(items);
    if (columns == 0)
        return 0;
    // Single precision, as the grids have always counted.
    return static_cast<std::size_t>(std::ceil(static_cast<float>(items.size()) / static_cast<float>(columns)));
}

void getRow(std::span<const VLGridItem> items, std::size_t* row, std::size_t* column, const void* item)
{
    std::size_t foundRow = platform::NotFound;
    std::size_t foundColumn = platform::NotFound;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].item == item) {
            const std::size_t columns = numberOfColumns(items);
            foundRow = index / columns;
            foundColumn = index % columns;
            break;
        }
    }
    if (row)
        *row = foundRow;
    if (column)
        *column = foundColumn;
}

const void* itemAtRow(std::span<const VLGridItem> items, std::size_t row, std::size_t column)
{
    const std::size_t index = numberOfColumns(items) * row + column;
    return index < items.size() ? items[index].item : nullptr;
}
