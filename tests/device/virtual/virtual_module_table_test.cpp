// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual module against every row of the parameter table: each written
// parameter on each of its channels, each one read back on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/virtual/virtual_module.h"
#include "engine/parameters/param_spec.h"
#include "engine/parameters/parameters.h"
#include "engine/protocol/report_framing.h"

namespace voltrix {
namespace {

using Report = VirtualModule::Report;

std::optional<Report> send(VirtualModule& module, const CommandPayload& payload) {
    return module.handleOutputReport(
        frameOutputReport(payload.kind, payload.view(), VirtualModule::kReportLength));
}

// A write of the parameter on `channel` with a value that differs per
// channel and from a fresh module's, inside any range.
CommandPayload writeOf(const ParamSpec& paramRow, std::uint8_t channel) {
    switch (paramRow.write) {
        case WriteValueKind::Selection:
            return writeSelection(paramRow.id, channel, 5 + channel);
        case WriteValueKind::Integer:
            return writeInteger(paramRow.id, channel, paramRow.range->min + 3 + channel);
        case WriteValueKind::Real:
            return writeReal(paramRow.id, channel, -2.5f - channel);
        case WriteValueKind::ModbusAddress:
            return writeModbusAddress(41);
        case WriteValueKind::OutputRule:
            return writeOutputRule(channel, OutputRule{3, 1, 0, 2, 1, 1.25f, -7.5f + channel});
        case WriteValueKind::None:
            return writeEncClear(channel);
        case WriteValueKind::NeverWritten:
            break;
    }
    ADD_FAILURE() << "no write for parameter " << static_cast<int>(paramRow.id);
    return {};
}

TEST(VirtualModuleTable, AcknowledgesAWriteOnEachChannelOfAWrittenParameterAndNoFurther) {
    VirtualModule module;
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (paramRow.write == WriteValueKind::NeverWritten) {
            continue;
        }
        for (int channel = 0; channel <= paramRow.channels; ++channel) {
            SCOPED_TRACE(std::to_string(static_cast<int>(paramRow.id)) + "/" + std::to_string(channel));
            CommandPayload write = writeOf(paramRow, static_cast<std::uint8_t>(channel));
            // The MODBUS address's write names channel 0 by itself.
            write.bytes[1] = static_cast<std::uint8_t>(channel);
            const std::optional<Report> ack = send(module, write);
            if (channel == paramRow.channels) {
                EXPECT_FALSE(ack.has_value());
                continue;
            }
            ASSERT_TRUE(ack.has_value());
            EXPECT_EQ((*ack)[1], 2);  // write acknowledgement
            EXPECT_EQ((*ack)[2], static_cast<std::uint8_t>(paramRow.id));
            EXPECT_EQ((*ack)[3], channel);
        }
    }
}

TEST(VirtualModuleTable, ReadsBackEachParameterAnsweredOnItsOwnAsItWasWritten) {
    VirtualModule module;
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (!paramRow.answered() || paramRow.write == WriteValueKind::NeverWritten) {
            continue;
        }
        for (int channel = 0; channel < paramRow.channels; ++channel) {
            SCOPED_TRACE(std::to_string(static_cast<int>(paramRow.id)) + "/" + std::to_string(channel));
            const auto ch = static_cast<std::uint8_t>(channel);
            const CommandPayload write = writeOf(paramRow, ch);
            ASSERT_TRUE(send(module, write).has_value());

            const std::optional<Report> answer = send(module, readRequest(paramRow.id, ch));
            ASSERT_TRUE(answer.has_value());
            // Report ID, type 1, the identifier, the channel, then the value
            // in the very bytes of the write.
            const std::span<const std::uint8_t> written = write.view().subspan(2);
            const std::vector<std::uint8_t> expected(written.begin(), written.end());
            const std::vector<std::uint8_t> got(answer->begin() + 4,
                                                answer->begin() + 4 + expected.size());
            EXPECT_EQ((*answer)[1], 1);
            EXPECT_EQ((*answer)[2], static_cast<std::uint8_t>(paramRow.id));
            EXPECT_EQ((*answer)[3], ch);
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
}  // namespace voltrix
