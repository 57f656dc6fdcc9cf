#include "Varnel/Source/Browser/VLBasicGridViewGroup.h"

VLBasicGridViewGroup::VLBasicGridViewGroup(const QString& name, std::vector<VLPhoto*> photos)
    : m_name(name)
    , m_photos(std::move(photos))
{
}

VLBasicGridViewGroup::~VLBasicGridViewGroup() = default;

std::optional<platform::Date> VLBasicGridViewGroup::date() const
{
    return platform::Date::distantPast();
}

platform::Value VLBasicGridViewGroup::id() const
{
    return platform::Value(0);
}
