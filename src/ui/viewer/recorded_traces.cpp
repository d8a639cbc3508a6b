// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/recorded_traces.h"

#include <algorithm>
#include <cmath>

#include "ui/chart/chart_view.h"

namespace voltrix {
namespace {

// Outputs 1 to 6, top to bottom, each in its own lane.
const QRgb kOutputColours[kOutputCount] = {qRgb(255, 96, 96),  qRgb(96, 255, 96),
                                          qRgb(96, 160, 255), qRgb(255, 255, 96),
                                          qRgb(255, 96, 255), qRgb(96, 255, 255)};
// Output n is drawn in lane kOutputCount-1-n of the band's value axis, which runs one unit per
// lane. LO sits at lane+0.2 and HI at lane+0.8, leaving a gap of 0.4 between neighbouring outputs.
// For example, output 1 (n = 0) of six lies in lane 5, with LO at 5.2 and HI at 5.8.
constexpr double kLaneLow = 0.2;   // LO within a lane of height 1
constexpr double kLaneHigh = 0.8;  // HI

// The affine map of one linear axis from coordinates to pixels.
struct PixelMap {
    // Reads the axis range and its pixel ends once per draw, so each point then costs one multiply
    // and add instead of a call into the axis. This holds only for a linear axis.
    explicit PixelMap(const QCPAxis* axis) {
        const QCPRange range = axis->range();
        origin = axis->coordToPixel(range.lower);
        lower = range.lower;
        // Example: range 2..6, with pixel 400 at 2 and pixel 200 at 6, gives scale (200-400)/4 =
        // -50, so coordinate 5 maps to 400 + 3*(-50) = 250. A range of zero size gets scale 0, and
        // every coordinate then maps to the origin rather than dividing by zero.
        scale = range.size() > 0 ? (axis->coordToPixel(range.upper) - origin) / range.size() : 0;
    }
    // Values far off the axis are held to ±kFarPixel, so a point well outside the range still
    // gives a bounded pixel.
    double operator()(double coordinate) const {
        // NaN stays NaN, and so ends the line.
        return std::clamp(origin + (coordinate - lower) * scale, -ShownView::kFarPixel,
                          ShownView::kFarPixel);
    }
    double origin = 0;
    double lower = 0;
    double scale = 0;
};

}  // namespace

RecordedTrace::RecordedTrace(ShownRange* shown, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis), shown_(shown) {
    // This matches selectTest returning -1: clicks never pick a trace.
    setSelectable(QCP::stNone);
    // Spans are whole pixels: blending would only blur them, and cost.
    setAntialiased(false);
}

// With found set false and an empty range, rescaling the axes over the plottables passes this one
// by. The chart fits its axes itself.
QCPRange RecordedTrace::getKeyRange(bool& found, QCP::SignDomain) const {
    found = false;
    return {};
}

QCPRange RecordedTrace::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const {
    found = false;
    return {};
}

// Key axis is the rect's bottom axis and value axis its left one, so each lane's trace uses its
// own value scale.
QuantitiesTrace::QuantitiesTrace(ShownRange* shown, QCPAxisRect* rect)
    : RecordedTrace(shown, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)) {}

void QuantitiesTrace::draw(QCPPainter* painter) {
    // With antialiasing turned off in the constructor, the painter is left unantialiased here,
    // which the canvas path below requires.
    applyDefaultAntialiasingHint(painter);
    const ShownFrame& frame = shown_->frame();
    const std::span<const ShownMark> marks = frame.marks();
    // The canvas is not begun when there is nothing to draw, so no begin goes without its end.
    if (marks.empty()) {
        return;
    }
    const PixelMap valuePixel(valueAxis());
    // A mark's x is counted from the rect's left edge; adding it gives the widget pixel.
    const double left = keyAxis()->axisRect()->left();
    // When the painter cannot take a canvas, each quantity is drawn through the SpanPainter with a
    // pen instead.
    const bool onCanvas = SpanCanvas::canPaintOn(*painter) && !painter->antialiasing();
    if (onCanvas) {
        // One canvas takes every quantity of the lane in order, so later quantities lie over
        // earlier ones. It is composited only once, at the end.
        canvas_.begin(clipRect());
    }
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        const std::span<const ShownValues> values = frame.values(q);
        // values is indexed by mark, so a non-empty span must hold one entry per mark.
        if (!quantities_[q] || values.empty()) {
            continue;
        }
        // First, lowest, highest, last at each mark: a column's span, joined
        // to its neighbours where the data goes on.
        spans_.clear();
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const ShownValues& v = values[i];
            // A gap before this column ends the line, so no segment bridges the gap.
            if (marks[i].breakBefore) {
                spans_.breakLine();
            }
            // A column without data ends the line on both sides of it.
            if (v.empty()) {
                spans_.breakLine();
                continue;
            }
            const double x = left + marks[i].x;
            // At one x the points go first, low, high, last. The previous column's last point
            // joins this first one, and low..high gives the vertical span. For example, first 3,
            // low 1, high 5, last 2 yields 3→1→5→2. A NaN first or last is left out.
            if (!std::isnan(v.first)) {
                spans_.add({x, valuePixel(v.first)});
            }
            spans_.add({x, valuePixel(v.low)});
            spans_.add({x, valuePixel(v.high)});
            if (!std::isnan(v.last)) {
                spans_.add({x, valuePixel(v.last)});
            }
        }
        // Colour by quantity index, the same colour the viewer's check boxes take for their text.
        const QColor colour = chartSeriesColour(static_cast<int>(q));
        if (onCanvas) {
            canvas_.add(spans_.lines(), colour);
        } else {
            painter_.draw(*painter, spans_.lines(), QPen(colour, kLineWidth));
        }
    }
    if (onCanvas) {
        canvas_.end(*painter);
    }
}

// Key axis is the band's bottom axis; the value axis holds one unit per output lane.
OutputsTrace::OutputsTrace(ShownRange* shown, QCPAxisRect* rect)
    : RecordedTrace(shown, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)) {}

void OutputsTrace::draw(QCPPainter* painter) {
    applyDefaultAntialiasingHint(painter);
    const ShownFrame& frame = shown_->frame();
    // A frame without output states draws nothing in the band.
    if (!frame.hasOutputs()) {
        return;
    }
    const double left = keyAxis()->axisRect()->left();
    for (std::size_t n = 0; n < kOutputCount; ++n) {
        // Bit n of the state bytes is output n+1; for example, n = 2 tests 0b100.
        const auto bit = static_cast<std::uint8_t>(1u << n);
        const double lane = static_cast<double>(kOutputCount - 1 - n);
        const double low = valueAxis()->coordToPixel(lane + kLaneLow);
        const double high = valueAxis()->coordToPixel(lane + kLaneHigh);
        // Picks the HI or LO pixel of this output's lane from a state byte.
        const auto level = [&](std::uint8_t states) { return (states & bit) != 0 ? high : low; };
        spans_.clear();
        // The mark before, whose last state starts the step at the next mark.
        const ShownMark* previous = nullptr;
        for (const ShownMark& mark : frame.marks()) {
            const double x = left + mark.x;
            if (mark.breakBefore) {
                spans_.breakLine();
            } else if (mark.step && previous != nullptr) {
                spans_.add({x, level(previous->outputsLast)});  // the step
            }
            spans_.add({x, level(mark.outputsFirst)});
            // Not HI on all lines of the column yet HI on some means the output toggled inside the
            // column, so the full LO–HI bar is drawn.
            if ((mark.outputsAll & bit) == 0 && (mark.outputsAny & bit) != 0) {
                spans_.add({x, low});
                spans_.add({x, high});
            }
            spans_.add({x, level(mark.outputsLast)});
            previous = &mark;
        }
        // Outputs are drawn with a 1-pixel pen and always through the SpanPainter, never on a
        // canvas.
        painter_.draw(*painter, spans_.lines(), QPen(QColor(kOutputColours[n]), 1));
    }
}

}  // namespace voltrix
