// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/thread_affinity.h"

#include <cstdlib>

#include <QtGlobal>

namespace voltrix::detail {

void reportWrongThread(const char* expected, CallSite where) {
    qFatal("%s (%s:%u) called on thread %p, not on %s", where.function, where.file, where.line,
           static_cast<void*>(QThread::currentThread()), expected);
    std::abort();  // qFatal returns where a message handler lets it
}

}  // namespace voltrix::detail
