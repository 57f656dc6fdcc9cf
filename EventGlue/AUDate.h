#pragma once

// AUDate: an 'ldt ' descriptor, eight bytes holding an unsigned count of
// seconds since 1904 (CUAdditions.h has the conversions and their
// daylight-saving convention). The date is read on first use and kept.

#include "EventGlue/AUDescriptor.h"
#include "Platform/Foundation/Date.h"

#include <optional>

class AUDate : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUDate, AUDescriptor, AUDescriptorClass)
public:
    static std::shared_ptr<AUDate> dateDescWithDate(platform::Date date);

    explicit AUDate(platform::Date date);
    // initWithCarbonDate:
    explicit AUDate(std::uint64_t secondsSince1904);
    explicit AUDate(platform::AEDescriptor descriptor);

    platform::Date dateValue() const;

    platform::Value objectValue() const override;
    AUDescriptorPtr coerceToDate() const override;
    // Equal to another AUDate with an equal date.
    bool isEqual(const platform::Object& other) const override;
    std::size_t hash() const override;

private:
    mutable std::optional<platform::Date> m_date;
};
