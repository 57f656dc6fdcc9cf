#pragma once

// The block observations registered by one owner (a controller, a task item),
// removed together when the owner is done: each registration's identifier is
// scoped by the manager ("0x...-identifier", or the manager's address alone
// when none is given), so that two managers never clash on the same object,
// key path and identifier, while one manager registering the same one twice
// is an assertion failure ("Tried to add observer twice: ...").
//
// Targets are held weakly: registrations whose target has gone ended with it
// and are skipped when the manager removes the others. The destructor removes
// every registration left (removeAllObservers()).
//
//     class PaneController {
//         ZRObservationManager m_observations;
//         ...
//         m_observations.addObserverOfObject(photo.get(), "name", [this](platform::Object&, const platform::KeyValueChange&) { refresh(); });
//     };
//
// Any thread; tasks run as ZRObservationAdditions.h says.

#include "ZRFoundation/ZRObject.h"
#include "ZRFoundation/ZRObservationAdditions.h"

#include "Platform/Foundation/KeyValueObserving.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <vector>

class ZRObservationInfo;

namespace platform {
class Executor;
}

class ZRObservationManager : public ZRObject
{
public:
    ZRObservationManager();
    ~ZRObservationManager() override;

    // Adds "observationInfos": the descriptions of the records.
    platform::ValueDictionary debugDictionary() const override;

    // "%p-%@" of the manager and the identifier; "%p" for a null identifier.
    QString identifierForInputIdentifier(const QString& identifier) const;

    // A null object ("Tried to add observer with nil target") or an empty key
    // path ("Tried to add observer with nil key path") is an assertion failure.
    void addObserverOfObject(platform::Object* object, const QString& keyPath, platform::ObservingOptions options,
                             const QString& identifier, std::shared_ptr<platform::Executor> queue,
                             ZRObservationTask task);
    // No options (changes carry no values), no identifier, posting thread.
    void addObserverOfObject(platform::Object* object, const QString& keyPath, ZRObservationTask task);

    // Removes the registration made with these arguments; one that is not
    // there raises as removeObserverForKeyPath() does. A null object does
    // nothing.
    void removeObserverOfObject(platform::Object* object, const QString& keyPath, const QString& identifier);

    // Removes every registration whose target is still there, in the order
    // they were made, and forgets all records. A registration removed behind
    // the manager's back raises once the others are removed.
    void removeAllObservers();

    std::vector<std::shared_ptr<ZRObservationInfo>> observationInfos() const;
    void setObservationInfos(std::vector<std::shared_ptr<ZRObservationInfo>> infos);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ZRObservationInfo>> m_observationInfos;
};
