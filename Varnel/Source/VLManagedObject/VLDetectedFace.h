#pragma once

#include "VLDetectedFaceBase.h"

// One face found in one photo, mirroring a record of the photo application's
// face database (the model's column annotations give its layout there).
//
// Face geometry: the corners are fractions of the image's width and height,
// from 0.0 to 1.0, with y growing upwards, so the top corners have the larger
// y. An absent corner coordinate reads as 0.
//
// Threads: used on its context's thread.
class VLDetectedFace : public VLDetectedFaceBase
{
    PLATFORM_ENTITY(VLDetectedFace, VLDetectedFaceBase)
public:
    // Sets the four corners of the rectangle with origin (x, y), its
    // bottom-left corner, and the given size: bottom-right (x + width, y),
    // top-left (x, y + height), top-right (x + width, y + height).
    void setCornersFromRect(float x, float y, float width, float height);
    // True when no corner coordinate lies beyond 1.0. Readers of version-8
    // face databases load only faces that lie within their image and are not
    // rejected (isLoadableFromVersion8FaceDatabase()).
    bool liesWithinImage() const;
    bool isLoadableFromVersion8FaceDatabase() const;
};
