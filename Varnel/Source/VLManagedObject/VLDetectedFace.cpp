#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"

PLATFORM_DEFINE_ENTITY_CLASS(VLDetectedFace);

void VLDetectedFace::setCornersFromRect(float x, float y, float width, float height)
{
    setBottomLeftXValue(x);
    setBottomLeftYValue(y);
    setBottomRightXValue(x + width);
    setBottomRightYValue(y);
    setTopLeftXValue(x);
    setTopLeftYValue(y + height);
    setTopRightXValue(x + width);
    setTopRightYValue(y + height);
}

bool VLDetectedFace::liesWithinImage() const
{
    const float coordinates[] = {bottomLeftXValue(), bottomLeftYValue(), bottomRightXValue(), bottomRightYValue(),
                                 topLeftXValue(),    topLeftYValue(),    topRightXValue(),    topRightYValue()};
    for (const float coordinate : coordinates) {
        if (coordinate > 1.0f)
            return false;
    }
    return true;
}

bool VLDetectedFace::isLoadableFromVersion8FaceDatabase() const
{
    return liesWithinImage() && !rejectedValue();
}
