#pragma once

// An event of a library snapshot as a group of the photo grid: its shown
// photos, display name, date, name and stored id. The event's own generated
// accessors answer other types than the grid's, so the event is shown
// through this wrapper rather than adopting the grid's interface itself.
//
//     source.groups = VLEventGridViewGroup::groupsForEvents(archive->events());
//
// Holds the event without owning it: the snapshot keeps it alive while the
// grid shows it. Read on the main thread, as the snapshot is.

#include "Varnel/Source/Model/VLGridViewGroup.h"

#include <memory>
#include <vector>

class VLEvent;

class VLEventGridViewGroup : public VLGridViewGroup
{
public:
    explicit VLEventGridViewGroup(VLEvent* event);
    ~VLEventGridViewGroup() override;

    // One group per event, in the given order.
    static std::vector<std::shared_ptr<VLGridViewGroup>> groupsForEvents(const std::vector<VLEvent*>& events);

    VLEvent* event() const { return m_event; }

    std::vector<VLPhoto*> visiblePhotos() const override;
    QString displayName() const override;
    std::optional<platform::Date> date() const override;
    QString name() const override;
    // The event's stored id, as a 64-bit number.
    platform::Value id() const override;

private:
    VLEvent* m_event;
};
