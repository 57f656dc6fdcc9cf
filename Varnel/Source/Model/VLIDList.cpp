#include "Varnel/Source/Model/VLIDList.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <algorithm>

namespace vlidlist {

const QString IDsKey = QStringLiteral("IDs");
constexpr std::uint64_t InitialCapacity = 16;

} // namespace vlidlist

const platform::CodedClass<VLIDList>& VLIDList::staticClass()
{
    static const platform::CodedClass<VLIDList> cls(
        platform::ClassBuilder<VLIDList>(QStringLiteral("VLIDList")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLIDList);

VLIDList::VLIDList()
    : VLIDList(vlidlist::InitialCapacity)
{
}

namespace vlidlist {

std::atomic<std::uint64_t>& stampCounter()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::uint64_t nextStamp()
{
    return stampCounter().fetch_add(1, std::memory_order_acq_rel) + 1;
}

} // namespace vlidlist

std::uint64_t VLIDList::latestStamp()
{
    return vlidlist::stampCounter().load(std::memory_order_acquire);
}

VLIDList::VLIDList(std::uint64_t capacity)
    : m_capacity(capacity)
    , m_stamp(vlidlist::nextStamp())
{
    m_ids.reserve(capacity);
}

VLIDList::VLIDList(const platform::ValueArray& ids)
    : VLIDList(static_cast<std::uint64_t>(ids.size()))
{
    for (const platform::Value& id : ids)
        m_ids.push_back(id.toInt64());
}

VLIDList::VLIDList(const std::int64_t* ids, std::uint64_t count)
    : VLIDList(count)
{
    if (count)
        m_ids.assign(ids, ids + count);
}

std::shared_ptr<VLIDList> VLIDList::copy() const
{
    return std::make_shared<VLIDList>(m_ids.data(), count());
}

std::shared_ptr<VLIDList> VLIDList::makeWithCoder(platform::Decoder& decoder)
{
    // Missing or short data gives a shorter or empty list; 1 to 7 trailing bytes are ignored.
    const QByteArray bytes = decoder.decodeBytes(vlidlist::IDsKey);
    const std::uint64_t count = static_cast<std::uint64_t>(bytes.size()) / 8;
    auto list = std::make_shared<VLIDList>(count);
    for (std::uint64_t i = 0; i < count; ++i)
        list->m_ids.push_back(qFromLittleEndian<std::int64_t>(bytes.constData() + i * 8));
    return list;
}

void VLIDList::encodeWithCoder(platform::Encoder& encoder) const
{
    QByteArray bytes(static_cast<qsizetype>(m_ids.size() * 8), Qt::Uninitialized);
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        qToLittleEndian(m_ids[i], bytes.data() + i * 8);
    encoder.encodeBytes(bytes, vlidlist::IDsKey);
}

QString VLIDList::description() const
{
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(m_ids.size()));
    for (std::int64_t id : m_ids)
        ids.append(QString::number(id));
    return platform::format(QStringLiteral("%@: %lu IDs [%@]"), shortDescription(), count(),
                            ids.join(QStringLiteral(", ")));
}

std::int64_t VLIDList::idAtIndex(std::uint64_t index) const
{
    if (index >= count()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("ID list index %ld out of bounds (%ld)"), index, count()));
    }
    return m_ids[index];
}

void VLIDList::checkNotStored() const
{
    if (isStored()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to change the stored ID list %@; change a copy of it"),
                             shortDescription()));
    }
}

void VLIDList::addId(std::int64_t id)
{
    checkNotStored();
    if (count() == m_capacity)
        increaseCapacity();
    m_ids.push_back(id);
    m_stamp = vlidlist::nextStamp();
}

void VLIDList::increaseCapacity()
{
    checkNotStored();
    m_capacity = m_capacity ? m_capacity * 2 : vlidlist::InitialCapacity;
    m_ids.reserve(m_capacity);
}

void VLIDList::enumerateIDsWithBlock(const IDBlock& block) const
{
    enumerateIDsInRange(platform::Range{0, count()}, block);
}

void VLIDList::enumerateIDsInRange(platform::Range range, const IDBlock& block) const
{
    if (range.isNotFound()) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("ID list invalid enumeration location %lu"), range.location));
    }
    if (!range.fitsIn(count())) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("ID list invalid enumeration range %@"),
                             platform::format(QStringLiteral("{%lu, %lu}"), range.location, range.length)));
    }
    bool stop = false;
    for (std::uint64_t index = range.location; index < range.end(); ++index) {
        block(index, m_ids[index], &stop);
        if (stop)
            break;
    }
}

VLIDListEnumerator VLIDList::objectEnumerator() const
{
    return VLIDListEnumerator(std::static_pointer_cast<const VLIDList>(shared_from_this()));
}

platform::ValueArray VLIDList::allIDs() const
{
    platform::ValueArray ids;
    ids.reserve(m_ids.size());
    for (std::int64_t id : m_ids)
        ids.emplace_back(platform::Value::integer(id));
    return ids;
}

bool VLIDList::containsID(std::int64_t id) const
{
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

VLIDListEnumerator::VLIDListEnumerator(std::shared_ptr<const VLIDList> idList)
    : m_idList(std::move(idList))
{
}

std::optional<platform::Value> VLIDListEnumerator::nextObject()
{
    if (!m_idList || m_currentIndex >= m_idList->count())
        return std::nullopt;
    return platform::Value::integer(m_idList->idAtIndex(m_currentIndex++));
}

platform::Enumerator VLIDListEnumerator::toEnumerator() const
{
    return platform::Enumerator([walk = *this]() mutable { return walk.nextObject(); });
}
