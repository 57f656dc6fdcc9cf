#pragma once

// Additions the foundation library makes to every value ("any object"):
// deep copies, comparisons by key path and sort descriptors, typed sends of
// selectors (PerformSelector.h says what values answer), key-value helpers,
// work handed to the main thread, and paths in trees of nodes.
//
// A receiver of None answers as a message to nil does: None, false, zero,
// OrderedSame, an empty collection.

#include "Platform/Foundation/ComparisonResult.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
class Enumerator;
class IndexPath;
class Object;
class SortDescriptor;
struct KeyValueChange;
} // namespace platform

// ---- deep copies

// A copy in which every array and dictionary, at any depth, is a new
// container: writing to it, at any depth, never shows in the original, and it
// shares no container storage with the original, so it may be handed to
// another thread. Everything else is copied as a value: sets keep their
// members as they are, and object references still refer to the same objects.
// Each occurrence is copied once per occurrence; cyclic structures cannot occur.
platform::Value zr_deepCopy(const platform::Value& value);
// The same: Values have no immutable containers, so a copy whose containers
// may be changed is the deep copy itself.
platform::Value zr_copyMutableContainers(const platform::Value& value);

// ---- comparisons

// The receiver's value at the key path sent "compare:" with the other's;
// OrderedSame when the receiver's value is None.
platform::ComparisonResult compareUsingKeyPath(const platform::Value& receiver, const platform::Value& other,
                                               const QString& keyPath);
// The same with "caseInsensitiveCompare:".
platform::ComparisonResult caseInsensitiveCompare(const platform::Value& receiver, const platform::Value& other,
                                                  const QString& keyPath);
// The first result of the descriptors, in order, that is not OrderedSame;
// OrderedSame when all are, or there are none.
platform::ComparisonResult compareUsingSortDescriptors(const platform::Value& receiver, const platform::Value& other,
                                                       const std::vector<platform::SortDescriptor>& descriptors);
platform::ComparisonResult compareWithObject(const platform::Value& receiver, const platform::Value& other,
                                             const std::vector<platform::SortDescriptor>& descriptors);

// An array answers its elements; None an empty array; anything else a
// one-element array holding it.
platform::ValueArray objectAsArray(const platform::Value& value);

// ---- typed sends

// The receiver sent the selector with each element as argument, in order;
// None answers become null.
platform::ValueArray arrayByPerformingSelectorWithObjectsInArray(const platform::Value& receiver,
                                                                 const QString& selector,
                                                                 const platform::ValueArray& arguments);
platform::ValueSet setByPerformingSelectorWithObjectsFromEnumerator(const platform::Value& receiver,
                                                                    const QString& selector,
                                                                    platform::Enumerator& arguments);
// The same, discarding the answers.
void performSelectorWithObjectsInArray(const platform::Value& receiver, const QString& selector,
                                       const platform::ValueArray& arguments);
void performSelectorWithObjectsFromEnumerator(const platform::Value& receiver, const QString& selector,
                                              platform::Enumerator& arguments);

// The answer read as a boolean, a 32-bit or a 64-bit integer.
bool performBoolSelector(const platform::Value& receiver, const QString& selector, const platform::Value& argument);
std::int32_t performIntSelector(const platform::Value& receiver, const QString& selector,
                                const platform::Value& argument);
std::int64_t performIntegerSelector(const platform::Value& receiver, const QString& selector,
                                    const platform::Value& argument);
std::int64_t performIntegerSelector(const platform::Value& receiver, const QString& selector,
                                    const platform::Value& argument1, const platform::Value& argument2);

// Sends the receiver the selector with as many of the observed object, key
// path and change dictionary, in this order, as the selector takes. A
// receiver without the selector is an internal inconsistency: "Can't
// dispatch KVO: selector %@ not implemented by %@".
void dispatchKVOWithSelector(platform::Object& receiver, const QString& selector, const platform::Value& object,
                             const QString& keyPath, const platform::ValueDictionary& change);

// What a change of a to-many value added and removed: its new and old values,
// each as the set of its elements when it is an array and as an empty set
// otherwise; added is new minus old, removed old minus new. Either pointer may
// be null.
void getAddedObjects(platform::ValueSet* addedObjects, platform::ValueSet* removedObjects,
                     const platform::ValueDictionary& change);
void getAddedObjects(platform::ValueSet* addedObjects, platform::ValueSet* removedObjects,
                     const platform::KeyValueChange& change);

// ---- the main thread

// Sends the selector with the arguments on the main thread, waits until it
// has run and answers its result. On the main thread it runs at once. An
// exception it throws is reported there (platform::reportCaughtException)
// and the answer is None. Never call it from a thread the main thread waits for.
platform::Value performSelectorOnMainThreadReturningValue(const platform::Value& receiver, const QString& selector,
                                                          const platform::Value& argument1,
                                                          const platform::Value& argument2 = platform::Value());
// Sets the value for the key on the main thread (None sets nil), waiting
// until done when asked. Without waiting, a shared receiver is kept alive
// until then; one that is not held by a shared_ptr must outlive the call.
void setValueOnMainThread(platform::Object& receiver, const platform::Value& value, const QString& key,
                          bool waitUntilDone = true);

// ---- key-value coding

// The receiver's values for the keys, leaving out keys whose value is None or null.
platform::ValueDictionary dictionaryWithValuesForKeysOmittingNulls(const platform::Value& receiver,
                                                                   const QStringList& keys);
// Each key path's text mapped to the value at it (null for None).
platform::ValueDictionary dictionaryWithValuesForKeyPaths(const platform::Value& receiver,
                                                          const QStringList& keyPaths);
// Sets each entry's value at the key path of its key's text; a null value is
// set as null, not as nil.
void setValuesForKeyPathsWithDictionary(platform::Value& receiver, const platform::ValueDictionary& values);
void setValuesForKeyPathsWithDictionary(platform::Object& receiver, const platform::ValueDictionary& values);
// The values for the keys, in order (null for None).
platform::ValueArray arrayWithValuesForKeys(const platform::Value& receiver, const QStringList& keys);

// ---- trees of nodes
//
// A node's children are its value for the child key (an array); a node's
// value at the value key path identifies it among its siblings. The receiver
// is the root.

// One entry per level walked: the value of the child at each index in turn,
// null when it has none or there is no such child; a missing child ends the walk.
platform::ValueArray valuePathForIndexPath(const platform::Value& root, const platform::IndexPath& indexPath,
                                           const QString& valueKeyPath, const QString& childKey);
// The value path (an array) of each index path, in order.
platform::ValueArray valuePathsForIndexPaths(const platform::Value& root,
                                             const std::vector<platform::IndexPath>& indexPaths,
                                             const QString& valueKeyPath, const QString& childKey);
// Level by level, the index of the first child whose value equals the path's
// entry; nothing when some level has no such child.
std::optional<platform::IndexPath> indexPathForValues(const platform::Value& root, const platform::ValueArray& values,
                                                      const QString& valueKeyPath, const QString& childKey);
// The index path of each value path (each an array) that resolves, in order.
std::vector<platform::IndexPath> indexPathsForValuePaths(const platform::Value& root,
                                                         const platform::ValueArray& valuePaths,
                                                         const QString& valueKeyPath, const QString& childKey);
