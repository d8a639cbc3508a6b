// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Where a drawn line breaks because the time jumps (a recording stopped and
// started again, the next file of a split set, years later): the step on the
// screen between two neighbours drawn (lines, blocks of lines, pixel
// columns) is several times their mean spacing, and never less than a few
// pixels. The one rule for every line the viewer draws over x, the
// quantities and the outputs alike.

namespace voltrix {

class TimeGapRule {
public:
    // Fewer pixels than this between two neighbours is never a jump in time.
    static constexpr double kLeastPixels = 3;
    // A step of this many mean spacings is a jump.
    static constexpr double kMeanSpacings = 4;

    // `neighbours` drawn across `width` pixels.
    TimeGapRule(double width, std::size_t neighbours);
    // Neighbours each in a pixel column of its own: only the least step counts.
    static TimeGapRule forColumns();

    // The largest step that is no jump, in pixels.
    double pixels() const { return pixels_; }
    // A jump between neighbours drawn at `from` and at `to` (pixels, left to
    // right); never when either is NaN (there is no neighbour).
    bool between(double from, double to) const { return to - from > pixels_; }

private:
    explicit TimeGapRule(double pixels) : pixels_(pixels) {}
    double pixels_;
};

}  // namespace voltrix
