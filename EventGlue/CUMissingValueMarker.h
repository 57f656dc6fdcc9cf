#pragma once

// The value of AppleScript's missing value: one shared marker, which converts
// to the 'type' descriptor 'msng'.

#include "EventGlue/AUDescriptor.h"

class CUMissingValueMarker : public platform::Object, public AUDescriptorConvertible
{
    PLATFORM_OBJECT(CUMissingValueMarker, platform::Object)
public:
    // Made on first use; any thread.
    static std::shared_ptr<CUMissingValueMarker> marker();

    AUDescriptorPtr convertToDescriptor() const override;
    QString description() const override;
};
