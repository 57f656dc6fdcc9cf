#pragma once

// The store's form of smart-album condition operands (the model's arg1 and
// arg2 of VLFilter), registered under "VLFilterArgumentValueTransformer":
// any operand (text, number, date, a VLKeyMgr key list, a VLRidList row-id
// list) becomes its keyed archive and back, so that conditions naming faces
// can be kept in a store file. No value stays no value.
//
// Registered like the other model transformers (ValueTransformerInfo.plist,
// or VLInitializeModelValueTransformers()). Any thread.

#include "Varnel/Source/Model/VLFixedNameValueTransformer.h"

class VLFilterArgumentValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLFilterArgumentValueTransformer, platform::ValueTransformer,
                               VLFixedNameTransformerClass<VLFilterArgumentValueTransformer>)

public:
    static const QString& transformerName();
    // Registers the shared instance under transformerName(), once per process.
    static void initialize();

    // An operand to its archive; one that cannot be archived is an
    // internal-inconsistency exception.
    platform::Value transformedValue(const platform::Value& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // An archive to the operand; data that cannot be read gives no value and
    // a warning in the log.
    platform::Value reverseTransformedValue(const platform::Value& value) const override;
};
