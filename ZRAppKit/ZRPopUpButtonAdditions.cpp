#include "ZRAppKit/ZRPopUpButtonAdditions.h"

#include "Platform/UI/PopUpButton.h"

int itemWithTag(const platform::PopUpButton& button, int tag)
{
    for (int i = 0; i < button.numberOfItems(); ++i)
        if (!button.isSeparatorItem(i) && button.tagOfItem(i) == tag)
            return i;
    return -1;
}

void selectItemWithRepresentedObject(platform::PopUpButton& button, const platform::Value& object)
{
    for (int i = 0; i < button.numberOfItems(); ++i) {
        if (button.isSeparatorItem(i))
            continue;
        if (object == button.representedObjectOfItem(i)) {
            button.selectItemAtIndex(i);
            return;
        }
    }
}
