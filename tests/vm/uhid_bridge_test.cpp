// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/uhid_bridge.h"

#include <linux/input.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/parameters/parameters.h"
#include "engine/protocol/measurement.h"
#include "engine/protocol/report_descriptor.h"
#include "engine/protocol/report_framing.h"
#include "virtual_module/module_descriptor.h"
#include "virtual_module/uhid_device.h"

namespace voltrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A zeroed event with only its type set stands for the kernel events whose payload the bridge does
// not read, such as open, start, close and stop.
uhid_event kernelEvent(std::uint32_t type) {
    uhid_event event{};
    event.type = type;
    return event;
}

// The report is copied into the output payload with its size and report type; the default type is
// an output report, and callers pass UHID_FEATURE_REPORT to check that such reports are ignored.
// The report must fit the event's data array, as memcpy does no check.
uhid_event outputEvent(const Bytes& report, std::uint8_t rtype = UHID_OUTPUT_REPORT) {
    uhid_event event = kernelEvent(UHID_OUTPUT);
    std::memcpy(event.u.output.data, report.data(), report.size());
    event.u.output.size = static_cast<std::uint16_t>(report.size());
    event.u.output.rtype = rtype;
    return event;
}

// Frames a command into a full report of kReportLength bytes, the same framing the program uses
// for its writes.
Bytes commandReport(const CommandPayload& command) {
    return frameOutputReport(command.kind, command.view(), VirtualModule::kReportLength);
}

// Records a failure if the reply is not UHID_INPUT2 but still returns its bytes, so the caller's
// own checks report what arrived.
Bytes inputReport(const uhid_event& event) {
    EXPECT_EQ(event.type, UHID_INPUT2);
    return Bytes(event.u.input2.data, event.u.input2.data + event.u.input2.size);
}

// The report as the program keeps it: report ID removed, zero-padded.
LastReport withoutReportId(const Bytes& report) {
    // Byte 0, the report ID, is dropped; the zero-initialised LastReport leaves any bytes beyond
    // the report at zero.
    LastReport kept{};
    std::copy(report.begin() + 1, report.end(), kept.begin());
    return kept;
}

// The parsed descriptor must be complete and use numbered reports, so byte 0 of every report is
// the ID; input and output reports are both kReportLength long and there are no feature reports,
// matching the bridge's refusal of GET_REPORT and SET_REPORT.
TEST(ModuleDescriptorTest, DeclaresNumberedReportsOf65BytesBothWays) {
    const ReportDescriptorSummary summary = parseReportDescriptor(moduleReportDescriptor());
    EXPECT_TRUE(summary.complete);
    EXPECT_TRUE(summary.numberedReports);
    EXPECT_EQ(summary.inputReportLength, VirtualModule::kReportLength);
    EXPECT_EQ(summary.outputReportLength, VirtualModule::kReportLength);
    EXPECT_EQ(summary.featureReportLength, 0);
}

// A create event must carry name, uniq, phys, bus and IDs unchanged, and the descriptor with its
// exact size and bytes.
TEST(UhidEventsTest, CreateEventCarriesIdentityAndDescriptor) {
    const uhid_event event = makeCreateEvent({.name = "VOLTRIX",
                                              .bus = BUS_USB,
                                              .vendorId = 0x1234,
                                              .productId = 0x00AB,
                                              .uniq = "AB 12/3-x",
                                              .phys = "voltrix-virtual/2"},
                                             moduleReportDescriptor());
    EXPECT_EQ(event.type, UHID_CREATE2);
    EXPECT_STREQ(reinterpret_cast<const char*>(event.u.create2.name), "VOLTRIX");
    // The serial number, as the kernel shows it in HID_UNIQ.
    EXPECT_STREQ(reinterpret_cast<const char*>(event.u.create2.uniq), "AB 12/3-x");
    EXPECT_STREQ(reinterpret_cast<const char*>(event.u.create2.phys), "voltrix-virtual/2");
    EXPECT_EQ(event.u.create2.bus, BUS_USB);
    EXPECT_EQ(event.u.create2.vendor, 0x1234u);
    EXPECT_EQ(event.u.create2.product, 0x00ABu);
    const std::span<const std::uint8_t> descriptor = moduleReportDescriptor();
    ASSERT_EQ(event.u.create2.rd_size, descriptor.size());
    EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(), event.u.create2.rd_data));
}

// Texts longer than their fixed field are cut to the field size minus one so a terminating NUL
// always fits; a 64-byte uniq, for example, keeps 63 bytes.
TEST(UhidEventsTest, LongTextsAreCutAndStayTerminated) {
    const uhid_event event = makeCreateEvent({.name = std::string(300, 'x'),
                                              .bus = BUS_USB,
                                              .vendorId = 0,
                                              .productId = 0,
                                              .uniq = std::string(64, 'u'),
                                              .phys = std::string(100, 'p')},
                                             moduleReportDescriptor());
    const auto length = [](const auto& field) {
        return std::strlen(reinterpret_cast<const char*>(field));
    };
    EXPECT_EQ(length(event.u.create2.name), sizeof event.u.create2.name - 1);
    EXPECT_EQ(length(event.u.create2.uniq), sizeof event.u.create2.uniq - 1);
    EXPECT_EQ(length(event.u.create2.phys), sizeof event.u.create2.phys - 1);
    // A serial number of 63 bytes, the longest, is kept whole.
    const std::string longest(63, 's');
    const uhid_event kept = makeCreateEvent(
        {.name = "VOLTRIX", .bus = BUS_USB, .vendorId = 0, .productId = 0, .uniq = longest,
         .phys = ""},
        moduleReportDescriptor());
    EXPECT_EQ(reinterpret_cast<const char*>(kept.u.create2.uniq), longest);
    // A descriptor one byte over HID_MAX_DESCRIPTOR_SIZE throws std::invalid_argument instead of
    // being cut.
    const Bytes tooLong(HID_MAX_DESCRIPTOR_SIZE + 1, 0);
    EXPECT_THROW(makeCreateEvent({.name = "VOLTRIX", .bus = 0, .vendorId = 0, .productId = 0,
                                  .uniq = "", .phys = ""},
                                 tooLong),
                 std::invalid_argument);
}

// Streaming needs the device both started and opened: OPEN alone does nothing until START, CLOSE
// stops it until another OPEN, and after STOP a START alone does not resume it until a new OPEN
// follows. None of these events gets a reply.
TEST(UhidModuleBridgeTest, StreamsOnlyWhileStartedAndOpened) {
    VirtualModule module;
    UhidModuleBridge bridge(module);
    const struct {
        std::uint32_t event;
        bool streaming;
    } steps[] = {
        {UHID_OPEN, false}, {UHID_START, true},  {UHID_CLOSE, false}, {UHID_OPEN, true},
        {UHID_STOP, false}, {UHID_START, false}, {UHID_OPEN, true},
    };
    EXPECT_FALSE(bridge.streaming());
    for (const auto& step : steps) {
        EXPECT_TRUE(bridge.handle(kernelEvent(step.event)).empty());
        EXPECT_EQ(bridge.streaming(), step.streaming) << "after event " << step.event;
    }
}

TEST(UhidModuleBridgeTest, AnswersOutputReportsThroughTheModelAndEchoesThemExactly) {
    VirtualModule module;
    std::vector<std::string> echoed;
    UhidModuleBridge bridge(module, [&](std::string_view line) { echoed.emplace_back(line); });

    const Bytes request = commandReport(readRequest(ParamId::FirmwareVersion, 0));
    // A read request gives exactly one reply, an input report of kReportLength bytes with the
    // report ID first.
    const std::vector<uhid_event> replies = bridge.handle(outputEvent(request));
    ASSERT_EQ(replies.size(), 1u);
    const Bytes answer = inputReport(replies[0]);
    ASSERT_EQ(answer.size(), VirtualModule::kReportLength);
    EXPECT_EQ(answer[0], VirtualModule::kReportId);
    EXPECT_EQ(decodeFirmwareVersion(withoutReportId(answer)), "1.02");
    // The echo callback gets the received report as an "output" line and the reply as an "answer"
    // line, in that order; the real backend test reads the "output" lines back from the module's
    // echo log.
    EXPECT_EQ(echoed, (std::vector<std::string>{"output " + hexBytes(request),
                                                "answer " + hexBytes(answer)}));

    // A write is applied and acknowledged.
    const Bytes write = commandReport(writeInteger(ParamId::TriggerTime, 0, 25));
    // The write gives one reply, the acknowledgement, and reaches the model: TriggerTime 25 sets
    // its report interval to 25 ms.
    ASSERT_EQ(bridge.handle(outputEvent(write)).size(), 1u);
    EXPECT_EQ(module.reportInterval(), std::chrono::milliseconds(25));
}

TEST(UhidModuleBridgeTest, UnansweredAndForeignReportsGetNoAnswer) {
    VirtualModule module;
    std::vector<std::string> echoed;
    UhidModuleBridge bridge(module, [&](std::string_view line) { echoed.emplace_back(line); });

    // The model does not answer a request for EncClear; the report is still echoed.
    const Bytes unanswered = commandReport(readRequest(ParamId::EncClear, 0));
    // No reply, yet the output report is still echoed, since echoing happens before the model is
    // asked.
    EXPECT_TRUE(bridge.handle(outputEvent(unanswered)).empty());
    EXPECT_EQ(echoed, std::vector<std::string>{"output " + hexBytes(unanswered)});

    // Feature reports are not output reports: not for the model, not echoed.
    const Bytes request = commandReport(readRequest(ParamId::FirmwareVersion, 0));
    // With the feature type the request is neither answered nor echoed, so the echo log still
    // holds one line.
    EXPECT_TRUE(bridge.handle(outputEvent(request, UHID_FEATURE_REPORT)).empty());
    EXPECT_EQ(echoed.size(), 1u);
}

TEST(UhidModuleBridgeTest, RefusesFeatureReportRequestsAtOnce) {
    VirtualModule module;
    UhidModuleBridge bridge(module);

    // GET_REPORT and SET_REPORT are answered within the same handle call with a reply carrying the
    // request's id and EIO, so the kernel's request does not stay pending.
    uhid_event get = kernelEvent(UHID_GET_REPORT);
    get.u.get_report.id = 7;
    const std::vector<uhid_event> getReplies = bridge.handle(get);
    ASSERT_EQ(getReplies.size(), 1u);
    EXPECT_EQ(getReplies[0].type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(getReplies[0].u.get_report_reply.id, 7u);
    EXPECT_EQ(getReplies[0].u.get_report_reply.err, EIO);

    uhid_event set = kernelEvent(UHID_SET_REPORT);
    set.u.set_report.id = 9;
    const std::vector<uhid_event> setReplies = bridge.handle(set);
    ASSERT_EQ(setReplies.size(), 1u);
    EXPECT_EQ(setReplies[0].type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(setReplies[0].u.set_report_reply.id, 9u);
    EXPECT_EQ(setReplies[0].u.set_report_reply.err, EIO);
}

// Each measurement is a full input report with the report ID and then type 0; encoder 1 steps by
// one per report, so starting lastPosition at -1 expects positions 0, 1, 2.
TEST(UhidModuleBridgeTest, MeasurementsAreNumberedInputReportsOfTheModel) {
    VirtualModule module;
    UhidModuleBridge bridge(module);
    float lastPosition = -1.0f;
    for (int i = 0; i < 3; ++i) {
        const std::optional<uhid_event> event = bridge.nextMeasurement();
        ASSERT_TRUE(event);
        const Bytes report = inputReport(*event);
        ASSERT_EQ(report.size(), VirtualModule::kReportLength);
        EXPECT_EQ(report[0], VirtualModule::kReportId);
        EXPECT_EQ(report[1], 0);  // measurement report
        Measurement measurement;
        DecodeMeasurement(withoutReportId(report), measurement);
        EXPECT_EQ(measurement.enc[0].position, lastPosition + 1.0f);
        lastPosition = measurement.enc[0].position;
    }

    // Trigger modes other than continuous transmission send nothing.
    const Bytes triggered = commandReport(writeSelection(ParamId::TriggerMode, 0, 1));
    ASSERT_EQ(bridge.handle(outputEvent(triggered)).size(), 1u);
    EXPECT_FALSE(bridge.nextMeasurement());
}

// Uppercase hex pairs separated by single blanks, the format parseHex in the real backend test
// turns back into bytes; no bytes give an empty string.
TEST(HexBytesTest, UpperCasePairsSeparatedByBlanks) {
    EXPECT_EQ(hexBytes(Bytes{0x01, 0xAB, 0x00, 0xF0}), "01 AB 00 F0");
    EXPECT_EQ(hexBytes(Bytes{}), "");
}

}  // namespace
}  // namespace voltrix
