// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/thread_affinity.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <QObject>
#include <QThread>

namespace voltrix {
namespace {

void onAnotherThread(const std::function<void()>& work) {
    std::thread other(work);
    other.join();
}

void touch(ThreadAffinity& affinity) {
    affinity.assertOnThread();
}

TEST(ThreadAffinity, TheFirstThreadToCheckOwnsItAndAnotherStopsTheProgram) {
    if (!kThreadChecks) {
        GTEST_SKIP() << "thread checks are compiled out of release builds";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ThreadAffinity affinity;
            touch(affinity);  // binds this thread
            onAnotherThread([&] { touch(affinity); });
        },
        "touch.*called on thread .*not on the thread its object is bound to");
}

TEST(ThreadAffinity, AnObjectBuiltOnOneThreadBelongsToTheOneThatUsesIt) {
    ThreadAffinity affinity;
    EXPECT_TRUE(affinity.isCurrent());
    onAnotherThread([&] {
        affinity.assertOnThread();
        EXPECT_TRUE(affinity.isCurrent());
    });
    if (kThreadChecks) {
        EXPECT_FALSE(affinity.isCurrent());
    }
}

TEST(ThreadAffinity, BindingAgainHandsItToTheBindingThread) {
    ThreadAffinity affinity;
    affinity.assertOnThread();
    onAnotherThread([&] {
        affinity.bindToCurrentThread();
        affinity.assertOnThread();
    });
    if (kThreadChecks) {
        EXPECT_FALSE(affinity.isCurrent());
    }
    affinity.bindToCurrentThread();
    affinity.assertOnThread();
    EXPECT_TRUE(affinity.isCurrent());
}

TEST(AssertOnThread, AQObjectIsCheckedAgainstTheThreadItLivesOn) {
    if (!kThreadChecks) {
        GTEST_SKIP() << "thread checks are compiled out of release builds";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QObject object;
    assertOnThread(&object);
    EXPECT_DEATH(onAnotherThread([&] { assertOnThread(&object); }),
                 "called on thread .*not on the thread its object lives on");

    // Moved to another thread (one never started, so that nothing runs
    // beside the test), it belongs to that thread, not this one.
    QThread worker;
    object.moveToThread(&worker);
    EXPECT_DEATH(assertOnThread(&object), "not on the thread its object lives on");
}

}  // namespace
}  // namespace voltrix
