#pragma once

// Finding and selecting items of a pop-up button by tag and by represented
// object. Items are indexes; -1 stands for no item. Main thread.

#include "Platform/Foundation/Value.h"

namespace platform {
class PopUpButton;
}

// The first item with that tag (separators are not items here); -1 when none has it.
int itemWithTag(const platform::PopUpButton& button, int tag);

// Selects the first item, separators skipped, whose represented object is
// the given object or equal to it (the given object is asked); None matches
// items without one. When no item matches, the selection stays.
void selectItemWithRepresentedObject(platform::PopUpButton& button, const platform::Value& object);
