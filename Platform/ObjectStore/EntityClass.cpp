#include "Platform/ObjectStore/EntityClass.h"

namespace platform {

EntityClass::EntityClass(const ClassDescription& description, Factory factory, std::vector<PropertySlot> ownSlots)
    : Class(description)
    , m_objectFactory(factory)
{
    if (const auto* super = dynamic_cast<const EntityClass*>(superclass())) {
        m_slots = super->m_slots;
        m_slotIndex = super->m_slotIndex;
    }
    for (PropertySlot& slot : ownSlots) {
        const PropertySlot* own = &m_ownSlots.emplace_back(std::move(slot));
        const auto it = m_slotIndex.find(own->name);
        if (it != m_slotIndex.end()) {
            for (const PropertySlot*& listed : m_slots) {
                if (listed == it.value())
                    listed = own;
            }
            it.value() = own;
        } else {
            m_slotIndex.insert(own->name, own);
            m_slots.push_back(own);
        }
    }
}

EntityClass::~EntityClass() = default;

} // namespace platform
