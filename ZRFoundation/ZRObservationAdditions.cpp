#include "ZRFoundation/ZRObservationAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Executor.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// An object's registrations, attached to it (platform::setAssociatedValue) so
// that they go with it.
struct ObservationTable {
    std::map<QString, std::shared_ptr<ZRObserverTrampoline>> entries;
};

const char tableKey = 0;

// Guards every table and its attaching and detaching. Never held while a
// task runs or an observation starts (which may run a task).
std::mutex& tablesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ObservationTable> tableOf(const platform::Object& object)
{
    return std::static_pointer_cast<ObservationTable>(platform::associatedValue(object, &tableKey));
}

const platform::ObservingOptions newAndOld = platform::ObservingOption::New | platform::ObservingOption::Old;

// The distinct objects of a to-many value, in order.
std::vector<platform::Object*> elementsOf(const platform::Value& value)
{
    const platform::ValueArray& values = value.isSet() ? value.set().values() : value.array();
    std::vector<platform::Object*> elements;
    elements.reserve(values.size());
    for (const platform::Value& element : values) {
        platform::Object* object = element.isObject() ? element.object().get() : nullptr;
        if (object && std::find(elements.begin(), elements.end(), object) == elements.end())
            elements.push_back(object);
    }
    return elements;
}

std::vector<platform::Object*> without(const std::vector<platform::Object*>& elements,
                                       const std::vector<platform::Object*>& others)
{
    std::vector<platform::Object*> result;
    for (platform::Object* element : elements) {
        if (std::find(others.begin(), others.end(), element) == others.end())
            result.push_back(element);
    }
    return result;
}

} // namespace

QString keyForTarget(const platform::Object* target, const QString& keyPath, const QString& identifier)
{
    if (keyPath.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency, QStringLiteral("No key path"));
    if (!target)
        platform::Exception::raise(platform::Exception::InternalInconsistency, QStringLiteral("No target"));
    if (identifier.isNull())
        return platform::format(QStringLiteral("%p:%@:%@"), static_cast<const void*>(target), keyPath, nullptr);
    return platform::format(QStringLiteral("%p:%@:%@"), static_cast<const void*>(target), keyPath, identifier);
}

void addObserverForKeyPath(platform::Object& object, const QString& keyPath, platform::ObservingOptions options,
                           const QString& identifier, std::shared_ptr<platform::Executor> queue,
                           ZRObservationTask task)
{
    const QString key = keyForTarget(&object, keyPath, identifier);
    {
        std::lock_guard lock(tablesMutex());
        const auto table = tableOf(object);
        if (table && table->entries.contains(key))
            platform::Exception::raise(platform::Exception::InternalInconsistency,
                                       platform::format(QStringLiteral("Tried to add observation twice for key %@"), key));
    }
    // Outside the lock: an initial task runs from here.
    auto trampoline = ZRObserverTrampoline::create(object, keyPath, options, std::move(queue), std::move(task));
    std::shared_ptr<ZRObserverTrampoline> replaced;
    {
        std::lock_guard lock(tablesMutex());
        auto table = tableOf(object);
        if (!table) {
            table = std::make_shared<ObservationTable>();
            platform::setAssociatedValue(object, &tableKey, table);
        }
        replaced = std::exchange(table->entries[key], std::move(trampoline));
    }
    if (replaced)
        replaced->cancelObservation();
}

void addObserverForKeyPath(platform::Object& object, const QString& keyPath, ZRObservationTask task)
{
    addObserverForKeyPathOnQueueTask(object, keyPath, nullptr, std::move(task));
}

void addObserverForKeyPathIdentifierTask(platform::Object& object, const QString& keyPath,
                                         const QString& identifier, ZRObservationTask task)
{
    addObserverForKeyPath(object, keyPath, newAndOld, identifier, nullptr, std::move(task));
}

void addObserverForKeyPathOnQueueTask(platform::Object& object, const QString& keyPath,
                                      std::shared_ptr<platform::Executor> queue, ZRObservationTask task)
{
    addObserverForKeyPath(object, keyPath, newAndOld, QString(), std::move(queue), std::move(task));
}

void removeObserverForKeyPath(platform::Object& object, const QString& keyPath, const QString& identifier)
{
    const QString key = keyForTarget(&object, keyPath, identifier);
    std::shared_ptr<ZRObserverTrampoline> removed;
    std::shared_ptr<ObservationTable> emptied;  // released after the lock
    {
        std::lock_guard lock(tablesMutex());
        const auto table = tableOf(object);
        if (table) {
            const auto it = table->entries.find(key);
            if (it != table->entries.end()) {
                removed = std::move(it->second);
                table->entries.erase(it);
            }
        }
        if (!removed)
            platform::Exception::raise(
                platform::Exception::InternalInconsistency,
                platform::format(QStringLiteral("Tried to remove non-existent observer on %@ for token %@"), &object,
                                 key));
        if (table->entries.empty()) {
            emptied = table;
            platform::setAssociatedValue(object, &tableKey, nullptr);
        }
    }
    removed->cancelObservation();
}

QString observationIdentifierForSubKeyPaths(const QStringList& subKeyPaths)
{
    return subKeyPaths.join(QLatin1Char('+'));
}

void updateObservationsWithChange(platform::Object& /*object*/, const platform::KeyValueChange& change,
                                  const QStringList& subKeyPaths, platform::ObservingOptions options,
                                  const QString& identifier, const std::shared_ptr<platform::Executor>& queue,
                                  const ZRElementObservationTask& task)
{
    if (change.isPrior)
        return;
    const std::vector<platform::Object*> oldElements = elementsOf(change.oldValue);
    const std::vector<platform::Object*> newElements = elementsOf(change.newValue);
    for (platform::Object* element : without(oldElements, newElements)) {
        for (const QString& subKeyPath : subKeyPaths)
            removeObserverForKeyPath(*element, subKeyPath, identifier);
    }
    for (platform::Object* element : without(newElements, oldElements)) {
        for (const QString& subKeyPath : subKeyPaths) {
            addObserverForKeyPath(*element, subKeyPath, options, identifier, queue,
                                  [task, subKeyPath](platform::Object& changed, const platform::KeyValueChange& c) {
                                      task(changed, subKeyPath, c);
                                  });
        }
    }
}

void addObserverForKey(platform::Object& object, const QString& key, const QStringList& subKeyPaths,
                       platform::ObservingOptions options, std::shared_ptr<platform::Executor> queue,
                       ZRElementObservationTask task)
{
    const QString identifier = observationIdentifierForSubKeyPaths(subKeyPaths);
    // The elements are registered on the posting thread, as they enter and
    // leave; only the element tasks go to the queue. Done later on the queue,
    // an element could change before it is registered, or be registered after
    // the observation of the key was removed.
    addObserverForKeyPath(object, key, newAndOld, identifier, nullptr,
                          [subKeyPaths, options, identifier, queue, task](platform::Object& owner,
                                                                          const platform::KeyValueChange& change) {
                              updateObservationsWithChange(owner, change, subKeyPaths, options, identifier, queue,
                                                           task);
                          });
    platform::KeyValueChange present;
    present.oldValue = platform::Value(platform::ValueArray());
    present.newValue = object.valueForKey(key);
    updateObservationsWithChange(object, present, subKeyPaths, options, identifier, queue, task);
}

void removeObserverForKey(platform::Object& object, const QString& key, const QStringList& subKeyPaths)
{
    const QString identifier = observationIdentifierForSubKeyPaths(subKeyPaths);
    platform::KeyValueChange leaving;
    leaving.oldValue = object.valueForKey(key);
    leaving.newValue = platform::Value(platform::ValueArray());
    updateObservationsWithChange(object, leaving, subKeyPaths, platform::ObservingOptions(), identifier, nullptr, {});
    removeObserverForKeyPath(object, key, identifier);
}

std::map<QString, std::shared_ptr<ZRObserverTrampoline>> observationDictionary(const platform::Object& object)
{
    std::lock_guard lock(tablesMutex());
    const auto table = tableOf(object);
    return table ? table->entries : std::map<QString, std::shared_ptr<ZRObserverTrampoline>>();
}

bool hasObservationDictionary(const platform::Object& object)
{
    std::lock_guard lock(tablesMutex());
    return tableOf(object) != nullptr;
}
