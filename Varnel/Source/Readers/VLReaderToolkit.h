#pragma once

// The pieces of the reader toolkit that need no read in progress: the key
// lists that readers' attribute providers are asked for, the checked
// conversion of a provider's value to its attribute's kind, the order of
// children by sibling index, the breaking of parent loops, and the photo
// lists of AlbumData property lists. The toolkit operations themselves are
// members of VLArchiveLoadOperation (VLReaderToolkitObjects.cpp,
// VLReaderToolkitPhotos.cpp, VLReaderToolkitAlbums.cpp).
//
// Key lists are built once per process, on first use, and are safe to ask
// from any thread; everything else is a plain function of its arguments.

#include "Platform/Foundation/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class AttributeDescription;
}

class VLIDList;

namespace VLReaderToolkit {

// ---- key lists

// "name", "email", "fullName".
const QStringList& namedFaceKeys();
// All twelve place attributes, or only "type" and "userDefined".
const QStringList& placeAttributeKeys(bool allAttributes);
// The 21 photo attributes, then those smart-album conditions test, then the
// processed size and render version, each group only when asked for.
const QStringList& photoAttributeKeys(bool smartAlbumFilterKeys, bool imageAdjustmentKeys);
// "name", "guid", "comment", "date", "latitude", "longitude", "radius", "keyPhotoKey".
const QStringList& eventKeys();
// The keys of the album entities ("VLAlbum", "VLSmartAlbum", "VLBookAlbum",
// "VLPublishedAlbum"); null for any other entity.
const QStringList* albumKeysForEntityName(const QString& entityName);

// ---- provider values

// The value as the attribute holds it; none for no value (none or null).
// A value of another kind (text where a date belongs, a number out of the
// attribute's range) gives none and sets `*wrongKind`. Without an attribute
// (a key that names a relationship) the value is handed on as it is.
platform::Value attributeValue(const platform::AttributeDescription* attribute, const platform::Value& value,
                               bool* wrongKind);

// A database column's value as the attribute may hold it: NULL, and a value
// of another kind than the attribute's (text in a number or date column, a
// number in a data column), read as no value. Numbers stand for text too,
// and text that is a whole number and nothing else stands for an integer
// (iPhoto keeps a place's record locator in a text column). Readers apply
// it before a column's value reaches a transformer or the attribute, so that
// text that merely starts with digits is never a number.
platform::Value columnValueOfAttributeKind(const platform::AttributeDescription* attribute, const platform::Value& value);

// ---- order of children

// The order in which to place children whose sibling indexes are `indexes`
// (none: the child has no index): positions of the indexed children by
// ascending index, equal indexes in their given order, then the positions
// of the children without an index, in their given order.
std::vector<std::size_t> siblingOrder(const std::vector<std::optional<std::int64_t>>& indexes);

// ---- parent loops

// `parents` maps each node to its parent (0 for none; a parent that is not a
// key of the map ends the chain). Every loop of parents, a node that is its
// own parent included, is broken at its member with the lowest id, whose
// entry becomes 0. Answers the nodes whose parent was dropped, ascending.
// Walks without recursion, in time linear in the number of nodes.
std::vector<std::int64_t> breakParentLoops(QHash<std::int64_t, std::int64_t>& parents);

// ---- AlbumData property lists

// The first album dictionary of "List of Albums" whose "AlbumId" is `albumID`
// as a number; null when there is none or the entries are of another kind.
const platform::ValueDictionary* albumDictionaryWithID(const platform::ValueDictionary& albumData,
                                                       std::int64_t albumID);
// The ids of an album's "KeyList": numbers and texts of digits, in order;
// other elements and ids outside the 64-bit range are left out. Null when
// the list is no array.
std::shared_ptr<VLIDList> idListFromKeyList(const platform::Value& keyList);
// The ids of an album's "KeyListString", split at every ","; an empty piece
// gives 0; pieces that are no digits, or out of range, are left out. Null
// when the value is no text.
std::shared_ptr<VLIDList> idListFromKeyListString(const platform::Value& keyListString);

} // namespace VLReaderToolkit
