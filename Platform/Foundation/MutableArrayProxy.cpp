#include "Platform/Foundation/MutableArrayProxy.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Property.h"
#include "Platform/Foundation/ValueConversion.h"

#include <algorithm>
#include <numeric>

namespace platform {

MutableArrayProxy::MutableArrayProxy(Object& object, QString key)
    : m_object(&object)
    , m_key(std::move(key))
    , m_property(object.objectClass().propertyForKey(m_key))
{
    if (m_property && m_property->kind == PropertyKind::ToManyUnordered) {
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("-[%1 mutableArrayValueForKey:]: %2 is an unordered to-many key")
                            .arg(object.className(), m_key));
    }
}

std::size_t MutableArrayProxy::count() const
{
    if (m_property && m_property->count)
        return m_property->count(*m_object, *m_property);
    return m_object->valueForKey(m_key).count();
}

Value MutableArrayProxy::objectAtIndex(std::size_t index) const
{
    checkIndexes({index}, count(), "objectAtIndex:");
    if (m_property && m_property->objectAt)
        return m_property->objectAt(*m_object, *m_property, index);
    return m_object->valueForKey(m_key).at(index);
}

ValueArray MutableArrayProxy::array() const
{
    return fromValue<ValueArray>(m_object->valueForKey(m_key));
}

void MutableArrayProxy::checkIndexes(const std::vector<std::size_t>& indexes, std::size_t limit,
                                     const char* selector) const
{
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i] >= limit || (i > 0 && indexes[i] <= indexes[i - 1])) {
            throw Exception(Exception::RangeError,
                            QStringLiteral("-[%1 %2]: index %3 beyond bounds [0 .. %4] or out of order")
                                .arg(QStringLiteral("MutableArrayProxy"), QString::fromLatin1(selector))
                                .arg(indexes[i])
                                .arg(static_cast<qint64>(limit) - 1));
        }
    }
}

template <class Apply>
void MutableArrayProxy::change(KeyValueChangeKind kind, const std::vector<std::size_t>& indexes, Apply apply)
{
    if (indexes.empty())
        return;
    if (!m_object->hasObservationInfo() || !m_object->objectClass().automaticallyNotifiesObserversForKey(m_key)) {
        apply();
        return;
    }
    m_object->willChangeSlow(m_key, kind, &indexes, nullptr, true);
    try {
        apply();
    } catch (...) {
        m_object->abandonChange(m_key);
        throw;
    }
    m_object->didChangeSlow(m_key);
}

void MutableArrayProxy::addObject(const Value& element)
{
    insertObject(element, count());
}

void MutableArrayProxy::insertObject(const Value& element, std::size_t index)
{
    insertObjects({element}, {index});
}

void MutableArrayProxy::insertObjects(const ValueArray& elements, const std::vector<std::size_t>& indexes)
{
    PLATFORM_ASSERT(elements.size() == indexes.size());
    checkIndexes(indexes, count() + indexes.size(), "insertObjects:atIndexes:");
    change(KeyValueChangeKind::Insertion, indexes, [&] {
        if (m_property && m_property->insert) {
            // Ascending insertions into the growing array land where asked.
            for (std::size_t i = 0; i < elements.size(); ++i)
                m_property->insert(*m_object, *m_property, elements[i], indexes[i]);
            return;
        }
        const ValueArray all = array();
        ValueArray result;
        result.reserve(all.size() + elements.size());
        std::size_t next = 0;
        std::size_t from = 0;
        for (std::size_t position = 0; position < all.size() + elements.size(); ++position) {
            if (next < indexes.size() && indexes[next] == position)
                result.push_back(elements[next++]);
            else
                result.push_back(all[from++]);
        }
        m_object->setValue(Value(std::move(result)), m_key);
    });
}

void MutableArrayProxy::removeObjectAtIndex(std::size_t index)
{
    removeObjectsAtIndexes({index});
}

void MutableArrayProxy::removeObjectsAtIndexes(const std::vector<std::size_t>& indexes)
{
    checkIndexes(indexes, count(), "removeObjectsAtIndexes:");
    change(KeyValueChangeKind::Removal, indexes, [&] {
        if (m_property && m_property->removeAt) {
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
                m_property->removeAt(*m_object, *m_property, *it);
            return;
        }
        ValueArray all = array();
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(*it));
        m_object->setValue(Value(std::move(all)), m_key);
    });
}

void MutableArrayProxy::removeLastObject()
{
    const std::size_t n = count();
    if (n == 0) {
        throw Exception(Exception::RangeError,
                        QStringLiteral("-[MutableArrayProxy removeLastObject]: the array of %1 is empty").arg(m_key));
    }
    removeObjectsAtIndexes({n - 1});
}

void MutableArrayProxy::removeObject(const Value& element)
{
    const ValueArray all = array();
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == element)
            indexes.push_back(i);
    }
    removeObjectsAtIndexes(indexes);
}

void MutableArrayProxy::removeAllObjects()
{
    std::vector<std::size_t> indexes(count());
    std::iota(indexes.begin(), indexes.end(), std::size_t(0));
    removeObjectsAtIndexes(indexes);
}

void MutableArrayProxy::replaceObjectAtIndex(std::size_t index, const Value& element)
{
    const std::vector<std::size_t> indexes{index};
    checkIndexes(indexes, count(), "replaceObjectAtIndex:withObject:");
    change(KeyValueChangeKind::Replacement, indexes, [&] {
        if (m_property && m_property->replace) {
            m_property->replace(*m_object, *m_property, index, element);
        } else if (m_property && m_property->insert && m_property->removeAt) {
            m_property->removeAt(*m_object, *m_property, index);
            m_property->insert(*m_object, *m_property, element, index);
        } else {
            ValueArray all = array();
            all[index] = element;
            m_object->setValue(Value(std::move(all)), m_key);
        }
    });
}

} // namespace platform
