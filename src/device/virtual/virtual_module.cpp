// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/virtual/virtual_module.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "engine/parameters/param_spec.h"
#include "engine/protocol/byte_order.h"
#include "engine/protocol/measurement_layout.h"
#include "engine/protocol/quantities.h"

namespace voltrix {
namespace {

constexpr std::uint8_t kMeasurementType = 0;
constexpr std::uint8_t kParameterReportType = 1;
constexpr std::uint8_t kWriteAcknowledgementType = 2;

// Positions in an output report: report ID, command kind, ParamId, channel,
// then the value.
constexpr std::size_t kCommandKindByte = 1;
constexpr std::size_t kCommandIdByte = 2;
constexpr std::size_t kCommandChannelByte = 3;
constexpr std::size_t kCommandValueByte = 4;

// An input report under construction. Offsets count from the byte after the
// report ID, as in the layouts of the module's reports.
class ReportWriter {
public:
    explicit ReportWriter(std::uint8_t type) {
        report_[0] = VirtualModule::kReportId;
        report_[1] = type;
    }

    ReportWriter& byte(std::size_t offset, std::uint8_t value) {
        report_[offset + 1] = value;
        return *this;
    }

    ReportWriter& bytes(std::size_t offset, std::span<const std::uint8_t> values) {
        std::copy(values.begin(), values.end(), report_.begin() + offset + 1);
        return *this;
    }

    ReportWriter& real(std::size_t offset, float value) { return bytes(offset, floatLe(value)); }
    ReportWriter& integer(std::size_t offset, std::int32_t value) {
        return bytes(offset, int32Le(value));
    }

    // The diagnostic numbers are the only big-endian ones.
    ReportWriter& int32Be(std::size_t offset, std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            byte(offset + i, static_cast<std::uint8_t>(bits >> (24 - 8 * i)));
        }
        return *this;
    }
    ReportWriter& int16Be(std::size_t offset, std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        byte(offset, static_cast<std::uint8_t>(bits >> 8));
        return byte(offset + 1, static_cast<std::uint8_t>(bits));
    }

    const VirtualModule::Report& report() const { return report_; }

private:
    VirtualModule::Report report_{};
};

// The parameter report header: type 1, ParamId, channel; the value from 3 on.
ReportWriter parameterReport(ParamId id, std::uint8_t channel) {
    ReportWriter writer(kParameterReportType);
    writer.byte(1, static_cast<std::uint8_t>(id)).byte(2, channel);
    return writer;
}

// The signals on the analogue inputs, as fractions of the input range, at
// `seconds` on the module's clock: slow enough to follow on the indicators.
double adcWaveform(std::size_t input, double seconds) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    switch (input) {
        case 0:
            return 0.5 + 0.4 * std::sin(kTwoPi * seconds / 10.0);
        case 1:
            return 0.5 + 0.4 * std::sin(kTwoPi * seconds / 17.0 + 1.0);
        case 2: {
            const double phase = std::fmod(seconds / 30.0, 1.0);
            const double triangle = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
            return 0.1 + 0.8 * triangle;
        }
        default:
            return 0.5 + 0.3 * std::sin(kTwoPi * seconds / 7.0) +
                   0.1 * std::sin(kTwoPi * seconds / 1.3);
    }
}

double adcFullScale(std::uint8_t mode) {
    return mode == 0 ? 10.0 : 20.0;  // volts or milliamperes
}

// Encoder 2 turns forward at a speed that varies slowly, in units per second,
// within n + 0.2..0.8 for the module of index n: its whole part is the index.
double encoder2Speed(double seconds, std::uint32_t index) {
    return index + 0.5 + 0.3 * std::sin(2.0 * std::numbers::pi * seconds / 20.0);
}

// How far ahead the analogue waveforms of the module of index n run.
constexpr double kWaveformLeadSeconds = 1.7;

double perTimeUnit(std::uint8_t encoderMode) {
    return (encoderMode & 1u) != 0 ? 60.0 : 1.0;  // modes 1 and 3 are per minute
}

// The register M of a math channel.
double mathRegister(const VirtualMathSettings& math, double enc1, double enc2) {
    const double m = math.factor;
    switch (math.registerMode) {
        case 0:
            return m;
        case 1:
            return enc1;
        case 2:
            return enc2;
        case 3:
            return enc1 + enc2;
        case 4:
            return enc1 - enc2;
        case 5:
            return enc2 - enc1;
        case 6:
            return m * enc1;
        case 7:
            return m * enc2;
        case 8:
            return m * (enc1 + enc2);
        case 9:
            return m * (enc1 - enc2);
        case 10:
            return m * (enc2 - enc1);
        default:
            return 0.0;
    }
}

// The math formulas: modes 0..11 combine ADC1 and ADC2, modes 12..23 the same
// way ADC3 and ADC4. Unknown modes give 0.
double mathValue(std::uint8_t mode, double reg, const std::array<AdcReading, 4>& adc) {
    if (mode >= 24) {
        return 0.0;
    }
    const double a = mode < 12 ? adc[0].value : adc[2].value;
    const double b = mode < 12 ? adc[1].value : adc[3].value;
    switch (mode % 12) {
        case 0:
            return a + b;
        case 1:
            return a - b;
        case 2:
            return -a - b;
        case 3:
            return reg - a - b;
        case 4:
            return reg + a + b;
        case 5:
            return reg + a - b;
        case 6:
            return reg + a;
        case 7:
            return reg + b;
        case 8:
            return reg - a;
        case 9:
            return reg - b;
        case 10:
            return reg * (a + b);
        default:
            return reg * (a - b);
    }
}

// Comparison 0 is "smaller", anything else "larger"; strict, so a NaN value
// meets neither.
bool conditionHolds(std::uint8_t compare, float value, float threshold) {
    return compare == 0 ? value < threshold : value > threshold;
}

// Source 0 keeps the output off, source 1 on; sources 2..15 compare the
// quantity source - 2. Logic 1 requires both conditions, logic 2 either one,
// any other value condition 1 alone. When the conditions hold the output takes
// the rule's state, otherwise the opposite one.
bool outputOn(const OutputRule& rule, const Measurement& m) {
    if (rule.source == 0 || rule.source >= 2 + kQuantityCount) {
        return false;
    }
    if (rule.source == 1) {
        return true;
    }
    const float value = quantityValue(m, rule.source - 2u);
    const bool first = conditionHolds(rule.compare1, value, rule.value1);
    const bool second = conditionHolds(rule.compare2, value, rule.value2);
    bool holds = first;
    if (rule.logic == 1) {
        holds = first && second;
    } else if (rule.logic == 2) {
        holds = first || second;
    }
    return holds == (rule.state != 0);
}

}  // namespace

VirtualModule::VirtualModule(const VirtualModuleSettings& settings, std::uint32_t index)
    : index_(std::min(index, kMaxIndex)), settings_(settings) {}

std::chrono::milliseconds VirtualModule::reportInterval() const {
    std::lock_guard lock(mutex_);
    return std::chrono::milliseconds(std::max(settings_.triggerTimeMs, 1));
}

VirtualModuleSettings VirtualModule::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::optional<VirtualModule::Report> VirtualModule::handleOutputReport(
    std::span<const std::uint8_t> report) {
    Report command{};
    std::copy_n(report.begin(), std::min(report.size(), command.size()), command.begin());
    if (command[0] != kReportId) {
        return std::nullopt;
    }
    const std::optional<ParamId> id = paramIdFromByte(command[kCommandIdByte]);
    const std::uint8_t channel = command[kCommandChannelByte];
    if (!id || channel >= channelCount(*id)) {
        return std::nullopt;
    }

    std::lock_guard lock(mutex_);
    switch (static_cast<CommandKind>(command[kCommandKindByte])) {
        case CommandKind::ReadRequest:
            return answerRead(*id, channel);
        case CommandKind::WriteCommand: {
            if (writeValueKind(*id) == WriteValueKind::NeverWritten) {
                return std::nullopt;
            }
            applyWrite(*id, channel, std::span(command).subspan(kCommandValueByte));
            ReportWriter ack(kWriteAcknowledgementType);
            ack.byte(1, static_cast<std::uint8_t>(*id)).byte(2, channel);
            return ack.report();
        }
    }
    return std::nullopt;
}

namespace {

// Where the module keeps a parameter of one value on `channel`: the field a
// write sets and a read answers with. Its type is the one the parameter's
// row gives its value; nothing for the parameters the module keeps no value
// of.
using StoredValue = std::variant<std::monostate, std::uint8_t*, std::int32_t*, float*, OutputRule*>;

StoredValue storedValue(VirtualModuleSettings& s, ParamId id, std::uint8_t channel) {
    switch (id) {
        case ParamId::AdcMode:
            return &s.adc[channel].mode;
        case ParamId::AdcFilter1:
            return &s.adc[channel].filter1;
        case ParamId::AdcFilter2:
            return &s.adc[channel].filter2;
        case ParamId::AdcCoeff:
            return &s.adc[channel].coeff;
        case ParamId::AdcOffset1:
            return &s.adc[channel].offset1;
        case ParamId::AdcOffset2:
            return &s.adc[channel].offset2;
        case ParamId::EncMode:
            return &s.enc[channel].mode;
        case ParamId::EncGateTime:
            return &s.enc[channel].gateTime;
        case ParamId::EncResolution:
            return &s.enc[channel].resolution;
        case ParamId::EncCoeff:
            return &s.enc[channel].coeff;
        case ParamId::EncOffset:
            return &s.enc[channel].offset;
        case ParamId::MathMode:
            return &s.math[channel].mode;
        case ParamId::MathFactor:
            return &s.math[channel].factor;
        case ParamId::MathRegisterMode:
            return &s.math[channel].registerMode;
        case ParamId::MathCalib:
            return &s.math[channel].calibration;
        case ParamId::TriggerMode:
            return &s.triggerMode;
        case ParamId::TriggerTime:
            return &s.triggerTimeMs;
        case ParamId::TriggerFilter:
            return &s.triggerFilterMs;
        case ParamId::TrigMasterMode:
            return &s.trigMasterMode;
        case ParamId::TrigMasterType:
            return &s.trigMasterType[channel];
        case ParamId::OutputRule:
            return &s.outputRules[channel];
        case ParamId::ModbusAddress:
            return &s.modbusAddress;
        case ParamId::ModbusBaud:
            return &s.modbusBaud;
        case ParamId::EncClear:
        case ParamId::AdcBlock:
        case ParamId::EncBlock:
        case ParamId::FirmwareVersion:
        case ParamId::DiagStats:
        case ParamId::Temperature:
            break;
    }
    return std::monostate{};
}

}  // namespace

void VirtualModule::applyWrite(ParamId id, std::uint8_t channel,
                               std::span<const std::uint8_t> value) {
    const ParamSpec& paramRow = paramSpec(id);
    const StoredValue stored = storedValue(settings_, id, channel);
    switch (paramRow.write) {
        case WriteValueKind::Selection:
        case WriteValueKind::ModbusAddress:  // the address itself
            *std::get<std::uint8_t*>(stored) = value[0];
            break;
        case WriteValueKind::Integer:
            // The module keeps its integers within the ranges it supports; an
            // interval of 0 ms or a filter of 0 samples would stall it.
            *std::get<std::int32_t*>(stored) =
                clampToRange(readInt32Le(value, 0), paramRow.range.value()).value;
            break;
        case WriteValueKind::Real:
            *std::get<float*>(stored) = readFloatLe(value, 0);
            break;
        case WriteValueKind::OutputRule:
            *std::get<OutputRule*>(stored) = decodeOutputRule(value.first<kOutputRuleSize>());
            break;
        case WriteValueKind::None:  // EncClear
            if (channel == 0) {
                encoder1Count_ = 0;
            } else {
                encoder2Raw_ = 0.0;
            }
            break;
        case WriteValueKind::NeverWritten:
            break;
    }
}

std::optional<VirtualModule::Report> VirtualModule::answerRead(ParamId id, std::uint8_t channel) {
    const VirtualModuleSettings& s = settings_;
    const StoredValue stored = storedValue(settings_, id, channel);
    ReportWriter answer = parameterReport(id, channel);
    constexpr std::size_t kValue = kParamReportValueByte;
    switch (paramSpec(id).report) {
        case ReportValue::NotAnswered:
            // Read only inside the block reports, or never read at all.
            return std::nullopt;
        case ReportValue::Selection:
        case ReportValue::ModbusAddress:  // the address itself
            answer.byte(kValue, *std::get<std::uint8_t*>(stored));
            break;
        case ReportValue::Integer:
            answer.integer(kValue, *std::get<std::int32_t*>(stored));
            break;
        case ReportValue::Real:
            answer.real(kValue, *std::get<float*>(stored));
            break;
        case ReportValue::OutputRule:
            answer.bytes(kValue, encodeOutputRule(*std::get<OutputRule*>(stored)));
            break;
        case ReportValue::AdcBlock: {
            const VirtualAdcSettings& adc = s.adc[channel];
            answer.byte(3, adc.mode)
                .integer(4, adc.filter1)
                .integer(8, adc.filter2)
                .real(12, adc.coeff)
                .real(16, adc.offset1)
                .real(20, adc.offset2);
            break;
        }
        case ReportValue::EncBlock: {
            const VirtualEncoderSettings& enc = s.enc[channel];
            answer.byte(3, enc.mode)
                .integer(4, enc.gateTime)
                .integer(8, enc.resolution)
                .real(12, enc.coeff)
                .real(16, enc.offset);
            break;
        }
        case ReportValue::FirmwareText:
            for (std::size_t i = 0; i < kFirmwareVersion.size(); ++i) {
                answer.byte(kValue + i, static_cast<std::uint8_t>(kFirmwareVersion[i]));
            }
            break;
        case ReportValue::DiagStats:
            for (std::size_t i = 0; i < kDiagCounters.size(); ++i) {
                answer.int32Be(3 + 4 * i, kDiagCounters[i]);
            }
            for (std::size_t i = 0; i < kDiagTemperatures.size(); ++i) {
                answer.int16Be(39 + 2 * i, kDiagTemperatures[i]);
            }
            break;
        case ReportValue::TemperatureTenths:
            answer.int16Be(kValue, kTemperatureTenths);
            break;
    }
    return answer.report();
}

std::optional<VirtualModule::Report> VirtualModule::tick() {
    std::lock_guard lock(mutex_);
    const VirtualModuleSettings& s = settings_;
    const double intervalMs = std::max(s.triggerTimeMs, 1);
    timeMs_ += intervalMs;
    const double seconds = timeMs_ / 1000.0;

    Measurement m;

    // Analogue inputs: the signal in volts or milliamperes passes the
    // continuous filter, whose output feeds the averaging filter; both are
    // first-order filters of their configured length in samples. The scaling
    // is the module's: (ADC + offset 1) * coefficient + offset 2.
    for (std::size_t k = 0; k < 4; ++k) {
        const VirtualAdcSettings& adc = s.adc[k];
        const double raw = adcWaveform(k, seconds + kWaveformLeadSeconds * index_) *
                           adcFullScale(adc.mode);
        if (!adcStarted_) {
            adcFiltered_[k] = raw;
        }
        adcFiltered_[k] += (raw - adcFiltered_[k]) / std::max(adc.filter1, 1);
        adcAverage_[k] += (adcFiltered_[k] - adcAverage_[k]) / std::max(adc.filter2, 1);
        m.adc[k].mode = adc.mode;
        m.adc[k].value =
            static_cast<float>((adcFiltered_[k] + adc.offset1) * adc.coeff + adc.offset2);
        m.adc[k].average =
            static_cast<float>((adcAverage_[k] + adc.offset1) * adc.coeff + adc.offset2);
    }
    adcStarted_ = true;

    // Encoder 1 moves one unit per report interval; encoder 2 turns slowly.
    // Scaling: ENC * coefficient + offset.
    const VirtualEncoderSettings& enc1 = s.enc[0];
    const VirtualEncoderSettings& enc2 = s.enc[1];
    m.enc[0].mode = enc1.mode & 3u;
    m.enc[0].position = static_cast<float>(encoder1Count_ * double{enc1.coeff} + enc1.offset);
    m.enc[0].velocity =
        static_cast<float>(1000.0 / intervalMs * enc1.coeff * perTimeUnit(enc1.mode));
    encoder1Count_ = (encoder1Count_ + 1) % kEncoder1Wrap;

    const double speed2 = encoder2Speed(seconds, index_);
    encoder2Raw_ += speed2 * intervalMs / 1000.0;
    m.enc[1].mode = enc2.mode & 3u;
    m.enc[1].position = static_cast<float>(encoder2Raw_ * enc2.coeff + enc2.offset);
    m.enc[1].velocity = static_cast<float>(speed2 * enc2.coeff * perTimeUnit(enc2.mode));

    // The math channels compute with the values as reported.
    for (std::size_t k = 0; k < 2; ++k) {
        const double reg = mathRegister(s.math[k], m.enc[0].position, m.enc[1].position);
        m.math[k] = static_cast<float>(mathValue(s.math[k].mode, reg, m.adc));
    }

    // The outputs follow their rules on the values of this very report.
    for (std::size_t k = 0; k < s.outputRules.size(); ++k) {
        if (outputOn(s.outputRules[k], m)) {
            m.outputs |= static_cast<std::uint8_t>(1u << k);
        }
    }

    if (s.triggerMode != 0) {
        return std::nullopt;
    }

    namespace layout = measurement_layout;
    ReportWriter report(kMeasurementType);
    for (std::size_t k = 0; k < m.enc.size(); ++k) {
        const std::size_t block = layout::encoderBlock(k);
        report.byte(block + layout::kEncoderModeOffset, m.enc[k].mode)
            .real(block + layout::kVelocityOffset, m.enc[k].velocity)
            .real(block + layout::kPositionOffset, m.enc[k].position);
    }
    // Encoder 1's mode byte carries the outputs above the mode.
    report.byte(layout::kOutputsByte,
                static_cast<std::uint8_t>(m.enc[0].mode | m.outputs << layout::kOutputsShift));
    for (std::size_t k = 0; k < m.adc.size(); ++k) {
        const std::size_t block = layout::adcBlock(k);
        report.byte(block + layout::kAdcModeOffset, m.adc[k].mode)
            .real(block + layout::kAdcValueOffset, m.adc[k].value)
            .real(block + layout::kAdcAverageOffset, m.adc[k].average);
    }
    for (std::size_t k = 0; k < m.math.size(); ++k) {
        report.real(layout::mathByte(k), m.math[k]);
    }
    return report.report();
}

}  // namespace voltrix
