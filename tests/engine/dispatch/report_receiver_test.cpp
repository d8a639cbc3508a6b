// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/dispatch/report_receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "engine/text/status_texts.h"
#include "support/engine/language_fixture.h"

namespace voltrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 2026-12-08 09:05:03.042 UTC
const std::chrono::system_clock::time_point kInstant{std::chrono::milliseconds{1796720703042}};

// Stores every callback it gets in a public vector, so the tests can check what the receiver
// reported and in which order.
class RecordingObserver : public ReportObserver {
public:
    void AppendLogLine(std::string_view line) override { lines.emplace_back(line); }
    void parameterReportReceived(const LastReport& report) override {
        parameterReports.push_back(report);
    }
    void outputRuleAcknowledged(std::uint8_t channel) override { ruleAcks.push_back(channel); }
    // The text the status bar shows for it, in the active language.
    void writeAcknowledged(std::uint8_t paramId, std::uint8_t channel) override {
        // The text is built when the callback runs, so the language active at that moment decides
        // it; the acknowledgement test switches language between two receives of the same report.
        statusMessages.push_back(acknowledgementText(paramId, channel));
    }

    void measurementDecoded(const Measurement&, const LineStamp& stamp) override {
        stamps.push_back(stamp);
    }

    std::vector<std::string> lines;
    std::vector<LineStamp> stamps;
    std::vector<LastReport> parameterReports;
    // Held as int so that ElementsAre can compare it with plain integer literals.
    std::vector<int> ruleAcks;
    std::vector<QString> statusMessages;
};

// LanguageTest supplies use(Language). The constructor turns on the counter and first encoder
// columns with one decimal, which gives log lines such as "0;1.0;\r\n".
class ReportReceiverTest : public testing::LanguageTest {
protected:
    ReportReceiverTest() {
        receiver.logSettings().set(LogColumn::Counter);
        receiver.logSettings().set(LogColumn::Enc1Position);
        receiver.logSettings().decimals = 1;
    }

    void receive(const Bytes& data) { receiver.ReportReceived(data); }

    // Builds a zeroed report of the given size and writes the float's bit pattern little-endian
    // into bytes 6 to 9, the first encoder position; for 1.0f (bits 0x3F800000) bytes 6..9 become
    // 00 00 80 3F. The size must be at least 10, or the writes run past the vector.
    static Bytes measurementWithEncoderPosition(float position, std::size_t size = 64) {
        Bytes report(size, 0);
        const auto bits = std::bit_cast<std::uint32_t>(position);
        for (int i = 0; i < 4; ++i) {
            report[6 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        return report;
    }

    RecordingObserver observer;
    // The clock is a lambda returning one fixed instant, so every stamp can be compared for
    // equality.
    ReportReceiver receiver{observer, [] { return kInstant; }};
};

TEST_F(ReportReceiverTest, MeasurementReportsAreDecodedLoggedAndCounted) {
    receive(measurementWithEncoderPosition(1.0f));
    // The flag is consumed by reading it: true once, then false until another measurement arrives.
    EXPECT_TRUE(receiver.takeChartPointDue());
    EXPECT_FALSE(receiver.takeChartPointDue());
    receive(measurementWithEncoderPosition(2.0f));
    receive(measurementWithEncoderPosition(3.0f));

    EXPECT_EQ(receiver.measurementCount(), 3u);
    EXPECT_EQ(receiver.reportCount(), 3u);
    EXPECT_EQ(receiver.measurement().enc[0].position, 3.0f);
    EXPECT_TRUE(receiver.takeChartPointDue());
    // The line of a report carries the count of the reports before it.
    EXPECT_THAT(observer.lines, ::testing::ElementsAre("0;1.0;\r\n", "1;2.0;\r\n", "2;3.0;\r\n"));
    EXPECT_EQ(receiver.logLine(), "2;3.0;\r\n");
    // Each measurement is told with the counter and the instant of its own
    // line, not the count after it.
    ASSERT_EQ(observer.stamps.size(), 3u);
    for (std::uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(observer.stamps[n].counter, n);
        EXPECT_EQ(observer.stamps[n].time, kInstant);
    }
}

TEST_F(ReportReceiverTest, AcknowledgementsShowTheirTextInTheActiveLanguage) {
    struct Case {
        Bytes report;
        const char* polish;
        const char* english;
    };
    // Each report is type 2 followed by parameter id and channel. None of the cases is id 16 with
    // a channel below 5, because those go to outputRuleAcknowledged rather than to the status
    // text.
    const Case cases[] = {
        {{2, 4, 0}, "Zaktualizowane parametr: [4][0]", "Updated parameter: [4][0]"},
        {{2, 16, 5}, "Zaktualizowane parametr: [16][5]", "Updated parameter: [16][5]"},
        {{2, 255, 7}, "Zaktualizowane parametr: [255][7]", "Updated parameter: [255][7]"},
    };
    // Each report is received once in Polish and once in English, so the messages alternate and
    // case i sits at indexes 2*i and 2*i+1.
    for (const Case& c : cases) {
        use(Language::Polish);
        receive(c.report);
        use(Language::English);
        receive(c.report);
    }
    ASSERT_EQ(observer.statusMessages.size(), 6u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(observer.statusMessages[2 * i], QString::fromUtf8(cases[i].polish));
        EXPECT_EQ(observer.statusMessages[2 * i + 1], QString::fromUtf8(cases[i].english));
    }
    EXPECT_TRUE(observer.ruleAcks.empty());
}

TEST_F(ReportReceiverTest, OutputRuleAcknowledgementsBeforeTheLastDriveTheWriteChain) {
    for (std::uint8_t channel = 0; channel < 5; ++channel) {
        // Channels 0 to 4 of parameter 16 only give rule acknowledgements, with no status text.
        receive({2, 16, channel});
    }
    EXPECT_THAT(observer.ruleAcks, ::testing::ElementsAre(0, 1, 2, 3, 4));
    EXPECT_TRUE(observer.statusMessages.empty());

    receive({2, 16, 5});
    ASSERT_EQ(observer.statusMessages.size(), 1u);
    EXPECT_EQ(observer.statusMessages[0], QString::fromUtf8("Zaktualizowane parametr: [16][5]"));
}

TEST_F(ReportReceiverTest, ParameterReportsAreHandedOnWholeBuffer) {
    // A 40-byte report of 0xAA fills the buffer without producing a parameter report. The 7-byte
    // report after it overwrites only bytes 0 to 6, so byte 7 keeps 0xAA.
    receive(Bytes(40, 0xAA));
    receive({1, 27, 0, '1', '.', '0', '2'});

    ASSERT_EQ(observer.parameterReports.size(), 1u);
    const LastReport& report = observer.parameterReports[0];
    EXPECT_EQ(report[1], 27);
    EXPECT_EQ(report[6], '2');
    EXPECT_EQ(report[7], 0xAA);  // left over from the longer report before
}

TEST_F(ReportReceiverTest, OtherReportTypesAreOnlyCountedAndKept) {
    receive(measurementWithEncoderPosition(7.0f));
    // Type 5 has no handler, so it only raises the report count and overwrites bytes 0 to 2.
    receive({5, 9, 9});

    EXPECT_EQ(receiver.reportCount(), 2u);
    EXPECT_EQ(receiver.measurementCount(), 1u);
    EXPECT_EQ(receiver.lastReport()[0], 5);
    EXPECT_EQ(receiver.lastReport()[2], 9);
    EXPECT_EQ(receiver.lastReport()[6], 0);  // encoder bytes of the older report stay
    // 7.0f has bits 0x40E00000, so byte 6 held 0x00 and byte 9 held 0x40, both left from the
    // measurement.
    EXPECT_EQ(receiver.lastReport()[9], 0x40);
    EXPECT_EQ(observer.lines.size(), 1u);
    EXPECT_TRUE(observer.statusMessages.empty());
    EXPECT_TRUE(observer.parameterReports.empty());
}

TEST_F(ReportReceiverTest, ShortMeasurementReportsReuseTheBytesOfEarlierReports) {
    receive(measurementWithEncoderPosition(5.0f, 64));
    // Type 0 with only 5 bytes, so decoding reads bytes 6 to 9 still holding 5.0f from the earlier
    // report.
    Bytes shortReport(5, 0);  // ends before the encoder position
    receive(shortReport);

    EXPECT_EQ(receiver.measurementCount(), 2u);
    EXPECT_EQ(receiver.measurement().enc[0].position, 5.0f);
}

TEST_F(ReportReceiverTest, ReportsLongerThanTheBufferAreCut) {
    Bytes longReport(200, 0x11);
    longReport[0] = 7;
    // Byte 0 is set to 7 so that the report is only counted. The checks show the copy goes at
    // least through byte 127.
    receive(longReport);

    EXPECT_EQ(receiver.reportCount(), 1u);
    EXPECT_EQ(receiver.lastReport()[127], 0x11);
}

TEST_F(ReportReceiverTest, AnEmptyReportIsCountedButNotDispatched) {
    receive({2, 16, 5});
    // Cleared so that any message seen afterwards could only come from the empty report.
    observer.statusMessages.clear();
    receive({});

    EXPECT_EQ(receiver.reportCount(), 2u);
    EXPECT_TRUE(observer.statusMessages.empty());
    // Nothing was copied in, so byte 0 still holds the type of the previous report, yet that
    // acknowledgement is not sent again.
    EXPECT_EQ(receiver.lastReport()[0], 2);
}

}  // namespace
}  // namespace voltrix
