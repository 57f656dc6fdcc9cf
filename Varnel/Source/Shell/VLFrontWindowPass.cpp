#include "Varnel/Source/Shell/VLFrontWindowPass.h"

#include "Varnel/Source/Shell/VLX11WindowList.h"

VLWindowServerList::~VLWindowServerList() = default;

bool VLPerformFrontWindowPass(VLWindowServerList& list, std::uint32_t mainWindowID)
{
    if (mainWindowID == 0)
        return false;
    bool ordered = false;
    // The list is read once: ordering the main window changes the stacking,
    // not the windows the walk goes over.
    for (const VLWindowDescription& window : list.windowsAbove(mainWindowID)) {
        if (window.ownerName != VLFrontWindowOwnerName || window.windowNumber == mainWindowID)
            continue;
        list.orderWindowAbove(mainWindowID, window.windowNumber);
        ordered = true;
    }
    return ordered;
}

VLFrontWindowEnforcer::EnforcementPass VLWindowServerEnforcementPass(const std::shared_ptr<VLFrontWindowEnforcer>& enforcer,
                                                                     std::shared_ptr<VLWindowServerList> list)
{
    if (!list)
        list = VLX11WindowList::forApplication();
    return [weak = std::weak_ptr<VLFrontWindowEnforcer>(enforcer), list = std::move(list)] {
        const auto self = weak.lock();
        return self && list && VLPerformFrontWindowPass(*list, self->mainWindowID());
    };
}

VLFrontWindowEnforcer::EnforcementPass VLWindowServerEnforcementPass()
{
    return VLWindowServerEnforcementPass(VLFrontWindowEnforcer::sharedEnforcer());
}
