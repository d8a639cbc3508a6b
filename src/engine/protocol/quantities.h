// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/protocol/measurement.h"

// The fourteen measured quantities in their fixed order: ADC 1 to 4, ADC 1 to
// 4 averaged, encoder 1 and 2 position, encoder 1 and 2 velocity, MATH 1 and
// 2. The chart's series, the trigger register lists and (after two fixed
// entries) the output rule sources follow this order.

namespace voltrix {

inline constexpr std::size_t kQuantityCount = 14;

enum class QuantityKind { AdcValue, AdcAverage, EncoderPosition, EncoderVelocity, Math };

// What quantity `index` (0..13) is, and of which channel (from 0).
struct QuantityPlace {
    QuantityKind kind;
    std::size_t channel;
};

// The one place that works out the order.
constexpr QuantityPlace quantityPlace(std::size_t index) {
    if (index < 4) {
        return {QuantityKind::AdcValue, index};
    }
    if (index < 8) {
        return {QuantityKind::AdcAverage, index - 4};
    }
    if (index < 10) {
        return {QuantityKind::EncoderPosition, index - 8};
    }
    if (index < 12) {
        return {QuantityKind::EncoderVelocity, index - 10};
    }
    return {QuantityKind::Math, index - 12};
}

// The field of quantity `index` (0..13) in `m`.
template <typename M>
auto& quantityField(M& m, std::size_t index) {
    const QuantityPlace place = quantityPlace(index);
    switch (place.kind) {
    case QuantityKind::AdcValue:
        return m.adc[place.channel].value;
    case QuantityKind::AdcAverage:
        return m.adc[place.channel].average;
    case QuantityKind::EncoderPosition:
        return m.enc[place.channel].position;
    case QuantityKind::EncoderVelocity:
        return m.enc[place.channel].velocity;
    case QuantityKind::Math:
        break;
    }
    return m.math[place.channel];
}

// The value of quantity `index` (0..13) in `m`, as the module sent it.
inline float quantityValue(const Measurement& m, std::size_t index) {
    return quantityField(m, index);
}

inline void setQuantityValue(Measurement& m, std::size_t index, float value) {
    quantityField(m, index) = value;
}

// A measurement holding `values` in the quantity order and the output states.
inline Measurement measurementOf(const std::array<float, kQuantityCount>& values,
                                 std::uint8_t outputs) {
    Measurement m;
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        setQuantityValue(m, q, values[q]);
    }
    m.outputs = outputs;
    return m;
}

}  // namespace voltrix
