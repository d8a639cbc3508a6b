// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/protocol/report_framing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace voltrix {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

// A module that records every output report written to it.
class RecordingDevice : public OutputReportDevice {
public:
    // Answers outputReportLength with the fixed length it was made with, and keeps a byte copy of
    // each report it is given. Setting failLength or failWrite makes the matching call throw, so a
    // test can fail each transport step on its own.
    explicit RecordingDevice(std::size_t length) : length_(length) {}

    std::size_t outputReportLength() override {
        if (failLength) {
            throw std::runtime_error("capabilities unavailable");
        }
        return length_;
    }
    bool writeOutputReport(std::span<const std::uint8_t> report) override {
        if (failWrite) {
            throw std::runtime_error("write failed");
        }
        // The report is copied, so the test can still compare its bytes after the sender's buffer
        // is gone.
        written.emplace_back(report.begin(), report.end());
        return true;
    }

    std::vector<Bytes> written;
    bool failLength = false;
    bool failWrite = false;

private:
    std::size_t length_;
};

// Zero-fills `head` out to `length` bytes. For example, {0x01, 0x01, 0x1F, 0x00} with 65 gives
// those four bytes followed by 61 zeros.
Bytes padded(Bytes head, std::size_t length) {
    head.resize(length, 0);
    return head;
}

TEST(frameOutputReport, WriteCommandIsPaddedToTheDeclaredLength) {
    const std::uint8_t payload[] = {0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F};
    const Bytes report = frameOutputReport(CommandKind::WriteCommand, payload, 65);
    // A WriteCommand frame is 0x01, then 0x02, then the six payload bytes unchanged, then zeros up
    // to 65. A ReadRequest has 0x01 as its second byte instead.
    EXPECT_EQ(report, padded({0x01, 0x02, 0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F}, 65));
}

TEST(frameOutputReport, LengthsAroundTheBufferSize) {
    const std::uint8_t payload[] = {0x1F, 0x00};
    struct Case {
        std::size_t length;
        Bytes expected;
    };
    // The four-byte frame is cut to 3 bytes for a length of 3. A length of 0 gives an empty
    // report, and 256 and 300 are both zero-padded to the full length.
    const Case cases[] = {
        {3, {0x01, 0x01, 0x1F}},  // shorter than the command: cut
        {256, padded({0x01, 0x01, 0x1F, 0x00}, 256)},
        {300, padded({0x01, 0x01, 0x1F, 0x00}, 300)},  // longer than 256: not refused
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(frameOutputReport(CommandKind::ReadRequest, payload, c.length), c.expected);
    }
}

TEST(CommandSender, RequestParameterWritesOneReadRequest) {
    RecordingDevice device(65);
    CommandSender sender;
    sender.setDevice(&device);

    // Parameter 31 is 0x1F, so the frame is 0x01 0x01 0x1F 0x00, padded to the device's 65 bytes.
    sender.RequestParameter(31, 0);

    ASSERT_EQ(device.written.size(), 1u);
    EXPECT_EQ(device.written[0], padded({0x01, 0x01, 0x1F, 0x00}, 65));
}

TEST(CommandSender, NothingIsWrittenWhileNotConnected) {
    RecordingDevice device(65);
    CommandSender sender;
    sender.setDevice(&device);
    // Setting a null device disconnects the sender, so the two sends that follow must not reach
    // the device they were given before.
    sender.setDevice(nullptr);

    const std::uint8_t payload[] = {20, 1};
    sender.SendCommand(CommandKind::WriteCommand, payload);
    sender.RequestParameter(27, 0);

    EXPECT_FALSE(sender.connected());
    EXPECT_TRUE(device.written.empty());
}

TEST(CommandSender, TransportErrorsAreSwallowedAndLeaveTheSenderUsable) {
    RecordingDevice device(8);
    CommandSender sender;
    sender.setDevice(&device);

    // The length query fails first, then the write fails. Neither may throw out of the sender.
    // Only the third request (30) is recorded, padded to the device's 8 bytes.
    device.failLength = true;
    EXPECT_NO_THROW(sender.RequestParameter(27, 0));
    device.failLength = false;
    device.failWrite = true;
    EXPECT_NO_THROW(sender.RequestParameter(27, 0));
    device.failWrite = false;
    sender.RequestParameter(30, 0);

    EXPECT_TRUE(sender.connected());
    ASSERT_EQ(device.written.size(), 1u);
    EXPECT_THAT(device.written[0], ElementsAre(1, 1, 30, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace voltrix
