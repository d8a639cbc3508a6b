// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives the calling thread a lower share of the cores than the program's
// main thread, for work that may wait (a file's lines read and parsed)
// while a window must answer at once. On Linux the thread's own nice value
// (kept per thread) is set to the main thread's plus kBackgroundNice; a
// scheduling priority such as QThread's does nothing for ordinary threads.
// On Windows the thread runs below normal priority. Setting it again does
// not lower it further; elsewhere it does nothing.

namespace voltrix {

inline constexpr int kBackgroundNice = 5;

void weighThisThreadAsBackground();

// The calling thread's nice value relative to the main thread's: 0 for the
// main thread or where there is none to tell.
int thisThreadNiceOverMain();

}  // namespace voltrix
