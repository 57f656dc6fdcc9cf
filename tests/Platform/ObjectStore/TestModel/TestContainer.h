#pragma once

#include "TestContainerBase.h"

// Common base of albums and events (an abstract entity).
class TestContainer : public TestContainerBase
{
    PLATFORM_ENTITY(TestContainer, TestContainerBase)
};
