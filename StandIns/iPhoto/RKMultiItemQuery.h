#pragma once

// iPhoto 9's smart-album query, the class "RKMultiItemQuery": made from the
// query's information dictionary ("queryIsEnabled", "queryMatchType",
// "querySubqueries"), which a smart album keeps archived as its queryData.

#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class RKMultiItemQuery : public platform::Object
{
    PLATFORM_OBJECT(RKMultiItemQuery, platform::Object)
public:
    const platform::ValueDictionary& infoDictionary() const { return m_info; }
    void setInfoDictionary(platform::ValueDictionary info) { m_info = std::move(info); }

private:
    platform::ValueDictionary m_info;
};

} // namespace iphotostandin
