#pragma once

// Chooses one photo of the set: the first in the set's order (the group's
// order), so that a rule keeps the same photo on every run. No random number
// is drawn.

#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"

class VLRandomCriterion : public VLDuplicateCriterion
{
    PLATFORM_OBJECT(VLRandomCriterion, VLDuplicateCriterion)

public:
    VLRandomCriterion();
    ~VLRandomCriterion() override;

    VLPhotoSet choosePhotosFromSet(const VLPhotoSet& photos) const override;
};
