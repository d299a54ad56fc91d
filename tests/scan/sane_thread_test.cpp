// SPDX-License-Identifier: GPL-3.0-or-later
// The thread that makes every SANE call: results come back, and a call that outlives its limit
// gives up on the thread instead of holding the caller.
#include "scan/sane_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace im {
namespace {

using namespace std::chrono_literals;

TEST(SaneThreadTest, RunsEveryCallInOrderOnItsOwnThread) {
    TSaneThread thread;
    std::thread::id first;
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::thread::id> id =
            thread.Run<std::thread::id>([] { return std::this_thread::get_id(); });
        ASSERT_TRUE(id.has_value());
        EXPECT_NE(*id, std::this_thread::get_id());
        if (i == 0) { first = *id; }
        EXPECT_EQ(*id, first);
    }
    EXPECT_EQ(thread.Run<int>([] { return 7; }, 1h), 7);
    EXPECT_FALSE(thread.Stuck());
}

// A backend that never returns (here: a call waiting for a promise the test keeps until the
// end) costs the caller its limit, once; every later call fails at once instead of queueing
// behind it.
TEST(SaneThreadTest, CallPastItsLimitLeavesTheThreadStuck) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    {
        TSaneThread thread;
        const std::optional<bool> answer = thread.Run<bool>(
            [released] {
                released.wait();
                return true;
            },
            10ms);
        EXPECT_FALSE(answer.has_value());
        EXPECT_TRUE(thread.Stuck());
        EXPECT_FALSE(thread.Run<int>([] { return 1; }).has_value());
        EXPECT_FALSE(thread.Start<int>([] { return 1; }).has_value());
    } // the destructor does not wait for the stuck call
    release->set_value();
}

} // namespace
} // namespace im
