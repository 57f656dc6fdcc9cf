#pragma once

#include "TestEventBase.h"

// An event: a new one is a container of type 'roll'.
class TestEvent : public TestEventBase
{
    PLATFORM_ENTITY(TestEvent, TestEventBase)
public:
    static constexpr std::int32_t RollType = 0x726f6c6c;  // 'roll'

    void awakeFromInsert() override;
};
