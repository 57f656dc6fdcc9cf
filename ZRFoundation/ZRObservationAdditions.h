#pragma once

// Block observation of any platform::Object: a task runs for each change of a
// key path, on the posting thread or on a queue, and the registration is
// named by the object, the key path and an optional identifier, so that it
// can be removed by name:
//
//     addObserverForKeyPath(*photo, "name", [](platform::Object& photo, const platform::KeyValueChange& change) { ... });
//     ...
//     removeObserverForKeyPath(*photo, "name", QString());
//
// - Registrations live in a table attached to the observed object, keyed by
//   keyForTarget() ("0x...:name:(null)"); the table is made by the first
//   registration and taken away with the last one. Registering the same
//   object, key path and identifier twice is an assertion failure
//   (platform::Exception "Tried to add observation twice for key ..."), and
//   removing one that is not there raises "Tried to remove non-existent
//   observer on ... for token ...".
// - The object is not kept alive: when it goes, its table and with it every
//   observation end quietly.
// - An identifier "or none" is a QString; a null QString is none (and prints
//   "(null)" in table keys).
// - Options are the key-value-observing options; the short forms observe
//   with New | Old.
// - Tasks that throw are caught and reported by the queue or the observing
//   machinery.
//
// - A task given a queue runs there later, with the change as it was posted;
//   one still waiting when its observation is removed is dropped.
//
// To-many keys: addObserverForKey() observes the key and also the sub key
// paths of each element, registering elements as they enter the collection
// and unregistering them as they leave (on the thread that changes the
// collection, whatever the queue); the element task receives the element, the
// sub key path and the element's change, on the queue when one is given.
//
// Any thread; the table of an object is guarded, but registering and removing
// the same registration from two threads at once is a race of the callers.

#include "ZRFoundation/ZRObserverTrampoline.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>

namespace platform {
class Executor;
class Object;
} // namespace platform

// The task of a to-many observation: the element, which of the sub key paths
// changed, and the element's change.
using ZRElementObservationTask = std::function<void(platform::Object& element, const QString& subKeyPath,
                                                    const platform::KeyValueChange& change)>;

void addObserverForKeyPath(platform::Object& object, const QString& keyPath, platform::ObservingOptions options,
                           const QString& identifier, std::shared_ptr<platform::Executor> queue,
                           ZRObservationTask task);
// New | Old, no identifier, on the posting thread.
void addObserverForKeyPath(platform::Object& object, const QString& keyPath, ZRObservationTask task);
// New | Old, on the posting thread.
void addObserverForKeyPathIdentifierTask(platform::Object& object, const QString& keyPath,
                                         const QString& identifier, ZRObservationTask task);
// New | Old, no identifier.
void addObserverForKeyPathOnQueueTask(platform::Object& object, const QString& keyPath,
                                      std::shared_ptr<platform::Executor> queue, ZRObservationTask task);

void removeObserverForKeyPath(platform::Object& object, const QString& keyPath, const QString& identifier);

// Observes `key` (a to-many key) with New | Old under the identifier made of
// the sub key paths, and each sub key path of every element present now and
// later with `options`.
void addObserverForKey(platform::Object& object, const QString& key, const QStringList& subKeyPaths,
                       platform::ObservingOptions options, std::shared_ptr<platform::Executor> queue,
                       ZRElementObservationTask task);
// Ends the observations of every present element, then of the key.
void removeObserverForKey(platform::Object& object, const QString& key, const QStringList& subKeyPaths);

// For a change of a to-many value (old and new values as arrays or sets; none
// or null is empty): removes the element observations of the elements that
// left and adds them for those that entered, each sub key path under
// `identifier`. Elements that are not objects are left alone; an element
// listed twice counts once.
void updateObservationsWithChange(platform::Object& object, const platform::KeyValueChange& change,
                                  const QStringList& subKeyPaths, platform::ObservingOptions options,
                                  const QString& identifier, const std::shared_ptr<platform::Executor>& queue,
                                  const ZRElementObservationTask& task);

// The sub key paths joined by "+": "name+size".
QString observationIdentifierForSubKeyPaths(const QStringList& subKeyPaths);

// The table key "%p:%@:%@" of an object, key path and identifier. A null
// target is an assertion failure ("No target"), as is an empty key path
// ("No key path").
QString keyForTarget(const platform::Object* target, const QString& keyPath, const QString& identifier);

// The registrations of an object by table key; empty when the object carries
// no table. Reading makes no table.
std::map<QString, std::shared_ptr<ZRObserverTrampoline>> observationDictionary(const platform::Object& object);
bool hasObservationDictionary(const platform::Object& object);
