// SPDX-License-Identifier: MIT
#include "settings/WaitCursor.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

// Someone else holds the count throughout, so a guard that lowered twice
// would show instead of vanishing in the clamp at 0.
class WaitCursorGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        WaitCursor::Set(0);
        WaitCursor::Raise();
    }
    void TearDown() override { WaitCursor::Set(0); }
};

} // namespace

TEST_F(WaitCursorGuard, RaisesForItsScopeAndLowersOnce)
{
    {
        WaitCursor wait;
        EXPECT_TRUE(wait.IsHeld());
        EXPECT_EQ(WaitCursor::Count(), 2);
        wait.Release();
        EXPECT_FALSE(wait.IsHeld());
        EXPECT_EQ(WaitCursor::Count(), 1);
        wait.Release();
        EXPECT_EQ(WaitCursor::Count(), 1);
    }
    EXPECT_EQ(WaitCursor::Count(), 1) << "the destructor after Release lowers nothing";

    std::optional<WaitCursor> held;
    held.emplace();
    EXPECT_EQ(WaitCursor::Count(), 2);
    held.reset();
    EXPECT_EQ(WaitCursor::Count(), 1);
}

TEST_F(WaitCursorGuard, AMoveHandsTheHoldOver)
{
    std::optional<WaitCursor> first;
    first.emplace();
    WaitCursor second(std::move(*first));
    EXPECT_FALSE(first->IsHeld());
    EXPECT_TRUE(second.IsHeld());
    first.reset();
    EXPECT_EQ(WaitCursor::Count(), 2) << "a moved-from guard holds nothing";

    {
        WaitCursor third;
        EXPECT_EQ(WaitCursor::Count(), 3);
        // Taking over a hold gives up the one the target had.
        third = std::move(second);
        EXPECT_EQ(WaitCursor::Count(), 2);
        EXPECT_FALSE(second.IsHeld());
        WaitCursor& alias = third;
        third = std::move(alias);
        EXPECT_TRUE(third.IsHeld()) << "a move onto itself keeps the hold";
        EXPECT_EQ(WaitCursor::Count(), 2);
    }
    EXPECT_EQ(WaitCursor::Count(), 1);
}
