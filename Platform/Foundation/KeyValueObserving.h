#pragma once

// Key-value observing: callbacks run when the value at a key path of an
// object changes.
//
//     auto token = platform::observe(photo, "album.name", ObservingOption::New | ObservingOption::Old,
//                                    [](platform::Object& photo, const platform::KeyValueChange& change) { ... });
//
// - Changes are heard from setValue() and the mutable proxies (unless the
//   class says its setters notify themselves), from setters that use
//   assignObserved(), and from willChange.../didChange... pairs.
// - Delivery is synchronous, on the thread that made the change, after it
//   (prior notices before it). An exception thrown by a callback is caught and
//   reported (reportCaughtException); the other observers are still told.
// - Key paths: every object along "a.b.c" is observed; when "a" or "b" is
//   replaced the observation moves to the new objects, and the observer hears
//   the old and new values of the whole path. Components that are to-many
//   values or collection operators end the chain: their changes are heard as
//   changes of the whole path.
// - Dependent keys (Class::keyPathsForValuesAffectingValueForKey) are observed
//   with the key, transitively; key paths among them move like any other.
// - Kinds: a setting, or for the observed to-many key itself an insertion,
//   removal or replacement: the objects inserted (new) or removed (old), with
//   their indexes for ordered keys and without for sets.
// - The token ends the observation when reset or destroyed. It holds nothing
//   strongly but its own record: an observed object may go away first (shared
//   or owned by a context), which ends its observations quietly, and the token
//   stays harmless. A callback already running on another thread may still be
//   finishing when reset() returns; a callback that uses an object which may go
//   away meanwhile holds it weakly.
// - Thread-safety: observations may be added and ended on any thread while
//   values change on others. An object must not be destroyed while another
//   thread changes it or an object on one of its observed key paths, and
//   callbacks must not wait for a thread that is changing the same object.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QFlags>
#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

enum class ObservingOption : unsigned {
    New = 0x01,      // the change carries the new value
    Old = 0x02,      // the change carries the old value
    Initial = 0x04,  // one notice at once, from observe(), with the current value as new
    Prior = 0x08,    // one more notice before each change (isPrior)
};
Q_DECLARE_FLAGS(ObservingOptions, ObservingOption)

// The change dictionary keys the platform used.
extern const QString KeyValueChangeKindKey;                  // "kind"
extern const QString KeyValueChangeNewKey;                   // "new"
extern const QString KeyValueChangeOldKey;                   // "old"
extern const QString KeyValueChangeIndexesKey;               // "indexes"
extern const QString KeyValueChangeNotificationIsPriorKey;   // "notificationIsPrior"

struct KeyValueChange {
    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    // None unless asked for; for insertions and replacements of to-many keys,
    // the objects inserted (an array for ordered keys, a set for sets).
    Value newValue;
    // None unless asked for; for removals and replacements, the objects removed.
    Value oldValue;
    // Ascending; only for changes of ordered to-many keys.
    std::vector<std::size_t> indexes;
    bool isPrior = false;

    // The dictionary form: "kind" (integer), "new", "old" (when present),
    // "indexes" (an array of integers, when present), "notificationIsPrior"
    // (true, on prior notices only).
    ValueDictionary toDictionary() const;
};

// `object` is the observed object (the start of the key path).
using ObservationCallback = std::function<void(Object& object, const KeyValueChange& change)>;

namespace detail {
class Observation;
} // namespace detail

// Ends its observation when reset or destroyed. Move-only; any thread.
class ObservationToken
{
public:
    ObservationToken() = default;
    explicit ObservationToken(std::shared_ptr<detail::Observation> observation);
    ~ObservationToken();
    ObservationToken(ObservationToken&& other) noexcept = default;
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;

    void reset();
    // True until reset; stays true when the observed object went away.
    bool isValid() const { return static_cast<bool>(m_observation); }

private:
    std::shared_ptr<detail::Observation> m_observation;
};

// Starts observing `keyPath` of `object`. With ObservingOption::Initial the
// callback runs once before observe() returns. An invalid key path on the way
// (an undefined key of an intermediate object) throws.
[[nodiscard]] ObservationToken observe(Object& object, const QString& keyPath, ObservingOptions options,
                                       ObservationCallback callback);

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::ObservingOptions)
