#pragma once

// AUBookmark: bookmark data, sent as raw data ('tdta') and read from 'bmrk'.
// The bytes are kept as they are; resolving them to a path belongs to the
// bookmark format itself.

#include "EventGlue/AUDescriptor.h"

class AUBookmark : public AUDescriptor
{
    PLATFORM_OBJECT_WITH_CLASS(AUBookmark, AUDescriptor, AUDescriptorClass)
public:
    explicit AUBookmark(const QByteArray& bookmarkData);
    explicit AUBookmark(platform::AEDescriptor descriptor);

    QByteArray bookmarkData() const { return data(); }
};
