// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <QLineEdit>

#include "recorder_fixture.h"
#include "support/engine/measurement_report.h"
#include "support/ui/window_fixture.h"

// The recorder on the same engine as the window: the same file from the same
// reports and settings.

namespace voltrix {
namespace {

using RecorderBesideWindowTest = testing::RecorderFixture<testing::WindowTest>;

std::vector<std::vector<std::uint8_t>> someReports() {
    std::vector<std::vector<std::uint8_t>> reports;
    for (int i = 0; i < 40; ++i) {
        reports.push_back(
            testing::measurementReport(0.37f * i - 4.0f, static_cast<std::uint8_t>(i * 7)));
        if (i % 9 == 0) {
            reports.push_back({1, 27, 0, '1', '0', '2', 0});  // a parameter report between
        }
    }
    return reports;
}

// The same report stream with a fixed clock, through the window's logging
// and through the recorder, from the same settings file: the same bytes.
TEST_F(RecorderBesideWindowTest, TheWindowAndTheRecorderWriteTheSameFile) {
    writeConfig(QStringLiteral("[Options]\nSaveAuto=0\nSaveTime=0\nSaveAdc3=0\nSaveEnc2v=0\n"
                               "Point=3\nMod=7\nFileName=unused.csv\n"));
    // 2026-12-10 07:08:09.010 UTC
    const std::chrono::system_clock::time_point clock{std::chrono::milliseconds{1796886489010}};
    sessionOptions.clock = [clock] { return clock; };
    const QString byWindow = dir_.filePath(QStringLiteral("window.csv"));
    const QString byRecorder = dir_.filePath(QStringLiteral("recorder.csv"));
    {
        auto window = open();
        find<QLineEdit>(*window, "file_name_edit")->setText(byWindow);
        window->save_buttonClick();
        for (const auto& report : someReports()) {
            window->session().ReportReceived(report);
        }
        window->save_buttonClick();
    }
    {
        RecordOptions options;
        options.output = byRecorder;
        options.config = configPath();
        RecorderEnvironment recorderEnvironment = environment();
        recorderEnvironment.session.clock = sessionOptions.clock;
        Recorder recorder(options, recorderEnvironment);
        ASSERT_EQ(recorder.start(), std::nullopt);
        for (const auto& report : someReports()) {
            recorder.session().ReportReceived(report);
        }
        recorder.stop(RecordExit::Done);
    }
    const QByteArray windowBytes = readFile(byWindow).toUtf8();
    ASSERT_EQ(windowBytes.count('\n'), 40);
    EXPECT_EQ(readFile(byRecorder).toUtf8(), windowBytes);
    // 24 columns less the time, ADC 3 and encoder 2's velocity.
    EXPECT_EQ(readFile(byRecorder).split(QLatin1Char(';')).size() - 1, 40 * 21);
}

}  // namespace
}  // namespace voltrix
