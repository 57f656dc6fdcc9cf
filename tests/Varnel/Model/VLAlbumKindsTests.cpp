// Published and book albums, image adjustments and their changes: entities
// with nothing but their stored values, which must come back from a store as
// they went in.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLBookAlbum.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPublishedAlbum.h"
#include "ModelTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vlalbumkindstests {

template <class T>
T* fetchOne(platform::ManagedObjectContext& context)
{
    platform::FetchRequest request(T::entityName());
    platform::ErrorPtr error;
    const auto objects = context.executeFetchRequest(request, &error);
    EXPECT_TRUE(objects && objects->size() == 1) << T::entityName().toStdString();
    return objects && objects->size() == 1 ? dynamic_cast<T*>(objects->front()) : nullptr;
}

} // namespace vlalbumkindstests

// An edited photo's adjustments and their changes come back from the store
// whole: a change mask with bit 63 set stays negative and unchanged.
TEST(VLImageAdjustment, adjustmentsAndChangesKeepEveryBitThroughAStore)
{
    const std::int64_t mask = std::numeric_limits<std::int64_t>::min() | 0x5;
    const QByteArray parameters("\x00\x01\xfe\xff", 4);
    VarnTestSnapshot snapshot;
    {
        VLPhoto* photo = snapshot.insertPhoto(1);
        auto* adjustment = VLImageAdjustment::insertInManagedObjectContext(snapshot.context());
        adjustment->setIdValue(std::int64_t(1) << 33);
        adjustment->setUuid(QStringLiteral("adj-uuid"));
        adjustment->setAdjIndexValue(2);
        adjustment->setIsEnabledValue(true);
        adjustment->setData(parameters);
        adjustment->setPhoto(photo);
        auto* change = VLChange::insertInManagedObjectContext(snapshot.context());
        change->setChangeUuid(QStringLiteral("adj-uuid"));
        change->setChangeTypeValue(-3);
        change->setChangeMaskValue(mask);
        change->setChangeDateValue(4.0e8 + 0.125);
        adjustment->addImageAdjustmentChangesObject(change);
        ASSERT_TRUE(snapshot.save());
    }
    const auto reopened = snapshot.makeContext();
    auto* photo = vlalbumkindstests::fetchOne<VLPhoto>(*reopened);
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->imageAdjustments().size(), 1u);
    VLImageAdjustment* adjustment = *photo->imageAdjustments().begin();
    EXPECT_EQ(adjustment->idValue(), std::int64_t(1) << 33);
    EXPECT_EQ(adjustment->adjIndexValue(), 2);
    EXPECT_EQ(adjustment->isEnabled(), true);
    EXPECT_EQ(adjustment->valueForKey(QStringLiteral("isEnabled")), platform::Value(true));
    EXPECT_EQ(adjustment->data(), parameters);
    ASSERT_EQ(adjustment->imageAdjustmentChanges().size(), 1u);
    VLChange* change = *adjustment->imageAdjustmentChanges().begin();
    EXPECT_EQ(change->changeMaskValue(), mask);
    EXPECT_LT(change->changeMaskValue(), 0);
    EXPECT_EQ(change->changeTypeValue(), -3);
    EXPECT_EQ(change->changeDateValue(), 4.0e8 + 0.125);
    EXPECT_EQ(change->changeUuid(), "adj-uuid");
}

TEST(VLImageAdjustment, absentValuesReadAsZeroAndNo)
{
    VarnTestSnapshot snapshot;
    auto* adjustment = VLImageAdjustment::insertInManagedObjectContext(snapshot.context());
    EXPECT_FALSE(adjustment->isEnabled());
    EXPECT_FALSE(adjustment->isEnabledValue());
    EXPECT_EQ(adjustment->adjIndexValue(), 0);
    auto* change = VLChange::insertInManagedObjectContext(snapshot.context());
    EXPECT_EQ(change->changeMaskValue(), 0);
    EXPECT_EQ(change->changeDateValue(), 0.0);
}

TEST(VLBookAlbum, albumKindsAreAlbumsWithTheirOwnValues)
{
    VarnTestSnapshot snapshot;
    auto* book = VLBookAlbum::insertInManagedObjectContext(snapshot.context());
    auto* published = VLPublishedAlbum::insertInManagedObjectContext(snapshot.context());
    EXPECT_TRUE(book->isKindOfClass(VLAlbum::staticClass()));
    EXPECT_TRUE(published->isKindOfClass(VLAlbum::staticClass()));
    EXPECT_EQ(book->entity()->name(), "VLBookAlbum");
    EXPECT_EQ(published->entity()->name(), "VLPublishedAlbum");

    // Observers of the plain value hear changes of the stored one.
    int heard = 0;
    auto token = platform::observe(*book, QStringLiteral("bookProductTypeValue"), platform::ObservingOption::New,
                                   [&](platform::Object&, const platform::KeyValueChange& change) {
                                       ++heard;
                                       EXPECT_EQ(change.newValue, platform::Value(std::int32_t(7)));
                                   });
    book->setBookProductType(7);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(book->bookProductTypeValue(), 7);
    EXPECT_TRUE(VLBookAlbum::staticClass()
                    .keyPathsForValuesAffectingValueForKey(QStringLiteral("bookProductTypeValue"))
                    .contains(QStringLiteral("bookProductType")));
    EXPECT_TRUE(
        VLPublishedAlbum::staticClass().keyPathsForValuesAffectingValueForKey(QStringLiteral("publishedURL")).isEmpty());
}

TEST(VLChange, insertingWithoutAContextIsRefused)
{
    EXPECT_EQ(modeltest::reasonOf([] { VLChange::insertInManagedObjectContext(nullptr); }),
              "Invalid parameter not satisfying: moc_");
    EXPECT_EQ(modeltest::reasonOf([] { VLImageAdjustment::entityInManagedObjectContext(nullptr); }),
              "Invalid parameter not satisfying: moc_");
}
