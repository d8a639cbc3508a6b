// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_window_bench.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "engine/recorded/recorded_file_loader.h"
#include "ui/viewer/recorded_chart.h"
#include "ui/viewer/viewer_window.h"

namespace voltrix {
namespace {

using Clock = std::chrono::steady_clock;

// Returns fractional milliseconds on the steady clock, so sub-millisecond redraws and moves keep
// their precision.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Bytes this process has read through the system (files, pipes), -1 where
// /proc/self/io is not there.
long long bytesReadBySystem() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    // Each line of /proc/self/io is a "name: number" pair, read here pair by pair until "rchar:"
    // turns up; if the file cannot be opened, the first read fails, the loop never runs and -1
    // comes back.
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

}  // namespace

ViewerWindowFigures measureViewerWindow(const std::filesystem::path& path,
                                        const RecordedLayout& layout) {
    ViewerWindowFigures figures;
    RecordedChart chart;
    chart.resize(1920, 1080);
    chart.show();
    // Shows the chart and lets its events run before the clock starts, so setting up the window is
    // not counted in the figures.
    QApplication::processEvents();

    // The window's way: the loader's first chunk arrives through the event
    // loop, and the chart draws what is there.
    std::atomic<bool> firstChunk{false};
    // The clock starts before the loader is built, so opening the file and starting its parsers
    // count towards the first picture.
    const auto start = Clock::now();
    RecordedFileLoader::Options options;
    options.parserThreads = ChunkParserPool::defaultThreads();
    // The progress callback only raises the flag once any lines are counted; the loop below polls
    // that flag.
    RecordedFileLoader loader(path, layout, options, [&](const RecordedLoadProgress& progress) {
        if (progress.lines > 0) {
            firstChunk = true;
        }
    });
    // Runs events for at most 1 ms per pass, so the loader's progress can arrive while the flag is
    // checked often.
    while (!firstChunk) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The loader is handed over only after its first chunk, so the timed replot draws just the
    // lines loaded so far.
    chart.setLoader(&loader);
    chart.replot(QCustomPlot::rpImmediateRefresh);
    figures.firstPictureMs = msSince(start);

    loader.waitFor([](const RecordedLoadProgress& p) { return p.finished; }, std::chrono::hours(1));
    figures.loadedMs = msSince(start);
    // Tells the chart its data grew and widens the axis to the whole file; the untimed replot
    // after that warms the redraws below.
    chart.dataGrew();
    chart.showWholeFile();
    chart.replot(QCustomPlot::rpImmediateRefresh);  // warm
    constexpr int kRedraws = 20;
    double total = 0;
    // Starts far above any real time, so std::min keeps the best of the 20 redraws.
    figures.redrawMs = 1e9;
    for (int i = 0; i < kRedraws; ++i) {
        const auto redraw = Clock::now();
        chart.replot(QCustomPlot::rpImmediateRefresh);
        const double ms = msSince(redraw);
        total += ms;
        figures.redrawMs = std::min(figures.redrawMs, ms);
    }
    figures.meanRedrawMs = total / kRedraws;

    // Ten seconds at places spread over the file, none read before.
    const QCPRange whole = chart.xAxis->range();
    constexpr int kZooms = 25;
    double zoomTotal = 0;
    for (int i = 0; i < kZooms; ++i) {
        // Places run from 2% to 98% of the span that leaves room for 10 units; for a range of 0 to
        // 3600, zoom 0 starts at 71.8 and zoom 24 at 3518.2, so every window lies inside the file.
        const double at = whole.lower + (whole.size() - 10) * (0.02 + 0.96 * i / (kZooms - 1));
        const auto zoom = Clock::now();
        chart.xAxis->setRange(at, at + 10);
        chart.replot(QCustomPlot::rpImmediateRefresh);
        const double ms = msSince(zoom);
        zoomTotal += ms;
        // slowestZoomMs starts at the struct's 0, so the maximum is the slowest zoom.
        figures.slowestZoomMs = std::max(figures.slowestZoomMs, ms);
    }
    figures.meanZoomMs = zoomTotal / kZooms;
    figures.zooms = kZooms;
    // loader is declared after chart and so is destroyed first; detaching here keeps the chart
    // from holding a pointer to a destroyed loader.
    chart.setLoader(nullptr);
    return figures;
}

CursorSweepFigures measureCursorSweep(const std::filesystem::path& path,
                                      const RecordedLayout& layout) {
    CursorSweepFigures figures;
    ViewerWindow window(layout);
    window.resize(1920, 1080);
    window.show();
    // On a failed open the figures stay at their defaults: no moves, and -1 bytes read by the
    // system.
    if (!window.openFile(QString::fromStdString(path.string()), layout)) {
        return figures;
    }
    window.loader()->waitFor([](const RecordedLoadProgress& p) { return p.finished; },
                             std::chrono::hours(1));
    // Twenty rounds of up to 10 ms each let the events queued during loading run before the zoom.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    RecordedChart* chart = window.chart();
    const QCPRange whole = chart->xAxis->range();
    const double middle = whole.center();
    chart->xAxis->setRange(middle - 5, middle + 5);
    chart->replot(QCustomPlot::rpImmediateRefresh);
    QApplication::processEvents();

    const QRect area = chart->axisRect()->rect();
    // The shown range's byte count before the sweep; the difference afterwards is what the readout
    // read back.
    const std::uint64_t readBack = chart->shownRange().bytesRead();
    // What reading /proc/self/io itself counts.
    const long long probe = bytesReadBySystem();
    // Two probes back to back differ by what one probe itself reads; that amount is taken off the
    // sweep's count below.
    const long long overhead = bytesReadBySystem() - probe;
    const long long before = bytesReadBySystem();
    const auto start = Clock::now();
    // One move per pixel column across the axis rectangle, at its vertical middle; sendEvent
    // delivers the move at once, so the readout can be checked right after it.
    for (int x = area.left(); x <= area.right(); ++x) {
        const QPointF at(x, area.center().y());
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        ++figures.moves;
        figures.readouts += window.readout().isEmpty() ? 0 : 1;
    }
    const double ms = msSince(start);
    const long long after = bytesReadBySystem();
    // Only when both probes found rchar; otherwise bytesReadBySystem keeps its -1.
    if (before >= 0 && after >= 0) {
        figures.bytesReadBySystem = after - before - overhead;
    }
    figures.bytesReadBack = chart->shownRange().bytesRead() - readBack;
    // Guards against an axis rectangle with no columns, where there would be no moves to divide
    // by.
    figures.meanMoveMs = figures.moves > 0 ? ms / figures.moves : 0;
    return figures;
}

namespace {

// Notes the chart's first paint once a replot with lines in it has begun.
// The replot paints the chart before it ends: a watch armed at afterReplot
// would miss that paint and count the next redraw's, half a second later.
class PaintWatch : public QObject {
public:
    // beforeReplot marks the first replot that starts with lines loaded, afterReplot notes when
    // that replot ends, and the event filter notes the first Paint after the mark; a time of 0
    // means not seen yet.
    PaintWatch(ViewerWindow& window, Clock::time_point start) : window_(window), start_(start) {
        connect(window.chart(), &QCustomPlot::beforeReplot, this, [this] {
            const RecordedFileLoader* loader = window_.loader();
            if (loader != nullptr && loader->progress().lines > 0) {
                drawnWithLines_ = true;
            }
        });
        connect(window.chart(), &QCustomPlot::afterReplot, this, [this] {
            if (drawnWithLines_ && replotMs_ == 0) {
                replotMs_ = msSince(start_);
            }
        });
        window.chart()->installEventFilter(this);
    }
    double paintedMs() const { return paintedMs_; }
    double replotMs() const { return replotMs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && drawnWithLines_ && paintedMs_ == 0) {
            paintedMs_ = msSince(start_);
        }
        // Passes every event on, so the chart still paints as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    ViewerWindow& window_;
    Clock::time_point start_;
    bool drawnWithLines_ = false;
    double replotMs_ = 0;
    double paintedMs_ = 0;
};

}  // namespace

FirstPaintFigures measureFirstPaint(const std::filesystem::path& path, const RecordedLayout& layout) {
    FirstPaintFigures figures;
    ViewerWindow window(layout);
    window.resize(1920, 1080);
    window.show();
    QApplication::processEvents();

    const auto start = Clock::now();
    PaintWatch watch(window, start);
    // An event posted every 10 ms: how long each waits for the window's thread.
    double answerTotal = 0;
    QTimer ask;
    // Each tick posts a queued call to the window; the time between posting and running is how
    // long the window's thread kept it waiting.
    QObject::connect(&ask, &QTimer::timeout, &window, [&] {
        const auto posted = Clock::now();
        QMetaObject::invokeMethod(
            &window,
            [&, posted] {
                const double waited = msSince(posted);
                figures.slowestAnswerMs = std::max(figures.slowestAnswerMs, waited);
                answerTotal += waited;
                ++figures.answers;
            },
            Qt::QueuedConnection);
    });
    // The asks start before openFile, so any time openFile holds the thread counts in the waits
    // too.
    ask.start(10);
    if (!window.openFile(QString::fromStdString(path.string()), layout)) {
        return figures;
    }
    // Waits for events as the program's loop does (the asks wake it every
    // 10 ms): a loop that spins would hold a core the parsers want.
    while (window.loader() == nullptr || !window.loader()->progress().finished ||
           watch.paintedMs() == 0) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (figures.firstLinesMs == 0 && window.loader() != nullptr &&
            window.loader()->progress().lines > 0) {
            figures.firstLinesMs = msSince(start);
        }
        if (figures.loadedMs == 0 && window.loader() != nullptr &&
            window.loader()->progress().finished) {
            figures.loadedMs = msSince(start);
        }
    }
    ask.stop();
    // After the timer stops, the answers still queued run here, so they count in the mean.
    QApplication::processEvents();
    figures.firstPaintMs = watch.paintedMs();
    figures.firstReplotMs = watch.replotMs();
    figures.meanAnswerMs = figures.answers > 0 ? answerTotal / figures.answers : 0;
    return figures;
}

bool saveViewerPicture(const std::filesystem::path& path, const RecordedLayout& layout,
                       const char* picture) {
    ViewerWindow window(layout);
    window.resize(1500, 950);
    window.show();
    // The lane layout is chosen before the file opens, so the picture shows lanes by unit.
    window.setLaneLayout(LaneLayout::LanesByUnit);
    if (!window.openFile(QString::fromStdString(path.string()), layout)) {
        return false;
    }
    window.loader()->waitFor([](const RecordedLoadProgress& p) { return p.finished; },
                             std::chrono::hours(1));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    window.chart()->replot(QCustomPlot::rpImmediateRefresh);
    // The cursor at two thirds of the hour, so the readout shows.
    const double x = window.chart()->xAxis->range().lower +
                     window.chart()->xAxis->range().size() * 2 / 3;
    window.chart()->setCursorX(x);
    // The signal is emitted by hand, so whatever is connected to it reacts as it would to a cursor
    // moved on the chart.
    emit window.chart()->cursorMoved(x);
    QApplication::processEvents();
    // grab renders the window into a pixmap; save takes its format from the name's suffix and
    // returns false if writing fails.
    return window.grab().save(QString::fromUtf8(picture));
}

}  // namespace voltrix
