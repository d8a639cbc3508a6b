// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/parameters/param_spec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace voltrix {
namespace {

TEST(ParamSpecTable, EachIdentifierByteFindsItsOwnRowAndNoOtherByteFindsOne) {
    int rows = 0;
    for (int byte = 0; byte <= 255; ++byte) {
        SCOPED_TRACE(byte);
        const auto wire = static_cast<std::uint8_t>(byte);
        const ParamSpec* paramRow = findParamSpec(wire);
        EXPECT_EQ(paramRow != nullptr, paramIdFromByte(wire).has_value());
        if (paramRow == nullptr) {
            continue;
        }
        ++rows;
        EXPECT_EQ(static_cast<std::uint8_t>(paramRow->id), wire);
        EXPECT_EQ(&paramSpec(paramRow->id), paramRow);
        EXPECT_EQ(paramIdFromByte(wire), paramRow->id);
    }
    EXPECT_EQ(rows, static_cast<int>(kParamSpecs.size()));
}

TEST(ParamSpecTable, TheProtocolLeavesGapsAt0And19And22AndAbove31) {
    for (std::uint8_t byte : {0, 19, 22, 32, 255}) {
        EXPECT_EQ(findParamSpec(byte), nullptr) << int{byte};
    }
    EXPECT_EQ(kParamSpecs.front().id, ParamId::AdcMode);
    EXPECT_EQ(kParamSpecs.back().id, ParamId::Temperature);
}

TEST(ParamSpecTable, TheCatalogueAnswersWhatTheRowSays) {
    for (const ParamSpec& paramRow : kParamSpecs) {
        SCOPED_TRACE(static_cast<int>(paramRow.id));
        const auto wire = static_cast<std::uint8_t>(paramRow.id);
        EXPECT_EQ(channelCount(paramRow.id), paramRow.channels);
        EXPECT_EQ(writeValueKind(paramRow.id), paramRow.write);
        EXPECT_EQ(isReadBackParameter(wire), paramRow.answered());
        const std::optional<IntRange> range = integerRange(paramRow.id);
        ASSERT_EQ(range.has_value(), paramRow.range.has_value());
        if (range) {
            EXPECT_EQ(range->min, paramRow.range->min);
            EXPECT_EQ(range->max, paramRow.range->max);
        }
    }
}

// The window's integer entries and the module's clamps: no integer may be
// negative, none goes beyond a minute in milliseconds, and only the trigger
// filter may be switched off with 0.
TEST(ParamSpecTable, IntegerRangesLieWithin0To60000AndOnlyTheTriggerFilterStartsAt0) {
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (!paramRow.range) {
            continue;
        }
        SCOPED_TRACE(static_cast<int>(paramRow.id));
        EXPECT_EQ(paramRow.write, WriteValueKind::Integer);
        EXPECT_EQ(paramRow.range->min, paramRow.id == ParamId::TriggerFilter ? 0 : 1);
        EXPECT_LE(paramRow.range->max, 60000);
        EXPECT_LT(paramRow.range->min, paramRow.range->max);
    }
}

TEST(ParamSpecTable, PerChannelParametersFollowTheModulesInputsAndOutputs) {
    EXPECT_EQ(paramSpec(ParamId::AdcBlock).channels, 4);
    EXPECT_EQ(paramSpec(ParamId::EncBlock).channels, 2);
    EXPECT_EQ(paramSpec(ParamId::MathMode).channels, 2);
    EXPECT_EQ(paramSpec(ParamId::OutputRule).channels, 6);
    EXPECT_EQ(paramSpec(ParamId::TrigMasterType).channels, 2);
    // The settings read back in a block have the block's channels.
    for (ParamId id : {ParamId::AdcMode, ParamId::AdcFilter1, ParamId::AdcFilter2,
                       ParamId::AdcCoeff, ParamId::AdcOffset1, ParamId::AdcOffset2}) {
        EXPECT_EQ(paramSpec(id).channels, paramSpec(ParamId::AdcBlock).channels)
            << static_cast<int>(id);
    }
    for (ParamId id : {ParamId::EncMode, ParamId::EncGateTime, ParamId::EncResolution,
                       ParamId::EncCoeff, ParamId::EncOffset, ParamId::EncClear}) {
        EXPECT_EQ(paramSpec(id).channels, paramSpec(ParamId::EncBlock).channels)
            << static_cast<int>(id);
    }
}

TEST(ParamSpecTable, ReadOnlyParametersAreExactlyTheBlocksAndTheModulesOwnFacts) {
    for (const ParamSpec& paramRow : kParamSpecs) {
        SCOPED_TRACE(static_cast<int>(paramRow.id));
        const bool readOnly = paramRow.id == ParamId::AdcBlock || paramRow.id == ParamId::EncBlock ||
                              paramRow.id == ParamId::FirmwareVersion ||
                              paramRow.id == ParamId::DiagStats || paramRow.id == ParamId::Temperature;
        EXPECT_EQ(paramRow.write == WriteValueKind::NeverWritten, readOnly);
        if (readOnly) {
            EXPECT_TRUE(paramRow.answered());
        }
    }
}

}  // namespace
}  // namespace voltrix
