#include "EventGlue/CUMissingValueMarker.h"

#include "EventGlue/AUType.h"

const platform::Class& CUMissingValueMarker::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<CUMissingValueMarker>(QStringLiteral("CUMissingValueMarker")));
    return cls;
}

std::shared_ptr<CUMissingValueMarker> CUMissingValueMarker::marker()
{
    static const auto shared = std::make_shared<CUMissingValueMarker>();
    return shared;
}

AUDescriptorPtr CUMissingValueMarker::convertToDescriptor() const
{
    return AUType::typeWithType(platform::aetype::MissingValue);
}

QString CUMissingValueMarker::description() const
{
    return QStringLiteral("missing value");
}
