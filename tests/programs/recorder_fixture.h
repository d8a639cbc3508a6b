// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <vector>

#include <QString>

#include "programs/record/recorder.h"

namespace voltrix::testing {

// A recorder's surroundings on a test's settings folder and devices (those
// of `Folder`, the recorder's own fixture or the window's), and what it told.
template <typename Folder>
class RecorderFixture : public Folder {
protected:
    RecorderEnvironment environment() {
        RecorderEnvironment environment;
        environment.backend = &this->bus;
        environment.programDirectory = this->dir_.path();
        environment.userDirectory = this->userDir_.path();
        environment.tell = [this](const QString& line, bool) { told.push_back(line); };
        return environment;
    }

    bool toldLine(const QString& text) const {
        return std::find(told.begin(), told.end(), text) != told.end();
    }

    std::vector<QString> told;
};

}  // namespace voltrix::testing
