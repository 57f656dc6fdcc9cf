#pragma once

#include "TestKeywordBase.h"

class TestKeyword : public TestKeywordBase
{
    PLATFORM_ENTITY(TestKeyword, TestKeywordBase)
};
