// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/protocol/measurement.h"

#include "engine/protocol/byte_order.h"
#include "engine/protocol/measurement_layout.h"

namespace voltrix {

namespace layout = measurement_layout;

// Fills every field of `out` from fixed offsets. The highest bytes read are 59..62 for the second
// math value, so `report` must hold at least 63 bytes. For example, encoder k = 1 has its block at
// 1 + 9 = 10: mode at byte 10, velocity at 11..14 and position at 15..18.
void DecodeMeasurement(const LastReport& report, Measurement& out) {
    // Byte 1 is shared with encoder 1's mode. For the byte 0x15 the outputs are 0x15 >> 2 = 5, so
    // outputs 0 and 2 are on, and the mode is 0x15 & 3 = 1.
    out.outputs = static_cast<std::uint8_t>(report[layout::kOutputsByte] >> layout::kOutputsShift);
    for (std::size_t k = 0; k < out.enc.size(); ++k) {
        const std::size_t b = layout::encoderBlock(k);
        // Masking drops the output bits from encoder 1's mode. For the other encoders it clears
        // the top six bits.
        out.enc[k].mode = report[b + layout::kEncoderModeOffset] & layout::kEncoderModeMask;
        out.enc[k].velocity = readFloatLe(report, b + layout::kVelocityOffset);
        out.enc[k].position = readFloatLe(report, b + layout::kPositionOffset);
    }
    for (std::size_t k = 0; k < out.adc.size(); ++k) {
        const std::size_t b = layout::adcBlock(k);
        out.adc[k].mode = report[b + layout::kAdcModeOffset];
        out.adc[k].value = readFloatLe(report, b + layout::kAdcValueOffset);
        out.adc[k].average = readFloatLe(report, b + layout::kAdcAverageOffset);
    }
    for (std::size_t k = 0; k < out.math.size(); ++k) {
        out.math[k] = readFloatLe(report, layout::mathByte(k));
    }
}

}  // namespace voltrix
