// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <thread>

#include <QObject>
#include <QThread>

// Thread contracts that are checked. A function whose comment names the
// thread it runs on says so in code too, with one of these at its top. In
// debug builds (every test build) a call from any other thread stops the
// program at once, naming the function and both threads: a race caught where
// it starts rather than as a torn value somewhere later. Release builds
// compile the checks away.

namespace voltrix {

#ifdef NDEBUG
inline constexpr bool kThreadChecks = false;
#else
inline constexpr bool kThreadChecks = true;
#endif

// Where a check stands, filled in at the call by the compiler's builtins
// (clang 14 with GCC 12's library has no source_location yet).
struct CallSite {
    const char* function;
    const char* file;
    unsigned line;
};

namespace detail {
[[noreturn]] void reportWrongThread(const char* expected, CallSite where);
}  // namespace detail

// For a QObject: the thread it lives on (QObject::thread()), which follows it
// through moveToThread.
inline void assertOnThread(const QObject* object, const char* function = __builtin_FUNCTION(),
                           const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    if constexpr (kThreadChecks) {
        if (object->thread() != QThread::currentThread()) {
            detail::reportWrongThread("the thread its object lives on", {function, file, line});
        }
    }
}

// For a plain class: the thread it is bound to, the first one that checks it
// unless one bound it before (a worker binds it when its thread starts, a
// watcher when it starts watching). Checking binds, so an object built on one
// thread and handed to another before its first call needs no ceremony.
class ThreadAffinity {
public:
    void bindToCurrentThread() {
        if constexpr (kThreadChecks) {
            owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
    }

    // True on the bound thread, and on any thread while none is bound.
    bool isCurrent() const {
        if constexpr (kThreadChecks) {
            const std::thread::id owner = owner_.load(std::memory_order_relaxed);
            return owner == std::thread::id() || owner == std::this_thread::get_id();
        }
        return true;
    }

    void assertOnThread(const char* function = __builtin_FUNCTION(),
                        const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        if constexpr (kThreadChecks) {
            std::thread::id owner = owner_.load(std::memory_order_relaxed);
            if (owner == std::thread::id()) {
                owner_.compare_exchange_strong(owner, std::this_thread::get_id(),
                                               std::memory_order_relaxed);
                owner = owner_.load(std::memory_order_relaxed);
            }
            if (owner != std::this_thread::get_id()) {
                detail::reportWrongThread("the thread its object is bound to",
                                          {function, file, line});
            }
        }
    }

private:
    std::atomic<std::thread::id> owner_{};
};

}  // namespace voltrix
