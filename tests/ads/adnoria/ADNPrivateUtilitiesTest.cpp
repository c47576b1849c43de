/*
 * Checks the table that ties a private object to a public one: setting, finding, replacing and
 * removing entries, and what becomes of them when a key dies or the shared instances are reset.
 * The table outlives a single test, so the first two tests empty it before they use it. Retain
 * counts show whether the table still holds a value.
 */
#include <ads/adnoria/ADNPrivateUtilities.hpp>
#include <base/SharedInstance.hpp>

#include <gtest/gtest.h>

using ads::adnoria::ADNPrivateUtilities;

namespace {

class Thing final : public base::Object {
public:
    static base::Ref<Thing> create() { return base::make<Thing>(); }

private:
    friend base::Factory;
    Thing() = default;
};

}

TEST(ADNPrivateUtilities, PublicObjectsFindTheirPrivateObjects) {
    ADNPrivateUtilities::removeAll();
    auto a = Thing::create();
    auto b = Thing::create();
    auto privateA = Thing::create();
    ADNPrivateUtilities::setPrivateObject(privateA, *a);
    EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(*a), base::Ref<base::Object>(privateA));
    EXPECT_FALSE(ADNPrivateUtilities::privateObjectForKey(*b));
    auto replacement = Thing::create();
    ADNPrivateUtilities::setPrivateObject(replacement, *a);
    EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(*a).get(), replacement.get());
    ADNPrivateUtilities::removePrivateObjectForKey(*a);
    EXPECT_FALSE(ADNPrivateUtilities::privateObjectForKey(*a));
}

TEST(ADNPrivateUtilities, ADeadKeyFindsNothingAndReleasesItsValue) {
    ADNPrivateUtilities::removeAll();
    auto value = Thing::create();
    {
        auto key = Thing::create();
        ADNPrivateUtilities::setPrivateObject(value, *key);
        // One count belongs to the local variable and the other to the table.
        EXPECT_EQ(value->retainCount(), 2);
    }
    // The table must not keep the key alive: the block held its last reference, so the entry goes
    // and the value's count falls from 2 to 1.
    EXPECT_EQ(ADNPrivateUtilities::count(), 0u);
    EXPECT_EQ(value->retainCount(), 1);
    // A new object at any address finds nothing of the old one.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(ADNPrivateUtilities::privateObjectForKey(*Thing::create()));
}

// The table is program-wide: the reset between tests lets go of what it holds for keys that
// still live.
TEST(ADNPrivateUtilities, ResetLetsGoOfTheObjectsOfLiveKeys) {
    auto key = Thing::create();
    auto value = Thing::create();
    ADNPrivateUtilities::setPrivateObject(value, *key);
    // Without this check, the count of 1 after the reset would prove nothing.
    ASSERT_EQ(value->retainCount(), 2);
    base::resetSharedInstances();
    EXPECT_EQ(value->retainCount(), 1);
    EXPECT_FALSE(ADNPrivateUtilities::privateObjectForKey(*key));
}
