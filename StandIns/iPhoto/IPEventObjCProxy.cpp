#include "StandIns/iPhoto/IPEventObjCProxy.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

namespace iphotostandin {

const platform::Class& IPEventObjCProxy::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<IPEventObjCProxy>(QStringLiteral("IPEventObjCProxy"))
            .attribute<&IPEventObjCProxy::uniqueID>(QStringLiteral("uniqueID"))
            .attribute<&IPEventObjCProxy::name, &IPEventObjCProxy::setName>(QStringLiteral("name"))
            .attribute<&IPEventObjCProxy::comment, &IPEventObjCProxy::setComment>(QStringLiteral("comment"))
            .attribute<&IPEventObjCProxy::date>(QStringLiteral("date"))
            .attribute<&IPEventObjCProxy::keyPhotoKey, &IPEventObjCProxy::setKeyPhotoKey>(QStringLiteral("keyPhotoKey"))
            .orderedToMany<&IPEventObjCProxy::photos>(QStringLiteral("photos"))
            .method<&IPEventObjCProxy::name>(QStringLiteral("name"))
            .method<&IPEventObjCProxy::setName>(QStringLiteral("setName:"))
            .method<&IPEventObjCProxy::photos>(QStringLiteral("photos")));
    return cls;
}
PLATFORM_REGISTER_CLASS(IPEventObjCProxy);

const standin::ContentsEvent* IPEventObjCProxy::record() const
{
    return m_database ? m_database->eventRecord(m_key) : nullptr;
}

QString IPEventObjCProxy::name() const
{
    const auto* event = record();
    return event ? event->name : QString();
}

void IPEventObjCProxy::setName(const QString& name)
{
    standin::EventChanges changes;
    changes.name = name;
    m_database->changeEvent(m_key, changes);
}

QString IPEventObjCProxy::comment() const
{
    const auto* event = record();
    return event ? event->comment : QString();
}

void IPEventObjCProxy::setComment(const QString& comment)
{
    standin::EventChanges changes;
    changes.comment = comment;
    m_database->changeEvent(m_key, changes);
}

platform::Value IPEventObjCProxy::date() const
{
    const auto* event = record();
    return event ? platform::Value(event->date) : platform::Value();
}

std::int64_t IPEventObjCProxy::keyPhotoKey() const
{
    const auto* event = record();
    return event ? event->keyPhoto : 0;
}

void IPEventObjCProxy::setKeyPhotoKey(std::int64_t key)
{
    standin::EventChanges changes;
    changes.keyPhoto = key;
    m_database->changeEvent(m_key, changes);
}

platform::ValueArray IPEventObjCProxy::photos() const
{
    const auto* event = record();
    return event ? m_database->photosForKeys(event->photos) : platform::ValueArray();
}

} // namespace iphotostandin
