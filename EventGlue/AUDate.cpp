#include "EventGlue/AUDate.h"

#include "EventGlue/CUAdditions.h"

const AUDescriptorClass& AUDate::staticClass()
{
    static const AUDescriptorClassFor<AUDate> cls(platform::ClassBuilder<AUDate>(QStringLiteral("AUDate")));
    return cls;
}

std::shared_ptr<AUDate> AUDate::dateDescWithDate(platform::Date date)
{
    return std::make_shared<AUDate>(date);
}

AUDate::AUDate(platform::Date date) : AUDate(secondsSince1904(date)) {}

AUDate::AUDate(std::uint64_t seconds)
    : AUDescriptor(platform::aetype::LongDateTime, &seconds, sizeof seconds)
{
}

AUDate::AUDate(platform::AEDescriptor descriptor) : AUDescriptor(std::move(descriptor)) {}

platform::Date AUDate::dateValue() const
{
    if (!m_date) {
        std::uint64_t seconds = 0;
        m_descriptor.getData(&seconds, sizeof seconds);
        m_date = dateWithSecondsSince1904(seconds);
    }
    return *m_date;
}

platform::Value AUDate::objectValue() const
{
    return platform::Value(dateValue());
}

AUDescriptorPtr AUDate::coerceToDate() const
{
    return self();
}

bool AUDate::isEqual(const platform::Object& other) const
{
    if (const auto* date = dynamic_cast<const AUDate*>(&other))
        return dateValue().timeIntervalSinceReferenceDate() == date->dateValue().timeIntervalSinceReferenceDate();
    return AUDescriptor::isEqual(other);
}

std::size_t AUDate::hash() const
{
    return std::hash<double>()(dateValue().timeIntervalSinceReferenceDate());
}
