// Managed objects and the edits of the object graph.
//
// Invariants, kept by GraphEditor:
//  1. For a relationship r with inverse i, b is among a's r exactly when a is
//     among b's i (a to-one side holding the one object). Every edit changes
//     both sides before observers hear "did"; only setPrimitiveValue() on a
//     relationship and the NoAction and Deny delete rules leave a side behind.
//  2. Related objects belong to one context and are of the relationship's
//     destination entity or one of its subentities (so a generated getter's
//     static_cast to the destination's class is sound: binding makes each
//     entity's class a subclass of its superentities' classes).
//  3. A change is recorded (recordChange) before any member changes, so the
//     snapshot taken on an object's first change holds its saved values.
//  4. Every touched object that is observed hears "will" before any member
//     changes and "did" once all have changed, in reverse order.
#include "Platform/ObjectStore/ManagedObject.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ValueConversion.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityBinding_p.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectArena_p.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <algorithm>

namespace platform {

namespace {

// Set by the context around a factory call, read by ManagedObject().
struct Construction {
    ManagedObjectContext* context = nullptr;
    const EntityDescription* entity = nullptr;
    detail::ObjectArena* arena = nullptr;
    const detail::EntityBinding* binding = nullptr;
};
thread_local Construction t_construction;

// Change notices to the objects that one edit touches: every "will" before
// the edit, the "did"s after it in reverse order. Only objects that have been
// observed are noted.
class Notices
{
public:
    enum class Kind : std::uint8_t { Setting, Insertion, Removal };

    void add(ManagedObject* object, const QString& key, Kind kind, ManagedObject* member = nullptr)
    {
        if (!object || !object->hasObservationInfo())
            return;
        PLATFORM_ASSERT(m_count < Capacity);
        m_notices[m_count++] = Notice{object, &key, kind, member};
    }

    void willChange()
    {
        for (int i = 0; i < m_count; ++i) {
            Notice& n = m_notices[i];
            if (n.kind == Kind::Setting)
                n.object->willChangeValueForKey(*n.key);
            else
                n.object->willChangeValueForKey(*n.key, mutation(n), members(n));
        }
    }

    void didChange()
    {
        for (int i = m_count - 1; i >= 0; --i) {
            Notice& n = m_notices[i];
            if (n.kind == Kind::Setting)
                n.object->didChangeValueForKey(*n.key);
            else
                n.object->didChangeValueForKey(*n.key, mutation(n), members(n));
        }
    }

private:
    static constexpr int Capacity = 6;
    struct Notice {
        ManagedObject* object;
        const QString* key;
        Kind kind;
        ManagedObject* member;
    };
    static SetMutationKind mutation(const Notice& n)
    {
        return n.kind == Kind::Insertion ? SetMutationKind::Union : SetMutationKind::Minus;
    }
    static ValueSet members(const Notice& n) { return ValueSet{Value::fromObject(n.member)}; }

    Notice m_notices[Capacity];
    int m_count = 0;
};

// Sets of objects compare by identity; pointers sorted, so that large sets
// do not compare element by element against each other.
bool sameObjects(const Value& a, const Value& b)
{
    const auto pointers = [](const Value& v) {
        std::vector<const Object*> result;
        for (const Value& element : v.set())
            result.push_back(element.object().get());
        std::sort(result.begin(), result.end());
        return result;
    };
    return a.set().size() == b.set().size() && pointers(a) == pointers(b);
}

bool sameValue(const detail::PropertyAccess& access, const Value& a, const Value& b)
{
    if (access.isToMany())
        return sameObjects(a, b);
    if (access.relationship)
        return a.object().get() == b.object().get();
    return a == b;
}

bool holdsValue(const detail::PropertyAccess& access, const Value& v)
{
    return access.isToMany() ? v.set().size() > 0 : v.hasValue();
}

// Objects that left the context (deleted and saved, or let go) are never
// touched: unlinking them changes only the side that is still here.
void touchIfAny(ManagedObject* object)
{
    if (detail::GraphEditor::isLive(object))
        detail::GraphEditor::touch(*object);
}

ManagedObject* graphLiveOrNull(ManagedObject* object)
{
    return detail::GraphEditor::isLive(object) ? object : nullptr;
}

} // namespace

// ---- raw access and graph edits

namespace detail {

ManagedObject* GraphEditor::construct(ManagedObjectContext& context, const EntityDescription& entity,
                                      const EntityBinding& binding)
{
    struct Reset {
        ~Reset() { t_construction = Construction(); }
    } reset;
    t_construction = Construction{&context, &entity, context.m_arena.get(), &binding};
    ManagedObject* object = binding.objectClass->managedObjectFactory()();
    if (binding.hasGenericStorage()) {
        auto extra = std::make_unique<ObjectExtra>();
        extra->values.resize(binding.genericValues);
        extra->toOnes.resize(binding.genericToOnes, nullptr);
        extra->toManys.resize(binding.genericToManys);
        for (const PropertyAccess& access : binding.properties) {
            if (access.attribute && !access.slot)
                extra->values[access.genericIndex] = access.attribute->defaultValue();
        }
        object->m_extra = std::move(extra);
    }
    return object;
}

void GraphEditor::touch(ManagedObject& object)
{
    if (!(object.m_state & (ManagedObject::PendingInsert | ManagedObject::PendingUpdate)))
        object.recordChange();
}

const PropertyAccess& GraphEditor::access(const ManagedObject& object, std::uint32_t index)
{
    return object.m_entity->binding().properties[index];
}

Value GraphEditor::storedValue(const ManagedObject& object, const PropertyAccess& access)
{
    auto& mutableObject = const_cast<ManagedObject&>(object);
    if (access.attribute) {
        if (access.slot)
            return access.slot->value(object);
        return object.m_extra->values[access.genericIndex];
    }
    if (access.relationship->isToMany())
        return Value(toMany(mutableObject, access).toValueSet());
    return Value::fromObject(toOne(mutableObject, access));
}

void GraphEditor::storeAttribute(ManagedObject& object, const PropertyAccess& access, const Value& value)
{
    storeCoercedAttribute(object, access, access.attribute->coerceValue(value));
}

void GraphEditor::storeCoercedAttribute(ManagedObject& object, const PropertyAccess& access, Value&& value)
{
    if (access.slot)
        access.slot->setValue(object, value);
    else
        object.m_extra->values[access.genericIndex] = std::move(value);
}

ManagedObject*& GraphEditor::toOne(ManagedObject& object, const PropertyAccess& access)
{
    if (access.slot)
        return *access.slot->toOneStorage(object);
    return object.m_extra->toOnes[access.genericIndex];
}

ManagedObjectSet& GraphEditor::toMany(ManagedObject& object, const PropertyAccess& access)
{
    if (access.slot)
        return *access.slot->toManyStorage(object);
    return object.m_extra->toManys[access.genericIndex];
}

bool GraphEditor::isLive(const ManagedObject* object)
{
    return object && !(object->m_state & (ManagedObject::Invalidated | ManagedObject::Unregistered));
}

void GraphEditor::loadToMany(ManagedObject& object, const PropertyAccess& access)
{
    if (Q_UNLIKELY(object.m_unloadedToManys & access.toManyBit))
        object.fireToManyFault(access.property->index());
}

std::vector<ManagedObject*> GraphEditor::related(ManagedObject& object, const PropertyAccess& access)
{
    if (access.relationship->isToMany()) {
        loadToMany(object, access);
        return toMany(object, access).objects();
    }
    ManagedObject* target = toOne(object, access);
    return target ? std::vector<ManagedObject*>{target} : std::vector<ManagedObject*>{};
}

namespace {

void checkTarget(const ManagedObject& source, const PropertyAccess& access, const ManagedObject* target)
{
    if (!target)
        return;
    const RelationshipDescription& relationship = *access.relationship;
    if (target->managedObjectContext() != source.managedObjectContext() || !target->managedObjectContext()) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("Illegal attempt to establish a relationship '%1' between objects in "
                                       "different contexts (source = %2, destination = %3)")
                            .arg(relationship.name(), source.shortDescription(), target->shortDescription()));
    }
    if (!target->entity()->isKindOfEntity(*relationship.destinationEntity())) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("Unacceptable type of value for %1 relationship: property = \"%2\"; "
                                       "desired type = %3; given type = %4")
                            .arg(relationship.isToMany() ? QStringLiteral("to-many") : QStringLiteral("to-one"),
                                 relationship.name(), relationship.destinationEntity()->name(),
                                 target->entity()->name()));
    }
}

} // namespace

void GraphEditor::setToOne(ManagedObject& source, const PropertyAccess& access, ManagedObject* target)
{
    checkTarget(source, access, target);
    const RelationshipDescription& relationship = *access.relationship;
    ManagedObject* const stored = toOne(source, access);
    if (stored == target)
        return;
    ManagedObject* old = graphLiveOrNull(stored);
    const RelationshipDescription* inverse = relationship.inverseRelationship();

    // The to-many sides that change are loaded before they change.
    if (inverse && inverse->isToMany()) {
        if (old)
            loadToMany(*old, GraphEditor::access(*old, inverse->index()));
        if (target)
            loadToMany(*target, GraphEditor::access(*target, inverse->index()));
    }

    // One-to-one: the target's present partner loses it.
    ManagedObject* partner = nullptr;
    if (inverse && target && !inverse->isToMany())
        partner = graphLiveOrNull(toOne(*target, GraphEditor::access(*target, inverse->index())));

    touchIfAny(&source);
    touchIfAny(old);
    touchIfAny(target);
    touchIfAny(partner);

    Notices notices;
    notices.add(&source, relationship.name(), Notices::Kind::Setting);
    if (inverse) {
        const auto kind = [&](bool adding) {
            return !inverse->isToMany() ? Notices::Kind::Setting
                   : adding             ? Notices::Kind::Insertion
                                        : Notices::Kind::Removal;
        };
        notices.add(old, inverse->name(), kind(false), &source);
        notices.add(target, inverse->name(), kind(true), &source);
        notices.add(partner, relationship.name(), Notices::Kind::Setting);
    }
    notices.willChange();

    toOne(source, access) = target;
    if (inverse) {
        if (old) {
            const PropertyAccess& oldInverse = GraphEditor::access(*old, inverse->index());
            if (inverse->isToMany())
                toMany(*old, oldInverse).remove(&source);
            else if (toOne(*old, oldInverse) == &source)
                toOne(*old, oldInverse) = nullptr;
        }
        if (target) {
            const PropertyAccess& targetInverse = GraphEditor::access(*target, inverse->index());
            if (inverse->isToMany())
                toMany(*target, targetInverse).insert(&source);
            else
                toOne(*target, targetInverse) = &source;
        }
        if (partner)
            toOne(*partner, GraphEditor::access(*partner, relationship.index())) = nullptr;
    }

    notices.didChange();
    if (inverse && inverse->isToMany()) {
        if (old)
            old->toManyRelationshipDidChange(*inverse, &source, false);
        if (target)
            target->toManyRelationshipDidChange(*inverse, &source, true);
    }
}

void GraphEditor::addToMany(ManagedObject& source, const PropertyAccess& access, ManagedObject* target,
                            bool notifyOwnKey)
{
    PLATFORM_ASSERT(target);
    checkTarget(source, access, target);
    const RelationshipDescription& relationship = *access.relationship;
    loadToMany(source, access);
    if (toMany(source, access).contains(target))
        return;
    const RelationshipDescription* inverse = relationship.inverseRelationship();

    // Many-to-one: the target leaves its present owner.
    ManagedObject* owner = nullptr;
    if (inverse && !inverse->isToMany()) {
        owner = graphLiveOrNull(toOne(*target, GraphEditor::access(*target, inverse->index())));
        if (owner)
            loadToMany(*owner, GraphEditor::access(*owner, relationship.index()));
    } else if (inverse) {
        loadToMany(*target, GraphEditor::access(*target, inverse->index()));
    }

    touchIfAny(&source);
    touchIfAny(target);
    touchIfAny(owner);

    Notices notices;
    if (notifyOwnKey)
        notices.add(&source, relationship.name(), Notices::Kind::Insertion, target);
    if (inverse) {
        notices.add(target, inverse->name(),
                    inverse->isToMany() ? Notices::Kind::Insertion : Notices::Kind::Setting, &source);
        notices.add(owner, relationship.name(), Notices::Kind::Removal, target);
    }
    notices.willChange();

    toMany(source, access).insertNew(target);
    if (inverse) {
        const PropertyAccess& targetInverse = GraphEditor::access(*target, inverse->index());
        if (inverse->isToMany())
            toMany(*target, targetInverse).insert(&source);
        else
            toOne(*target, targetInverse) = &source;
        if (owner)
            toMany(*owner, GraphEditor::access(*owner, relationship.index())).remove(target);
    }

    notices.didChange();
    source.toManyRelationshipDidChange(relationship, target, true);
    if (inverse && inverse->isToMany())
        target->toManyRelationshipDidChange(*inverse, &source, true);
    if (owner)
        owner->toManyRelationshipDidChange(relationship, target, false);
}

void GraphEditor::removeFromToMany(ManagedObject& source, const PropertyAccess& access, ManagedObject* target,
                                   bool notifyOwnKey)
{
    if (!target)
        return;
    loadToMany(source, access);
    if (!toMany(source, access).contains(target))
        return;
    const RelationshipDescription& relationship = *access.relationship;
    const bool targetLive = isLive(target);
    const RelationshipDescription* inverse = targetLive ? relationship.inverseRelationship() : nullptr;
    if (inverse && inverse->isToMany())
        loadToMany(*target, GraphEditor::access(*target, inverse->index()));

    touchIfAny(&source);
    touchIfAny(target);

    Notices notices;
    if (notifyOwnKey)
        notices.add(&source, relationship.name(), Notices::Kind::Removal, target);
    if (inverse) {
        notices.add(target, inverse->name(),
                    inverse->isToMany() ? Notices::Kind::Removal : Notices::Kind::Setting, &source);
    }
    notices.willChange();

    toMany(source, access).remove(target);
    if (inverse) {
        const PropertyAccess& targetInverse = GraphEditor::access(*target, inverse->index());
        if (inverse->isToMany())
            toMany(*target, targetInverse).remove(&source);
        else if (toOne(*target, targetInverse) == &source)
            toOne(*target, targetInverse) = nullptr;
    }

    notices.didChange();
    source.toManyRelationshipDidChange(relationship, target, false);
    if (inverse && inverse->isToMany())
        target->toManyRelationshipDidChange(*inverse, &source, false);
}

void GraphEditor::setToMany(ManagedObject& source, const PropertyAccess& access,
                            const std::vector<ManagedObject*>& targets)
{
    ManagedObjectSet wanted;
    for (ManagedObject* target : targets) {
        PLATFORM_ASSERT(target);
        checkTarget(source, access, target);
        wanted.insert(target);
    }
    loadToMany(source, access);
    const ManagedObjectSet& current = toMany(source, access);
    std::vector<ManagedObject*> removals;
    for (ManagedObject* object : current) {
        if (!wanted.contains(object))
            removals.push_back(object);
    }
    std::vector<ManagedObject*> additions;
    for (ManagedObject* object : wanted) {
        if (!current.contains(object))
            additions.push_back(object);
    }
    if (removals.empty() && additions.empty())
        return;

    const QString& key = access.relationship->name();
    touchIfAny(&source);
    KeyValueChangeScope change(source, key);
    for (ManagedObject* object : removals)
        removeFromToMany(source, access, object, false);
    for (ManagedObject* object : additions)
        addToMany(source, access, object, false);
}

void GraphEditor::unlink(ManagedObject& source, const PropertyAccess& access, ManagedObject* target)
{
    if (access.relationship->isToMany())
        removeFromToMany(source, access, target, true);
    else if (toOne(source, access) == target)
        setToOne(source, access, nullptr);
}

} // namespace detail

// ---- ManagedObject

const EntityClass& ManagedObject::staticClass()
{
    static const EntityClass cls = [] {
        Property objectIDProperty;
        objectIDProperty.key = QStringLiteral("objectID");
        objectIDProperty.get = [](const Object& object, const Property&) {
            return static_cast<const ManagedObject&>(object).objectID().toValue();
        };
        return EntityClass(ClassBuilder<ManagedObject>(QStringLiteral("ManagedObject"))
                               .property(objectIDProperty)
                               .toOne<&ManagedObject::entity>(QStringLiteral("entity"))
                               .attribute<&ManagedObject::isInserted>(QStringLiteral("isInserted"))
                               .attribute<&ManagedObject::isUpdated>(QStringLiteral("isUpdated"))
                               .attribute<&ManagedObject::isDeleted>(QStringLiteral("isDeleted"))
                               .attribute<&ManagedObject::isFault>(QStringLiteral("isFault"))
                               .attribute<&ManagedObject::hasChanges>(QStringLiteral("hasChanges")),
                           &ManagedObject::makePlainObject);
    }();
    return cls;
}
PLATFORM_REGISTER_CLASS(ManagedObject);

ManagedObject* ManagedObject::makePlainObject()
{
    return new ManagedObject();
}

ManagedObject::ManagedObject()
    : m_context(t_construction.context)
    , m_entity(t_construction.entity)
{
    PLATFORM_ASSERT(m_context && m_entity);  // made by a context only
    t_construction = Construction();
}

ManagedObject::~ManagedObject() = default;

void* ManagedObject::operator new(std::size_t size)
{
    if (!t_construction.arena) {
        throw Exception(Exception::InternalInconsistency,
                        QStringLiteral("A managed object is made by its context only"));
    }
    // Learnt for preparing room for a batch (ManagedObjectContext::prepareRoomForObjects()).
    if (const detail::EntityBinding* binding = t_construction.binding;
        binding && binding->objectSize.load(std::memory_order_relaxed) != size) {
        binding->objectSize.store(static_cast<std::uint32_t>(size), std::memory_order_relaxed);
    }
    return t_construction.arena->allocate(size);
}

void ManagedObject::operator delete(ManagedObject* object, std::destroying_delete_t)
{
    // Virtual: the whole object. Its memory goes with the context's.
    object->~ManagedObject();
}

ManagedObjectContext* ManagedObject::managedObjectContext() const
{
    return (m_state & Unregistered) ? nullptr : m_context;
}

ManagedObjectID ManagedObject::objectID() const
{
    return m_store ? ManagedObjectID::permanent(*m_entity, *m_store, m_key)
                   : ManagedObjectID::temporary(*m_entity, m_key);
}

void ManagedObject::awakeFromInsert() {}
void ManagedObject::awakeFromFetch() {}
void ManagedObject::willSave() {}
void ManagedObject::didSave() {}
void ManagedObject::prepareForDeletion() {}
void ManagedObject::willTurnIntoFault() {}
void ManagedObject::didTurnIntoFault() {}
void ManagedObject::toManyRelationshipDidChange(const RelationshipDescription&, ManagedObject*, bool) {}

void ManagedObject::throwInaccessible() const
{
    throw Exception(ObjectInaccessibleException,
                    QStringLiteral("The object %1 (%2) can no longer be used: it was deleted and saved, or its "
                                   "context let it go")
                        .arg(shortDescription(), objectID().URIRepresentation().toString()));
}

void ManagedObject::fireFault() const
{
    if (m_state & Invalidated)
        throwInaccessible();
    if (m_state & Fault) {
        if (!m_store || !m_context) {
            throw Exception(ObjectInaccessibleException,
                            QStringLiteral("The fault %1 (%2) cannot be fulfilled: its context has no store")
                                .arg(shortDescription(), objectID().URIRepresentation().toString()));
        }
        m_context->fulfillFault(const_cast<ManagedObject&>(*this));
    }
}

bool ManagedObject::hasFaultForRelationshipNamed(const QString& key) const
{
    const RelationshipDescription* relationship = m_entity ? m_entity->relationshipForName(key) : nullptr;
    if (!relationship)
        return false;
    if (m_state & Fault)
        return true;
    const detail::PropertyAccess& access = m_entity->binding().properties[relationship->index()];
    return access.isToMany() && (m_unloadedToManys & access.toManyBit);
}

void ManagedObject::fireToManyFault(std::uint32_t index) const
{
    const detail::PropertyAccess& access = m_entity->binding().properties[index];
    if (!(m_unloadedToManys & access.toManyBit))
        return;
    if (!m_store || !m_context || (m_state & Invalidated)) {
        throw Exception(ObjectInaccessibleException,
                        QStringLiteral("The relationship %1 of %2 cannot be loaded: its context has no store")
                            .arg(m_entity->properties()[index]->name(), shortDescription()));
    }
    m_context->fulfillToManyFault(const_cast<ManagedObject&>(*this), access);
}

void ManagedObject::assertOwningThread() const
{
    if (m_context)
        m_context->assertOwningThread();
}

void ManagedObject::recordChange()
{
    if (m_state & (Fault | Invalidated))
        fireFault();
    if (m_state & (Deleted | Unregistered))
        return;
    if (!(m_state & (Inserted | Updated))) {
        // The first change since the object was saved or fetched: keep what was saved.
        takeSnapshot();
        m_state |= Updated;
        m_context->objectDidChangeFirstTime(*this);
    }
    if (!(m_state & (PendingInsert | PendingUpdate))) {
        m_state |= PendingUpdate;
        m_context->objectDidChangeSincePending(*this);
    }
}

void ManagedObject::takeSnapshot()
{
    if (!m_extra)
        m_extra = std::make_unique<detail::ObjectExtra>();
    // To-many relationships are not copied: their sets keep a journal from
    // here on, which gives back the saved set when asked (committedValue()).
    const auto& properties = m_entity->binding().properties;
    std::vector<Value> values;
    values.reserve(properties.size());
    for (const detail::PropertyAccess& access : properties) {
        if (access.isToMany()) {
            detail::GraphEditor::toMany(*this, access).beginJournal();
            values.emplace_back();
        } else {
            values.push_back(detail::GraphEditor::storedValue(*this, access));
        }
    }
    m_extra->committed = std::move(values);
    m_state |= HasSnapshot;
}

void ManagedObject::dropSnapshot()
{
    if (!(m_state & HasSnapshot))
        return;
    for (const detail::PropertyAccess& access : m_entity->binding().properties) {
        if (access.isToMany())
            detail::GraphEditor::toMany(*this, access).endJournal();
    }
    m_extra->committed.clear();
    m_state &= ~HasSnapshot;
}

std::vector<Value> ManagedObject::currentValues() const
{
    const auto& properties = m_entity->binding().properties;
    std::vector<Value> values;
    values.reserve(properties.size());
    for (const detail::PropertyAccess& access : properties)
        values.push_back(detail::GraphEditor::storedValue(*this, access));
    return values;
}

Value ManagedObject::currentValue(const detail::PropertyAccess& access) const
{
    return detail::GraphEditor::storedValue(*this, access);
}

Value ManagedObject::committedValue(const detail::PropertyAccess& access) const
{
    if (!(m_state & HasSnapshot))
        return currentValue(access);
    if (access.isToMany())
        return Value(detail::GraphEditor::toMany(const_cast<ManagedObject&>(*this), access).toValueSetAtJournalStart());
    return m_extra->committed[access.property->index()];
}

const detail::PropertyAccess* ManagedObject::findAccess(const QString& key) const
{
    if (!m_entity)
        return nullptr;
    const PropertyDescription* property = m_entity->propertyForName(key);
    return property ? &m_entity->binding().properties[property->index()] : nullptr;
}

const detail::PropertyAccess& ManagedObject::accessForKey(const QString& key, const char* selector) const
{
    if (const detail::PropertyAccess* access = findAccess(key))
        return *access;
    throw Exception(Exception::InvalidArgument, QStringLiteral("-[%1 %2]: the entity %3 has no property %4")
                                                    .arg(className(), QString::fromLatin1(selector),
                                                         m_entity ? m_entity->name() : QString(), key));
}

void ManagedObject::clearValues()
{
    dropSnapshot();
    for (const detail::PropertyAccess& access : m_entity->binding().properties) {
        if (access.attribute)
            detail::GraphEditor::storeCoercedAttribute(*this, access, Value());
        else if (access.relationship->isToMany())
            detail::GraphEditor::toMany(*this, access).clear();
        else
            detail::GraphEditor::toOne(*this, access) = nullptr;
    }
    if (m_extra)
        m_extra->committed.clear();
    m_state &= ~HasSnapshot;
}

ValueDictionary ManagedObject::changedValues() const
{
    ValueDictionary changes;
    if (m_state & Inserted) {
        for (const detail::PropertyAccess& access : m_entity->binding().properties) {
            Value value = currentValue(access);
            if (holdsValue(access, value))
                changes.emplace(access.property->name(), std::move(value));
        }
    } else if (m_state & HasSnapshot) {
        for (const detail::PropertyAccess& access : m_entity->binding().properties) {
            Value value = currentValue(access);
            if (!sameValue(access, value, committedValue(access)))
                changes.emplace(access.property->name(), value.hasValue() ? std::move(value) : Value::null());
        }
    }
    return changes;
}

ValueDictionary ManagedObject::committedValuesForKeys(const QStringList& keys) const
{
    ValueDictionary values;
    if (m_state & (Inserted | DeletedWhileNew))
        return values;
    if (!(m_state & HasSnapshot))
        willRead();
    for (const QString& key : keys) {
        if (const detail::PropertyAccess* access = findAccess(key)) {
            if (access->isToMany() && !(m_state & HasSnapshot))
                detail::GraphEditor::loadToMany(const_cast<ManagedObject&>(*this), *access);
            Value value = committedValue(*access);
            values.insert_or_assign(key, value.hasValue() ? std::move(value) : Value::null());
        }
    }
    return values;
}

ValueDictionary ManagedObject::committedValues() const
{
    QStringList keys;
    for (const PropertyDescription* property : m_entity->properties())
        keys += property->name();
    return committedValuesForKeys(keys);
}

Value ManagedObject::primitiveValueForKey(const QString& key) const
{
    const detail::PropertyAccess* access = findAccess(key);
    if (!access)
        return Object::valueForUndefinedKey(key);
    return currentValue(*access);
}

void ManagedObject::setPrimitiveValue(const Value& value, const QString& key)
{
    const detail::PropertyAccess* access = findAccess(key);
    if (!access) {
        Object::setValueForUndefinedKey(value, key);
        return;
    }
    if (access->attribute) {
        detail::GraphEditor::storeAttribute(*this, *access, value);
    } else if (access->relationship->isToMany()) {
        ManagedObjectSet& set = detail::GraphEditor::toMany(*this, *access);
        set.clear();
        for (const Value& element : fromValue<ValueSet>(value))
            set.insert(fromValue<ManagedObject*>(element));
    } else {
        detail::GraphEditor::toOne(*this, *access) = fromValue<ManagedObject*>(value);
    }
}

void ManagedObject::willAccessValueForKey(const QString&) const
{
    willRead();
}

void ManagedObject::didAccessValueForKey(const QString&) const {}

Value ManagedObject::valueForUndefinedKey(const QString& key) const
{
    const detail::PropertyAccess* access = findAccess(key);
    if (!access)
        return Object::valueForUndefinedKey(key);
    if (access->isToMany())
        willReadToMany(access->property->index());
    else
        willRead();
    return currentValue(*access);
}

void ManagedObject::setValue(const Value& value, const QString& key)
{
    const detail::PropertyAccess* access = findAccess(key);
    if (access && access->attribute && isScalarAttributeType(access->attribute->attributeType()) && value.hasValue()
        && !value.isNull())
        Object::setValue(access->attribute->coerceValue(value), key);
    else
        Object::setValue(value, key);
}

ManagedObject::PreparedKey::PreparedKey(const ManagedObject& object, const QString& key)
    : m_key(key)
    , m_entity(object.m_entity)
    , m_class(&object.objectClass())
    , m_access(object.findAccess(key))
    , m_property(m_class->propertyForKey(key))
{
}

void ManagedObject::setValue(const Value& value, const PreparedKey& key)
{
    // The same steps as setValue(value, key) and Object's, with both lookups done.
    if (Q_UNLIKELY(m_entity != key.m_entity || !key.m_class || &objectClass() != key.m_class)) {
        setValue(value, key.m_key);
        return;
    }
    const detail::PropertyAccess* access = key.m_access;
    if (access && access->attribute && isScalarAttributeType(access->attribute->attributeType()) && value.hasValue()
        && !value.isNull())
        setValueWithProperty(access->attribute->coerceValue(value), key.m_key, key.m_property);
    else
        setValueWithProperty(value, key.m_key, key.m_property);
}

void ManagedObject::setValueForUndefinedKey(const Value& value, const QString& key)
{
    const detail::PropertyAccess* access = findAccess(key);
    if (!access) {
        Object::setValueForUndefinedKey(value, key);
        return;
    }
    if (access->attribute) {
        Value coerced = access->attribute->coerceValue(value);
        willWrite();
        KeyValueChangeScope change(*this, key);
        detail::GraphEditor::storeCoercedAttribute(*this, *access, std::move(coerced));
    } else if (access->relationship->isToMany()) {
        willWrite();
        std::vector<ManagedObject*> targets;
        for (const Value& element : fromValue<ValueSet>(value))
            targets.push_back(fromValue<ManagedObject*>(element));
        detail::GraphEditor::setToMany(*this, *access, targets);
    } else {
        willWrite();
        detail::GraphEditor::setToOne(*this, *access, fromValue<ManagedObject*>(value));
    }
}

void ManagedObject::setToOneRelationship(std::uint32_t index, ManagedObject* object)
{
    willWrite();
    detail::GraphEditor::setToOne(*this, detail::GraphEditor::access(*this, index), object);
}

void ManagedObject::setToManyRelationship(std::uint32_t index, const std::vector<ManagedObject*>& objects)
{
    willWrite();
    detail::GraphEditor::setToMany(*this, detail::GraphEditor::access(*this, index), objects);
}

void ManagedObject::addToManyRelationshipObject(std::uint32_t index, ManagedObject* object)
{
    willWrite();
    detail::GraphEditor::addToMany(*this, detail::GraphEditor::access(*this, index), object, true);
}

void ManagedObject::removeToManyRelationshipObject(std::uint32_t index, ManagedObject* object)
{
    willWrite();
    detail::GraphEditor::removeFromToMany(*this, detail::GraphEditor::access(*this, index), object, true);
}

QString ManagedObject::description() const
{
    QString text = QStringLiteral("%1 (entity: %2; id: %3; data: ")
                       .arg(shortDescription(), m_entity ? m_entity->name() : QStringLiteral("(null)"),
                            objectID().URIRepresentation().toString());
    if (m_state & (Fault | Invalidated))
        return text + QStringLiteral("<fault>)");
    ValueDictionary data;
    for (const detail::PropertyAccess& access : m_entity->binding().properties) {
        const Value value = currentValue(access);
        Value shown;
        if (access.isToMany()) {
            shown = QStringLiteral("(%1 objects)").arg(value.set().size());
        } else if (access.relationship) {
            const auto* object = static_cast<const ManagedObject*>(value.object().get());
            shown = object ? Value(object->objectID().URIRepresentation().toString()) : Value::null();
        } else {
            shown = value.hasValue() ? value : Value::null();
        }
        data.emplace(access.property->name(), std::move(shown));
    }
    return text + Value(std::move(data)).description() + QLatin1Char(')');
}

} // namespace platform
