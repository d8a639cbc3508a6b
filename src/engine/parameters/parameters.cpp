// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/parameters/parameters.h"

#include <algorithm>
#include <cassert>

#include "engine/parameters/param_spec.h"

namespace voltrix {
namespace {

// Assembles a payload: ParamId, channel, then value bytes appended in order.
class PayloadBuilder {
public:
    // The identifier and channel bytes go in first, so every payload starts with the two bytes
    // each exchange carries; value bytes can only follow them.
    PayloadBuilder(CommandKind kind, ParamId id, std::uint8_t channel) {
        payload_.kind = kind;
        append(static_cast<std::uint8_t>(id));
        append(channel);
    }

    PayloadBuilder& append(std::uint8_t byte) {
        // The largest payload, an output rule write, is 1 identifier byte + 1 channel byte + 13
        // rule bytes = 15, exactly kCapacity.
        assert(payload_.size < CommandPayload::kCapacity);
        payload_.bytes[payload_.size++] = byte;
        return *this;
    }

    PayloadBuilder& append(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            append(byte);
        }
        return *this;
    }

    // Returned by value, so a temporary builder can end a chain of appends.
    CommandPayload payload() const { return payload_; }

private:
    CommandPayload payload_;
};

}  // namespace

// Defined identifiers are exactly the rows of kParamSpecs, so bytes such as 0 or 19 give nothing
// here.
std::optional<ParamId> paramIdFromByte(std::uint8_t byte) {
    if (const ParamSpec* paramRow = findParamSpec(byte)) {
        return paramRow->id;
    }
    return std::nullopt;
}

// The catalogue reads the table; an identifier without a row (one cast from an
// undefined byte) has one channel, no write, no report and no range.

int channelCount(ParamId id) {
    // An identifier without a row counts as one channel, the same as a parameter without channels.
    const ParamSpec* paramRow = findParamSpec(static_cast<std::uint8_t>(id));
    return paramRow ? paramRow->channels : 1;
}

WriteValueKind writeValueKind(ParamId id) {
    const ParamSpec* paramRow = findParamSpec(static_cast<std::uint8_t>(id));
    return paramRow ? paramRow->write : WriteValueKind::NeverWritten;
}

bool isReadBackParameter(std::uint8_t paramIdByte) {
    const ParamSpec* paramRow = findParamSpec(paramIdByte);
    return paramRow && paramRow->answered();
}

bool acceptsParameterReport(std::uint8_t paramIdByte, std::uint8_t channel) {
    const ParamSpec* paramRow = findParamSpec(paramIdByte);
    if (!paramRow || !paramRow->answered()) {
        return false;
    }
    // For example, AdcBlock has 4 channels: channel 3 is accepted and channel 4 is not. DiagStats
    // is accepted only on channel 0, and a TriggerMode report is accepted on any channel byte.
    switch (paramRow->reportChannels) {
        case ReportChannels::BelowCount:
            return channel < paramRow->channels;
        case ReportChannels::Any:
            return true;
        case ReportChannels::FirstOnly:
            return channel == 0;
    }
    // Reached only for a ReportChannels value outside its enumerators.
    return false;
}

std::optional<IntRange> integerRange(ParamId id) {
    const ParamSpec* paramRow = findParamSpec(static_cast<std::uint8_t>(id));
    return paramRow ? paramRow->range : std::nullopt;
}

ClampResult clampToRange(std::int32_t value, IntRange range) {
    // With the range {1, 700}, 900 gives {700, true}, 0 gives {1, true} and 50 gives {50, false}.
    const std::int32_t clamped = std::min(std::max(value, range.min), range.max);
    return {clamped, clamped != value};
}

CommandPayload readRequest(ParamId id, std::uint8_t channel) {
    return PayloadBuilder(CommandKind::ReadRequest, id, channel).payload();
}

CommandPayload writeSelection(ParamId id, std::uint8_t channel, int listIndex) {
    // Only the low 8 bits of the index are sent, so 258 goes out as 2; the list length is not
    // checked.
    return PayloadBuilder(CommandKind::WriteCommand, id, channel)
        .append(static_cast<std::uint8_t>(listIndex & 0xFF))
        .payload();
}

CommandPayload writeInteger(ParamId id, std::uint8_t channel, std::int32_t value) {
    return PayloadBuilder(CommandKind::WriteCommand, id, channel).append(int32Le(value)).payload();
}

CommandPayload writeReal(ParamId id, std::uint8_t channel, float value) {
    return PayloadBuilder(CommandKind::WriteCommand, id, channel).append(floatLe(value)).payload();
}

CommandPayload writeModbusAddress(int listIndex) {
    // The wire carries the address, not the index: index 0 is sent as address 1.
    // modbusAddressIndex undoes this.
    return writeSelection(ParamId::ModbusAddress, 0, listIndex + 1);
}

CommandPayload writeEncClear(std::uint8_t channel) {
    // No value bytes follow, so the payload is 2 bytes long.
    return PayloadBuilder(CommandKind::WriteCommand, ParamId::EncClear, channel).payload();
}

std::array<std::uint8_t, kOutputRuleSize> encodeOutputRule(const OutputRule& rule) {
    // Bytes 0..4 hold the five single-byte fields; value1 fills bytes 5..8 and value2 bytes 9..12,
    // both little-endian. decodeOutputRule reads the same offsets.
    std::array<std::uint8_t, kOutputRuleSize> bytes{};
    bytes[0] = rule.source;
    bytes[1] = rule.compare1;
    bytes[2] = rule.compare2;
    bytes[3] = rule.logic;
    bytes[4] = rule.state;
    const auto value1 = floatLe(rule.value1);
    const auto value2 = floatLe(rule.value2);
    std::copy(value1.begin(), value1.end(), bytes.begin() + 5);
    std::copy(value2.begin(), value2.end(), bytes.begin() + 9);
    return bytes;
}

OutputRule decodeOutputRule(std::span<const std::uint8_t, kOutputRuleSize> bytes) {
    OutputRule rule;
    rule.source = bytes[0];
    rule.compare1 = bytes[1];
    rule.compare2 = bytes[2];
    rule.logic = bytes[3];
    rule.state = bytes[4];
    rule.value1 = readFloatLe(bytes, 5);
    rule.value2 = readFloatLe(bytes, 9);
    return rule;
}

CommandPayload writeOutputRule(std::uint8_t channel, const OutputRule& rule) {
    return PayloadBuilder(CommandKind::WriteCommand, ParamId::OutputRule, channel)
        .append(encodeOutputRule(rule))
        .payload();
}

int selectionIndex(std::uint8_t byte, int listSize) {
    // A byte at or past the end of the list is no selection: for a list of 3 entries, bytes 0..2
    // map to themselves and byte 3 gives -1.
    return byte < listSize ? byte : -1;
}

int modbusAddressIndex(std::uint8_t byte) {
    // Byte 1 gives index 0 and byte 247 gives 246; byte 0 and bytes from 248 upwards give -1.
    const int index = byte - 1;
    return index >= 0 && index < kModbusAddressCount ? index : -1;
}

AdcBlockValues decodeAdcBlock(ParamReportView report) {
    AdcBlockValues block;
    // The block starts right after the identifier and channel bytes. Mode is at byte 3, followed
    // by 4-byte values at offsets 4, 8, 12, 16 and 20. The fixed-size view guarantees these bytes
    // exist.
    block.mode = report[3];
    block.filter1 = readInt32Le(report, 4);
    block.filter2 = readInt32Le(report, 8);
    block.coeff = readFloatLe(report, 12);
    block.offset1 = readFloatLe(report, 16);
    block.offset2 = readFloatLe(report, 20);
    return block;
}

EncBlockValues decodeEncBlock(ParamReportView report) {
    EncBlockValues block;
    block.mode = report[3];
    block.gateTime = readInt32Le(report, 4);
    block.resolution = readInt32Le(report, 8);
    block.coeff = readFloatLe(report, 12);
    block.offset = readFloatLe(report, 16);
    return block;
}

OutputRule decodeOutputRuleReport(ParamReportView report) {
    // The rule occupies bytes 3..15 of the report, selected at compile time with the same layout a
    // write uses.
    return decodeOutputRule(report.subspan<kParamReportValueByte, kOutputRuleSize>());
}

QString decodeFirmwareVersion(ParamReportView report) {
    const auto text = report.subspan<kParamReportValueByte, 4>();
    // Stops at the first zero byte; when none is present, all four characters are shown.
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    return QString::fromLatin1(reinterpret_cast<const char*>(text.data()), end - text.begin());
}

DiagStats decodeDiagStats(ParamReportView report) {
    DiagStats stats;
    std::size_t offset = kParamReportValueByte;
    // Nine 4-byte counters cover bytes 3..38, and three 2-byte temperatures follow at 39..44. Both
    // are big-endian, unlike the other values.
    for (std::int32_t& counter : stats.counters) {
        counter = readInt32Be(report, offset);
        offset += 4;
    }
    for (std::int16_t& temperature : stats.temperatures) {
        temperature = readInt16Be(report, offset);
        offset += 2;
    }
    return stats;
}

std::int16_t decodeTemperatureTenths(ParamReportView report) {
    // Tenths of a degree, so 235 means 23.5 degrees once passed through tenthsToDegrees.
    return readInt16Be(report, kParamReportValueByte);
}

}  // namespace voltrix
