// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/time_gap.h"

#include <algorithm>

namespace voltrix {

TimeGapRule::TimeGapRule(double width, std::size_t neighbours)
    : pixels_(std::max(kLeastPixels,
                       kMeanSpacings * width / static_cast<double>(std::max<std::size_t>(neighbours, 1)))) {}

// Only the 3-pixel floor applies.
TimeGapRule TimeGapRule::forColumns() { return TimeGapRule(kLeastPixels); }

}  // namespace voltrix
