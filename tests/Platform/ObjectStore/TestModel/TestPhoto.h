#pragma once

#include "TestPhotoBase.h"

// A photo that counts the store's calls of its hooks, and adds a property of
// its own to key-value coding.
class TestPhoto : public TestPhotoBase
{
    PLATFORM_ENTITY(TestPhoto, TestPhotoBase)
public:
    struct HookCounts {
        int awakeFromInsert = 0;
        int willSave = 0;
        int didSave = 0;
        int prepareForDeletion = 0;
        int willTurnIntoFault = 0;
        int didTurnIntoFault = 0;
    };
    const HookCounts& hookCounts() const { return m_hooks; }

    // True when both coordinates hold a value.
    bool isGeotagged() const;

    void awakeFromInsert() override;
    void willSave() override;
    void didSave() override;
    void prepareForDeletion() override;
    void willTurnIntoFault() override;
    void didTurnIntoFault() override;

private:
    HookCounts m_hooks;
};
