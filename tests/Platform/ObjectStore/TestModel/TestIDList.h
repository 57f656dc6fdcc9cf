#pragma once

// An ordered list of photo identifiers, the value class of containers'
// photoIDList: a transformable attribute typed with a class of its own.

#include "Platform/Foundation/Object.h"

#include <cstdint>
#include <vector>

class TestIDList : public platform::Object
{
    PLATFORM_OBJECT(TestIDList, platform::Object)
public:
    TestIDList() = default;
    explicit TestIDList(std::vector<std::int64_t> ids) : m_ids(std::move(ids)) {}

    const std::vector<std::int64_t>& ids() const { return m_ids; }
    void append(std::int64_t id) { m_ids.push_back(id); }

private:
    std::vector<std::int64_t> m_ids;
};
