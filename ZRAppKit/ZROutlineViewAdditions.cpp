#include "ZRAppKit/ZROutlineViewAdditions.h"

#include "ZRFoundation/ZRIndexPathAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QItemSelection>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <set>

namespace zroutlineviewadditions {

struct Row
{
    QModelIndex item;
    int level;
};

void collectRows(const QTreeView& outline, const QModelIndex& parent, int level, std::vector<Row>& rows)
{
    const QAbstractItemModel* model = outline.model();
    const int count = model->rowCount(parent);
    for (int r = 0; r < count; ++r) {
        if (outline.isRowHidden(r, parent))
            continue;
        const QModelIndex item = model->index(r, 0, parent);
        rows.push_back({item, level});
        if (outline.isExpanded(item))
            collectRows(outline, item, level + 1, rows);
    }
}

// The rows the outline shows, in order.
std::vector<Row> shownRows(const QTreeView& outline)
{
    std::vector<Row> rows;
    if (outline.model())
        collectRows(outline, outline.rootIndex(), 0, rows);
    return rows;
}

std::ptrdiff_t rowOf(const std::vector<Row>& rows, const QModelIndex& item)
{
    if (!item.isValid())
        return -1;
    const QModelIndex first = item.siblingAtColumn(0);
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.item == first; });
    return it == rows.end() ? -1 : it - rows.begin();
}

bool isSelected(const QTreeView& outline, const QModelIndex& item)
{
    const QItemSelectionModel* selection = outline.selectionModel();
    return selection && selection->isSelected(item);
}

// Selects exactly the rows of these items.
void selectRows(QTreeView& outline, const QModelIndexList& items)
{
    QItemSelectionModel* selection = outline.selectionModel();
    if (!selection)
        return;
    QItemSelection rows;
    for (const QModelIndex& item : items)
        rows.select(item, item);
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The index path of every row, in row order.
std::vector<std::vector<std::size_t>> rowPaths(const std::vector<Row>& rows)
{
    std::vector<std::vector<std::size_t>> paths;
    paths.reserve(rows.size());
    std::vector<std::size_t> current;
    for (const Row& row : rows) {
        const auto level = static_cast<std::size_t>(row.level);
        if (current.empty() || level + 1 > current.size()) {
            current.push_back(0);
        } else {
            current.resize(level + 1);
            ++current.back();
        }
        paths.push_back(current);
    }
    return paths;
}

std::vector<platform::IndexPath> expandedPaths(const QTreeView& outline, const std::vector<Row>& rows,
                                               std::size_t row, std::size_t* endRow, int level)
{
    std::vector<platform::IndexPath> paths;
    std::size_t sibling = 0;
    for (; row < rows.size(); ++row, ++sibling) {
        if (rows[row].level < level)
            break;
        if (rows[row].level == level && outline.isExpanded(rows[row].item)) {
            const auto below = expandedPaths(outline, rows, row + 1, &row, level + 1);
            if (below.empty()) {
                paths.push_back(platform::IndexPath({sibling}));
            } else {
                for (const auto& path : below)
                    paths.push_back(indexPathByAppendingPath(platform::IndexPath({sibling}), path));
            }
        }
    }
    if (endRow)
        *endRow = row == 0 ? 0 : row - 1;
    return paths;
}

} // namespace zroutlineviewadditions

QModelIndex selectedItem(const QTreeView& outline)
{
    const QModelIndex current = outline.currentIndex();
    const auto rows = zroutlineviewadditions::shownRows(outline);
    if (current.isValid() && zroutlineviewadditions::rowOf(rows, current) >= 0
        && zroutlineviewadditions::isSelected(outline, current.siblingAtColumn(0)))
        return current.siblingAtColumn(0);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (zroutlineviewadditions::isSelected(outline, it->item))
            return it->item;
    }
    return QModelIndex();
}

QModelIndexList selectedItems(const QTreeView& outline)
{
    QModelIndexList items;
    for (const zroutlineviewadditions::Row& row : zroutlineviewadditions::shownRows(outline)) {
        if (zroutlineviewadditions::isSelected(outline, row.item))
            items.append(row.item);
    }
    return items;
}

QModelIndexList itemsForRowIndexes(const QTreeView& outline, const platform::IndexSet& rows)
{
    const auto shown = zroutlineviewadditions::shownRows(outline);
    QModelIndexList items;
    rows.forEach([&](std::size_t row) {
        if (row >= shown.size())
            return false;
        items.append(shown[row].item);
        return true;
    });
    return items;
}

QModelIndexList itemsForRows(const QTreeView& outline, const platform::ValueArray& rows)
{
    const auto shown = zroutlineviewadditions::shownRows(outline);
    QModelIndexList items;
    for (const platform::Value& number : rows) {
        const std::int64_t row = number.toInt64(-1);
        if (row >= 0 && static_cast<std::size_t>(row) < shown.size())
            items.append(shown[static_cast<std::size_t>(row)].item);
    }
    return items;
}

QModelIndexList allItems(const QTreeView& outline)
{
    QModelIndexList items;
    for (const zroutlineviewadditions::Row& row : zroutlineviewadditions::shownRows(outline))
        items.append(row.item);
    return items;
}

void selectItem(QTreeView& outline, const QModelIndex& item)
{
    if (!item.isValid()) {
        if (outline.selectionModel())
            outline.selectionModel()->clearSelection();
        return;
    }
    selectItems(outline, {item});
}

void selectItems(QTreeView& outline, const QModelIndexList& items)
{
    const auto rows = zroutlineviewadditions::shownRows(outline);
    QModelIndexList shown;
    for (const QModelIndex& item : items) {
        const auto row = zroutlineviewadditions::rowOf(rows, item);
        if (row >= 0)
            shown.append(rows[static_cast<std::size_t>(row)].item);
    }
    zroutlineviewadditions::selectRows(outline, shown);
}

void scrollItemToVisible(QTreeView& outline, const QModelIndex& item)
{
    const auto rows = zroutlineviewadditions::shownRows(outline);
    const auto row = zroutlineviewadditions::rowOf(rows, item);
    if (row >= 0)
        outline.scrollTo(rows[static_cast<std::size_t>(row)].item);
}

std::vector<platform::IndexPath> expandedIndexPaths(const QTreeView& outline)
{
    return expandedIndexPathsWithStartRow(outline, 0, nullptr, 0);
}

std::vector<platform::IndexPath> expandedIndexPathsWithStartRow(const QTreeView& outline, std::size_t startRow,
                                                                std::size_t* endRow, int indentLevel)
{
    return zroutlineviewadditions::expandedPaths(outline, zroutlineviewadditions::shownRows(outline), startRow, endRow,
                                                 indentLevel);
}

void expandIndexPath(QTreeView& outline, const platform::IndexPath& path)
{
    expandIndexPath(outline, path, 0);
}

void expandIndexPaths(QTreeView& outline, const std::vector<platform::IndexPath>& paths)
{
    for (const auto& path : paths)
        expandIndexPath(outline, path);
}

void expandIndexPath(QTreeView& outline, const platform::IndexPath& path, std::size_t startingAtRow)
{
    if (path.empty())
        return;
    const auto rows = zroutlineviewadditions::shownRows(outline);
    if (startingAtRow >= rows.size())
        return;
    const int level = rows[startingAtRow].level;
    std::size_t sibling = 0;
    // The siblings end at the first row above their level: a path past the
    // last of them expands nothing.
    for (std::size_t row = startingAtRow; row < rows.size() && rows[row].level >= level; ++row) {
        if (rows[row].level != level)
            continue;
        if (sibling++ != path.indexAtPosition(0))
            continue;
        const QModelIndex item = rows[row].item;
        const bool expanded = platform::invokeCatchingExceptions([&] { outline.expand(item); },
                                                                 QStringLiteral("expanding an outline row"));
        if (!expanded)
            return;
        // The rest of the path is counted among the children, which follow
        // the row now that it is expanded.
        const auto after = zroutlineviewadditions::shownRows(outline);
        const auto at = zroutlineviewadditions::rowOf(after, item);
        const auto next = static_cast<std::size_t>(at + 1);
        if (at >= 0 && next < after.size() && after[next].level == level + 1)
            expandIndexPath(outline, indexPathByRemovingFirstIndex(path), next);
        return;
    }
}

std::vector<platform::IndexPath> selectedIndexPaths(const QTreeView& outline)
{
    const auto rows = zroutlineviewadditions::shownRows(outline);
    const auto paths = zroutlineviewadditions::rowPaths(rows);
    std::vector<platform::IndexPath> selected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (zroutlineviewadditions::isSelected(outline, rows[i].item))
            selected.emplace_back(paths[i]);
    }
    return selected;
}

void selectIndexPaths(QTreeView& outline, const std::vector<platform::IndexPath>& paths)
{
    const auto rows = zroutlineviewadditions::shownRows(outline);
    const auto rowPathList = zroutlineviewadditions::rowPaths(rows);
    std::set<std::vector<std::size_t>> wanted;
    for (const auto& path : paths)
        wanted.insert(path.indexes());
    QModelIndexList items;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (wanted.count(rowPathList[i]))
            items.append(rows[i].item);
    }
    zroutlineviewadditions::selectRows(outline, items);
}
