// Detected faces: corners from a rectangle, and which faces of a version-8
// face database are loaded.

#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace vlfacetests {

// bottom-left, bottom-right, top-left, top-right, each (x, y).
using Corners = std::array<float, 8>;

Corners cornersOf(const VLDetectedFace& face)
{
    return {face.bottomLeftXValue(), face.bottomLeftYValue(), face.bottomRightXValue(), face.bottomRightYValue(),
            face.topLeftXValue(),    face.topLeftYValue(),    face.topRightXValue(),    face.topRightYValue()};
}

} // namespace vlfacetests

TEST(VLDetectedFace, aRectangleBecomesCornersWithYGrowingUpwards)
{
    VarnTestSnapshot snapshot;
    struct Row {
        float x, y, width, height;
        vlfacetests::Corners corners;
    };
    const Row rows[] = {
        {0.25f, 0.5f, 0.25f, 0.25f, {0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0.75f}},
        {0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {0.1f, 0.2f, 0.0f, 0.0f, {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f}},
    };
    for (const Row& row : rows) {
        auto* face = VLDetectedFace::insertInManagedObjectContext(snapshot.context());
        face->setCornersFromRect(row.x, row.y, row.width, row.height);
        EXPECT_EQ(vlfacetests::cornersOf(*face), row.corners) << row.x << "," << row.y;
        // The top corners have the larger y.
        EXPECT_GE(face->topLeftYValue(), face->bottomLeftYValue());
        EXPECT_TRUE(face->liesWithinImage());
    }
}

TEST(VLDetectedFace, version8ReadersSkipFacesBeyondTheImageAndRejectedOnes)
{
    VarnTestSnapshot snapshot;
    struct Row {
        const char* corner;  // set to `value`; null: none set
        float value;
        std::optional<bool> rejected;
        bool loaded;
    };
    const Row rows[] = {
        {"topRightX", 1.2f, false, false},
        {"bottomLeftY", 1.0001f, std::nullopt, false},
        {"topLeftY", 1.0f, false, true},  // on the edge is within
        {nullptr, 0.0f, false, true},
        {nullptr, 0.0f, std::nullopt, true},  // not marked rejected
        {nullptr, 0.0f, true, false},
        {"topRightY", 2.0f, true, false},
    };
    for (const Row& row : rows) {
        auto* face = VLDetectedFace::insertInManagedObjectContext(snapshot.context());
        face->setCornersFromRect(0.25f, 0.25f, 0.5f, 0.5f);
        if (row.corner)
            face->setValue(platform::Value(row.value), QString::fromLatin1(row.corner));
        face->setRejected(row.rejected);
        EXPECT_EQ(face->isLoadableFromVersion8FaceDatabase(), row.loaded)
            << (row.corner ? row.corner : "-") << " " << row.value << " rejected " << row.rejected.value_or(false);
    }
}
