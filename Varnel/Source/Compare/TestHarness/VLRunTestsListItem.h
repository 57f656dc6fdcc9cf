#pragma once

// The task row that runs chosen tests (VLRunTestsOperation): "Running Tests",
// the default icon. Nothing in the program makes one. Built only with the tests.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <memory>
#include <vector>

class VLTest;

class VLRunTestsListItem : public VLListItem
{
    PLATFORM_OBJECT(VLRunTestsListItem, VLListItem)

public:
    // Held by a shared pointer: the item becomes its task's delegate.
    static std::shared_ptr<VLRunTestsListItem> create(const std::vector<std::shared_ptr<VLTest>>& tests);
    VLRunTestsListItem();
    ~VLRunTestsListItem() override;
};
