#pragma once

// Bill-of-materials files ("BOMStore" files): a list of the items of a folder
// tree with their modes, owners, sizes, checksums and link targets. Written by
// our own writer, from the public description of the format; read back by our
// own reader. Any thread.
//
// ---- The file
//
// All integers are big-endian. The file begins with a 512-byte header:
//
//   offset  size  contents
//   0       8     "BOMStore"
//   8       4     version, 1
//   12      4     number of blocks in use (the table's entries but the null one)
//   16      4     offset of the block table
//   20      4     length of the block table
//   24      4     offset of the variables
//   28      4     length of the variables
//   32      480   zero
//
// The rest of the file is blocks, each named by its index in the block table:
//
//   block table: count (4), then count entries of address (4) and length (4);
//                entry 0 is the null block (0, 0); then a free list: count (4)
//                and that many address/length pairs (we write none).
//   variables:   count (4), then per variable: block index (4), name length
//                (1), name (that many bytes, no terminator).
//
// The named variables, each the index of one block:
//
//   "BomInfo"  version (4) = 1, number of paths (4), number of info entries
//              (4) = 0 (no per-architecture entries follow).
//   "Paths"    a tree (below) of the items.
//   "HLIndex"  a tree of hard links; written empty.
//   "VIndex"   version (4) = 1, index of a tree block (4), zero (4), zero (1);
//              the tree is written empty.
//   "Size64"   a tree of the sizes that do not fit the 32-bit size field.
//
// A tree block: "tree" (4), version (4) = 1, index of its root node (4), node
// size (4) = 4096, number of paths (4), zero (1). A node: leaf flag (2: 1 for
// a leaf, 0 for an inner node), entry count (2), index of the next leaf (4),
// index of the previous leaf (4) (0 at the ends and in inner nodes), then per
// entry a value index (4) and a key index (4). At most 510 entries per node.
// An inner node's entries have a child node as value and the key of the
// child's last entry as key; a reader visits children in order.
//
// In "Paths" a leaf entry's value is a path block: the item's id (4, from 1
// up, in the writer's order) and the index of its info block (4); its key is a
// file block: the id of the parent item (4, 0 for none) and the item's name,
// NUL-terminated. An item's path is its parent's path, "/" and its name, or
// the name alone without a parent. The parent is the nearest item whose path
// is a "/"-bounded prefix of the item's path, and the name the rest, which
// may hold "/" where in-between folders are not listed ("./" and an absolute
// key give the root "." and the name "/Users/...").
//
// An info block: type (1: 1 file, 2 directory, 3 symbolic link, 4 device),
// 1 (1), architecture (2) = 0, mode (2, with the type bits), user id (4),
// group id (4), modification time (4, seconds since 1970, 0 when unknown),
// size (4, the low 32 bits), 1 (1), checksum (4; for devices the device
// number, 0 here), link name length (4, with its NUL; 0 without a link), link
// name (NUL-terminated).
//
// In "Size64" a leaf entry's value is a block of 8 bytes, the signed size, and
// its key the path's id (a number, not a block index); an item is listed only
// when its size is negative or does not fit 32 bits.
//
// ---- Entries and their printed form
//
// An entry is printed as one line of a file list (without its line feed):
// path, mode in octal, "user/group", then for files and links the size
// (signed decimal) and checksum (signed 32-bit decimal), then for links the
// link target; fields separated by one TAB. Directories and devices have
// only the first three fields.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

enum class BomEntryType : std::uint8_t { File = 1, Directory = 2, Link = 3, Device = 4 };

struct BomEntry
{
    QString path;  // "." for the root; "./" and the rest below it
    BomEntryType type = BomEntryType::File;
    std::uint16_t mode = 0;  // with the file-type bits: 0100644, 040707, 0120666
    std::uint32_t user = 0;
    std::uint32_t group = 0;
    std::uint32_t modificationTime = 0;
    std::int64_t size = 0;      // files and links
    std::int32_t checksum = 0;  // files and links
    QString linkTarget;         // links

    friend bool operator==(const BomEntry&, const BomEntry&) = default;
};

// The entry's line of a file list, without a line feed.
QString bomEntryLine(const BomEntry& entry);

// The whole file; null data and an error for entries that cannot be written
// (an empty path, a path or link target holding a NUL, two entries of one
// path) or a file beyond 4 GiB.
QByteArray billOfMaterialsData(const std::vector<BomEntry>& entries, ErrorPtr* error);

// Writes the file atomically (a temporary file renamed into place), so that a
// failure (no folder, no space, no permission) leaves no partial file and
// whatever was at the path before stays.
bool writeBillOfMaterials(const QString& path, const std::vector<BomEntry>& entries, ErrorPtr* error);

// The entries in the file's order; none and an error (Cocoa domain 259,
// "corrupt file") for anything that does not follow the layout above.
std::optional<std::vector<BomEntry>> readBillOfMaterials(const QByteArray& data, ErrorPtr* error);
std::optional<std::vector<BomEntry>> readBillOfMaterialsFile(const QString& path, ErrorPtr* error);

} // namespace platform
