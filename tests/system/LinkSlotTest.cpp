#include "system/LinkSlot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Window {
    int id = 0;
};

using Slot = System::LinkSlot<Window>;

} // namespace

TEST(LinkSlot, AnEndingSubscriptionUnlinksOnlyItsOwnWindow)
{
    Slot slot;
    Window old{1}, successor{2};
    auto oldLink = std::make_unique<Slot::Subscription>(slot.subscribe(&old));
    EXPECT_EQ(slot.get(), &old);
    // The successor links itself before the old window has gone.
    Slot::Subscription successorLink = slot.subscribe(&successor);
    oldLink.reset();
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->id, 2);
    // Moved, the subscription still ends once, with its new owner.
    Slot::Subscription moved = std::move(successorLink);
    successorLink.end();
    EXPECT_EQ(slot.get(), &successor);
    moved.end();
    EXPECT_FALSE(slot);
}

TEST(LinkSlot, ASubscriptionOutlivingItsSlotTouchesNothing)
{
    Window window{1};
    Slot::Subscription link;
    {
        Slot slot;
        link = slot.subscribe(&window);
        EXPECT_EQ(slot.get(), &window);
    }
    link.end();
    SUCCEED();
}
