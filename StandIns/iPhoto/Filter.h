#pragma once

// iPhoto 8's smart-album condition, the class "Filter": one condition
// dictionary ("Type", "Operation", "Arg1", ...), archived as the album's
// filterArrayData holds it.

#include "Platform/Foundation/CodedClass.h"

namespace iphotostandin {

class Filter : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(Filter, platform::Object, platform::CodedClass<Filter>)
public:
    Filter() = default;
    explicit Filter(platform::ValueDictionary condition) : m_condition(std::move(condition)) {}

    // Fails the decoding unless the archive holds one condition dictionary.
    static std::shared_ptr<Filter> makeWithCoder(platform::Decoder& decoder);
    void encodeWithCoder(platform::Encoder& encoder) const;

    const platform::ValueDictionary& condition() const { return m_condition; }

private:
    platform::ValueDictionary m_condition;
};

} // namespace iphotostandin
