#include "Platform/UI/ArrayController.h"

#include "Platform/UI/ArrangementDiff.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/PredicateParser.h"

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace arraycontroller {

const QString contentKey = QStringLiteral("content");
const QString arrangedObjectsKey = QStringLiteral("arrangedObjects");
const QString selectionIndexesKey = QStringLiteral("selectionIndexes");
const QString selectionIndexKey = QStringLiteral("selectionIndex");
const QString selectedObjectsKey = QStringLiteral("selectedObjects");
const QString filterPredicateKey = QStringLiteral("filterPredicate");
const QString sortDescriptorsKey = QStringLiteral("sortDescriptors");

// Splits "a.b.c" into "a.b" and "c".
std::pair<QString, QString> splitLastKey(const QString& keyPath)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), keyPath};
    return {keyPath.left(dot), keyPath.mid(dot + 1)};
}

} // namespace arraycontroller

// The content binding: the owner (weakly when shared) and the observation of
// its key path.
class ArrayController::ContentBinding
{
public:
    ContentBinding(Object& owner, QString keyPath)
        : m_weakOwner(owner.weak_from_this())
        , m_plainOwner(m_weakOwner.expired() ? &owner : nullptr)
        , m_keyPath(std::move(keyPath))
    {
    }

    // The owner while it lives; null once a shared owner has gone.
    std::shared_ptr<Object> owner() const
    {
        if (m_plainOwner)
            return std::shared_ptr<Object>(std::shared_ptr<Object>(), m_plainOwner);
        return m_weakOwner.lock();
    }
    const QString& keyPath() const { return m_keyPath; }

    ValueArray currentArray() const
    {
        const std::shared_ptr<Object> object = owner();
        if (!object)
            return {};
        const Value value = object->valueForKeyPath(m_keyPath);
        if (value.isArray())
            return value.array();
        if (value.isSet()) {
            const ValueSet& set = value.set();
            return ValueArray(set.begin(), set.end());
        }
        return {};
    }

    // The object whose last key holds the array; null when the path runs
    // into no object.
    std::shared_ptr<Object> arrayHolder() const
    {
        const std::shared_ptr<Object> object = owner();
        if (!object)
            return nullptr;
        const QString prefix = arraycontroller::splitLastKey(m_keyPath).first;
        if (prefix.isEmpty())
            return object;
        const Value holder = object->valueForKeyPath(prefix);
        return holder.isObject() ? holder.object() : nullptr;
    }

    ObservationToken token;

private:
    std::weak_ptr<Object> m_weakOwner;
    Object* m_plainOwner;
    QString m_keyPath;
};

const Class& ArrayController::staticClass()
{
    using namespace arraycontroller;
    static const Class cls(
        ClassBuilder<ArrayController>(QStringLiteral("ArrayController"))
            .factory()
            .orderedToMany<&ArrayController::contentValue, &ArrayController::setContentValue>(contentKey)
            .orderedToMany<&ArrayController::arrangedObjectsValue>(arrangedObjectsKey)
            .attribute<&ArrayController::selectionIndexesValue, &ArrayController::setSelectionIndexesValue>(
                selectionIndexesKey)
            .attribute<&ArrayController::selectionIndexValue, &ArrayController::setSelectionIndexValue>(
                selectionIndexKey)
            .orderedToMany<&ArrayController::selectedObjectsValue, &ArrayController::setSelectedObjectsValue>(
                selectedObjectsKey)
            .attribute<&ArrayController::filterPredicateValue, &ArrayController::setFilterPredicateValue>(
                filterPredicateKey)
            .attribute<&ArrayController::sortDescriptorsValue, &ArrayController::setSortDescriptorsValue>(
                sortDescriptorsKey)
            .attribute<&ArrayController::avoidsEmptySelection, &ArrayController::setAvoidsEmptySelection>(
                QStringLiteral("avoidsEmptySelection"))
            .attribute<&ArrayController::selectsInsertedObjects, &ArrayController::setSelectsInsertedObjects>(
                QStringLiteral("selectsInsertedObjects"))
            .manualNotification(contentKey)
            .manualNotification(arrangedObjectsKey)
            .manualNotification(selectionIndexesKey)
            .manualNotification(selectionIndexKey)
            .manualNotification(selectedObjectsKey)
            .manualNotification(filterPredicateKey)
            .manualNotification(sortDescriptorsKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(ArrayController);

ArrayController::ArrayController() = default;

ArrayController::~ArrayController()
{
    // The binding's observer must not reach a controller half destroyed.
    m_binding.reset();
}

void ArrayController::checkThread() const
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
}

// ---- content

void ArrayController::setContent(const ValueArray& content)
{
    checkThread();
    m_binding.reset();
    contentDidChange(content, {});
}

void ArrayController::setContentValue(const Value& content)
{
    if (content.isSet()) {
        const ValueSet& set = content.set();
        setContent(ValueArray(set.begin(), set.end()));
    } else {
        setContent(content.array());
    }
}

void ArrayController::bindContentArray(Object& owner, const QString& keyPath)
{
    checkThread();
    m_binding.reset();
    auto binding = std::make_unique<ContentBinding>(owner, keyPath);
    ContentBinding* raw = binding.get();
    binding->token = observe(owner, keyPath, {}, [this, raw](Object&, const KeyValueChange& change) {
        if (change.isPrior || m_binding.get() != raw)
            return;
        contentDidChange(raw->currentArray(), m_pendingInserted);
    });
    m_binding = std::move(binding);
    contentDidChange(raw->currentArray(), {});
}

void ArrayController::unbindContentArray()
{
    checkThread();
    m_binding.reset();
}

void ArrayController::contentDidChange(const ValueArray& content, const ValueArray& insertedObjects)
{
    checkThread();
    willChangeValueForKey(arraycontroller::contentKey);
    m_content = content;
    didChangeValueForKey(arraycontroller::contentKey);
    arrange(insertedObjects);
}

// ---- arrangement

void ArrayController::setFilterPredicate(PredicatePtr predicate)
{
    checkThread();
    if (predicatesEqual(predicate, m_filterPredicate))
        return;
    willChangeValueForKey(arraycontroller::filterPredicateKey);
    m_filterPredicate = std::move(predicate);
    didChangeValueForKey(arraycontroller::filterPredicateKey);
    arrange({});
}

void ArrayController::setSortDescriptors(const SortDescriptors& descriptors)
{
    checkThread();
    if (descriptors == m_sortDescriptors)
        return;
    // Sorting by descriptors that cannot compare (an unknown selector) throws
    // before anything changes.
    checkSortDescriptors(descriptors);
    willChangeValueForKey(arraycontroller::sortDescriptorsKey);
    m_sortDescriptors = descriptors;
    didChangeValueForKey(arraycontroller::sortDescriptorsKey);
    arrange({});
}

void ArrayController::rearrangeObjects()
{
    checkThread();
    arrange({});
}

void ArrayController::checkSortDescriptors(const SortDescriptors& descriptors) const
{
    ValueArray probe = m_arranged;
    sortValues(probe, descriptors);
}

ValueArray ArrayController::arrangeObjects(const ValueArray& objects) const
{
    ValueArray arranged;
    if (m_filterPredicate) {
        arranged.reserve(objects.size());
        for (const Value& object : objects) {
            bool matches = false;
            try {
                matches = m_filterPredicate->evaluateWithObject(object);
            } catch (const Exception&) {
                // A key the object lacks: no match.
                matches = false;
            }
            if (matches)
                arranged.push_back(object);
        }
    } else {
        arranged = objects;
    }
    if (!m_sortDescriptors.empty())
        sortValues(arranged, m_sortDescriptors);
    return arranged;
}

void ArrayController::arrange(const ValueArray& selectAlso)
{
    using namespace arraycontroller;
    ValueArray arranged = arrangeObjects(m_content);
    const ArrangementDiff diff = ArrangementDiff::between(m_arranged, arranged);

    // The selection follows its objects (or becomes the inserted objects).
    const ValueArray& wanted = (m_selectsInsertedObjects && !selectAlso.empty()) ? selectAlso : m_selectedObjects;
    std::unordered_map<Value, std::size_t, ValueHash> wantedCounts;
    for (const Value& object : wanted)
        ++wantedCounts[object];
    std::vector<std::size_t> selection;
    if (!wantedCounts.empty()) {
        for (std::size_t i = 0; i < arranged.size(); ++i) {
            const auto it = wantedCounts.find(arranged[i]);
            if (it != wantedCounts.end() && it->second > 0) {
                --it->second;
                selection.push_back(i);
            }
        }
    }
    if (selection.empty() && m_avoidsEmptySelection && !arranged.empty() && !m_selection.empty())
        selection.push_back(std::min(m_selection.front(), arranged.size() - 1));
    ValueArray selectedObjects;
    selectedObjects.reserve(selection.size());
    for (std::size_t index : selection)
        selectedObjects.push_back(arranged[index]);

    const bool selectionChanged = selection != m_selection || selectedObjects != m_selectedObjects;
    // Both are set before anyone hears of either, so that an observer of the
    // arrangement reads a selection that fits it.
    if (selectionChanged) {
        willChangeValueForKey(selectionIndexesKey);
        willChangeValueForKey(selectionIndexKey);
        willChangeValueForKey(selectedObjectsKey);
    }
    const bool arrangementChanged = !diff.isEmpty();
    if (arrangementChanged) {
        if (diff.isInsertionOnly())
            willChange(KeyValueChangeKind::Insertion, diff.inserted, arrangedObjectsKey);
        else if (diff.isRemovalOnly())
            willChange(KeyValueChangeKind::Removal, diff.removed, arrangedObjectsKey);
        else
            willChangeValueForKey(arrangedObjectsKey);
    }
    m_arranged = std::move(arranged);
    m_selection = std::move(selection);
    m_selectedObjects = std::move(selectedObjects);
    if (arrangementChanged) {
        if (diff.isInsertionOnly())
            didChange(KeyValueChangeKind::Insertion, diff.inserted, arrangedObjectsKey);
        else if (diff.isRemovalOnly())
            didChange(KeyValueChangeKind::Removal, diff.removed, arrangedObjectsKey);
        else
            didChangeValueForKey(arrangedObjectsKey);
    }
    if (selectionChanged) {
        didChangeValueForKey(selectedObjectsKey);
        didChangeValueForKey(selectionIndexKey);
        didChangeValueForKey(selectionIndexesKey);
    }
}

// ---- selection

IndexSet ArrayController::selectionIndexes() const
{
    return IndexSet::fromVector(m_selection);
}

bool ArrayController::setSelectionIndexes(const IndexSet& indexes)
{
    checkThread();
    std::vector<std::size_t> selection;
    indexes.forEach([&](std::size_t index) {
        if (index >= m_arranged.size())
            return false;
        selection.push_back(index);
        return true;
    });
    applySelection(std::move(selection), m_selection.empty() ? IndexSet::NotFound : m_selection.front());
    return true;
}

void ArrayController::applySelection(std::vector<std::size_t> selection, std::size_t previousFirst)
{
    using namespace arraycontroller;
    if (selection.empty() && m_avoidsEmptySelection && !m_arranged.empty() && previousFirst != IndexSet::NotFound)
        selection.push_back(std::min(previousFirst, m_arranged.size() - 1));
    if (selection == m_selection)
        return;
    willChangeValueForKey(selectionIndexesKey);
    willChangeValueForKey(selectionIndexKey);
    willChangeValueForKey(selectedObjectsKey);
    m_selection = std::move(selection);
    m_selectedObjects.clear();
    m_selectedObjects.reserve(m_selection.size());
    for (std::size_t index : m_selection)
        m_selectedObjects.push_back(m_arranged[index]);
    didChangeValueForKey(selectedObjectsKey);
    didChangeValueForKey(selectionIndexKey);
    didChangeValueForKey(selectionIndexesKey);
}

std::size_t ArrayController::selectionIndex() const
{
    return m_selection.empty() ? IndexSet::NotFound : m_selection.front();
}

bool ArrayController::setSelectionIndex(std::size_t index)
{
    return setSelectionIndexes(index < m_arranged.size() ? IndexSet(index) : IndexSet());
}

ValueArray ArrayController::selectedObjects() const
{
    return m_selectedObjects;
}

bool ArrayController::setSelectedObjects(const ValueArray& objects)
{
    checkThread();
    std::unordered_map<Value, std::size_t, ValueHash> wanted;
    for (const Value& object : objects)
        ++wanted[object];
    std::vector<std::size_t> selection;
    if (!wanted.empty()) {
        for (std::size_t i = 0; i < m_arranged.size(); ++i) {
            const auto it = wanted.find(m_arranged[i]);
            if (it != wanted.end() && it->second > 0) {
                --it->second;
                selection.push_back(i);
            }
        }
    }
    applySelection(std::move(selection), IndexSet::NotFound);
    return true;
}

Value ArrayController::selectionIndexesValue() const
{
    ValueArray indexes;
    indexes.reserve(m_selection.size());
    for (std::size_t index : m_selection)
        indexes.push_back(Value::unsignedInteger(index));
    return Value(std::move(indexes));
}

void ArrayController::setSelectionIndexesValue(const Value& indexes)
{
    IndexSet set;
    for (const Value& index : indexes.array())
        set.add(static_cast<std::size_t>(index.toUInt64()));
    setSelectionIndexes(set);
}

Value ArrayController::selectionIndexValue() const
{
    return m_selection.empty() ? Value() : Value::unsignedInteger(m_selection.front());
}

void ArrayController::setSelectionIndexValue(const Value& index)
{
    setSelectionIndex(index.isNumber() ? static_cast<std::size_t>(index.toUInt64()) : IndexSet::NotFound);
}

void ArrayController::setSelectedObjectsValue(const Value& objects)
{
    setSelectedObjects(objects.array());
}

Value ArrayController::filterPredicateValue() const
{
    return m_filterPredicate ? Value(m_filterPredicate->predicateFormat()) : Value();
}

void ArrayController::setFilterPredicateValue(const Value& format)
{
    if (!format.isString() || format.string().isEmpty())
        setFilterPredicate(nullptr);
    else
        setFilterPredicate(predicateWithFormatArguments(format.string(), {}));
}

Value ArrayController::sortDescriptorsValue() const
{
    ValueArray descriptors;
    for (const SortDescriptor& descriptor : m_sortDescriptors)
        descriptors.push_back(Value(ValueDictionary{{QStringLiteral("key"), Value(descriptor.key())},
                                                    {QStringLiteral("ascending"), Value(descriptor.ascending())},
                                                    {QStringLiteral("selector"), Value(descriptor.selector())}}));
    return Value(std::move(descriptors));
}

void ArrayController::setSortDescriptorsValue(const Value& descriptors)
{
    SortDescriptors result;
    for (const Value& entry : descriptors.array()) {
        const QString selector = entry.value(QStringLiteral("selector")).toString();
        result.emplace_back(entry.value(QStringLiteral("key")).toString(),
                            entry.value(QStringLiteral("ascending")).toBool(),
                            selector.isEmpty() ? QStringLiteral("compare:") : selector);
    }
    setSortDescriptors(result);
}

// ---- editing

void ArrayController::editContent(const std::function<void(MutableArrayProxy&)>& edit,
                                  const std::function<void(ValueArray&)>& local, const ValueArray& inserted)
{
    checkThread();
    if (!m_binding) {
        ValueArray content = m_content;
        local(content);
        contentDidChange(content, inserted);
        return;
    }
    const std::shared_ptr<Object> holder = m_binding->arrayHolder();
    if (!holder)
        return;
    MutableArrayProxy proxy = holder->mutableArrayValueForKey(arraycontroller::splitLastKey(m_binding->keyPath()).second);
    // The owner's notice rearranges; the inserted objects are selected then.
    const ValueArray previousPending = std::exchange(m_pendingInserted, inserted);
    try {
        edit(proxy);
    } catch (...) {
        m_pendingInserted = previousPending;
        throw;
    }
    m_pendingInserted = previousPending;
}

void ArrayController::addObject(const Value& object)
{
    addObjects({object});
}

void ArrayController::addObjects(const ValueArray& objects)
{
    if (objects.empty())
        return;
    editContent(
        [&](MutableArrayProxy& proxy) {
            std::vector<std::size_t> indexes;
            const std::size_t count = proxy.count();
            for (std::size_t i = 0; i < objects.size(); ++i)
                indexes.push_back(count + i);
            proxy.insertObjects(objects, indexes);
        },
        [&](ValueArray& content) { content.insert(content.end(), objects.begin(), objects.end()); }, objects);
}

std::size_t ArrayController::contentIndexForArrangedIndex(std::size_t index) const
{
    if (index >= m_arranged.size())
        return m_content.size();
    const auto it = std::find(m_content.begin(), m_content.end(), m_arranged[index]);
    return it == m_content.end() ? m_content.size() : static_cast<std::size_t>(it - m_content.begin());
}

void ArrayController::insertObjectAtArrangedObjectIndex(const Value& object, std::size_t index)
{
    insertObjectsAtArrangedObjectIndexes({object}, index);
}

void ArrayController::insertObjectsAtArrangedObjectIndexes(const ValueArray& objects, std::size_t index)
{
    if (objects.empty())
        return;
    PLATFORM_ASSERT(index <= m_arranged.size());
    const std::size_t at = contentIndexForArrangedIndex(index);
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < objects.size(); ++i)
        indexes.push_back(at + i);
    editContent([&](MutableArrayProxy& proxy) { proxy.insertObjects(objects, indexes); },
                [&](ValueArray& content) {
                    content.insert(content.begin() + static_cast<std::ptrdiff_t>(at), objects.begin(), objects.end());
                },
                objects);
}

void ArrayController::removeObject(const Value& object)
{
    removeObjects({object});
}

void ArrayController::removeObjects(const ValueArray& objects)
{
    std::unordered_map<Value, bool, ValueHash> doomed;
    for (const Value& object : objects)
        doomed.emplace(object, true);
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < m_content.size(); ++i)
        if (doomed.count(m_content[i]))
            indexes.push_back(i);
    if (indexes.empty())
        return;
    editContent([&](MutableArrayProxy& proxy) { proxy.removeObjectsAtIndexes(indexes); },
                [&](ValueArray& content) {
                    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
                        content.erase(content.begin() + static_cast<std::ptrdiff_t>(*it));
                },
                {});
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const IndexSet& indexes)
{
    ValueArray objects;
    indexes.forEach([&](std::size_t index) {
        if (index >= m_arranged.size())
            return false;
        objects.push_back(m_arranged[index]);
        return true;
    });
    removeObjects(objects);
}

void ArrayController::remove()
{
    removeObjects(m_selectedObjects);
}

} // namespace platform
