// SPDX-License-Identifier: GPL-3.0-or-later
#include "load_timings.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "ui/viewer/viewer_window.h"

namespace voltrix {
namespace {

long long monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The peak resident memory in kB (Linux); -1 elsewhere.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The chart's first paint on the screen once a replot with lines in it has
// begun (the replot paints before it ends): what the operator sees, not the
// replot into the chart's buffer.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(ViewerWindow& window, std::shared_ptr<bool> pictured)
        : QObject(&window), window_(window), pictured_(std::move(pictured)) {
        connect(window.chart(), &QCustomPlot::beforeReplot, this, [this] {
            const RecordedFileLoader* loader = window_.loader();
            withLines_ = withLines_ || (loader != nullptr && loader->progress().lines > 0);
        });
        window.chart()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && withLines_ && !*pictured_) {
            *pictured_ = true;
            std::fprintf(stderr, "voltrix-view timings: first-picture %lld\n",
                         monotonicNanoseconds());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ViewerWindow& window_;
    std::shared_ptr<bool> pictured_;
    bool withLines_ = false;
};

}  // namespace

void reportLoadTimingsIfAsked(ViewerWindow& window) {
    if (qEnvironmentVariableIsEmpty("VOLTRIX_VIEW_TIMINGS")) {
        return;
    }
    std::fprintf(stderr, "voltrix-view timings: window-shown %lld\n", monotonicNanoseconds());
    const auto pictured = std::make_shared<bool>(false);
    new FirstPaintWatch(window, pictured);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, pictured] {
        const RecordedFileLoader* loader = window.loader();
        // Every line read and shown: the index may still be being kept.
        if (loader == nullptr || !loader->progress().caughtUp || !*pictured) {
            return;
        }
        poll->stop();
        const RecordedLoadProgress state = loader->progress();
        std::fprintf(stderr,
                     "voltrix-view timings: loaded %lld lines %zu bytes-from-cache %llu "
                     "peak-kb %ld\n",
                     monotonicNanoseconds(), state.lines,
                     static_cast<unsigned long long>(state.bytesFromCache),
                     peakResidentKilobytes());
        QApplication::quit();
    });
    poll->start(5);
}

}  // namespace voltrix
