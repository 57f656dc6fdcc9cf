#include "Varnel/Source/VLManagedObject/VLPhoto.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLPhoto);

VLEvent* VLPhoto::event()
{
    return m_event;
}

void VLPhoto::setEvent(VLEvent* event)
{
    m_event = event;
}
