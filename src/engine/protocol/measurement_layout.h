// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each value sits in the module's measurement report, counted from the
// report's type byte (byte 0, the report ID already stripped). DecodeMeasurement
// reads these places and the virtual module writes them. Numbers are IEEE 754
// single precision little-endian.
//
//   byte 1          encoder 1's mode (bits 0, 1) and the outputs (bits 2..7)
//   bytes 1..18     the encoders, 9 bytes each: mode, velocity, position
//   bytes 19..54    the analogue inputs, 9 bytes each: mode, value, average
//   bytes 55..62    the math channels, 4 bytes each

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "engine/protocol/measurement.h"

namespace voltrix::measurement_layout {

// The outputs share their byte with encoder 1's mode: output n is bit n + 2.
inline constexpr std::size_t kOutputsByte = 1;
inline constexpr unsigned kOutputsShift = 2;

// Encoder k's block; its mode byte keeps the mode in the low two bits.
inline constexpr std::size_t kFirstEncoderByte = 1;
inline constexpr std::size_t kEncoderStride = 9;
inline constexpr std::size_t kEncoderModeOffset = 0;
inline constexpr std::uint8_t kEncoderModeMask = 3;
inline constexpr std::size_t kVelocityOffset = 1;
inline constexpr std::size_t kPositionOffset = 5;

constexpr std::size_t encoderBlock(std::size_t k) {
    return kFirstEncoderByte + kEncoderStride * k;
}

// Analogue input k's block.
inline constexpr std::size_t kFirstAdcByte = 19;
inline constexpr std::size_t kAdcStride = 9;
inline constexpr std::size_t kAdcModeOffset = 0;
inline constexpr std::size_t kAdcValueOffset = 1;
inline constexpr std::size_t kAdcAverageOffset = 5;

constexpr std::size_t adcBlock(std::size_t k) {
    return kFirstAdcByte + kAdcStride * k;
}

// Math channel k's value.
inline constexpr std::size_t kFirstMathByte = 55;
inline constexpr std::size_t kMathStride = 4;

constexpr std::size_t mathByte(std::size_t k) {
    return kFirstMathByte + kMathStride * k;
}

inline constexpr std::size_t kEncoderCount = std::tuple_size_v<decltype(Measurement::enc)>;
inline constexpr std::size_t kAdcCount = std::tuple_size_v<decltype(Measurement::adc)>;
inline constexpr std::size_t kMathCount = std::tuple_size_v<decltype(Measurement::math)>;

// The report's length from the type byte through the last math value.
inline constexpr std::size_t kSize = mathByte(kMathCount);

// The blocks follow one another without gaps or overlaps, and every output
// has a bit beside encoder 1's mode.
static_assert(kPositionOffset + 4 == kEncoderStride);
static_assert(kAdcAverageOffset + 4 == kAdcStride);
static_assert(encoderBlock(kEncoderCount) == kFirstAdcByte);
static_assert(adcBlock(kAdcCount) == kFirstMathByte);
static_assert(kSize == 63);
static_assert(kOutputsByte == encoderBlock(0) + kEncoderModeOffset);
static_assert(kEncoderModeMask == (1u << kOutputsShift) - 1);
static_assert(kOutputsShift + kOutputCount <= 8);

}  // namespace voltrix::measurement_layout
