#pragma once

// Selecting and scrolling an outline by item, and saving and restoring which
// rows are expanded and which are selected as index paths.
//
// An item is a model index of the outline's model (any column; the row is
// what counts). Rows are the items the outline shows, in order: the top
// level, and below every expanded item its children (rows the outline hides
// are left out). A row's level is its depth below the outline's root.
//
// The index path of a row is its position among the rows of the same parent
// at each level, from the top level down: (1) is the second top-level row,
// (0, 1) the second child of the first. Paths are the positions shown, so
// they follow the outline's sorting. expandedIndexPaths() lists only the
// deepest expanded rows, each with its full path (an expanded row whose
// children are all collapsed is listed by itself); expanding those paths in
// order in the same tree restores the expansion. A path that leads past the
// last sibling, or below a row without children, expands and selects
// nothing further. Main thread.

#include "Platform/Foundation/IndexPath.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QModelIndex>

#include <cstddef>
#include <vector>

class QTreeView;

// The item of the selected row (the current row when it is selected, else
// the last selected row); invalid when no row is selected.
QModelIndex selectedItem(const QTreeView& outline);
QModelIndexList selectedItems(const QTreeView& outline);
// The items of those rows in ascending row order; rows past the end are
// left out. itemsForRows() does the same for numbers, in their order.
QModelIndexList itemsForRowIndexes(const QTreeView& outline, const platform::IndexSet& rows);
QModelIndexList itemsForRows(const QTreeView& outline, const platform::ValueArray& rows);
QModelIndexList allItems(const QTreeView& outline);

// An invalid item clears the selection; otherwise selectItems() with it.
void selectItem(QTreeView& outline, const QModelIndex& item);
// Selects exactly the rows of the items that have one; items the outline
// does not show (inside a collapsed parent) are ignored.
void selectItems(QTreeView& outline, const QModelIndexList& items);
// Scrolls the item's row into view; nothing for an item without a row.
void scrollItemToVisible(QTreeView& outline, const QModelIndex& item);

std::vector<platform::IndexPath> expandedIndexPaths(const QTreeView& outline);
// The step of expandedIndexPaths(): the rows from `startRow` on at
// `indentLevel`, until a row above that level; `endRow`, when given,
// receives the last row examined.
std::vector<platform::IndexPath> expandedIndexPathsWithStartRow(const QTreeView& outline, std::size_t startRow,
                                                                std::size_t* endRow, int indentLevel);

void expandIndexPath(QTreeView& outline, const platform::IndexPath& path);
void expandIndexPaths(QTreeView& outline, const std::vector<platform::IndexPath>& paths);
// The step of expandIndexPath(): `path` counted among the siblings of
// `startingAtRow`, from that row on.
void expandIndexPath(QTreeView& outline, const platform::IndexPath& path, std::size_t startingAtRow);

// The paths of the selected rows, in row order.
std::vector<platform::IndexPath> selectedIndexPaths(const QTreeView& outline);
// Selects the rows with those paths, replacing the selection; paths that
// match no row select nothing.
void selectIndexPaths(QTreeView& outline, const std::vector<platform::IndexPath>& paths);
