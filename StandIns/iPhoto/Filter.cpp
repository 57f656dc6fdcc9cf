#include "StandIns/iPhoto/Filter.h"

namespace iphotostandin {

const platform::CodedClass<Filter>& Filter::staticClass()
{
    static const platform::CodedClass<Filter> cls(platform::ClassBuilder<Filter>(QStringLiteral("Filter")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(Filter);

std::shared_ptr<Filter> Filter::makeWithCoder(platform::Decoder& decoder)
{
    const platform::Value condition = decoder.decodeObject();
    if (!condition.isDictionary()) {
        decoder.failWithReason(QStringLiteral("A smart-album condition holds no dictionary."));
        return nullptr;
    }
    return std::make_shared<Filter>(condition.dictionary());
}

void Filter::encodeWithCoder(platform::Encoder& encoder) const
{
    encoder.encodeObject(platform::Value(m_condition));
}

} // namespace iphotostandin
