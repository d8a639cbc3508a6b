// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/thread_weight.h"

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace voltrix {

#if defined(__linux__)
namespace {

// getpriority(PRIO_PROCESS, pid) answers for the main thread alone, whose
// thread id is the process id; -1 is a valid nice value, so errno tells.
bool niceOf(id_t thread, int& nice) {
    errno = 0;
    nice = getpriority(PRIO_PROCESS, thread);
    return errno == 0;
}

id_t thisThread() {
    return static_cast<id_t>(syscall(SYS_gettid));
}

}  // namespace

void weighThisThreadAsBackground() {
    int main = 0;
    if (niceOf(static_cast<id_t>(getpid()), main)) {
        // Not allowed to fall back once raised: then it stays where it is.
        setpriority(PRIO_PROCESS, thisThread(), main + kBackgroundNice);
    }
}

int thisThreadNiceOverMain() {
    int main = 0;
    int mine = 0;
    if (!niceOf(static_cast<id_t>(getpid()), main) || !niceOf(thisThread(), mine)) {
        return 0;
    }
    return mine - main;
}

#elif defined(_WIN32)

void weighThisThreadAsBackground() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

int thisThreadNiceOverMain() {
    return GetThreadPriority(GetCurrentThread()) < THREAD_PRIORITY_NORMAL ? kBackgroundNice : 0;
}

#else

void weighThisThreadAsBackground() {}

int thisThreadNiceOverMain() {
    return 0;
}

#endif

}  // namespace voltrix
