#pragma once

#include "VLPhotoBase.h"

class VLEvent;

// A photo or movie of the library.
class VLPhoto : public VLPhotoBase
{
    PLATFORM_ENTITY(VLPhoto, VLPhotoBase)
public:
    // The photo's event: an in-memory reference, never stored (the store
    // links them through eventID). Both objects belong to one context, so
    // the reference does not own the event. Readers that build photos and
    // events together set it, and an event sets it on the photos it orders.
    VLEvent* event();
    void setEvent(VLEvent* event);

private:
    VLEvent* m_event = nullptr;
};
