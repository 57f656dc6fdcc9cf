#pragma once

// The store's form of identifier lists, registered under the name
// "VLIDListValueTransformer" that the model's photoIDList and
// visiblePhotoIDList attributes give: a VLIDList becomes the keyed archive of
// the list (its "IDs" block, VLIDList.h) and back. No value stays no value.
//
// The name must be registered before any store is opened: start-up does it
// through the resource ValueTransformerInfo.plist, which lists this class
// under "transformerClasses" (zr_loadTransformers); code that opens stores
// without it calls VLIDListValueTransformer::initialize() (see
// VLModelValueTransformers.h). Any thread.

#include "Varnel/Source/Model/VLFixedNameValueTransformer.h"

class VLIDListValueTransformer : public platform::ValueTransformer
{
    PLATFORM_OBJECT_WITH_CLASS(VLIDListValueTransformer, platform::ValueTransformer, VLFixedNameTransformerClass<VLIDListValueTransformer>)

public:
    static const QString& transformerName();
    // Registers the shared instance under transformerName(), once per process.
    static void initialize();

    // A VLIDList to its archive. Any other value is an internal-inconsistency exception.
    platform::Value transformedValue(const platform::Value& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // An archive to a new VLIDList. An archive that cannot be read (or holds
    // anything but a list) gives no value and a warning in the log; a value
    // that is not data is an internal-inconsistency exception.
    platform::Value reverseTransformedValue(const platform::Value& value) const override;
};
