// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>

#include <QByteArray>
#include <QString>

// The first line of a small file named on a command line (a password's),
// read without ever waiting for ever: a FIFO is opened without waiting
// for a writer, and read only while someone writes to it.

namespace voltrix {

struct FirstLine {
    bool read = false;
    QByteArray line;  // without its line end
    QString error;    // why not, when not read
};

// How long a pipe's writer is waited for to write the line.
inline constexpr std::chrono::milliseconds kFirstLinePatience{30000};

// At most `maxBytes` of the first line of `path`, a regular file or a pipe
// (a FIFO, a shell's <(...)) that has a writer. Anything else (a
// directory, a terminal, a device, a socket, a FIFO nobody writes to) is
// refused at once; a writer that gives no line end within `patience` too.
FirstLine readFirstLine(const QString& path, std::size_t maxBytes,
                        std::chrono::milliseconds patience = kFirstLinePatience);

}  // namespace voltrix
