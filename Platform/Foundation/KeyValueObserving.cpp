// Key-value observing.
//
// Structure. An observed object holds a pointer to its ObservationCore (null
// until first observed; the one-branch test of setters). The core maps each
// key to the registrations made on it. An Observation (what a token owns) is
// a tree of Nodes: a node observes one key of one object, registered under the
// key and under every key that affects it (dependent keys); a key path among
// the affecting ones is a dependency sub-node; the rest of the observed key
// path is a child node on the key's current value.
//
// Invariants:
//  1. A core refers to nodes weakly; a node refers to its core weakly. The
//     core lives while its object does (the object's reference is dropped when
//     the object goes) and while a pending change notice holds it.
//  2. A node's `attached`, `child` and `generation` change only under its
//     observation's mutex; an event reaches a node only while it is attached.
//  3. Lock order: an observation's mutex, then a core's mutex. No lock is held
//     while program code runs (getters, callbacks).
//  4. Change notices are paired per thread: willChange pushes a frame on the
//     thread's stack with what it found then (observers, old values); the
//     matching didChange takes the innermost frame for the same object and key
//     and delivers. A frame opened by setValue() or a proxy absorbs a pair for
//     the same object and key nested inside it (a setter that notifies by
//     itself), so that observers hear one change.

#include "Platform/Foundation/KeyValueObserving.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Property.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {

const QString KeyValueChangeKindKey = QStringLiteral("kind");
const QString KeyValueChangeNewKey = QStringLiteral("new");
const QString KeyValueChangeOldKey = QStringLiteral("old");
const QString KeyValueChangeIndexesKey = QStringLiteral("indexes");
const QString KeyValueChangeNotificationIsPriorKey = QStringLiteral("notificationIsPrior");

ValueDictionary KeyValueChange::toDictionary() const
{
    ValueDictionary dictionary;
    dictionary.emplace(KeyValueChangeKindKey, Value::integer(static_cast<int>(kind)));
    if (newValue.hasValue())
        dictionary.emplace(KeyValueChangeNewKey, newValue);
    if (oldValue.hasValue())
        dictionary.emplace(KeyValueChangeOldKey, oldValue);
    if (!indexes.empty()) {
        ValueArray array;
        array.reserve(indexes.size());
        for (std::size_t index : indexes)
            array.push_back(Value::integer(static_cast<std::int64_t>(index)));
        dictionary.emplace(KeyValueChangeIndexesKey, Value(std::move(array)));
    }
    if (isPrior)
        dictionary.emplace(KeyValueChangeNotificationIsPriorKey, Value(true));
    return dictionary;
}

namespace detail {

struct Node;
class Observation;

// Guards against dependency declarations that lead round in circles through
// other objects.
constexpr int MaxNodeDepth = 64;

struct Registration {
    std::weak_ptr<Node> node;
    const Node* identity = nullptr;
    bool mainKey = false;  // the node's own key, not one that affects it
};

using RegistrationList = std::vector<Registration>;

class ObservationCore : public std::enable_shared_from_this<ObservationCore>
{
public:
    explicit ObservationCore(Object* object) : m_object(object) {}

    // The object, held for the caller while it uses it. A shared object is
    // held by a strong reference, so that another thread cannot destroy it
    // meanwhile (and one already being destroyed counts as gone). An object
    // never owned by a shared_ptr is used as it is: such objects belong to
    // one thread at a time.
    struct Held {
        Object* object = nullptr;
        std::shared_ptr<Object> strong;
        std::shared_ptr<ObservationCore> core;  // tells whether the object went meanwhile
        explicit operator bool() const { return object != nullptr && core->alive(); }
    };
    Held hold()
    {
        std::lock_guard lock(m_mutex);
        Held held;
        if (!m_object)
            return held;
        held.core = shared_from_this();
        // The object's base is intact while m_object is set: ~Object clears it
        // under this mutex before anything of the base goes.
        const std::weak_ptr<Object> weak = m_object->weak_from_this();
        held.strong = weak.lock();
        const bool neverShared = !weak.owner_before(std::weak_ptr<Object>()) && !std::weak_ptr<Object>().owner_before(weak);
        if (held.strong || neverShared)
            held.object = m_object;
        return held;
    }

    // False once the object has gone.
    bool alive() const { return m_alive.load(std::memory_order_acquire); }

    // True while some key has registrations; tested without the lock.
    bool isObserved() const { return m_observed.load(std::memory_order_acquire); }

    std::shared_ptr<const RegistrationList> registrations(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = find(key);
        return it == m_registrations.end() ? nullptr : it->list;
    }

    // Copy on write, so that a notice takes the list with one reference count.
    void add(const QString& key, Registration registration)
    {
        std::lock_guard lock(m_mutex);
        if (!m_object)
            return;
        auto it = find(key);
        if (it == m_registrations.end())
            it = m_registrations.insert(m_registrations.end(), KeyRegistrations{key, nullptr});
        auto copy = it->list ? std::make_shared<RegistrationList>(*it->list) : std::make_shared<RegistrationList>();
        copy->push_back(std::move(registration));
        it->list = std::move(copy);
        m_observed.store(true, std::memory_order_release);
    }

    void remove(const QString& key, const Node* node)
    {
        std::lock_guard lock(m_mutex);
        const auto it = find(key);
        if (it == m_registrations.end())
            return;
        auto copy = std::make_shared<RegistrationList>();
        copy->reserve(it->list->size());
        for (const Registration& registration : *it->list) {
            if (registration.identity != node && !registration.node.expired())
                copy->push_back(registration);
        }
        if (copy->empty())
            m_registrations.erase(it);
        else
            it->list = std::move(copy);
        m_observed.store(!m_registrations.empty(), std::memory_order_release);
    }

    // The object is going: forget every registration and drop the object's
    // reference (the last one, unless a pending notice holds the core).
    // Associated values are released after the lock, while the core still
    // exists, since their destructors may end observations of this object.
    void objectGone()
    {
        std::shared_ptr<ObservationCore> self;
        std::vector<KeyRegistrations> registrations;
        std::vector<Association> associations;
        std::lock_guard lock(m_mutex);
        m_object = nullptr;
        m_alive.store(false, std::memory_order_release);
        registrations.swap(m_registrations);
        associations.swap(m_associations);
        m_observed.store(false, std::memory_order_release);
        self = std::move(m_self);
    }

    void setAssociated(const void* key, std::shared_ptr<void> value)
    {
        std::shared_ptr<void> old;  // released after the lock
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_associations.begin(), m_associations.end(),
                                     [key](const Association& entry) { return entry.key == key; });
        if (!m_object) {
            old = std::move(value);  // the object is going: keep nothing
        } else if (it != m_associations.end()) {
            old = std::exchange(it->value, std::move(value));
            if (!it->value)
                m_associations.erase(it);
        } else if (value) {
            m_associations.push_back(Association{key, std::move(value)});
        }
    }

    std::shared_ptr<void> associated(const void* key)
    {
        std::lock_guard lock(m_mutex);
        for (const Association& entry : m_associations) {
            if (entry.key == key)
                return entry.value;
        }
        return nullptr;
    }

    std::shared_ptr<ObservationCore> m_self;

private:
    // Objects have observers on a few keys each: a short list scans faster
    // than a hash.
    struct KeyRegistrations {
        QString key;
        std::shared_ptr<const RegistrationList> list;
    };

    struct Association {
        const void* key;
        std::shared_ptr<void> value;
    };

    std::vector<KeyRegistrations>::iterator find(const QString& key)
    {
        return std::find_if(m_registrations.begin(), m_registrations.end(),
                            [&key](const KeyRegistrations& entry) { return entry.key == key; });
    }

    std::mutex m_mutex;
    Object* m_object;
    std::vector<KeyRegistrations> m_registrations;
    std::vector<Association> m_associations;
    std::atomic<bool> m_observed{false};
    std::atomic<bool> m_alive{true};
};

struct ObjectAccess {
    static ObservationCore* rawCore(const Object& object)
    {
        return object.m_observation.load(std::memory_order_acquire);
    }

    // The object's core, made on first use.
    static std::shared_ptr<ObservationCore> core(Object& object)
    {
        ObservationCore* existing = object.m_observation.load(std::memory_order_acquire);
        if (!existing) {
            auto fresh = std::make_shared<ObservationCore>(&object);
            fresh->m_self = fresh;
            if (object.m_observation.compare_exchange_strong(existing, fresh.get(), std::memory_order_acq_rel))
                return fresh;
            fresh->m_self.reset();  // another thread was first; `existing` is its core
        }
        return existing->shared_from_this();
    }
};

struct Node : std::enable_shared_from_this<Node> {
    std::weak_ptr<Observation> observation;
    std::weak_ptr<ObservationCore> core;
    const Object* object = nullptr;  // identity only: where the node was made
    Node* parent = nullptr;
    bool isDependency = false;  // of the parent's key (else the parent's next component)
    bool inMainChain = false;   // on the observed path itself, not in a dependency
    QString key;
    QStringList rest;
    QString path;  // key and rest joined, for the cycle guard
    std::vector<QString> triggers;
    std::vector<std::shared_ptr<Node>> dependencies;

    // Changed under the observation's mutex; `attached` also read without it.
    std::shared_ptr<Node> child;
    std::atomic<bool> attached{false};
    std::uint64_t generation = 0;
    // Whether an event here makes a node above move its child (a dependency
    // on the way up whose parent has a child).
    bool movesAncestors = false;
    // Whether an event here has anything to redo, which needs the lock.
    bool movesSomething() const;
};

namespace {

bool opensChain(const QStringList& rest)
{
    return !rest.isEmpty() && !rest.first().startsWith(QLatin1Char('@'));
}

} // namespace

bool Node::movesSomething() const
{
    return movesAncestors || opensChain(rest);
}

namespace {

void detachTree(Node& node)
{
    node.attached.store(false, std::memory_order_release);
    if (auto core = node.core.lock()) {
        for (const QString& trigger : node.triggers)
            core->remove(trigger, &node);
    }
    for (const auto& dependency : node.dependencies)
        detachTree(*dependency);
    if (node.child)
        detachTree(*node.child);
}

void attachTree(Node& node)
{
    node.attached.store(true, std::memory_order_release);
    for (const auto& dependency : node.dependencies)
        attachTree(*dependency);
    if (node.child)
        attachTree(*node.child);
}

struct BuildContext {
    std::shared_ptr<Observation> observation;
    // Dependency nodes above the one being built: (object, key path).
    std::vector<std::pair<const Object*, QString>> ancestors;
    int depth = 0;
};

std::shared_ptr<Node> buildNode(BuildContext& context, Object& object, QStringList path, Node* parent,
                                bool isDependency, bool inMainChain)
{
    auto node = std::make_shared<Node>();
    node->observation = context.observation;
    node->object = &object;
    node->parent = parent;
    node->isDependency = isDependency;
    node->inMainChain = inMainChain;
    node->movesAncestors =
        parent && ((isDependency && opensChain(parent->rest)) || parent->movesAncestors);
    if (isDependency)
        node->path = path.join(QLatin1Char('.'));
    node->key = path.takeFirst();
    node->rest = std::move(path);
    if (node->key.startsWith(QLatin1Char('@')))
        return node;  // a collection operator: nothing of its own to observe

    try {
        auto core = ObjectAccess::core(object);
        node->core = core;

        // The key and, transitively, the keys that affect it.
        const Class& cls = object.objectClass();
        node->triggers.push_back(node->key);
        std::vector<QString> pending{node->key};
        while (!pending.empty()) {
            const QString key = std::move(pending.back());
            pending.pop_back();
            for (const QString& affecting : cls.keyPathsForValuesAffectingValueForKey(key)) {
                if (!affecting.contains(QLatin1Char('.'))) {
                    if (std::find(node->triggers.begin(), node->triggers.end(), affecting) == node->triggers.end()) {
                        node->triggers.push_back(affecting);
                        pending.push_back(affecting);
                    }
                    continue;
                }
                const std::pair<const Object*, QString> identity{&object, affecting};
                if (context.depth >= MaxNodeDepth
                    || std::find(context.ancestors.begin(), context.ancestors.end(), identity)
                           != context.ancestors.end())
                    continue;
                context.ancestors.push_back(identity);
                ++context.depth;
                node->dependencies.push_back(
                    buildNode(context, object, affecting.split(QLatin1Char('.')), node.get(), true, false));
                --context.depth;
                context.ancestors.pop_back();
            }
        }
        for (const QString& trigger : node->triggers)
            core->add(trigger, Registration{node, node.get(), trigger == node->key});

        if (opensChain(node->rest) && context.depth < MaxNodeDepth) {
            const Value next = object.valueForKey(node->key);
            if (Object* nextObject = next.object().get()) {
                ++context.depth;
                node->child = buildNode(context, *nextObject, node->rest, node.get(), false, inMainChain);
                --context.depth;
            }
        }
    } catch (...) {
        detachTree(*node);
        throw;
    }
    return node;
}

} // namespace

class Observation : public std::enable_shared_from_this<Observation>
{
public:
    Observation(const std::shared_ptr<ObservationCore>& rootCore, QString keyPath, ObservingOptions options,
                ObservationCallback callback)
        : m_rootCore(rootCore)
        , m_rootIdentity(rootCore.get())
        , m_keyPath(std::move(keyPath))
        , m_components(m_keyPath.split(QLatin1Char('.')))
        , m_options(options)
        , m_callback(std::move(callback))
    {
    }

    const QString& keyPath() const { return m_keyPath; }
    ObservingOptions options() const { return m_options; }
    bool isActive() const { return m_active.load(std::memory_order_acquire); }

    ObservationCore::Held rootObject() const
    {
        auto core = m_rootCore.lock();
        return core ? core->hold() : ObservationCore::Held();
    }
    // For comparison only.
    const ObservationCore* rootIdentity() const { return m_rootIdentity; }

    void start(Object& object)
    {
        BuildContext context{shared_from_this(), {}, 0};
        auto root = buildNode(context, object, m_components, nullptr, false, true);
        std::lock_guard lock(mutex);
        m_root = std::move(root);
        attachTree(*m_root);
    }

    void cancel()
    {
        m_active.store(false, std::memory_order_release);
        std::shared_ptr<Node> root;
        std::lock_guard lock(mutex);
        root = std::move(m_root);
        if (root)
            detachTree(*root);
    }

    // Moves the node's child to the current value of its key.
    void rebuild(const std::shared_ptr<Node>& node)
    {
        std::shared_ptr<ObservationCore> core;
        std::uint64_t generation = 0;
        BuildContext context{shared_from_this(), {}, 0};
        {
            std::lock_guard lock(mutex);
            if (!isActive() || !node->attached)
                return;
            core = node->core.lock();
            generation = ++node->generation;
            for (Node* n = node.get(); n; n = n->parent) {
                ++context.depth;
                if (n->isDependency)
                    context.ancestors.emplace_back(n->object, n->path);
            }
        }
        const ObservationCore::Held object = core ? core->hold() : ObservationCore::Held();
        std::shared_ptr<Node> fresh;
        if (object && opensChain(node->rest)) {
            try {
                const Value next = object.object->valueForKey(node->key);
                if (Object* nextObject = next.object().get())
                    fresh = buildNode(context, *nextObject, node->rest, node.get(), false, node->inMainChain);
            } catch (const std::exception& e) {
                reportCaughtException(e, where());
            } catch (...) {
                reportCaughtUnknownException(where());
            }
        }
        std::shared_ptr<Node> old;
        std::lock_guard lock(mutex);
        if (!isActive() || !node->attached || node->generation != generation) {
            if (fresh)
                detachTree(*fresh);
            return;
        }
        old = std::exchange(node->child, fresh);
        if (old)
            detachTree(*old);
        if (fresh)
            attachTree(*fresh);
    }

    // The value at the observed key path, or None when reading it threw.
    Value currentValue(Object& root) const
    {
        try {
            // Component by component, as valueForKeyPath() does, without
            // splitting the path again each time.
            Value value = root.valueForKey(m_components.first());
            for (qsizetype i = 1; i < m_components.size(); ++i) {
                if (m_components[i].startsWith(QLatin1Char('@')))
                    return valueForKeyPath(value, m_components.mid(i).join(QLatin1Char('.')));
                value = valueForKey(value, m_components[i]);
            }
            return value;
        } catch (const std::exception& e) {
            reportCaughtException(e, where());
        } catch (...) {
            reportCaughtUnknownException(where());
        }
        return Value();
    }

    void deliver(Object& root, const KeyValueChange& change) const
    {
        if (!isActive())
            return;
        try {
            m_callback(root, change);
        } catch (const std::exception& e) {
            reportCaughtException(e, where());
        } catch (...) {
            reportCaughtUnknownException(where());
        }
    }

    QString where() const { return QStringLiteral("observer of %1").arg(m_keyPath); }

    std::mutex mutex;  // guards the node tree

private:
    std::weak_ptr<ObservationCore> m_rootCore;
    const ObservationCore* m_rootIdentity;
    QString m_keyPath;
    QStringList m_components;
    ObservingOptions m_options;
    ObservationCallback m_callback;
    std::atomic<bool> m_active{true};
    std::shared_ptr<Node> m_root;
};

namespace {

// One observation's share of a change notice.
struct Pending {
    std::shared_ptr<Observation> observation;
    std::vector<std::shared_ptr<Node>> rebuild;
    bool direct = false;  // the change is of the observed key itself
    ObservationCore::Held root;
    Value oldValue;
    KeyValueChange change;  // filled in when the change is done
};

struct Frame {
    std::shared_ptr<ObservationCore> core;
    QString key;
    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    std::vector<std::size_t> indexes;
    bool setMutation = false;
    SetMutationKind mutation = SetMutationKind::Set;
    ValueSet setObjects;      // as given
    bool automatic = false;   // opened by setValue() or a proxy
    int absorbed = 0;
    std::vector<Pending> pending;
};

thread_local std::vector<Frame> t_frames;
// Spare pending lists, so that a change notice in the steady state allocates nothing.
thread_local std::vector<std::vector<Pending>> t_spareLists;

std::vector<Pending> takePendingList()
{
    auto& spare = t_spareLists;
    if (spare.empty())
        return {};
    std::vector<Pending> list = std::move(spare.back());
    spare.pop_back();
    return list;
}

void givePendingListBack(std::vector<Pending>&& list)
{
    list.clear();
    auto& spare = t_spareLists;
    if (spare.size() < 16 && list.capacity() > 0)
        spare.push_back(std::move(list));
}

std::vector<Frame>::iterator innermostFrame(ObservationCore* core, const QString& key)
{
    auto& frames = t_frames;
    for (auto it = frames.end(); it != frames.begin();) {
        --it;
        if (it->core.get() == core && it->key == key)
            return it;
    }
    return frames.end();
}

void addOnce(std::vector<std::shared_ptr<Node>>& nodes, std::shared_ptr<Node> node)
{
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        nodes.push_back(std::move(node));
}

// The elements at `indexes` of an ordered to-many value, through the
// property's accessors when it has them.
ValueArray elementsAt(Object& object, const QString& key, const std::vector<std::size_t>& indexes)
{
    ValueArray elements;
    elements.reserve(indexes.size());
    const Property* property = object.objectClass().propertyForKey(key);
    if (property && property->count && property->objectAt) {
        const std::size_t count = property->count(object, *property);
        for (std::size_t index : indexes) {
            if (index < count)
                elements.push_back(property->objectAt(object, *property, index));
        }
        return elements;
    }
    const Value all = object.valueForKey(key);
    for (std::size_t index : indexes) {
        if (index < all.count())
            elements.push_back(all.at(index));
    }
    return elements;
}

template <class F>
Value catching(const Observation& observation, F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        reportCaughtException(e, observation.where());
    } catch (...) {
        reportCaughtUnknownException(observation.where());
    }
    return Value();
}

} // namespace

} // namespace detail

using detail::Frame;
using detail::Pending;

void Object::willChangeSlow(const QString& key, KeyValueChangeKind kind, const std::vector<std::size_t>* indexes,
                            const ValueSet* setObjects, bool automatic, SetMutationKind mutation)
{
    detail::ObservationCore* raw = m_observation.load(std::memory_order_acquire);
    if (!raw)
        return;
    auto& frames = detail::t_frames;
    const auto open = detail::innermostFrame(raw, key);
    if (open != frames.end() && open->automatic) {
        ++open->absorbed;
        return;
    }
    // Once observed, then no longer: nothing to pair with the didChange,
    // which finds no frame for this object and key either, unless one is
    // already open (then this notice must nest inside it).
    if (open == frames.end() && !raw->isObserved())
        return;

    Frame frame;
    frame.core = raw->shared_from_this();
    frame.pending = detail::takePendingList();
    frame.key = key;
    frame.kind = kind;
    frame.automatic = automatic;
    if (indexes)
        frame.indexes = *indexes;
    if (setObjects) {
        frame.setMutation = true;
        frame.mutation = mutation;
        frame.setObjects = *setObjects;
        frame.kind = mutation == SetMutationKind::Union   ? KeyValueChangeKind::Insertion
                     : mutation == SetMutationKind::Set   ? KeyValueChangeKind::Setting
                                                          : KeyValueChangeKind::Removal;
    }

    // Who is listening, and what each must redo once the change is made.
    if (auto registrations = frame.core->registrations(key)) {
        for (const detail::Registration& registration : *registrations) {
            auto node = registration.node.lock();
            auto observation = node ? node->observation.lock() : nullptr;
            if (!observation || !observation->isActive())
                continue;
            Pending* pending = nullptr;
            for (Pending& p : frame.pending) {
                if (p.observation == observation)
                    pending = &p;
            }
            const bool direct = registration.mainKey && node->inMainChain && node->rest.isEmpty();
            if (!node->movesSomething()) {
                // A single key observed by itself: nothing to lock for.
                if (!node->attached.load(std::memory_order_acquire))
                    continue;
                if (!pending) {
                    pending = &frame.pending.emplace_back();
                    pending->observation = std::move(observation);
                }
                pending->direct = pending->direct || direct;
                continue;
            }
            std::lock_guard lock(observation->mutex);
            if (!node->attached.load(std::memory_order_relaxed))
                continue;
            if (!pending) {
                pending = &frame.pending.emplace_back();
                pending->observation = observation;
            }
            if (detail::opensChain(node->rest))
                detail::addOnce(pending->rebuild, node);
            pending->direct = pending->direct || direct;
            for (detail::Node* n = node.get(); n->parent; n = n->parent) {
                if (n->isDependency && detail::opensChain(n->parent->rest))
                    detail::addOnce(pending->rebuild, n->parent->shared_from_this());
            }
        }
    }

    if (!frame.pending.empty()) {
        const bool collection = frame.kind != KeyValueChangeKind::Setting;
        bool directOldReady = false;
        Value directOld;
        for (Pending& pending : frame.pending) {
            detail::Observation& observation = *pending.observation;
            const ObservingOptions options = observation.options();
            if (observation.rootIdentity() == raw) {
                // Alive, since it is changing; held while observers run, in
                // case one of them lets go of it.
                pending.root.object = this;
                pending.root.strong = weak_from_this().lock();
                pending.root.core = frame.core;
            } else {
                pending.root = observation.rootObject();
            }
            if (!pending.root)
                continue;
            Object& root = *pending.root.object;
            const bool directCollection = pending.direct && collection;
            if (directCollection && frame.setMutation && !directOldReady) {
                // What the mutation really adds or removes, from the set as it is now.
                const ValueSet current = detail::catching(observation, [&] {
                    return Value(fromValue<ValueSet>(valueForKey(key)));
                }).set();
                ValueSet effective;
                for (const Value& element : frame.mutation == SetMutationKind::Intersect ? current : frame.setObjects) {
                    const bool inCurrent = current.contains(element);
                    const bool inGiven = frame.setObjects.contains(element);
                    if ((frame.mutation == SetMutationKind::Union && !inCurrent)
                        || (frame.mutation == SetMutationKind::Minus && inCurrent)
                        || (frame.mutation == SetMutationKind::Intersect && !inGiven))
                        effective.insert(element);
                }
                frame.setObjects = std::move(effective);
                directOld = Value(frame.setObjects);
                directOldReady = true;
            }
            if (!(options & ObservingOption::Old) && !(options & ObservingOption::Prior))
                continue;
            if (directCollection) {
                if (frame.kind == KeyValueChangeKind::Insertion)
                    pending.oldValue = Value();
                else {
                    if (!directOldReady) {
                        directOld = detail::catching(observation, [&] {
                            return Value(detail::elementsAt(*this, key, frame.indexes));
                        });
                        directOldReady = true;
                    }
                    pending.oldValue = directOld;
                }
            } else if (options & ObservingOption::Old) {
                pending.oldValue = observation.currentValue(root);
            }
            if (options & ObservingOption::Prior) {
                KeyValueChange prior;
                prior.kind = directCollection ? frame.kind : KeyValueChangeKind::Setting;
                if (directCollection && !frame.setMutation)
                    prior.indexes = frame.indexes;
                if (options & ObservingOption::Old)
                    prior.oldValue = pending.oldValue;
                prior.isPrior = true;
                observation.deliver(root, prior);
            }
        }
    }
    frames.push_back(std::move(frame));
}

void Object::willChangeValueForKey(const QString& key, SetMutationKind mutation, const ValueSet& objects)
{
    if (hasObservationInfo())
        willChangeSlow(key, KeyValueChangeKind::Setting, nullptr, &objects, false, mutation);
}

void Object::didChangeSlow(const QString& key)
{
    auto& frames = detail::t_frames;
    const auto it = detail::innermostFrame(m_observation.load(std::memory_order_acquire), key);
    if (it == frames.end())
        return;  // nobody observed when the change began
    if (it->absorbed > 0) {
        --it->absorbed;
        return;
    }
    Frame frame = std::move(*it);
    frames.erase(it);
    if (frame.pending.empty()) {
        detail::givePendingListBack(std::move(frame.pending));
        return;
    }

    // Move observations along replaced objects, then work out every change
    // before telling anyone, so that all observers hear this change.
    const bool collection = frame.kind != KeyValueChangeKind::Setting;
    bool directNewReady = false;
    Value directNew;
    for (Pending& pending : frame.pending) {
        detail::Observation& observation = *pending.observation;
        if (!pending.root || !observation.isActive())
            continue;
        for (const auto& node : pending.rebuild)
            observation.rebuild(node);
        const ObservingOptions options = observation.options();
        const bool directCollection = pending.direct && collection;
        KeyValueChange& change = pending.change;
        change.kind = directCollection ? frame.kind : KeyValueChangeKind::Setting;
        if (directCollection && !frame.setMutation)
            change.indexes = frame.indexes;
        if (options & ObservingOption::Old)
            change.oldValue = std::move(pending.oldValue);
        if (!(options & ObservingOption::New))
            continue;
        if (!directCollection) {
            change.newValue = observation.currentValue(*pending.root.object);
        } else if (frame.kind != KeyValueChangeKind::Removal) {
            if (!directNewReady) {
                directNew = frame.setMutation ? Value(frame.setObjects) : detail::catching(observation, [&] {
                    return Value(detail::elementsAt(*this, key, frame.indexes));
                });
                directNewReady = true;
            }
            change.newValue = directNew;
        }
    }
    for (Pending& pending : frame.pending) {
        // An observer before this one may have destroyed an object never
        // owned by a shared_ptr.
        if (pending.root)
            pending.observation->deliver(*pending.root.object, pending.change);
    }
    detail::givePendingListBack(std::move(frame.pending));
}

void Object::abandonChange(const QString& key)
{
    auto& frames = detail::t_frames;
    const auto it = detail::innermostFrame(m_observation.load(std::memory_order_acquire), key);
    if (it == frames.end())
        return;
    if (it->absorbed > 0) {
        --it->absorbed;
        return;
    }
    detail::givePendingListBack(std::move(it->pending));
    frames.erase(it);
}

void setAssociatedValue(Object& object, const void* key, std::shared_ptr<void> value)
{
    if (!value && !object.hasObservationInfo())
        return;
    detail::ObjectAccess::core(object)->setAssociated(key, std::move(value));
}

std::shared_ptr<void> associatedValue(const Object& object, const void* key)
{
    detail::ObservationCore* core = detail::ObjectAccess::rawCore(object);
    return core ? core->associated(key) : nullptr;
}

void Object::endObservations()
{
    if (detail::ObservationCore* core = m_observation.exchange(nullptr, std::memory_order_acq_rel))
        core->objectGone();
}

ObservationToken::ObservationToken(std::shared_ptr<detail::Observation> observation)
    : m_observation(std::move(observation))
{
}

ObservationToken::~ObservationToken()
{
    reset();
}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_observation = std::move(other.m_observation);
    }
    return *this;
}

void ObservationToken::reset()
{
    if (auto observation = std::move(m_observation))
        observation->cancel();
}

ObservationToken observe(Object& object, const QString& keyPath, ObservingOptions options,
                         ObservationCallback callback)
{
    PLATFORM_ASSERT(!keyPath.isEmpty() && !keyPath.split(QLatin1Char('.')).contains(QString()));
    PLATFORM_ASSERT(callback);
    auto observation = std::make_shared<detail::Observation>(detail::ObjectAccess::core(object), keyPath, options,
                                                             std::move(callback));
    observation->start(object);
    ObservationToken token(observation);
    if (options & ObservingOption::Initial) {
        KeyValueChange change;
        if (options & ObservingOption::New)
            change.newValue = object.valueForKeyPath(keyPath);
        observation->deliver(object, change);
    }
    return token;
}

} // namespace platform
