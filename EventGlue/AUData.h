#pragma once

// AUData: raw bytes as a 'tdta' descriptor. Wrapped around a descriptor of
// any type, it reads that descriptor's bytes.

#include "EventGlue/AUDescriptor.h"

class AUData : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUData, AUDescriptor, AUDescriptorClass)
public:
    explicit AUData(const QByteArray& data);
    explicit AUData(platform::AEDescriptor descriptor);

    const QByteArray& dataValue() const { return m_data; }
    platform::Value objectValue() const override;
    AUDescriptorPtr coerceToData() const override;

private:
    QByteArray m_data;
};
