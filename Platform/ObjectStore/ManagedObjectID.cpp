#include "Platform/ObjectStore/ManagedObjectID.h"

#include "Platform/Foundation/Class.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

#include <QtCore/QHash>
#include <QtCore/QUuid>

#include <functional>
#include <mutex>

namespace platform {

namespace {

const QString Scheme = QStringLiteral("x-objectstore");

// Marks temporary URIs as this process's: 32 hexadecimal digits.
const QString& processToken()
{
    static const QString token = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    return token;
}

} // namespace

const StoreIdentity* StoreIdentity::forIdentifier(const QString& identifier)
{
    // Never destroyed: IDs may be used until the process ends.
    static std::mutex mutex;
    static auto* identities = new QHash<QString, const StoreIdentity*>();
    std::lock_guard lock(mutex);
    // URIs carry the identifier as a host name, which compares without case.
    const StoreIdentity*& identity = (*identities)[identifier.toLower()];
    if (!identity)
        identity = new StoreIdentity(identifier);  // kept for the life of the process
    return identity;
}

ManagedObjectID ManagedObjectID::temporary(const EntityDescription& entity, std::uint64_t key)
{
    return ManagedObjectID(&entity, nullptr, key);
}

ManagedObjectID ManagedObjectID::permanent(const EntityDescription& entity, const StoreIdentity& store,
                                           std::uint64_t primaryKey)
{
    return ManagedObjectID(&entity, &store, primaryKey);
}

std::size_t ManagedObjectID::hash() const
{
    std::size_t h = std::hash<std::uint64_t>()(m_key);
    h ^= std::hash<const void*>()(m_entity) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<const void*>()(m_store) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

QUrl ManagedObjectID::URIRepresentation() const
{
    if (!m_entity)
        return QUrl();
    QUrl url;
    url.setScheme(Scheme);
    if (m_store) {
        url.setHost(m_store->identifier());
        url.setPath(QStringLiteral("/%1/p%2").arg(m_entity->name()).arg(m_key));
    } else {
        // An empty (not null) host keeps the authority: "x-objectstore:///Entity/t…".
        url.setHost(QLatin1String(""));
        url.setPath(QStringLiteral("/%1/t%2-%3").arg(m_entity->name(), processToken()).arg(m_key));
    }
    return url;
}

ManagedObjectID ManagedObjectID::fromURIRepresentation(const QUrl& uri, const ManagedObjectModel& model)
{
    if (uri.scheme() != Scheme)
        return {};
    const QStringList parts = uri.path().split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts[0].isEmpty() || parts[2].size() < 2)
        return {};
    const EntityDescription* entity = model.entityForName(parts[1]);
    if (!entity)
        return {};
    const QString reference = parts[2];
    bool ok = false;
    if (reference.startsWith(QLatin1Char('p'))) {
        if (uri.host().isEmpty())
            return {};
        const std::uint64_t key = reference.mid(1).toULongLong(&ok);
        if (!ok)
            return {};
        return permanent(*entity, *StoreIdentity::forIdentifier(uri.host()), key);
    }
    if (reference.startsWith(QLatin1Char('t')) && uri.host().isEmpty()) {
        const QString prefix = QStringLiteral("t%1-").arg(processToken());
        if (!reference.startsWith(prefix))
            return {};
        const std::uint64_t key = reference.mid(prefix.size()).toULongLong(&ok);
        if (!ok)
            return {};
        return temporary(*entity, key);
    }
    return {};
}

QString ManagedObjectID::description() const
{
    if (!m_entity)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1>").arg(URIRepresentation().toString());
}

Value ManagedObjectID::toValue() const
{
    if (isNull())
        return Value();
    return Value(std::make_shared<ManagedObjectIDObject>(*this));
}

ManagedObjectID ManagedObjectID::fromValue(const Value& value)
{
    if (const auto box = value.objectAs<ManagedObjectIDObject>())
        return box->objectID();
    return {};
}

const Class& ManagedObjectIDObject::staticClass()
{
    static const Class cls(
        ClassBuilder<ManagedObjectIDObject>(QStringLiteral("ManagedObjectID"))
            .attribute<&ManagedObjectIDObject::URIRepresentation>(QStringLiteral("URIRepresentation"))
            .attribute<&ManagedObjectIDObject::isTemporaryID>(QStringLiteral("isTemporaryID"))
            .attribute<&ManagedObjectIDObject::entityName>(QStringLiteral("entityName")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ManagedObjectIDObject);

QString ManagedObjectIDObject::entityName() const
{
    return m_id.entity() ? m_id.entity()->name() : QString();
}

bool ManagedObjectIDObject::isEqual(const Object& other) const
{
    const auto* box = dynamic_cast<const ManagedObjectIDObject*>(&other);
    return box && box->m_id == m_id;
}

} // namespace platform
