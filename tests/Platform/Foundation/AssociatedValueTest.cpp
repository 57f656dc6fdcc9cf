#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Object.h"
#include "support/TestSupport.h"

#include "KeyValueTestModel.h"

#include <gtest/gtest.h>

#include <memory>

using platform::associatedValue;
using platform::setAssociatedValue;

namespace {

const char firstKey = 0;
const char secondKey = 0;

} // namespace

TEST(AssociatedValueTest, ValuesAreKeptUntilReplacedRemovedOrTheObjectGoes)
{
    std::weak_ptr<int> kept;
    std::weak_ptr<int> replaced;
    {
        kvtest::Item item;
        EXPECT_EQ(associatedValue(item, &firstKey), nullptr);
        EXPECT_FALSE(item.hasObservationInfo());  // reading makes nothing

        auto one = std::make_shared<int>(1);
        auto two = std::make_shared<int>(2);
        replaced = one;
        kept = two;
        setAssociatedValue(item, &firstKey, std::move(one));
        setAssociatedValue(item, &secondKey, std::move(two));
        EXPECT_EQ(*std::static_pointer_cast<int>(associatedValue(item, &firstKey)), 1);

        setAssociatedValue(item, &firstKey, std::make_shared<int>(3));
        EXPECT_TRUE(replaced.expired());
        EXPECT_EQ(*std::static_pointer_cast<int>(associatedValue(item, &firstKey)), 3);
        setAssociatedValue(item, &firstKey, nullptr);
        EXPECT_EQ(associatedValue(item, &firstKey), nullptr);
        EXPECT_FALSE(kept.expired());
    }
    EXPECT_TRUE(kept.expired());
}

TEST(AssociatedValueTest, ReleasingAValueWithTheObjectMayEndItsObservations)
{
    // What an observation table attached to its object does when the object goes.
    struct Holder {
        platform::ObservationToken token;
    };
    auto item = std::make_shared<kvtest::Item>("a");
    auto holder = std::make_shared<Holder>();
    int heard = 0;
    holder->token = platform::observe(*item, "name", platform::ObservingOption::New,
                                      [&](platform::Object&, const platform::KeyValueChange&) { ++heard; });
    std::weak_ptr<Holder> weak = holder;
    setAssociatedValue(*item, &firstKey, std::move(holder));
    item->setName("b");
    EXPECT_EQ(heard, 1);
    item.reset();
    EXPECT_TRUE(weak.expired());
}
