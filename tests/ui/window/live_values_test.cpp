// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "support/engine/gated_sink.h"
#include "support/engine/measurement_report.h"
#include "support/ui/window_fixture.h"
#include "ui/chart/chart_view.h"
#include "ui/controls/edit_marking.h"

namespace voltrix {
namespace {

using testing::measurementReport;
using testing::WindowTest;
using Bytes = std::vector<std::uint8_t>;

// Fixture for the live-value tests, adding two small helpers to the window fixture.
class LiveValuesTest : public WindowTest {
protected:
    // Row count of the device list; the write-error test polls it to see that the list was rebuilt
    // after a device is plugged in.
    static int listedDevices(TFMain& window) {
        return find<QListWidget>(window, "ListBox1")->count();
    }

    // Reads a whole file, or gives an empty array when it cannot be opened, so a missing log file
    // splits into a single empty element rather than failing.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LiveValuesTest, IndicatorsOfTheVisiblePageOnlyAreRefreshed) {
    auto window = open();
    // The lamp pattern 0b101001 has bits 0, 3 and 5 set, which the lamp check below reads lowest
    // bit first as true, false, false, true, false, true.
    window->session().ReportReceived(measurementReport(1.5f, 0b101001));

    // TabSheet2 and TabSheet4 do not show Edit1adc1, so a refresh with either page in front leaves
    // it empty even though a report is waiting.
    showPage(*window, "TabSheet2");
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit1adc1"), QString());
    showPage(*window, "TabSheet4");
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit1adc1"), QString());

    showPage(*window, "TabSheet1");
    window->UpdateDataTimerTimer();
    // With the indicator page in front, the expectations show adc1 as the report's value, math2
    // one above it and encv2 two above it (1.5, 2.5, 3.5).
    EXPECT_EQ(text(*window, "Edit1adc1"), number(" 1.50 [V]"));
    EXPECT_EQ(text(*window, "Edit1math2"), number(" 2.50 [...]"));
    EXPECT_EQ(text(*window, "Edit1_encv2"), number(" 3.50 [obr/sek]"));
    // An indicator on a configuration sub-page stays empty while the main indicator page is the
    // one in view.
    EXPECT_EQ(text(*window, "Edit2adc1"), QString());
    EXPECT_THAT(lamps(*window), ::testing::ElementsAre(true, false, false, true, false, true));

    // Configuration sub-pages: each refreshes its own indicators only.
    window->session().ReportReceived(measurementReport(4.0f, 0));
    // With the 4.0 report, the encoder sub-page shows encp2 two above the value, 6.00, as the
    // first page did for encv2.
    showPage(*window, "TabSheet3", "TabSheet6");
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit2_encp2"), number(" 6.00 [obr]"));
    EXPECT_EQ(text(*window, "Edit2adc1"), QString());
    // Edit1adc1 keeps 1.50 from the earlier refresh, because the indicator page is hidden and is
    // not refreshed.
    EXPECT_EQ(text(*window, "Edit1adc1"), number(" 1.50 [V]"));  // hidden: unchanged

    showPage(*window, "TabSheet3", "TabSheet5");
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit2adc4"), number(" 4.00 [V]"));
    EXPECT_EQ(text(*window, "Edit2math1"), number(" 5.00 [...]"));
    // The math indicator on TabSheet7 is still empty: each sub-page refreshes only its own fields.
    EXPECT_EQ(text(*window, "Edit3math1"), QString());

    showPage(*window, "TabSheet3", "TabSheet7");
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit3math1"), number(" 5.00 [...]"));

    // The 9.0 report arrives while TabSheet8 is in front, and that page does not refresh
    // Edit3math1, so the field keeps 5.00 from TabSheet7.
    showPage(*window, "TabSheet3", "TabSheet8");
    window->session().ReportReceived(measurementReport(9.0f, 0));
    window->UpdateDataTimerTimer();
    EXPECT_EQ(text(*window, "Edit3math1"), number(" 5.00 [...]"));
}

TEST_F(LiveValuesTest, TheChartTakesOnePointPerTickWhileInView) {
    auto window = open();
    ChartView* chart = window->chart();
    // Sets the chart width to 1, so the x range checks below are in units of that width.
    find<QSpinBox>(*window, "UpDown")->setValue(1);

    // No point while the chart is hidden, and none without a measurement.
    window->session().ReportReceived(measurementReport(1.0f, 0));
    // The chart page is not in view yet, so this tick adds no point.
    window->ChartTimerTimer();
    EXPECT_EQ(chart->series(0)->dataCount(), 0);
    showPage(*window, "TabSheet2");
    // Of the two ticks with the chart in view, only one adds a point, with key 0. The report from
    // before the hidden tick still gives a point, and a tick with no new report adds none.
    window->ChartTimerTimer();
    window->ChartTimerTimer();
    EXPECT_EQ(chart->series(0)->dataCount(), 1);  // the due flag survived the hidden tick
    EXPECT_DOUBLE_EQ(chart->series(0)->data()->at(0)->key, 0.0);

    for (int i = 0; i < 4; ++i) {
        // Two reports arrive per tick and the later one is plotted, so the four rounds plot 3, 4,
        // 5 and 6 at keys 0.1 to 0.4.
        window->session().ReportReceived(measurementReport(2.0f, 0));
        window->session().ReportReceived(measurementReport(3.0f + i, 0));  // the latest counts
        window->ChartTimerTimer();
    }
    // Every series gets a point on each tick, so a later series holds the same five points as
    // series 0.
    EXPECT_EQ(chart->series(13)->dataCount(), 5);
    EXPECT_DOUBLE_EQ(chart->series(0)->data()->at(4)->value, 6.0);
    // After five points the clock (0.5) is still below the width (1), so the x range stays
    // anchored at 0 to 1.
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, 0.0);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().upper, 1.0);

    for (int i = 0; i < 6; ++i) {
        window->session().ReportReceived(measurementReport(2.0f, 0));
        window->ChartTimerTimer();
    }
    // Eleven points, 0.1 apart from key 0, put the clock at 1.1. The range is now [clock − width,
    // clock] = [0.1, 1.1].
    EXPECT_NEAR(chart->clock(), 1.1, 1e-9);
    EXPECT_NEAR(chart->xAxis->range().lower, 0.1, 1e-9);
    EXPECT_NEAR(chart->xAxis->range().upper, 1.1, 1e-9);
    // The value axis fits the values of the visible window (here 2..8).
    EXPECT_LE(chart->yAxis->range().lower, 2.0);
    EXPECT_GE(chart->yAxis->range().upper, 8.0);
    // The upper bound below 20 checks that the value axis is fitted to the data and not only
    // widened.
    EXPECT_LT(chart->yAxis->range().upper, 20.0);
}

// The read-only width box shows the up-down control's position: as stored,
// as moved by its arrows, and across a language switch.
TEST_F(LiveValuesTest, TheChartWidthBoxShowsTheUpDownPosition) {
    // Each pair is a stored ChartTime and the text the box shows. 700 shows 600, so the stored
    // position is held at 600 on load, while 1 shows as is.
    const std::pair<const char*, const char*> stored[] = {
        {"60", "60"}, {"600", "600"}, {"1", "1"}, {"700", "600"}};
    for (const auto& [value, shown] : stored) {
        SCOPED_TRACE(value);
        // The settings file is written before the window opens, because the window reads it when
        // it is built.
        writeConfig(QStringLiteral("[Options]\nChartTime=%1\n").arg(QLatin1String(value)));
        auto window = open();
        EXPECT_EQ(text(*window, "ChartTime"), QLatin1String(shown));
    }

    writeConfig(QStringLiteral("[Options]\nChartTime=60\n"));
    auto window = open();
    auto* upDown = find<QSpinBox>(*window, "UpDown");
    upDown->setFocus();
    // One arrow press moves the position from 60 to 61, and the box follows at once.
    QTest::keyClick(upDown, Qt::Key_Up);
    EXPECT_EQ(text(*window, "ChartTime"), QStringLiteral("61"));
    // Stepping by −11 from 61 gives 50.
    upDown->stepBy(-11);
    EXPECT_EQ(text(*window, "ChartTime"), QStringLiteral("50"));
    // A language switch rebuilds texts, but the box keeps the number.
    chooseLanguage(*window, 1);
    EXPECT_EQ(text(*window, "ChartTime"), QStringLiteral("50"));
}

TEST_F(LiveValuesTest, OldChartPointsAreDropped) {
    auto window = open();
    showPage(*window, "TabSheet2");
    ChartView* chart = window->chart();
    int most = 0;
    // 8000 ticks at 0.1 s each span 800 s of chart time, enough for several trims.
    for (int i = 0; i < 8000; ++i) {
        window->session().ReportReceived(measurementReport(1.0f, 0));
        window->ChartTimerTimer();
        // The peak is tracked on each tick, because a trim lowers the count and the final count
        // alone would hide how high it got.
        most = std::max(most, chart->series(13)->dataCount());
    }
    // Up to a minute more than the kept 660 s, just before a trim.
    EXPECT_LE(most, ChartView::kMaxPoints);
    // At least 7100 points were held at some moment, so points are not trimmed away early.
    EXPECT_GE(most, 7100);
    // The last trim, at 7,800 points (779.9 s), kept from 119.9 s on; 200
    // points have come since.
    EXPECT_NEAR(chart->series(0)->dataCount(), 6600 + 200, 1);
    // The tolerance of 0.11 allows one tick either side of 119.9 s.
    EXPECT_NEAR(chart->series(0)->data()->constBegin()->key, 119.9, 0.11);
}

TEST_F(LiveValuesTest, StartStopStartLosesNoLineAndNoFileWithoutReports) {
    const QString path = dir_.filePath(QStringLiteral("log.csv"));
    auto window = open();
    find<QLineEdit>(*window, "file_name_edit")->setText(path);
    auto* button = find<QPushButton>(*window, "save_button");

    // The first click starts logging, and the label shows the active-logging text of the default
    // language.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window->loggingOn());
    EXPECT_EQ(find<QLabel>(*window, "save_label")->text(), QStringLiteral("Zapis aktywny"));
    QTest::qWait(1200);  // past the periodic close: still no report, no file
    EXPECT_FALSE(QFile::exists(path));

    // These three reports are logged with counters 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        window->session().ReportReceived(measurementReport(1.0f, 0));
    }
    QTest::mouseClick(button, Qt::LeftButton);  // stop: the file is closed
    EXPECT_FALSE(window->session().loggingOn());
    // This report still advances the counter to 3, so the lines logged after the restart begin at
    // 4.
    window->session().ReportReceived(measurementReport(1.0f, 0));  // not logged
    // Starting again appends to the same file; the check below finds all six lines in it.
    QTest::mouseClick(button, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) {
        window->session().ReportReceived(measurementReport(1.0f, 0));
    }
    QTest::mouseClick(button, Qt::LeftButton);

    // Six line breaks leave seven parts, the last of them empty.
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 7);  // six lines and what follows the last break
    QStringList counters;
    for (int i = 0; i < 6; ++i) {
        // Lines end in CR LF, so after a split on LF each line keeps its CR.
        EXPECT_TRUE(lines[i].endsWith('\r'));
        // Column 2 of a line is the report counter.
        counters << QString::fromLatin1(lines[i].split(';')[2]);
    }
    // The gap at 3 is the report that arrived while logging was off.
    EXPECT_EQ(counters, (QStringList{"0", "1", "2", "4", "5", "6"}));
}

TEST_F(LiveValuesTest, AnUnwritableFileIsReportedAndLoggingRecovers) {
    // The folder does not exist yet, so the first write must fail.
    const QString folder = dir_.filePath(QStringLiteral("later"));
    const QString path = folder + QStringLiteral("/log.csv");
    auto window = open();
    find<QLineEdit>(*window, "file_name_edit")->setText(path);
    // Calls the button's handler directly rather than clicking the button.
    window->save_buttonClick();

    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    EXPECT_TRUE(window->statusPanels()
                    .text(StatusPanel::Message)
                    .startsWith(QString::fromUtf8("Nie można zapisać pliku pomiarowego: ")));
    // The failed write does not stop the report count: one report has been counted.
    EXPECT_EQ(window->session().measurementCount(), 1u);

    // Once the folder exists, the next report's line is written and the error message is cleared.
    ASSERT_TRUE(QDir().mkpath(folder));
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    EXPECT_TRUE(window->statusPanels().text(StatusPanel::Message).isEmpty());
    EXPECT_TRUE(contents(path).startsWith(QByteArray()));
    // Only the report after the folder was made is in the file; the line that failed is not
    // written later.
    EXPECT_EQ(contents(path).count('\n'), 1);
}

// For as long as lines fail, panel 0 says so: other messages, a language
// switch, and stopping and starting the logging do not hide it.
TEST_F(LiveValuesTest, TheWriteErrorStaysInViewWhileWritingFails) {
    const QString folder = dir_.filePath(QStringLiteral("later"));
    auto window = open();
    find<QLineEdit>(*window, "file_name_edit")->setText(folder + QStringLiteral("/log.csv"));
    // Reads the message panel fresh on each call, so each check sees the current text.
    const auto message = [&] { return window->statusPanels().text(StatusPanel::Message); };
    const QString polish =
        QString::fromUtf8("Nie można zapisać pliku pomiarowego: folder nie istnieje");
    const QString english =
        QStringLiteral("The measurement file cannot be written: the folder does not exist");

    window->save_buttonClick();
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    EXPECT_EQ(message(), polish);

    bus.plugMouse();  // the device list is rebuilt, which sets its own message
    // Waits until the rebuilt list shows the plugged device, so that the list's own message has
    // been set.
    ASSERT_TRUE(waitFor([&] { return listedDevices(*window) == 1; }));
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    // After a further failing line, the write error is back in the panel in place of the
    // device-list message.
    EXPECT_EQ(message(), polish);

    chooseLanguage(*window, 1);
    // The language switch re-renders the standing error in English at once, without waiting for
    // another report.
    EXPECT_EQ(message(), english);
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    EXPECT_EQ(message(), english);

    window->save_buttonClick();  // off: nothing is written, nothing fails
    EXPECT_TRUE(message().isEmpty());
    // After logging starts again, the next failing line brings the message back.
    window->save_buttonClick();
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    EXPECT_EQ(message(), english);

    ASSERT_TRUE(QDir().mkpath(folder));
    window->session().ReportReceived(measurementReport(1.0f, 0));
    settle(*window);
    // A successful write clears the message.
    EXPECT_TRUE(message().isEmpty());
}

// The disk blocks and the writer's buffer fills: the lines beyond it are
// dropped whole, counted, and the count shows beside the logging state.
TEST_F(LiveValuesTest, LinesLostAtAFullBufferAreCountedInTheLoggingPanel) {
    const QString path = dir_.filePath(QStringLiteral("lost.csv"));
    // The gate starts closed, so the sink blocks the writer and the lines pile up in the buffer.
    auto gate = std::make_shared<testing::GatedSink::Gate>();
    gate->close();
    // The sink factory must be set before the window opens, because the session is built with
    // these options.
    sessionOptions.makeSink = [gate] { return std::make_unique<testing::GatedSink>(gate); };
    sessionOptions.logBufferBytes = 1000;  // a few lines
    auto window = open();
    find<QLineEdit>(*window, "file_name_edit")->setText(path);
    window->save_buttonClick();
    const auto panel = [&] { return window->statusPanels().text(StatusPanel::Logging); };

    window->session().ReportReceived(measurementReport(1.0f, 0));
    // Waits until the writer is held in the sink with the first line, so that every later line has
    // to fit in the buffer.
    ASSERT_TRUE(waitFor([&] { return gate->waiting.load(); }));
    // The logging panel is refreshed on this timer, so it is ticked by hand before each check.
    window->FreqTimerTimer();
    EXPECT_EQ(panel(), QStringLiteral("Zapis: aktywny"));  // nothing lost yet

    constexpr int kReports = 100;
    for (int i = 0; i < kReports; ++i) {
        window->session().ReportReceived(measurementReport(1.0f, 0));
    }
    // With 1000 bytes of buffer, some of the 100 reports must be lost, but not all of them.
    const std::uint64_t lost = window->session().droppedReports();
    ASSERT_GT(lost, 0u);
    ASSERT_LT(lost, static_cast<std::uint64_t>(kReports));
    window->FreqTimerTimer();
    // The Polish panel text gives the same count as the session.
    EXPECT_EQ(panel(), QStringLiteral("Zapis: aktywny, utracone raporty: %1").arg(lost));
    chooseLanguage(*window, 1);
    window->FreqTimerTimer();
    EXPECT_TRUE(panel().endsWith(QStringLiteral(", reports lost: %1").arg(lost))) << panel().toStdString();

    // The gate is opened before stopping, so stopping can write out the buffered lines before the
    // file is read.
    gate->open();
    window->save_buttonClick();
    const QList<QByteArray> lines = contents(path).split('\n');
    // Every line the buffer took is there, whole; the lost ones are not.
    EXPECT_EQ(static_cast<std::uint64_t>(lines.size() - 1), kReports + 1 - lost);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Each line ends in ";\r", so no line was cut at the buffer's edge.
        EXPECT_TRUE(lines[i].endsWith(";\r")) << i;
    }
}

TEST_F(LiveValuesTest, TheDivisorIsLimitedMarkedAndStored) {
    auto window = open();
    auto* edit = find<QLineEdit>(*window, "edit_mod");
    struct Case {
        const char* text;
        const char* shown;
        std::uint32_t divisor;
        EditMark mark;
    };
    // Zero and negative text are raised to 1 and marked as clamped. 99999999 fills the eight
    // characters and is taken. 12a is marked as an error and keeps the last good divisor, 250,
    // while the edit keeps the typed text.
    const Case cases[] = {
        {"0", "1", 1, EditMark::Clamp},
        {"-7", "1", 1, EditMark::Clamp},
        {"99999999", "99999999", 99999999, EditMark::Normal},  // the edit holds 8 characters
        {"250", "250", 250, EditMark::Normal},
        {"12a", "12a", 250, EditMark::Error},  // the divisor keeps its value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->setText(QString::fromLatin1(c.text));
        // BitBtn5 applies the edit's text to the divisor.
        QTest::mouseClick(find<QPushButton>(*window, "BitBtn5"), Qt::LeftButton);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(window->modDivisor(), c.divisor);
        EXPECT_EQ(editMark(edit), c.mark);
        // The stored Mod always equals the divisor in use, even after an error.
        EXPECT_EQ(storedValue(QStringLiteral("Mod")), QString::number(c.divisor));
    }
}

// The edit shows what the program stores and logs with, however long; only
// typing is held to eight characters.
TEST_F(LiveValuesTest, TheDivisorBoxShowsTheWholeStoredValue) {
    // The stored values include the 32-bit extremes and a nine-digit value, all longer than the
    // eight characters allowed when typing, and each shows whole.
    for (const char* stored : {"2147483647", "-2147483648", "123456789", "77"}) {
        SCOPED_TRACE(stored);
        writeConfig(QStringLiteral("[Options]\nMod=%1\n").arg(QLatin1String(stored)));
        auto window = open();
        EXPECT_EQ(text(*window, "edit_mod"), QLatin1String(stored));
    }

    writeConfig(QStringLiteral("[Options]\nMod=2147483647\n"));
    auto window = open();
    auto* edit = find<QLineEdit>(*window, "edit_mod");
    edit->setFocus();
    // Puts the cursor after the tenth character, at the end of the stored text.
    edit->setCursorPosition(10);
    QTest::keyClicks(edit, "5");  // longer than the limit and than before: refused
    EXPECT_EQ(edit->text(), QStringLiteral("2147483647"));
    QTest::keyClick(edit, Qt::Key_Backspace);  // shorter is always fine
    EXPECT_EQ(edit->text(), QStringLiteral("214748364"));
    edit->clear();
    // Typing ten digits into the empty box keeps the first eight.
    QTest::keyClicks(edit, "1234567890");
    EXPECT_EQ(edit->text(), QStringLiteral("12345678"));
}

TEST_F(LiveValuesTest, TheChosenFileIsShownAndStored) {
    QStringList asked;
    // The environment is built here rather than through open(), so that the file dialog can be
    // replaced by a callback.
    WindowEnvironment environment;
    environment.settingsDirectory = dir_.path();
    environment.hidBackend = &bus;
    // Records the title, filters and suffix the dialog is given, and returns a fixed path as if
    // the user had chosen it.
    environment.chooseMeasurementFile = [&](const FileDialogTexts& texts) {
        asked = QStringList{texts.title} + texts.nameFilters + QStringList{texts.defaultSuffix};
        return QStringLiteral("/data/run1.csv");
    };
    TFMain window(environment);

    QTest::mouseClick(find<QPushButton>(window, "file_name_button"), Qt::LeftButton);

    // The dialog is asked with the Polish title, a text and a CSV filter, and csv as the default
    // suffix.
    EXPECT_EQ(
        asked,
        (QStringList{"Plik pomiarowy", "Plik tekstowy (*.txt)",
                     QString::fromUtf8("Plik z danymi oddzielonymi średnikami (*.csv)"), "csv"}));
    EXPECT_EQ(find<QLineEdit>(window, "file_name_edit")->text(), QStringLiteral("/data/run1.csv"));
    // The chosen path is stored under FileName as well as shown.
    EXPECT_EQ(storedValue(QStringLiteral("FileName")), QStringLiteral("/data/run1.csv"));
}

// The module streams at 1 kHz for a few seconds with every column logged:
// every line is whole, and none is missing.
TEST_F(LiveValuesTest, EndToEndEveryReportIsLogged) {
    const QString path = dir_.filePath(QStringLiteral("run.csv"));
    // A virtual module is plugged in before the window opens, so the window can find it and
    // connect.
    bus.plugModule();
    auto window = open();
    find<QLineEdit>(*window, "file_name_edit")->setText(path);
    find<QComboBox>(*window, "DivBox")->setCurrentIndex(3);
    QElapsedTimer timer;
    timer.start();
    // Pumps events for up to 5 s until the window reports a connection.
    while (!window->connected() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(window->connected());
    window->save_buttonClick();
    timer.restart();
    // Logs for 3 s of streaming.
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    window->save_buttonClick();

    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_GT(lines.size(), 1000);
    // The file ends with a line break, so the last line is whole.
    ASSERT_TRUE(lines.back().isEmpty());
    long long previousCounter = -1;
    double previousPosition = 0;
    const QChar separator = QLocale::system().decimalPoint().at(0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        ASSERT_TRUE(line.endsWith(";\r")) << i;
        // Cutting the trailing ";\r" leaves 24 columns.
        const QList<QByteArray> columns = line.chopped(2).split(';');
        ASSERT_EQ(columns.size(), 24) << i;
        const long long counter = columns[2].toLongLong();
        const double position =
            QString::fromLatin1(columns[12]).replace(separator, QLatin1Char('.')).toDouble();
        if (previousCounter >= 0) {
            // Counter and position each rise by exactly one from line to line, so no report is
            // missing between two lines.
            ASSERT_EQ(counter, previousCounter + 1) << "line " << i;
            ASSERT_DOUBLE_EQ(position, previousPosition + 1.0) << "line " << i;
        }
        previousCounter = counter;
        previousPosition = position;
    }
}

}  // namespace
}  // namespace voltrix
