#pragma once

#include "TestImageFileBase.h"

class TestImageFile : public TestImageFileBase
{
    PLATFORM_ENTITY(TestImageFile, TestImageFileBase)
};
