// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/virtual/virtual_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "device/virtual/virtual_hid_backend.h"
#include "engine/parameters/parameters.h"
#include "engine/protocol/measurement.h"
#include "engine/protocol/report_framing.h"
#include "support/engine/qt_printers.h"

namespace voltrix {
namespace {

using Report = VirtualModule::Report;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every output report sent to the module is framed to this length, report ID byte included.
constexpr std::size_t kLength = VirtualModule::kReportLength;

// Frames a payload the way the program frames it for sending, so these tests go through the same
// framing as a real connection.
std::vector<std::uint8_t> frame(const CommandPayload& payload) {
    return frameOutputReport(payload.kind, payload.view(), kLength);
}

// Feeds a framed command straight into the module and returns its immediate answer or
// acknowledgement, with no bus or thread in between. An empty result means the module ignored the
// command.
std::optional<Report> send(VirtualModule& module, const CommandPayload& payload) {
    return module.handleOutputReport(frame(payload));
}

// The report as the program keeps it: without the report ID.
LastReport payloadOf(const Report& report) {
    // Byte 0, the report ID, is dropped, so payload offsets used by the decoders count from the
    // type byte.
    LastReport last{};
    std::copy(report.begin() + 1, report.end(), last.begin());
    return last;
}

Measurement decode(const Report& report) {
    Measurement m;
    DecodeMeasurement(payloadOf(report), m);
    return m;
}

// Builds a whole report from its first bytes with zeros after them, so comparing against it also
// checks that every trailing byte is zero.
Report expectedReport(std::initializer_list<std::uint8_t> start) {
    Report report{};
    std::copy(start.begin(), start.end(), report.begin());
    return report;
}

// When the module sends nothing, this records a failure but still returns an empty measurement, so
// a stream test reports the gap and carries on.
Measurement nextMeasurement(VirtualModule& module) {
    const std::optional<Report> report = module.tick();
    EXPECT_TRUE(report.has_value());
    return report ? decode(*report) : Measurement{};
}

// --- Parameter protocol ----------------------------------------------------

TEST(VirtualModule, AnswersFixedReadsByteForByte) {
    // Each answer is report ID 1, type 1 for a read answer, the parameter's identifier, the
    // channel, then the value. The values are the firmware version as ASCII, the same two bytes
    // the diagnostics use for 23.5 degrees, a little-endian trigger time of 1 (the 1 ms default
    // interval), MODBUS address 1, and 12 for the math mode on channel 1.
    VirtualModule module;
    EXPECT_EQ(send(module, readRequest(ParamId::FirmwareVersion, 0)),
              expectedReport({1, 1, 27, 0, '1', '.', '0', '2'}));
    EXPECT_EQ(send(module, readRequest(ParamId::Temperature, 0)),
              expectedReport({1, 1, 31, 0, 0x00, 0xEB}));
    EXPECT_EQ(send(module, readRequest(ParamId::TriggerTime, 0)),
              expectedReport({1, 1, 14, 0, 1, 0, 0, 0}));
    EXPECT_EQ(send(module, readRequest(ParamId::ModbusAddress, 0)),
              expectedReport({1, 1, 23, 0, 1}));
    EXPECT_EQ(send(module, readRequest(ParamId::MathMode, 1)), expectedReport({1, 1, 11, 1, 12}));
}

TEST(VirtualModule, DiagStatsAreBigEndian) {
    VirtualModule module;
    const std::optional<Report> answer = send(module, readRequest(ParamId::DiagStats, 0));
    ASSERT_TRUE(answer);
    // Payload offsets exclude the report ID: 0 is the type, 1 the identifier 30, 2 the channel.
    // The first counter fills offsets 3 to 6, most significant byte first, and 0x47A6 is 71 times
    // 256 plus 166, which is 18342.
    const LastReport payload = payloadOf(*answer);
    // Counter BC = 18342 = 0x000047A6, temperatures 23.5, 18.7 and 31.2 degrees.
    EXPECT_EQ((std::vector<std::uint8_t>(payload.begin(), payload.begin() + 7)),
              (std::vector<std::uint8_t>{1, 30, 0, 0x00, 0x00, 0x47, 0xA6}));
    // The three temperatures are tenths of a degree, in two big-endian bytes each: 0x00EB is 235,
    // 0x00BB is 187 and 0x0138 is 312.
    EXPECT_EQ((std::vector<std::uint8_t>(payload.begin() + 39, payload.begin() + 45)),
              (std::vector<std::uint8_t>{0x00, 0xEB, 0x00, 0xBB, 0x01, 0x38}));
    // Decoding the whole payload must give back the module's own constants, so layout and decoder
    // agree beyond the bytes checked above.
    const DiagStats stats = decodeDiagStats(payload);
    EXPECT_EQ(stats.counters, VirtualModule::kDiagCounters);
    EXPECT_EQ(stats.temperatures, VirtualModule::kDiagTemperatures);
    // Everything after the last temperature, up to payload offset 64, is zero.
    EXPECT_TRUE(std::all_of(payload.begin() + 45, payload.begin() + 64,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(VirtualModule, AdcBlockShowsWhatWasWritten) {
    VirtualModule module;
    // All six ADC settings go to channel 2 only. The block read of channel 2 should show them, and
    // channel 0 should keep the defaults.
    send(module, writeSelection(ParamId::AdcMode, 2, 1));
    send(module, writeInteger(ParamId::AdcFilter1, 2, 700));
    send(module, writeInteger(ParamId::AdcFilter2, 2, 10000));
    send(module, writeReal(ParamId::AdcCoeff, 2, 2.5f));
    send(module, writeReal(ParamId::AdcOffset1, 2, -1.0f));
    send(module, writeReal(ParamId::AdcOffset2, 2, -10.0f));

    const std::optional<Report> answer = send(module, readRequest(ParamId::AdcBlock, 2));
    ASSERT_TRUE(answer);
    // Unlike the diagnostics, this block is little-endian. It holds mode 1, then 700 as BC 02 00
    // 00 and 10000 as 10 27 00 00. The floats 2.5, -1.0 and -10.0 follow as the IEEE bytes 00 00
    // 20 40, 00 00 80 BF and 00 00 20 C1.
    EXPECT_EQ(answer, expectedReport({1, 1, 17,   2,    1, 0xBC, 0x02, 0,    0, 0x10, 0x27, 0,   0,
                                      0, 0, 0x20, 0x40, 0, 0,    0x80, 0xBF, 0, 0,    0x20, 0xC1}));

    // Channel 0 was never written, so its block decodes to mode 0, coefficient 1 and second offset
    // 0.
    const LastReport other = payloadOf(*send(module, readRequest(ParamId::AdcBlock, 0)));
    const AdcBlockValues defaults = decodeAdcBlock(other);
    EXPECT_EQ(defaults.mode, 0);
    EXPECT_EQ(defaults.coeff, 1.0f);
    EXPECT_EQ(defaults.offset2, 0.0f);
}

TEST(VirtualModule, EncBlockShowsWhatWasWritten) {
    VirtualModule module;
    // Each setting is written on encoder channel 1 and read back together through the encoder
    // block of that channel.
    send(module, writeSelection(ParamId::EncMode, 1, 3));
    send(module, writeInteger(ParamId::EncGateTime, 1, 250));
    send(module, writeInteger(ParamId::EncResolution, 1, 2048));
    send(module, writeReal(ParamId::EncCoeff, 1, 0.5f));
    send(module, writeReal(ParamId::EncOffset, 1, 3.0f));

    const EncBlockValues values =
        decodeEncBlock(payloadOf(*send(module, readRequest(ParamId::EncBlock, 1))));
    EXPECT_EQ(values.mode, 3);
    EXPECT_EQ(values.gateTime, 250);
    EXPECT_EQ(values.resolution, 2048);
    EXPECT_EQ(values.coeff, 0.5f);
    EXPECT_EQ(values.offset, 3.0f);
}

TEST(VirtualModule, OutputRuleRoundTrip) {
    VirtualModule module;
    const OutputRule rule{.source = 14,
                          .compare1 = 1,
                          .compare2 = 0,
                          .logic = 2,
                          .state = 1,
                          .value1 = 2.5f,
                          .value2 = -7.25f};
    // Output rules are written per output; here the rule goes to channel 3.
    send(module, writeOutputRule(3, rule));

    const std::optional<Report> answer = send(module, readRequest(ParamId::OutputRule, 3));
    ASSERT_TRUE(answer);
    const auto wire = encodeOutputRule(rule);
    // The answer carries the rule in exactly the encoding of the write, starting after ID, type,
    // identifier and channel, and it decodes to the same rule. The neighbouring rule at index 2
    // keeps its default.
    EXPECT_TRUE(std::equal(wire.begin(), wire.end(), answer->begin() + 4));
    EXPECT_EQ(decodeOutputRuleReport(payloadOf(*answer)), rule);
    EXPECT_EQ(module.settings().outputRules[2], OutputRule{});
}

TEST(VirtualModule, ModbusAddressTravelsAsTheAddress) {
    VirtualModule module;
    // The write carries a list position one below the address, so position 9 is stored and read
    // back as address 10.
    send(module, writeModbusAddress(9));  // list entry "10"
    EXPECT_EQ(module.settings().modbusAddress, 10);
    EXPECT_EQ(send(module, readRequest(ParamId::ModbusAddress, 0)),
              expectedReport({1, 1, 23, 0, 10}));
}

TEST(VirtualModule, AcknowledgesEveryAppliedWrite) {
    const OutputRule rule{.source = 1};
    // One write of each kind, each with a value that differs from a fresh module's default.
    const std::vector<CommandPayload> writes = {
        writeSelection(ParamId::AdcMode, 3, 1),
        writeInteger(ParamId::AdcFilter1, 0, 20),
        writeReal(ParamId::AdcOffset2, 1, 1.0f),
        writeSelection(ParamId::EncMode, 1, 2),
        writeEncClear(1),
        writeSelection(ParamId::MathRegisterMode, 1, 4),
        writeReal(ParamId::MathCalib, 0, 3.0f),
        writeInteger(ParamId::TriggerTime, 0, 5),
        writeInteger(ParamId::TriggerFilter, 0, 0),
        writeOutputRule(5, rule),
        writeModbusAddress(246),
        writeSelection(ParamId::ModbusBaud, 0, 5),
        writeSelection(ParamId::TrigMasterMode, 0, 1),
        writeSelection(ParamId::TrigMasterType, 1, 13),
    };
    for (const CommandPayload& write : writes) {
        SCOPED_TRACE(testing::Message() << "ParamId " << int{write.bytes[0]});
        // Each write gets a fresh module, so that write alone must change the settings. The
        // acknowledgement is ID 1, type 2, then the identifier and channel bytes of the write.
        VirtualModule module;
        const VirtualModuleSettings before = module.settings();
        EXPECT_EQ(send(module, write), expectedReport({1, 2, write.bytes[0], write.bytes[1]}));
        // Clearing an encoder resets a count, not a setting, so it is the one write allowed to
        // leave the settings equal.
        if (write.bytes[0] != static_cast<std::uint8_t>(ParamId::EncClear)) {
            EXPECT_NE(module.settings(), before);
        }
    }
}

TEST(VirtualModule, IgnoresWhatItDoesNotKnow) {
    auto raw = [](std::initializer_list<std::uint8_t> start) {
        std::vector<std::uint8_t> report(kLength, 0);
        std::copy(start.begin(), start.end(), report.begin());
        return report;
    };
    // Each report here falls into one of these groups: a parameter that is read only inside a
    // block, one with no read, an identifier, kind or report ID the module does not know, a
    // channel out of range, a write to a read-only value, or an empty report. None of them gets an
    // answer.
    const std::vector<std::vector<std::uint8_t>> reports = {
        frame(readRequest(ParamId::AdcMode, 0)),        // read only inside AdcBlock
        frame(readRequest(ParamId::EncOffset, 1)),      // read only inside EncBlock
        frame(readRequest(ParamId::AdcOffset2, 0)),     // read only inside AdcBlock
        frame(readRequest(ParamId::EncClear, 0)),       // nothing to read
        frame(readRequest(ParamId::MathCalib, 0)),      // never read
        raw({1, 1, 19, 0}),                             // no such parameter
        raw({1, 1, 22, 0}),                             // no such parameter
        raw({1, 2, 0, 0, 5}),                           // no such parameter
        raw({1, 2, 40, 0, 5}),                          // no such parameter
        frame(readRequest(ParamId::AdcBlock, 4)),       // channel beyond the inputs
        frame(readRequest(ParamId::DiagStats, 1)),      // channel of a single parameter
        frame(writeSelection(ParamId::AdcMode, 4, 1)),  // channel beyond the inputs
        frame(writeOutputRule(6, OutputRule{.source = 1})),
        raw({1, 2, 27, 0, '9', '.', '9', '9'}),  // read-only parameter
        raw({1, 2, 31, 0, 1, 0}),                // read-only parameter
        raw({1, 3, 14, 0, 5}),                   // unknown command kind
        raw({2, 2, 14, 0, 5}),                   // unknown report ID
        {},
    };
    VirtualModule module;
    const VirtualModuleSettings before = module.settings();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_FALSE(module.handleOutputReport(reports[i])) << "report " << i;
    }
    // None of the ignored reports may change a setting either.
    EXPECT_EQ(module.settings(), before);
}

TEST(VirtualModule, KeepsIntegersWithinTheirRanges) {
    struct Case {
        ParamId id;
        std::int32_t written;
        std::int32_t kept;
        std::function<std::int32_t(const VirtualModuleSettings&)> stored;
    };
    // Integer writes are clamped, not refused. The trigger time is held to 1 to 60000 ms, the
    // first ADC filter to 1 to 700, and the second filter to at least 1. The encoder resolution is
    // capped at 10000 and the trigger filter kept at 0 or more.
    const std::vector<Case> cases = {
        {ParamId::TriggerTime, 0, 1, [](const auto& s) { return s.triggerTimeMs; }},
        {ParamId::TriggerTime, 70000, 60000, [](const auto& s) { return s.triggerTimeMs; }},
        {ParamId::TriggerTime, 25, 25, [](const auto& s) { return s.triggerTimeMs; }},
        {ParamId::AdcFilter1, -5, 1, [](const auto& s) { return s.adc[0].filter1; }},
        {ParamId::AdcFilter1, 701, 700, [](const auto& s) { return s.adc[0].filter1; }},
        {ParamId::AdcFilter2, 0, 1, [](const auto& s) { return s.adc[0].filter2; }},
        {ParamId::EncResolution, 10001, 10000, [](const auto& s) { return s.enc[0].resolution; }},
        {ParamId::TriggerFilter, -1, 0, [](const auto& s) { return s.triggerFilterMs; }},
    };
    for (const Case& c : cases) {
        VirtualModule module;
        send(module, writeInteger(c.id, 0, c.written));
        EXPECT_EQ(c.stored(module.settings()), c.kept)
            << "ParamId " << static_cast<int>(c.id) << " written " << c.written;
    }
}

TEST(VirtualModule, TriggerTimeSetsTheReportInterval) {
    VirtualModule module;
    // The trigger time in milliseconds is the interval between measurement reports; a fresh module
    // sends one report per millisecond.
    EXPECT_EQ(module.reportInterval(), 1ms);
    send(module, writeInteger(ParamId::TriggerTime, 0, 20));
    EXPECT_EQ(module.reportInterval(), 20ms);
    // Encoder 1 still moves one unit per report, now at 50 reports a second.
    EXPECT_FLOAT_EQ(nextMeasurement(module).enc[0].velocity, 50.0f);
}

// --- Measurement reports ---------------------------------------------------

TEST(VirtualModuleStream, DefaultReportsArePlausible) {
    VirtualModule module;
    // 20000 reports are 20 seconds of stream time at the default interval, long enough to see
    // slow-moving values across their range.
    for (int i = 0; i < 20000; ++i) {
        const std::optional<Report> report = module.tick();
        ASSERT_TRUE(report);
        ASSERT_EQ((*report)[0], 1);   // report ID
        ASSERT_EQ((*report)[1], 0);   // measurement report
        ASSERT_EQ((*report)[64], 0);  // padding after the 63 bytes
        const Measurement m = decode(*report);

        // Encoder 1 counts one unit per report from 0, so at 1000 reports a second its velocity is
        // 1000. Encoder 2 stays positive and slower than encoder 1.
        ASSERT_EQ(m.enc[0].position, static_cast<float>(i)) << "report " << i;
        ASSERT_EQ(m.enc[0].velocity, 1000.0f);
        ASSERT_GT(m.enc[1].velocity, 0.0f);
        ASSERT_LT(m.enc[1].velocity, m.enc[0].velocity);
        ASSERT_EQ(m.enc[0].mode, 0);
        ASSERT_EQ(m.outputs, 0);
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(m.adc[k].mode, 0);
            ASSERT_GE(m.adc[k].value, 0.0f);
            // In mode 0 every ADC value and its average stay within 0 to 10.
            ASSERT_LE(m.adc[k].value, 10.0f);
            ASSERT_GE(m.adc[k].average, 0.0f);
            ASSERT_LE(m.adc[k].average, 10.0f);
            if (i == 0) {
                // The averaging filter starts from zero.
                EXPECT_LT(m.adc[k].average, m.adc[k].value / 2) << "ADC " << k + 1;
            }
            if (i > 3000) {
                // Past the start the average follows the value closely.
                ASSERT_NEAR(m.adc[k].average, m.adc[k].value, 1.0f) << "ADC " << k + 1;
            }
        }
        // By default MATH 1 is ADC 1 plus ADC 2 and MATH 2 is ADC 3 plus ADC 4, compared as exact
        // floats.
        ASSERT_EQ(m.math[0], m.adc[0].value + m.adc[1].value);
        ASSERT_EQ(m.math[1], m.adc[2].value + m.adc[3].value);
    }
}

TEST(VirtualModuleStream, ValuesMoveSlowlyThroughTheRange) {
    VirtualModule module;
    // The lows start at the top of the 0 to 10 range and the highs at zero, so the first report
    // moves both.
    std::array<float, 4> low{10, 10, 10, 10};
    std::array<float, 4> high{};
    Measurement previous = nextMeasurement(module);
    float previousEnc2 = previous.enc[1].position;
    for (int i = 0; i < 30000; ++i) {
        const Measurement m = nextMeasurement(module);
        for (std::size_t k = 0; k < 4; ++k) {
            low[k] = std::min(low[k], m.adc[k].value);
            high[k] = std::max(high[k], m.adc[k].value);
            // No ADC value may change by 0.05 or more between consecutive reports. Yet over 30000
            // reports each must cover more than 4 units, and encoder 2's position must rise with
            // every report.
            ASSERT_LT(std::abs(m.adc[k].value - previous.adc[k].value), 0.05f);
        }
        ASSERT_GT(m.enc[1].position, previousEnc2);
        previousEnc2 = m.enc[1].position;
        previous = m;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_GT(high[k] - low[k], 4.0f) << "ADC " << k + 1;
    }
}

TEST(VirtualModuleStream, AdcModeWriteChangesTheModeByteAndRange) {
    VirtualModule module;
    // The stream runs 100 reports before the change, so the mode write is applied to a module that
    // is already streaming.
    for (int i = 0; i < 100; ++i) {
        module.tick();
    }
    send(module, writeSelection(ParamId::AdcMode, 1, 1));
    float highest = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const std::optional<Report> report = module.tick();
        ASSERT_TRUE(report);
        // Payload byte 28, which is report byte 29, holds ADC 2's mode. Only that input switches;
        // ADC 1 stays in mode 0.
        ASSERT_EQ((*report)[1 + 28], 1);  // ADC 2 mode byte
        const Measurement m = decode(*report);
        ASSERT_EQ(m.adc[0].mode, 0);
        ASSERT_EQ(m.adc[1].mode, 1);
        // In mode 1 the value may reach 20. The highest value seen must pass 12 to show the wider
        // range is really used.
        ASSERT_LE(m.adc[1].value, 20.0f);
        ASSERT_GE(m.adc[1].value, 0.0f);
        highest = std::max(highest, m.adc[1].value);
    }
    EXPECT_GT(highest, 12.0f);  // beyond what a voltage input could show
}

TEST(VirtualModuleStream, EncClearZeroesOnlyThatEncoder) {
    VirtualModule module;
    for (int i = 0; i < 1000; ++i) {
        module.tick();
    }
    // After 1000 reports encoder 1 stands at 1000. The clear is acknowledged for identifier 20 on
    // channel 0, and the next report restarts encoder 1 at 0 while encoder 2 keeps the distance it
    // ran.
    EXPECT_EQ(send(module, writeEncClear(0)), expectedReport({1, 2, 20, 0}));
    Measurement m = nextMeasurement(module);
    EXPECT_EQ(m.enc[0].position, 0.0f);
    EXPECT_GT(m.enc[1].position, 0.3f);  // encoder 2 ran for a second
    EXPECT_EQ(nextMeasurement(module).enc[0].position, 1.0f);

    // Clearing encoder 2 brings it near zero while encoder 1 counts on from 1 to 2.
    send(module, writeEncClear(1));
    m = nextMeasurement(module);
    EXPECT_EQ(m.enc[0].position, 2.0f);
    EXPECT_LT(m.enc[1].position, 0.01f);
}

TEST(VirtualModuleStream, EncoderModeAndScalingApply) {
    VirtualModule module;
    send(module, writeSelection(ParamId::EncMode, 0, 3));  // mm, mm/min
    send(module, writeReal(ParamId::EncCoeff, 0, 0.5f));
    send(module, writeReal(ParamId::EncOffset, 0, 10.0f));
    // The position is count times 0.5 plus 10, so the first report (count 0) shows 10 and the
    // second (count 1) shows 10.5. The velocity is 0.5 per millisecond times 60000 milliseconds a
    // minute, which is 30000.
    const std::optional<Report> report = module.tick();
    ASSERT_TRUE(report);
    // The encoder 1 mode sits in the low two bits of payload byte 1.
    EXPECT_EQ((*report)[2] & 3, 3);
    const Measurement first = decode(*report);
    const Measurement second = nextMeasurement(module);
    EXPECT_EQ(first.enc[0].mode, 3);
    EXPECT_EQ(first.enc[0].position, 10.0f);
    EXPECT_EQ(second.enc[0].position, 10.5f);
    EXPECT_FLOAT_EQ(second.enc[0].velocity, 30000.0f);  // 0.5 per ms, per minute
}

TEST(VirtualModuleStream, MathFollowsItsFormulas) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t registerMode;
        float factor;
        std::function<double(const Measurement&)> expected;
    };
    // Each case sets MATH 2's mode, register mode and factor, and gives its formula over the
    // values of the same report. Mode 30 always gives 0.
    const std::vector<Case> cases = {
        {1, 0, 1.0f, [](const Measurement& m) { return m.adc[0].value - m.adc[1].value; }},
        {2, 0, 1.0f, [](const Measurement& m) { return -m.adc[0].value - m.adc[1].value; }},
        {13, 0, 1.0f, [](const Measurement& m) { return m.adc[2].value - m.adc[3].value; }},
        {3, 0, 4.0f, [](const Measurement& m) { return 4.0 - m.adc[0].value - m.adc[1].value; }},
        {10, 0, 2.0f, [](const Measurement& m) { return 2.0 * (m.adc[0].value + m.adc[1].value); }},
        {6, 1, 1.0f, [](const Measurement& m) { return m.enc[0].position + m.adc[0].value; }},
        {21, 5, 1.0f,
         [](const Measurement& m) {
             return m.enc[1].position - m.enc[0].position - m.adc[3].value;
         }},
        {23, 9, 0.5f,
         [](const Measurement& m) {
             return 0.5 * (m.enc[0].position - m.enc[1].position) *
                    (m.adc[2].value - m.adc[3].value);
         }},
        {30, 0, 1.0f, [](const Measurement&) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "math mode " << int{c.mode} << " register mode " << int{c.registerMode});
        VirtualModule module;
        // All three settings go to channel 1, which is MATH 2, so MATH 1 must keep its default
        // sum.
        send(module, writeSelection(ParamId::MathMode, 1, c.mode));
        send(module, writeSelection(ParamId::MathRegisterMode, 1, c.registerMode));
        send(module, writeReal(ParamId::MathFactor, 1, c.factor));
        for (int i = 0; i < 2500; ++i) {
            module.tick();
        }
        const Measurement m = nextMeasurement(module);
        const double expected = c.expected(m);
        // The tolerance is 1e-5 relative to the result, or 1e-5 absolute when the result's size is
        // below 1.
        EXPECT_NEAR(m.math[1], expected, 1e-5 * std::max(1.0, std::abs(expected)));
        EXPECT_EQ(m.math[0], m.adc[0].value + m.adc[1].value);  // MATH 1 untouched
    }
}

TEST(VirtualModuleStream, OutputsFollowTheirRules) {
    struct Case {
        const char* name;
        OutputRule rule;
        std::function<bool(const Measurement&)> on;
    };
    auto pos = [](const Measurement& m) { return m.enc[0].position; };
    // Source 0 keeps the output off and source 1 keeps it on. Other sources compare one measured
    // value with value1, where compare 1 means larger and 0 smaller. Logic 1 ands and logic 2 ors
    // that with the value2 comparison, while logic 0 ignores value2. State 0 inverts the result.
    const std::vector<Case> cases = {
        {"inactive", {.source = 0, .state = 1}, [](const Measurement&) { return false; }},
        {"always active", {.source = 1}, [](const Measurement&) { return true; }},
        {"ENC1 position larger",
         {.source = 10, .compare1 = 1, .state = 1, .value1 = 4.5f},
         [&](const Measurement& m) { return pos(m) > 4.5f; }},
        {"inactive state when met",
         {.source = 10, .compare1 = 1, .state = 0, .value1 = 4.5f},
         [&](const Measurement& m) { return !(pos(m) > 4.5f); }},
        {"and",
         {.source = 10,
          .compare1 = 1,
          .compare2 = 0,
          .logic = 1,
          .state = 1,
          .value1 = 2.5f,
          .value2 = 6.5f},
         [&](const Measurement& m) { return pos(m) > 2.5f && pos(m) < 6.5f; }},
        {"or",
         {.source = 10,
          .compare1 = 0,
          .compare2 = 1,
          .logic = 2,
          .state = 1,
          .value1 = 1.5f,
          .value2 = 7.5f},
         [&](const Measurement& m) { return pos(m) < 1.5f || pos(m) > 7.5f; }},
        {"logic --- ignores condition 2",
         {.source = 10,
          .compare1 = 1,
          .compare2 = 0,
          .logic = 0,
          .state = 1,
          .value1 = 4.5f,
          .value2 = -1.0f},
         [&](const Measurement& m) { return pos(m) > 4.5f; }},
        {"ADC1 larger",
         {.source = 2, .compare1 = 1, .state = 1, .value1 = 5.0f},
         [](const Measurement& m) { return m.adc[0].value > 5.0f; }},
        {"ADC2 average smaller",
         {.source = 7, .compare1 = 0, .state = 1, .value1 = 4.0f},
         [](const Measurement& m) { return m.adc[1].average < 4.0f; }},
        {"ENC2 velocity larger",
         {.source = 13, .compare1 = 1, .state = 1, .value1 = 0.5f},
         [](const Measurement& m) { return m.enc[1].velocity > 0.5f; }},
        {"MATH2 smaller",
         {.source = 15, .compare1 = 0, .state = 1, .value1 = 10.0f},
         [](const Measurement& m) { return m.math[1] < 10.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualModule module;
        send(module, writeOutputRule(4, c.rule));  // output T5
        bool seenOn = false;
        bool seenOff = false;
        for (int i = 0; i < 20000; ++i) {
            const std::optional<Report> report = module.tick();
            ASSERT_TRUE(report);
            const Measurement m = decode(*report);
            const bool expected = c.on(m);
            ASSERT_EQ(m.outputOn(4), expected) << "report " << i;
            // Only output T5, bit 4 of the outputs, may ever be on. Its raw state is also taken
            // from bit 6 of payload byte 1 to note whether on and off were both seen.
            ASSERT_EQ(m.outputs & ~0x10, 0) << "report " << i;
            ((*report)[2] >> 6 & 1 ? seenOn : seenOff) = true;
        }
        // A rule on a measured value must switch both ways within the 20000 reports; the constant
        // sources 0 and 1 are exempt.
        if (c.rule.source >= 2) {
            EXPECT_TRUE(seenOn && seenOff) << "the rule never changed its output";
        }
    }
}

TEST(VirtualModuleStream, SendsNothingWhileWaitingForATrigger) {
    VirtualModule module;
    // Trigger modes 1 and 2 both hold back every measurement; only mode 0 streams.
    send(module, writeSelection(ParamId::TriggerMode, 0, 1));
    EXPECT_FALSE(module.tick());
    send(module, writeSelection(ParamId::TriggerMode, 0, 2));
    EXPECT_FALSE(module.tick());
    send(module, writeSelection(ParamId::TriggerMode, 0, 0));
    EXPECT_TRUE(module.tick());
}

// --- The virtual bus -------------------------------------------------------

// Runs the Qt events of this thread until `done` holds or the time is up.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    // Processes queued Qt events in slices of up to 10 ms with a 1 ms sleep between them. The
    // condition is checked before each slice, so a delivered callback is noticed soon after it
    // runs.
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A read that times out, one that fails after an unplug, and one that returns a short report all
// give no report.
std::optional<Report> readReport(HidConnection& connection, int timeoutMs = 2000) {
    Report report{};
    const int n = connection.read(report, timeoutMs);
    if (n != static_cast<int>(kLength)) {
        return std::nullopt;
    }
    return report;
}

bool write(HidConnection& connection, const CommandPayload& payload) {
    return connection.write(frame(payload));
}

TEST(VirtualHidBackend, ListsTheScriptedDevices) {
    VirtualHidBackend bus;
    // Five devices are plugged in order. Two of them are modules, so their paths and module
    // objects can be shown to be distinct.
    const std::string module = bus.plugModule();
    const std::string noString = bus.plugDeviceWithoutProductString(0x1234, 0x00AB);
    const std::string noAccess = bus.plugModuleWithoutAccess();
    const std::string mouse = bus.plugMouse();
    const std::string second = bus.plugModule();

    const std::vector<HidDeviceInfo> devices = bus.enumerate();
    ASSERT_EQ(devices.size(), 5u);
    struct Expected {
        std::string path;
        std::uint16_t vendorId;
        std::uint16_t productId;
        QString product;
        bool access;
        bool opens;
    };
    // The module without access and the mouse are listed but do not open. The device without a
    // product string is listed with an empty one and still opens.
    const std::vector<Expected> expected = {
        {module, 0x0483, 0x5750, "VOLTRIX", true, true},
        {noString, 0x1234, 0x00AB, "", true, true},
        {noAccess, 0x0483, 0x5750, "VOLTRIX", false, false},
        {mouse, 0x046D, 0xC077, "USB Optical Mouse", false, false},
        {second, 0x0483, 0x5750, "VOLTRIX", true, true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(devices[i].path, expected[i].path);
        EXPECT_EQ(devices[i].vendorId, expected[i].vendorId);
        EXPECT_EQ(devices[i].productId, expected[i].productId);
        EXPECT_EQ(devices[i].productString, expected[i].product);
        EXPECT_EQ(devices[i].readWriteAccess, expected[i].access);
        EXPECT_EQ(bus.open(devices[i].path) != nullptr, expected[i].opens);
    }
    // Reports are 65 bytes in both directions, report ID included.
    EXPECT_EQ(devices[0].inputReportLength, 65);
    EXPECT_EQ(devices[0].outputReportLength, 65);
    EXPECT_NE(module, second);
    EXPECT_NE(bus.module(module), bus.module(second));
    // Only modules have a module object, and an unknown path neither opens nor has one.
    EXPECT_EQ(bus.module(mouse), nullptr);
    EXPECT_EQ(bus.open("virtual:none"), nullptr);
}

TEST(VirtualHidBackend, AnnouncesChangesOnTheCreatingThread) {
    VirtualHidBackend bus;
    std::atomic<int> calls = 0;
    std::atomic<bool> onCreatingThread = true;
    QThread* const creatingThread = QThread::currentThread();
    // The callback counts calls and notes whether every call ran on this thread. It only runs
    // while this thread processes events.
    bus.watchDeviceChanges([&] {
        onCreatingThread = onCreatingThread && QThread::currentThread() == creatingThread;
        ++calls;
    });

    const std::string module = bus.plugModule();
    EXPECT_EQ(calls.load(), 0);  // delivered through the event loop, not from inside plug
    ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }));

    // A plug made from another thread is still announced here, through this thread's events.
    std::thread([&] { bus.plugMouse(); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return calls == 2; }));

    // Unplugging a path succeeds only the first time. After three announcements only the mouse
    // remains listed.
    EXPECT_TRUE(bus.unplug(module));
    EXPECT_FALSE(bus.unplug(module));
    ASSERT_TRUE(processEventsUntil([&] { return calls == 3; }));
    EXPECT_EQ(bus.enumerate().size(), 1u);
    EXPECT_TRUE(onCreatingThread.load());

    // An empty callback stops announcements, so the next plug leaves the count at 3.
    bus.watchDeviceChanges({});
    bus.plugModule();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 3);
}

TEST(VirtualHidBackend, StreamsAboutOneReportPerMillisecond) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    // The clock starts before opening, so the elapsed time bounds how many reports the module
    // could have made.
    const auto opened = Clock::now();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(bus.openConnections(path), 1u);

    std::vector<float> positions;
    while (Clock::now() - opened < 1s) {
        const std::optional<Report> report = readReport(*connection);
        ASSERT_TRUE(report);
        ASSERT_EQ((*report)[0], 1);
        ASSERT_EQ((*report)[1], 0);
        positions.push_back(decode(*report).enc[0].position);
    }
    connection.reset();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count();
    EXPECT_EQ(bus.openConnections(path), 0u);

    // Loose on a busy machine, but never faster than its schedule.
    EXPECT_GE(positions.size(), 300u);
    // At one report per millisecond the count cannot pass the elapsed milliseconds plus two; the
    // lower bound of 300 allows for a busy machine.
    EXPECT_LE(positions.size(), static_cast<std::size_t>(elapsedMs) + 2);
    // Any gap in the count is a report the queue had to drop.
    ASSERT_EQ(positions.front(), 0.0f);
    // Positions count up by one per report from 0, so each skipped value is a lost report, and the
    // total skipped may not exceed the drops the bus counted. For example, 5 followed by 8 means 6
    // and 7 were lost.
    std::uint64_t missing = 0;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        ASSERT_GT(positions[i], positions[i - 1]);
        missing += static_cast<std::uint64_t>(positions[i] - positions[i - 1] - 1);
    }
    EXPECT_LE(missing, bus.droppedReports(path));
}

TEST(VirtualHidBackend, FullQueueDropsNewReports) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);

    // Nobody reads: once 64 reports wait, the following ones are lost.
    const auto end = Clock::now() + 5s;
    // Waits up to 5 s, checking every 10 ms, for the unread queue to fill and the first drop to be
    // counted.
    while (bus.droppedReports(path) == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(bus.droppedReports(path), 0u);

    // The queue kept the oldest reports, positions 0 to 63, in order. The report after them comes
    // from after the gap, so it is above 64, the first position dropped.
    for (std::size_t i = 0; i < VirtualHidBackend::kQueueCapacity; ++i) {
        const std::optional<Report> report = readReport(*connection);
        ASSERT_TRUE(report);
        ASSERT_EQ(decode(*report).enc[0].position, static_cast<float>(i));
    }
    const std::optional<Report> afterGap = readReport(*connection);
    ASSERT_TRUE(afterGap);
    EXPECT_GT(decode(*afterGap).enc[0].position, 64.0f);
}

TEST(VirtualHidBackend, AnswersJoinTheStreamInOrder) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    // One measurement is read first so the writes reach a module that is already streaming.
    ASSERT_TRUE(readReport(*connection));  // the stream runs

    ASSERT_TRUE(write(*connection, readRequest(ParamId::FirmwareVersion, 0)));
    ASSERT_TRUE(write(*connection, writeSelection(ParamId::AdcMode, 0, 1)));

    std::vector<Report> reports;
    int measurementsAfterAck = 0;
    // Reads until 20 measurements have followed the acknowledgement, and fails if 5000 reports
    // pass without one.
    while (measurementsAfterAck < 20) {
        ASSERT_LT(reports.size(), 5000u) << "no acknowledgement";
        const std::optional<Report> report = readReport(*connection);
        ASSERT_TRUE(report);
        reports.push_back(*report);
        const bool acked =
            std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r[1] == 2; });
        if (acked && (*report)[1] == 0) {
            ++measurementsAfterAck;
        }
    }

    const auto version =
        std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r[1] == 1; });
    const auto ack =
        std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r[1] == 2; });
    // The version answer comes before the acknowledgement, which names the ADC mode's identifier 1
    // on channel 0. Every measurement before the acknowledgement shows ADC 1 in mode 0, and every
    // one after shows mode 1.
    ASSERT_NE(version, reports.end());
    EXPECT_EQ(*version, expectedReport({1, 1, 27, 0, '1', '.', '0', '2'}));
    EXPECT_EQ(*ack, expectedReport({1, 2, 1, 0}));
    EXPECT_LT(version, ack);
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        if ((*it)[1] == 0) {
            EXPECT_EQ(decode(*it).adc[0].mode, it < ack ? 0 : 1);
        }
    }
    // Exactly two reports are not measurements, the answer and the acknowledgement, and the bus
    // recorded exactly the two writes.
    EXPECT_EQ(
        std::count_if(reports.begin(), reports.end(), [](const Report& r) { return r[1] != 0; }),
        2);
    EXPECT_EQ(bus.writtenReports(path).size(), 2u);
    EXPECT_EQ(bus.module(path)->settings().adc[0].mode, 1);
}

TEST(VirtualHidBackend, TriggerTimeSlowsTheStream) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(write(*connection, writeInteger(ParamId::TriggerTime, 0, 20)));
    // Skips reports up to the acknowledgement, so the count below runs entirely under the new 20
    // ms interval.
    for (int i = 0;; ++i) {  // up to the acknowledgement
        ASSERT_LT(i, 5000) << "no acknowledgement";
        const std::optional<Report> report = readReport(*connection);
        ASSERT_TRUE(report);
        if ((*report)[1] == 2) {
            break;
        }
    }
    const auto start = Clock::now();
    int count = 0;
    while (Clock::now() - start < 500ms) {
        // Short 50 ms reads let the loop check the clock even while no report arrives.
        if (readReport(*connection, 50)) {
            ++count;
        }
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(count, 5);
    // At least 5 reports in about half a second shows the stream still runs. At one report per 20
    // ms, the count may not pass the elapsed milliseconds over 20, plus two.
    EXPECT_LE(count, elapsedMs / 20 + 2);
}

TEST(VirtualHidBackend, UnplugEndsReadsAndWrites) {
    VirtualHidBackend bus;
    // A module waiting for a trigger sends nothing: the reader stays blocked.
    VirtualModuleSettings settings;
    settings.triggerMode = 1;
    auto module = std::make_shared<VirtualModule>(settings);
    const std::string path = bus.plugModule(module);
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);

    std::atomic<int> result = 0;
    // The reader blocks for up to 10 s. Unplugging after 50 ms must wake it with -1 well within 5
    // s.
    std::thread reader([&] {
        Report report{};
        result = connection->read(report, 10000);
    });
    std::this_thread::sleep_for(50ms);
    const auto unplugged = Clock::now();
    ASSERT_TRUE(bus.unplug(path));
    reader.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_LT(Clock::now() - unplugged, 5s);

    // After an unplug, reads give -1 even with no wait and writes fail. The old path neither opens
    // nor has a module.
    Report report{};
    EXPECT_EQ(connection->read(report, 0), -1);
    EXPECT_FALSE(write(*connection, readRequest(ParamId::FirmwareVersion, 0)));
    EXPECT_EQ(bus.open(path), nullptr);
    EXPECT_EQ(bus.module(path), nullptr);

    // Plugged in again, the module is a new device and keeps its settings.
    const std::string again = bus.plugModule(module);
    // The same shared object under a new path still holds trigger mode 1.
    EXPECT_NE(again, path);
    EXPECT_EQ(bus.module(again)->settings().triggerMode, 1);
}

TEST(VirtualHidBackend, UnplugStopsAStreamBeingRead) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    std::atomic<int> reports = 0;
    std::atomic<int> last = 0;
    // Reads with 1 s timeouts until a read fails. That failure must be -1, and some reports must
    // have come first.
    std::thread reader([&] {
        Report report{};
        int n = 0;
        while ((n = connection->read(report, 1000)) > 0) {
            ++reports;
        }
        last = n;
    });
    std::this_thread::sleep_for(100ms);
    bus.unplug(path);
    reader.join();
    EXPECT_EQ(last.load(), -1);
    EXPECT_GT(reports.load(), 0);
}

TEST(VirtualHidBackend, ClosingTheLastConnectionStopsTheStream) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    float lastSeen = 0.0f;
    // Ten reports show where encoder 1 stood before the connection is closed for 500 ms.
    for (int i = 0; i < 10; ++i) {
        const std::optional<Report> report = readReport(*connection);
        ASSERT_TRUE(report);
        lastSeen = decode(*report).enc[0].position;
    }
    connection.reset();
    std::this_thread::sleep_for(500ms);

    // The module kept its count but did not send while nobody had it open.
    connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    const std::optional<Report> report = readReport(*connection);
    ASSERT_TRUE(report);
    const float resumed = decode(*report).enc[0].position;
    // Running through all 500 ms at one report per millisecond would have added about 500 to the
    // count. Resuming less than 200 above the last count seen shows the module paused while
    // closed.
    EXPECT_GT(resumed, lastSeen);
    EXPECT_LT(resumed, lastSeen + 200.0f);
}

TEST(VirtualHidBackend, RejectsMalformedWrites) {
    VirtualHidBackend bus;
    const std::string path = bus.plugModule();
    std::unique_ptr<HidConnection> connection = bus.open(path);
    ASSERT_NE(connection, nullptr);
    // A 64-byte report is one byte short of the 65-byte output report, and report ID 2 is not the
    // module's. Neither write is accepted, and neither is recorded.
    std::vector<std::uint8_t> report = frame(readRequest(ParamId::Temperature, 0));
    report.resize(64);
    EXPECT_FALSE(connection->write(report));  // shorter than the output report
    report = frame(readRequest(ParamId::Temperature, 0));
    report[0] = 2;
    EXPECT_FALSE(connection->write(report));  // the module has report ID 1 only
    EXPECT_TRUE(bus.writtenReports(path).empty());
}

TEST(VirtualHidBackend, ConnectionOutlivesTheBus) {
    std::unique_ptr<HidConnection> connection;
    {
        VirtualHidBackend bus;
        // The connection is opened while the bus lives and used after the bus is destroyed. Reads
        // must then give -1 and writes must fail.
        connection = bus.open(bus.plugModule());
        ASSERT_NE(connection, nullptr);
    }
    Report report{};
    EXPECT_EQ(connection->read(report, 100), -1);
    EXPECT_FALSE(write(*connection, readRequest(ParamId::Temperature, 0)));
}

}  // namespace
}  // namespace voltrix
