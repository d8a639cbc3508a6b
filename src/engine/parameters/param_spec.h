// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the module can do with each of its parameters, one row per parameter:
// its channels, how a write carries its value, whether and how a parameter
// report carries it back, and the range of an integer. The catalogue functions
// of parameters.h, the virtual module and the configuration panels read these
// rows instead of keeping lists of their own; the bytes of each exchange are
// built and decoded in parameters.h.

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <tuple>

#include "engine/parameters/parameters.h"
#include "engine/protocol/measurement.h"

namespace voltrix {

// The module's channels: how many a per-channel parameter has, and so how
// many controls its row in the window has.
inline constexpr int kAdcInputs = 4;
inline constexpr int kEncoders = 2;
inline constexpr int kMathChannels = 2;
inline constexpr int kOutputs = static_cast<int>(kOutputCount);
inline constexpr int kTriggerRegisters = 2;

// A measurement report carries one block per analogue input, encoder and math
// channel.
static_assert(std::tuple_size_v<decltype(Measurement::adc)> == kAdcInputs);
static_assert(std::tuple_size_v<decltype(Measurement::enc)> == kEncoders);
static_assert(std::tuple_size_v<decltype(Measurement::math)> == kMathChannels);

// How a parameter report carries the value back to the window.
enum class ReportValue : std::uint8_t {
    NotAnswered,        // a report of it changes nothing: read inside AdcBlock or
                        // EncBlock, or never read at all
    Selection,          // one byte: the list index
    Integer,            // 32-bit signed little-endian
    Real,               // single precision little-endian
    ModbusAddress,      // one byte: the address itself
    OutputRule,         // the 13 bytes of an OutputRule (the output rules panel's)
    AdcBlock,           // decodeAdcBlock
    EncBlock,           // decodeEncBlock
    FirmwareText,       // decodeFirmwareVersion
    DiagStats,          // decodeDiagStats
    TemperatureTenths,  // decodeTemperatureTenths
};

// Which channel bytes of a parameter report are handled.
enum class ReportChannels : std::uint8_t {
    BelowCount,  // a per-channel parameter: channels beyond its count are ignored
    Any,         // a parameter without channels that does not look at the byte
    FirstOnly,   // a parameter without channels that is handled on channel 0 only
};

struct ParamSpec {
    ParamId id;
    // Channels a command may name; 1 for a parameter without channels, which
    // always travels with channel 0.
    int channels;
    WriteValueKind write;
    ReportValue report;
    ReportChannels reportChannels;
    // The bounds the window clamps an integer write to, and the module keeps
    // an integer within; nothing for the other kinds.
    std::optional<IntRange> range;

    // Whether a report of it is answered into the window (and a read request
    // for it answered by the module).
    constexpr bool answered() const { return report != ReportValue::NotAnswered; }
};

// The rows, in the order of the identifiers. Columns: identifier, channels,
// write, report, channels of a report, range.
inline constexpr auto kParamSpecs = [] {
    using P = ParamId;
    using W = WriteValueKind;
    using R = ReportValue;
    using C = ReportChannels;
    using Range = IntRange;
    return std::to_array<ParamSpec>({
        {P::AdcMode, kAdcInputs, W::Selection, R::NotAnswered, C::BelowCount, {}},
        {P::AdcFilter1, kAdcInputs, W::Integer, R::NotAnswered, C::BelowCount, Range{1, 700}},
        {P::AdcFilter2, kAdcInputs, W::Integer, R::NotAnswered, C::BelowCount, Range{1, 60000}},
        {P::AdcCoeff, kAdcInputs, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::AdcOffset1, kAdcInputs, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::EncMode, kEncoders, W::Selection, R::NotAnswered, C::BelowCount, {}},
        {P::EncGateTime, kEncoders, W::Integer, R::NotAnswered, C::BelowCount, Range{1, 60000}},
        {P::EncResolution, kEncoders, W::Integer, R::NotAnswered, C::BelowCount, Range{1, 10000}},
        {P::EncCoeff, kEncoders, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::EncOffset, kEncoders, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::MathMode, kMathChannels, W::Selection, R::Selection, C::BelowCount, {}},
        {P::MathFactor, kMathChannels, W::Real, R::Real, C::BelowCount, {}},
        {P::TriggerMode, 1, W::Selection, R::Selection, C::Any, {}},
        {P::TriggerTime, 1, W::Integer, R::Integer, C::Any, Range{1, 60000}},
        {P::TriggerFilter, 1, W::Integer, R::Integer, C::Any, Range{0, 60000}},
        {P::OutputRule, kOutputs, W::OutputRule, R::OutputRule, C::BelowCount, {}},
        {P::AdcBlock, kAdcInputs, W::NeverWritten, R::AdcBlock, C::BelowCount, {}},
        {P::EncBlock, kEncoders, W::NeverWritten, R::EncBlock, C::BelowCount, {}},
        {P::EncClear, kEncoders, W::None, R::NotAnswered, C::BelowCount, {}},
        {P::MathCalib, kMathChannels, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::ModbusAddress, 1, W::ModbusAddress, R::ModbusAddress, C::Any, {}},
        {P::ModbusBaud, 1, W::Selection, R::Selection, C::Any, {}},
        {P::MathRegisterMode, kMathChannels, W::Selection, R::Selection, C::BelowCount, {}},
        {P::AdcOffset2, kAdcInputs, W::Real, R::NotAnswered, C::BelowCount, {}},
        {P::FirmwareVersion, 1, W::NeverWritten, R::FirmwareText, C::Any, {}},
        {P::TrigMasterMode, 1, W::Selection, R::Selection, C::Any, {}},
        {P::TrigMasterType, kTriggerRegisters, W::Selection, R::Selection, C::BelowCount, {}},
        {P::DiagStats, 1, W::NeverWritten, R::DiagStats, C::FirstOnly, {}},
        {P::Temperature, 1, W::NeverWritten, R::TemperatureTenths, C::Any, {}},
    });
}();

// The row of an identifier byte, or nullptr for a byte the module's protocol
// does not define.
constexpr const ParamSpec* findParamSpec(std::uint8_t byte) {
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (static_cast<std::uint8_t>(paramRow.id) == byte) {
            return &paramRow;
        }
    }
    return nullptr;
}

// The row of a defined identifier (one that paramIdFromByte gives).
constexpr const ParamSpec& paramSpec(ParamId id) {
    const ParamSpec* paramRow = findParamSpec(static_cast<std::uint8_t>(id));
    assert(paramRow != nullptr);
    return *paramRow;
}

}  // namespace voltrix
