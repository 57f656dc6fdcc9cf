#include "Varnel/Source/Duplicates/VLRandomCriterion.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLRandomCriterion::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLRandomCriterion>(QStringLiteral("VLRandomCriterion")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRandomCriterion);

VLRandomCriterion::VLRandomCriterion() = default;

VLRandomCriterion::~VLRandomCriterion() = default;

VLPhotoSet VLRandomCriterion::choosePhotosFromSet(const VLPhotoSet& photos) const
{
    VLPhotoSet chosen;
    if (!photos.empty())
        chosen.insert(photos.photos().front());
    return chosen;
}
