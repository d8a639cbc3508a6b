// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/thread_weight.h"

#include <gtest/gtest.h>

#include <thread>

namespace voltrix {
namespace {

int niceOnAThreadThat(bool weighs, int times) {
    int nice = -1;
    std::thread other([&] {
        for (int i = 0; weighs && i < times; ++i) {
            weighThisThreadAsBackground();
        }
        nice = thisThreadNiceOverMain();
    });
    other.join();
    return nice;
}

// A thread weighed as background runs behind the main thread by a fixed
// step, however often it is weighed; others, and the main thread, keep the
// main thread's weight.
TEST(ThreadWeight, ABackgroundThreadRunsAFixedStepBehindTheMainThread) {
#if defined(__linux__) || defined(_WIN32)
    EXPECT_EQ(niceOnAThreadThat(true, 1), kBackgroundNice);
    EXPECT_EQ(niceOnAThreadThat(true, 3), kBackgroundNice);
    EXPECT_EQ(niceOnAThreadThat(false, 0), 0);
    EXPECT_EQ(thisThreadNiceOverMain(), 0);
#else
    GTEST_SKIP() << "no thread weights here";
#endif
}

}  // namespace
}  // namespace voltrix
