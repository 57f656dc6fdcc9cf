#pragma once

// An event's display name from the text "<type>\t<name>\t<date>" that the
// readers assemble, made from names "VLEventName-<date type>" (the date types
// of VLDateValueTransformer). The name itself, unless it is empty or, for
// types 7 and 8, one of the photo application's automatic roll names
// ("Roll 12"): then the event's date in the events' date format
// (vl_eventDateFormatter). No value for text that is not three parts, and
// for a date that does not read. Forward only.

#include "Varnel/Source/Model/VLDateValueTransformer.h"

class VLEventNameValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLEventNameValueTransformer, platform::ValueTransformer, ZRValueTransformerClass)

public:
    VLEventNameValueTransformer() = default;

    // Exactly one component, the date type; any other number is an
    // internal-inconsistency exception.
    static std::shared_ptr<VLEventNameValueTransformer> zr_valueTransformerWithComponents(
        const QStringList& components);

    platform::Value transformedValue(const platform::Value& value) const override;

    const std::shared_ptr<VLDateValueTransformer>& dateTransformer() const { return m_dateTransformer; }
    void setDateTransformer(std::shared_ptr<VLDateValueTransformer> transformer)
    {
        m_dateTransformer = std::move(transformer);
    }

private:
    std::shared_ptr<VLDateValueTransformer> m_dateTransformer;
};
