#include "Varnel/Source/Browser/VLEventGridViewGroup.h"

#include "Varnel/Source/VLManagedObject/VLEvent.h"

VLEventGridViewGroup::VLEventGridViewGroup(VLEvent* event) : m_event(event)
{
}

VLEventGridViewGroup::~VLEventGridViewGroup() = default;

std::vector<std::shared_ptr<VLGridViewGroup>> VLEventGridViewGroup::groupsForEvents(const std::vector<VLEvent*>& events)
{
    std::vector<std::shared_ptr<VLGridViewGroup>> groups;
    groups.reserve(events.size());
    for (VLEvent* event : events)
        groups.push_back(std::make_shared<VLEventGridViewGroup>(event));
    return groups;
}

std::vector<VLPhoto*> VLEventGridViewGroup::visiblePhotos() const
{
    return m_event->visiblePhotos();
}

QString VLEventGridViewGroup::displayName() const
{
    return m_event->displayName();
}

std::optional<platform::Date> VLEventGridViewGroup::date() const
{
    return m_event->date();
}

QString VLEventGridViewGroup::name() const
{
    return m_event->name();
}

platform::Value VLEventGridViewGroup::id() const
{
    return platform::Value(std::int64_t(m_event->idValue()));
}
