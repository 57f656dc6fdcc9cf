#include "ZRAppKit/ZRObjectKeyBindingAdditions.h"

#include "ZRAppKit/ZRKeyBindingManager.h"

#include "Platform/Foundation/Value.h"

bool handleKeyEvent(platform::Object& receiver, const QKeyEvent& event)
{
    return handleKeyEvent(receiver, event, platform::Value());
}

bool handleKeyEvent(platform::Object& receiver, const QKeyEvent& event, const platform::Value& sender)
{
    return ZRKeyBindingManager::sharedManager()->handleKeyEvent(event, receiver, sender);
}
