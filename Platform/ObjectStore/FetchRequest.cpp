#include "Platform/ObjectStore/FetchRequest.h"

#include "Platform/ObjectStore/EntityDescription.h"

namespace platform {

FetchRequest::FetchRequest(QString entityName)
    : m_entityName(std::move(entityName))
{
}

FetchRequest::FetchRequest(const EntityDescription* entity)
    : m_entity(entity)
    , m_entityName(entity ? entity->name() : QString())
{
}

void FetchRequest::setEntity(const EntityDescription* entity)
{
    m_entity = entity;
    m_entityName = entity ? entity->name() : QString();
}

void FetchRequest::setEntityName(const QString& entityName)
{
    m_entity = nullptr;
    m_entityName = entityName;
}

} // namespace platform
