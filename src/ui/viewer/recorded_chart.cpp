// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/recorded_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "ui/chart/chart_view.h"
#include "ui/chart/column_spans.h"
#include "ui/chart/span_painter.h"
#include "engine/recorded/time_gap.h"
#include "engine/text/units.h"
#include "ui/viewer/span_canvas.h"
#include "ui/viewer/time_axis.h"

namespace voltrix {
namespace {

// Colours of the plot area, its dotted grid and the semi-transparent cursor line.
const QColor kPlotBackground(40, 40, 40);
const QColor kGridColour(90, 90, 90);
const QColor kCursorColour(255, 255, 255, 180);
// Outputs 1 to 6, top to bottom, each in its own lane.
const QRgb kOutputColours[kOutputCount] = {qRgb(255, 96, 96),  qRgb(96, 255, 96),
                                          qRgb(96, 160, 255), qRgb(255, 255, 96),
                                          qRgb(255, 96, 255), qRgb(96, 255, 255)};
// Output n (from 0) uses lane kOutputCount - 1 - n on the band's 0 to kOutputCount axis, so output
// 1 is on top. LO sits at 0.2 and HI at 0.8 of the lane, which keeps the lines of neighbouring
// lanes apart.
constexpr double kLaneLow = 0.2;   // LO within a lane of height 1
constexpr double kLaneHigh = 0.8;  // HI
// Beyond this a pixel is off the widget whatever its size: an infinite
// value is drawn as a line to the edge.
constexpr double kFarPixel = 1e5;

// The affine map of one linear axis from coordinates to pixels.
struct PixelMap {
    // Taken from the axis's current range, and valid only for a linear axis. origin is the pixel
    // of range.lower and scale is pixels per unit. Range 0..10 over pixels 100..600 gives scale
    // 50, so 4 maps to 300. The scale is negative where pixels run opposite to the coordinates, as
    // on a vertical axis. An empty range gives scale 0, which puts every coordinate at origin.
    explicit PixelMap(const QCPAxis* axis) {
        const QCPRange range = axis->range();
        origin = axis->coordToPixel(range.lower);
        lower = range.lower;
        scale = range.size() > 0 ? (axis->coordToPixel(range.upper) - origin) / range.size() : 0;
    }
    // For example, +infinity becomes 1e5 and a coordinate a million pixels to the left becomes
    // -1e5.
    double operator()(double coordinate) const {
        // NaN stays NaN, and so ends the line.
        return std::clamp(origin + (coordinate - lower) * scale, -kFarPixel, kFarPixel);
    }
    double origin = 0;
    double lower = 0;
    double scale = 0;
};

}  // namespace

// What both kinds of trace share: they draw from the chart's data, which
// QCustomPlot knows nothing of, so they neither take part in selection nor
// in fitting the axes, and they fill whole pixels.
class RecordedTrace : public QCPAbstractPlottable {
public:
    // chart_ gives each draw access to the chart's shown data, lane layout and column cache.
    RecordedTrace(RecordedChart* chart, QCPAxis* keyAxis, QCPAxis* valueAxis)
        : QCPAbstractPlottable(keyAxis, valueAxis), chart_(chart) {
        setSelectable(QCP::stNone);
        // Spans are whole pixels: blending would only blur them, and cost.
        setAntialiased(false);
    }

    // -1 means a click never hits this trace. Reporting no key or value range (found = false)
    // leaves the axes to RecordedChart, which sets them itself in fitValueAxis and the x-range
    // functions.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        found = false;
        return {};
    }

protected:
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

    // spans_ is cleared and rebuilt for every quantity or output before it is painted. painter_
    // draws those lines whenever the canvas is not used.
    RecordedChart* chart_;
    ColumnSpanBuilder spans_;
    SpanPainter painter_;
};

// The quantities of one lane, in their order, each over the ones before.
class QuantitiesTrace : public RecordedTrace {
public:
    // The lane is drawn in `rect`, against that rect's bottom and left axes.
    QuantitiesTrace(RecordedChart* chart, int lane, QCPAxisRect* rect)
        : RecordedTrace(chart, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)),
          lane_(lane) {}

protected:
    void draw(QCPPainter* painter) override;

private:
    // The column spans of `quantity` in `spans_`: from lines read back, or
    // from the index's blocks.
    void buildSpans(const RecordedData& data, std::size_t quantity);
    void buildSpans(const RecordedIndex& index, std::size_t quantity);

    // An index into chart_->lanes_. draw does nothing while it is at or beyond chart_->laneCount_.
    int lane_;
    SpanCanvas canvas_;
};

// The six outputs as step lines, one lane each.
class OutputsTrace : public RecordedTrace {
public:
    using RecordedTrace::RecordedTrace;

protected:
    void draw(QCPPainter* painter) override;

private:
    // What is drawn, left to right: a line, the lines or blocks of a pixel
    // column, or a line just outside the range. The states of its first and
    // last line, those HI on every line and on any.
    struct Mark {
        double x = 0;
        std::uint8_t first = 0;
        // all starts with every bit set so the first AND leaves just that state, and any starts at
        // 0 for the OR.
        std::uint8_t all = 0xFF;
        std::uint8_t any = 0;
        std::uint8_t last = 0;
        bool filled = false;
        bool step = false;         // a line: the step into its states stands at its x
        bool breakBefore = false;  // the time jumps before it
        // The first call sets first; later calls narrow all, widen any and replace last. For
        // states 0b01 then 0b11: first is 0b01, all is 0b01, any is 0b11 and last is 0b11. Bit 1
        // is in any but not in all, so OUT2 draws as changing within the mark.
        void add(std::uint8_t f, std::uint8_t a, std::uint8_t y, std::uint8_t l) {
            first = filled ? first : f;
            filled = true;
            all &= a;
            any |= y;
            last = l;
        }
    };
    // The marks of the lines read back, or of the index's blocks, with
    // breaks where the quantities break (the same TimeGapRule, on the same
    // neighbours).
    void markLines(const RecordedData& data);
    void markBlocks(const RecordedIndex& index);

    // Rebuilt on every draw, then walked once per output.
    std::vector<Mark> marks_;
};

// Each quantity that is shown in this lane and present in the file gets its spans built. They come
// from the lines read back when shownDetail returns them, or from the index blocks when it does
// not. They are then painted in the quantity's series colour.
void QuantitiesTrace::draw(QCPPainter* painter) {
    if (lane_ >= chart_->laneCount_) {
        return;
    }
    applyDefaultAntialiasingHint(painter);
    const RecordedData* detail = chart_->shownDetail();
    const auto snapshot = chart_->snapshot();
    if (!snapshot || snapshot->index().size() == 0) {
        return;
    }
    const RecordedIndex& index = snapshot->index();
    const std::array<bool, kQuantityCount>& drawn = chart_->lanes_[lane_].quantities;
    // The canvas is used only when it can paint on this painter and antialiasing is off. All
    // quantities are gathered between begin and end and painted in one go. Otherwise each quantity
    // goes through SpanPainter with a pen of kLineWidth.
    const bool onCanvas = SpanCanvas::canPaintOn(*painter) && !painter->antialiasing();
    if (onCanvas) {
        canvas_.begin(clipRect());
    }
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        if (!drawn[q] || !index.layout().hasQuantity(q)) {
            continue;
        }
        if (detail != nullptr) {
            buildSpans(*detail, q);
        } else {
            buildSpans(index, q);
        }
        const QColor colour = chartSeriesColour(static_cast<int>(q));
        if (onCanvas) {
            canvas_.add(spans_.lines(), colour);
        } else {
            painter_.draw(*painter, spans_.lines(), QPen(colour, RecordedChart::kLineWidth));
        }
    }
    if (onCanvas) {
        canvas_.end(*painter);
    }
}

void QuantitiesTrace::buildSpans(const RecordedData& data, std::size_t quantity) {
    const std::span<const float> values = data.values(quantity);
    const std::span<const double> x = data.x();
    const PixelMap keyPixel(keyAxis());
    const PixelMap valuePixel(valueAxis());
    const std::vector<std::size_t>& starts = chart_->columnStarts(data);
    // starts has width + 1 entries, one per pixel edge. Column c holds lines starts[c] to starts[c
    // + 1] - 1, and the range shows lines starts.front() to starts.back() - 1.
    const int width = static_cast<int>(starts.size()) - 1;
    const double left = keyAxis()->axisRect()->left();
    const std::size_t first = starts.front();
    const std::size_t last = starts.back();
    spans_.clear();
    // A jump in time breaks the line, as in the blocks: between two lines,
    // two pixel columns of lines, or a column and a line just outside.
    const bool perLine = last - first <= 2 * static_cast<std::size_t>(width);
    const TimeGapRule gap = perLine ? TimeGapRule(width, last - first) : TimeGapRule::forColumns();
    double previousX = std::numeric_limits<double>::quiet_NaN();
    // previousX carries the pixel of the point before across lines and columns. The gap rule
    // therefore also sees the step from the outside line into the first column, and from the last
    // column to the outside line.
    const auto breakAtGap = [&](double px) {
        if (gap.between(previousX, px)) {
            spans_.breakLine();
        }
        previousX = px;
    };
    const auto addLine = [&](std::size_t i) {
        const double px = keyPixel(x[i]);
        breakAtGap(px);
        spans_.add({px, valuePixel(values[i])});
    };
    // The lines just outside the range too, so that the line reaches the edges.
    if (first > 0) {
        addLine(first - 1);
    }
    if (perLine) {
        for (std::size_t i = first; i < last; ++i) {
            addLine(i);
        }
    } else {
        for (int c = 0; c < width; ++c) {
            const std::size_t a = starts[c];
            const std::size_t b = starts[c + 1];
            // Skipping an empty column leaves previousX at the last filled column. The next filled
            // column is then measured against it, across the empty run.
            if (a == b) {
                continue;  // a run of such columns is a jump in time
            }
            const double cx = left + c + 0.5;
            breakAtGap(cx);
            const MinMax range = data.minMax(quantity, a, b);
            // A column with no value of this quantity ends the line, so the columns on either side
            // of it are not joined.
            if (range.empty()) {
                spans_.breakLine();
                continue;
            }
            // First, lowest, highest, last: the column's span, joined to its
            // neighbours where the data goes on.
            if (!std::isnan(values[a])) {
                spans_.add({cx, valuePixel(values[a])});
            }
            spans_.add({cx, valuePixel(range.min)});
            spans_.add({cx, valuePixel(range.max)});
            if (!std::isnan(values[b - 1])) {
                spans_.add({cx, valuePixel(values[b - 1])});
            }
        }
    }
    // starts.back() is the first line past the right edge. Adding it carries the line out to the
    // edge.
    if (last < data.size()) {
        addLine(last);
    }
}

// Works like the line version, but on the blocks of the level chosen by shownUnits. Each block is
// known only by its first and last x, its first and last value, and its value range. Blocks whose
// first x falls in the same pixel column merge into one column span.
void QuantitiesTrace::buildSpans(const RecordedIndex& index, std::size_t quantity) {
    const RecordedChart::ShownUnits shown = chart_->shownUnits(index);
    const std::vector<IndexBlock>& blocks = *shown.level.blocks;
    const std::size_t first = shown.first;
    const std::size_t last = shown.last;
    const PixelMap keyPixel(keyAxis());
    const PixelMap valuePixel(valueAxis());
    const int width = std::max(keyAxis()->axisRect()->width(), 1);
    const double left = keyAxis()->axisRect()->left();
    spans_.clear();
    const auto addValue = [&](double x, float v) {
        if (!std::isnan(v)) {
            spans_.add({x, valuePixel(v)});
        }
    };
    // The blocks of one pixel column.
    int column = -1;
    MinMax range;
    float firstValue = 0;
    float lastValue = 0;
    // An empty range (no value in the column's blocks) breaks the line. Otherwise the column draws
    // first, min, max and last at its centre, skipping a NaN first or last.
    const auto flush = [&] {
        if (column < 0) {
            return;
        }
        if (range.empty()) {
            spans_.breakLine();
        } else {
            const double cx = left + column + 0.5;
            addValue(cx, firstValue);
            spans_.add({cx, valuePixel(range.min)});
            spans_.add({cx, valuePixel(range.max)});
            addValue(cx, lastValue);
        }
        column = -1;
    };
    // Where the time jumps (a recording stopped and started again, the next
    // file of a split set) the line breaks.
    const TimeGapRule gap(width, last - first);
    double previousEnd = std::numeric_limits<double>::quiet_NaN();
    // The block before the range adds its last value at its last x, so the line enters from the
    // left edge.
    if (first > 0) {
        previousEnd = keyPixel(blocks[first - 1].lastX);
        addValue(previousEnd, blocks[first - 1].last[quantity]);
    }
    for (std::size_t b = first; b < last; ++b) {
        const IndexBlock& block = blocks[b];
        const double start = keyPixel(block.firstX);
        const double end = keyPixel(block.lastX);
        if (gap.between(previousEnd, start)) {
            flush();
            spans_.breakLine();
        }
        // A block that starts left or right of the plot is clamped to the first or last column, so
        // it still joins a column.
        const int c = std::clamp(static_cast<int>(std::floor(start - left)), 0, width - 1);
        if (c != column) {
            flush();
            column = c;
            range = MinMax();
            firstValue = block.first[quantity];
        }
        range.add(block.range[quantity]);
        lastValue = block.last[quantity];
        // A block whose own first and last x are a jump apart.
        if (gap.between(start, end)) {
            // The jump is inside the unit: its last line stands after it.
            flush();
            spans_.breakLine();
            addValue(end, block.last[quantity]);
        }
        previousEnd = end;
    }
    flush();
    // The block after the range adds its first value at its first x. The line is broken before it
    // if the gap rule sees a jump.
    if (last < blocks.size()) {
        if (gap.between(previousEnd, keyPixel(blocks[last].firstX))) {
            spans_.breakLine();
        }
        addValue(keyPixel(blocks[last].firstX), blocks[last].first[quantity]);
    }
}

// Each output turns the marks into one line in its own lane. A mark draws its first state, then a
// LO-to-HI stroke when the output was on in some of its lines but not all, then its last state.
// Bit n is OUTn+1, and bit 0 is drawn in the top lane.
void OutputsTrace::draw(QCPPainter* painter) {
    if (!chart_->outputsShown_) {
        return;
    }
    applyDefaultAntialiasingHint(painter);
    const RecordedData* detail = chart_->shownDetail();
    const auto snapshot = chart_->snapshot();
    if (!snapshot || snapshot->index().size() == 0 ||
        !snapshot->index().layout().has(LogColumn::Output)) {
        return;
    }
    marks_.clear();
    if (detail != nullptr) {
        markLines(*detail);
    } else {
        markBlocks(snapshot->index());
    }
    for (std::size_t n = 0; n < kOutputCount; ++n) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << n);
        const double lane = static_cast<double>(kOutputCount - 1 - n);
        const double low = valueAxis()->coordToPixel(lane + kLaneLow);
        const double high = valueAxis()->coordToPixel(lane + kLaneHigh);
        const auto level = [&](std::uint8_t states) { return (states & bit) != 0 ? high : low; };
        spans_.clear();
        const Mark* previous = nullptr;
        for (const Mark& mark : marks_) {
            if (mark.breakBefore) {
                spans_.breakLine();
            } else if (mark.step && previous != nullptr) {
                spans_.add({mark.x, level(previous->last)});  // the step
            }
            spans_.add({mark.x, level(mark.first)});
            if ((mark.all & bit) == 0 && (mark.any & bit) != 0) {
                spans_.add({mark.x, low});
                spans_.add({mark.x, high});
            }
            spans_.add({mark.x, level(mark.last)});
            previous = &mark;
        }
        // Every output is drawn with a 1-pixel pen in its fixed colour. The span canvas is not
        // used for the outputs.
        painter_.draw(*painter, spans_.lines(), QPen(QColor(kOutputColours[n]), 1));
    }
}

// The band uses the quantities' columnStarts, so its columns line up with the lanes above. first
// and last reach one line outside the range on each side, within the data.
void OutputsTrace::markLines(const RecordedData& data) {
    const PixelMap keyPixel(keyAxis());
    const double left = keyAxis()->axisRect()->left();
    const std::span<const std::uint8_t> outputs = data.outputs();
    const std::span<const double> x = data.x();
    // The columns of the quantities' area, which this band lines up with.
    const std::vector<std::size_t>& starts = chart_->columnStarts(data);
    const int width = static_cast<int>(starts.size()) - 1;
    // The lines just outside the range too, so that the steps reach the edges.
    const std::size_t first = starts.front() > 0 ? starts.front() - 1 : 0;
    const std::size_t last = std::min(starts.back() + 1, outputs.size());
    // This is the quantities' threshold, counted on the lines inside the range only, so the band
    // and the lanes switch between per-line and per-column drawing together.
    const bool perLine = starts.back() - starts.front() <= 2 * static_cast<std::size_t>(width);
    const TimeGapRule gap = perLine ? TimeGapRule(width, starts.back() - starts.front())
                                    : TimeGapRule::forColumns();
    const auto add = [&](Mark mark) {
        mark.breakBefore = !marks_.empty() && gap.between(marks_.back().x, mark.x);
        marks_.push_back(mark);
    };
    const auto line = [&](std::size_t i) {
        Mark mark;
        mark.x = keyPixel(x[i]);
        mark.add(outputs[i], outputs[i], outputs[i], outputs[i]);
        // Without a step, a mark's first state is joined straight to the previous mark's last
        // state.
        mark.step = perLine;  // each line's step
        add(mark);
    };
    if (perLine) {
        for (std::size_t i = first; i < last; ++i) {
            line(i);
        }
        return;
    }
    // A pixel column's lines at a time.
    if (first < starts.front()) {
        line(first);
    }
    for (int c = 0; c < width; ++c) {
        if (starts[c] == starts[c + 1]) {
            continue;
        }
        Mark mark;
        mark.x = left + c + 0.5;
        for (std::size_t i = starts[c]; i < starts[c + 1]; ++i) {
            mark.add(outputs[i], outputs[i], outputs[i], outputs[i]);
        }
        add(mark);
    }
    if (starts.back() < outputs.size()) {
        line(starts.back());
    }
}

// Like the quantities' block version: blocks gather into one mark per pixel column. Their
// outputsFirst, outputsAll, outputsAny and outputsLast combine through Mark::add. No mark made
// here is a step.
void OutputsTrace::markBlocks(const RecordedIndex& index) {
    const PixelMap keyPixel(keyAxis());
    const int width = std::max(keyAxis()->axisRect()->width(), 1);
    const double left = keyAxis()->axisRect()->left();
    const RecordedChart::ShownUnits shown = chart_->shownUnits(index);
    const std::vector<IndexBlock>& blocks = *shown.level.blocks;
    const std::size_t first = shown.first;
    const std::size_t last = shown.last;
    const TimeGapRule gap(width, last - first);
    const auto point = [&](double x, std::uint8_t states, bool breakBefore) {
        Mark mark;
        mark.x = x;
        mark.add(states, states, states, states);
        mark.breakBefore = breakBefore;
        marks_.push_back(mark);
    };
    double previousEnd = std::numeric_limits<double>::quiet_NaN();
    if (first > 0) {
        previousEnd = keyPixel(blocks[first - 1].lastX);
        point(previousEnd, blocks[first - 1].outputsLast, false);
    }
    int column = -1;  // of the last mark, while it gathers the blocks of a column
    for (std::size_t b = first; b < last; ++b) {
        const IndexBlock& block = blocks[b];
        const double start = keyPixel(block.firstX);
        const double end = keyPixel(block.lastX);
        const bool jump = gap.between(previousEnd, start);
        const int c = std::clamp(static_cast<int>(std::floor(start - left)), 0, width - 1);
        // A jump starts a new mark even within the same column, so that breakBefore can stand on
        // it.
        if (jump || c != column) {
            Mark mark;
            mark.x = left + c + 0.5;
            mark.breakBefore = jump;
            marks_.push_back(mark);
            column = c;
        }
        marks_.back().add(block.outputsFirst, block.outputsAll, block.outputsAny,
                          block.outputsLast);
        // The added point is now the last mark. column = -1 makes the next block open a new mark
        // instead of adding to the point.
        if (gap.between(start, end)) {
            // The jump is inside the block: its last line stands after it.
            point(end, block.outputsLast, true);
            column = -1;
        }
        previousEnd = end;
    }
    if (last < blocks.size()) {
        const double next = keyPixel(blocks[last].firstX);
        point(next, blocks[last].outputsFirst, gap.between(previousEnd, next));
    }
}

// All rects share one margin group on the left and right, so their plot areas line up across the
// lanes and the outputs band.
RecordedChart::RecordedChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("RecordedChart"));
    setAutoAddPlottableToLegend(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    shown_.fill(true);
    unitGroups_ = recordedUnitGroups({});

    // The outputs band has the fixed height kOutputsBandHeight. arrangeLanes later moves it to the
    // row below the last shown lane.
    outputsRect_ = new QCPAxisRect(this);
    plotLayout()->addElement(1, 0, outputsRect_);
    outputsRect_->setMinimumSize(0, kOutputsBandHeight);
    outputsRect_->setMaximumSize(QWIDGETSIZE_MAX, kOutputsBandHeight);
    auto* margins = new QCPMarginGroup(this);
    outputsRect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    // The lanes beyond the first wait outside the layout until they are shown.
    for (std::size_t n = 0; n < lanes_.size(); ++n) {
        // Lane 0 uses the plot's default axis rect, whose bottom axis is xAxis. The other lanes
        // get new rects.
        lanes_[n].rect = n == 0 ? axisRect() : new QCPAxisRect(this);
        lanes_[n].rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        if (n > 0) {
            lanes_[n].rect->setVisible(false);
        }
    }

    QCPAxis* outputsX = outputsRect_->axis(QCPAxis::atBottom);
    QCPAxis* outputsY = outputsRect_->axis(QCPAxis::atLeft);
    // A value range of 0 to kOutputCount gives each output a lane one unit high. The ticks sit at
    // the lane centres, with OUT1 at the top.
    outputsY->setRange(0, kOutputCount);
    auto lanes = QSharedPointer<QCPAxisTickerText>::create();
    for (std::size_t n = 0; n < kOutputCount; ++n) {
        lanes->addTick(static_cast<double>(kOutputCount - 1 - n) + 0.5,
                       QStringLiteral("OUT%1").arg(n + 1));
    }
    outputsY->setTicker(lanes);
    outputsY->grid()->setVisible(false);
    outputsX->setTickLabels(false);

    // Every x axis follows the first lane's, and it them: one time for all.
    std::vector<QCPAxis*> linked;
    // Dragging and zooming act only on each rect's x axis. Each other x axis copies its changes to
    // xAxis, and xAxis copies its changes to them. The inequality tests stop the copying from
    // echoing back and forth. Only xAxis's handler calls xRangeChanged, so clamping and value
    // fitting run once per change.
    for (QCPAxisRect* rect : rects()) {
        rect->setBackground(kPlotBackground);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        for (QCPAxis* axis : rect->axes()) {
            axis->grid()->setPen(QPen(kGridColour, 0, Qt::DotLine));
        }
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        rect->setRangeDragAxes(x, nullptr);
        rect->setRangeZoomAxes(x, nullptr);
        if (x != xAxis) {
            linked.push_back(x);
            connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                    [this](const QCPRange& range) {
                        if (xAxis->range() != range) {
                            xAxis->setRange(range);
                        }
                    });
        }
    }
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, linked](const QCPRange& range) {
                for (QCPAxis* x : linked) {
                    if (x->range() != range) {
                        x->setRange(range);
                    }
                }
                xRangeChanged(range);
            });

    // There is one trace for every lane rect, shown or not. Each trace checks laneCount_ when it
    // draws.
    for (std::size_t n = 0; n < lanes_.size(); ++n) {
        new QuantitiesTrace(this, static_cast<int>(n), lanes_[n].rect);  // owned by the plot
    }
    new OutputsTrace(this, outputsX, outputsY);  // owned by the plot

    // The cursor on a layer of its own, so that moving it repaints only it.
    addLayer(QStringLiteral("cursor"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    // A buffered layer can be replotted alone, as setCursorX does, without redrawing the traces on
    // the main layer.
    layer(QStringLiteral("cursor"))->setMode(QCPLayer::lmBuffered);
    const auto makeCursor = [this](QCPAxisRect* rect) {
        auto* line = new QCPItemStraightLine(this);
        line->setLayer(QStringLiteral("cursor"));
        line->setClipAxisRect(rect);
        line->setPen(QPen(kCursorColour, 1));
        for (QCPItemPosition* point : {line->point1, line->point2}) {
            point->setAxisRect(rect);
            point->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        }
        line->setVisible(false);
        return line;
    };
    // A lane's name inside its corner: a rotated axis label outgrows a lane
    // that is lower than the name is long.
    const auto makeName = [this](QCPAxisRect* rect) {
        auto* name = new QCPItemText(this);
        name->setClipToAxisRect(true);
        name->setClipAxisRect(rect);
        // In axis-rect ratio coordinates, (0, 0) is the rect's top-left corner. With the top-left
        // alignment, the name sits inside that corner.
        name->position->setType(QCPItemPosition::ptAxisRectRatio);
        name->position->setAxisRect(rect);
        name->position->setCoords(0, 0);
        name->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        name->setPadding(QMargins(4, 1, 4, 1));
        name->setColor(Qt::white);
        name->setBrush(QColor(0, 0, 0, 160));
        name->setVisible(false);
        return name;
    };
    for (Lane& lane : lanes_) {
        lane.cursor = makeCursor(lane.rect);
        lane.name = makeName(lane.rect);
    }
    outputsCursorLine_ = makeCursor(outputsRect_);
    arrangeLanes();
}

// A new loader resets the view. The next data applies the x source and shows the whole file, the
// end is followed, the column cache is emptied, and a NaN cursor hides the cursor lines.
void RecordedChart::setLoader(const RecordedFileLoader* loader) {
    loader_ = loader;
    xSourceApplied_ = false;
    followEnd_ = true;
    columns_ = {};
    setCursorX(std::numeric_limits<double>::quiet_NaN());
    arrangeLanes();
    dataGrew();
}

std::optional<RecordedFileLoader::Snapshot> RecordedChart::snapshot() const {
    if (loader_ == nullptr) {
        return std::nullopt;
    }
    return loader_->snapshot();
}

void RecordedChart::setQuantityShown(std::size_t quantity, bool shown) {
    shown_[quantity] = shown;
    arrangeLanes();
}

void RecordedChart::setOutputsShown(bool shown) {
    outputsShown_ = shown;
    arrangeLanes();
}

void RecordedChart::setLaneLayout(LaneLayout layout) {
    laneLayout_ = layout;
    arrangeLanes();
    emit lanesChanged();
}

// A row without a stretch factor of its own counts as 1.
double RecordedChart::laneStretch(int lane) const {
    return plotLayout()->rowStretchFactors().value(lane, 1);
}

// Steps are stored under the lane's first quantity, so a lane's height goes with that quantity
// when the lanes are rearranged. Each step is kept within kFewestHeightSteps to kMostHeightSteps.
// arrangeLanes turns a step into a row stretch of 1.5^step: step 2 gives 2.25 times the height
// weight of step 0.
void RecordedChart::changeLaneHeight(int lane, int steps) {
    if (lane < 0 || lane >= laneCount_) {
        return;
    }
    const auto& quantities = lanes_[static_cast<std::size_t>(lane)].quantities;
    const auto first = std::find(quantities.begin(), quantities.end(), true);
    if (first == quantities.end()) {
        return;
    }
    int& step = heightSteps_[static_cast<std::size_t>(first - quantities.begin())];
    step = std::clamp(step + steps, kFewestHeightSteps, kMostHeightSteps);
    arrangeLanes();
    emit lanesChanged();
}

void RecordedChart::equalLaneHeights() {
    heightSteps_.fill(0);
    arrangeLanes();
    emit lanesChanged();
}

void RecordedChart::setHeightSteps(const std::array<int, kQuantityCount>& steps) {
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        heightSteps_[q] = std::clamp(steps[q], kFewestHeightSteps, kMostHeightSteps);
    }
    arrangeLanes();
}

// The lane under the pointer is found by its outer rect. With one axis, or with no lane under the
// pointer, the default handling runs. The actions capture the lane index from when the menu
// opened.
void RecordedChart::contextMenuEvent(QContextMenuEvent* event) {
    int lane = -1;
    for (int n = 0; n < laneCount_; ++n) {
        if (lanes_[static_cast<std::size_t>(n)].rect->outerRect().contains(event->pos())) {
            lane = n;
        }
    }
    if (laneLayout_ == LaneLayout::OneAxis || lane < 0) {
        QCustomPlot::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("viewer_lane_menu"));
    const auto add = [&](const char* objectName, const QString& text, auto slot) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::fromLatin1(objectName));
        connect(action, &QAction::triggered, this, slot);
    };
    add("viewer_lane_taller", QCoreApplication::translate("Viewer", "Wyższy pas"),
        [this, lane] { changeLaneHeight(lane, 1); });
    add("viewer_lane_shorter", QCoreApplication::translate("Viewer", "Niższy pas"),
        [this, lane] { changeLaneHeight(lane, -1); });
    add("viewer_lane_equal", QCoreApplication::translate("Viewer", "Równe wysokości pasów"),
        [this] { equalLaneHeights(); });
    menu.exec(event->globalPos());
}

void RecordedChart::setUnitGroups(const std::array<int, kQuantityCount>& groups) {
    unitGroups_ = groups;
    arrangeLanes();
}

// The lanes come in order, hidden ones included, and the outputs band comes last.
std::vector<QCPAxisRect*> RecordedChart::rects() const {
    std::vector<QCPAxisRect*> all;
    for (const Lane& lane : lanes_) {
        all.push_back(lane.rect);
    }
    all.push_back(outputsRect_);
    return all;
}

// Without a snapshot, every quantity counts as present. dataGrew compares this result with inFile_
// and rearranges the lanes once the file's columns are known.
std::array<bool, kQuantityCount> RecordedChart::quantitiesInFile() const {
    std::array<bool, kQuantityCount> inFile;
    inFile.fill(true);
    if (const auto snap = snapshot()) {
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            inFile[q] = snap->index().layout().hasQuantity(q);
        }
    }
    return inFile;
}

// First it assigns the quantities to lanes. Then it rebuilds the layout rows: the shown lanes in
// rows 0 to count - 1, then the outputs band. Last it reapplies the cursor, fits the value axes
// and queues a replot.
void RecordedChart::arrangeLanes() {
    for (Lane& lane : lanes_) {
        lane.quantities.fill(false);
    }
    inFile_ = quantitiesInFile();
    int count = 1;
    if (laneLayout_ == LaneLayout::OneAxis) {
        lanes_[0].quantities = shown_;
    } else {
        // The lane of each quantity (or unit) in the order of the quantities.
        std::array<int, kQuantityCount> laneOf;
        laneOf.fill(-1);
        int next = 0;
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (!shown_[q] || !inFile_[q]) {
                continue;
            }
            // In LanesByUnit, quantities of one unit group share a lane. The group modulo
            // kQuantityCount keeps the key inside laneOf. Otherwise each quantity gets a lane of
            // its own. Lanes are numbered in the order of their first quantity: quantities 0, 1
            // and 2 in groups 3, 5 and 3 go to lanes 0, 1 and 0.
            const std::size_t key = laneLayout_ == LaneLayout::LanesByUnit
                                        ? static_cast<std::size_t>(unitGroups_[q]) % kQuantityCount
                                        : q;
            if (laneOf[key] < 0) {
                laneOf[key] = next++;
            }
            lanes_[static_cast<std::size_t>(laneOf[key])].quantities[q] = true;
        }
        // Even with nothing shown there is one lane.
        count = std::max(next, 1);
    }
    laneCount_ = count;

    QCPLayoutGrid* grid = plotLayout();
    // Every rect is taken out first. simplify then drops the emptied rows, so the lanes can be
    // added again at rows 0, 1 and onward.
    for (QCPAxisRect* rect : rects()) {
        if (rect->layout() == grid) {
            grid->take(rect);
        }
    }
    grid->simplify();
    const bool oneAxis = laneLayout_ == LaneLayout::OneAxis;
    for (int n = 0; n < static_cast<int>(lanes_.size()); ++n) {
        Lane& lane = lanes_[static_cast<std::size_t>(n)];
        const bool shown = n < count;
        lane.rect->setVisible(shown);
        if (!shown) {
            lane.cursor->setVisible(false);
            lane.name->setVisible(false);
            continue;
        }
        grid->addElement(n, 0, lane.rect);
        // The time's labels under the last lane only, the lanes close together.
        const bool last = n == count - 1;
        lane.rect->axis(QCPAxis::atBottom)->setTickLabels(last);
        lane.rect->axis(QCPAxis::atBottom)->setLabel(last ? xLabel_ : QString());
        // The lanes above the last have a fixed 2-pixel bottom margin and no time labels, so they
        // stand close together.
        lane.rect->setAutoMargins(last ? QCP::msAll : QCP::msLeft | QCP::msRight | QCP::msTop);
        lane.rect->setMargins(QMargins(0, 0, 0, last ? 0 : 2));
        lane.rect->axis(QCPAxis::atLeft)->ticker()->setTickCount(oneAxis ? 5 : 3);
        QStringList names;
        if (!oneAxis) {
            for (std::size_t q = 0; q < kQuantityCount; ++q) {
                if (lane.quantities[q]) {
                    names << QCoreApplication::translate(
                        "Chart", chartSeriesTitle(static_cast<int>(q)).toUtf8());
                }
            }
        }
        lane.name->setText(names.join(QStringLiteral(", ")));
        lane.name->setVisible(!names.isEmpty());
        const auto first = std::find(lane.quantities.begin(), lane.quantities.end(), true);
        // The lane's height step is that of its first quantity. In the one-axis layout it is
        // always 0, which gives a stretch of 1.
        const int step = oneAxis || first == lane.quantities.end()
                             ? 0
                             : heightSteps_[static_cast<std::size_t>(first - lane.quantities.begin())];
        grid->setRowStretchFactor(n, std::pow(1.5, step));
    }
    outputsRect_->setVisible(outputsShown_);
    if (outputsShown_) {
        grid->addElement(count, 0, outputsRect_);
    }
    // Applying the cursor again makes its visibility follow the new laneCount_.
    setCursorX(cursorX_);
    fitValueAxis();
    replot(rpQueuedReplot);
}

// A file whose lines all have one x, say 12, gets the range 11.5 to 12.5, so the axis never has
// zero width.
std::optional<QCPRange> RecordedChart::fullRange() const {
    const auto snap = snapshot();
    if (!snap || snap->index().size() == 0) {
        return std::nullopt;
    }
    QCPRange range(snap->index().firstX(), snap->index().lastX());
    if (range.size() <= 0) {
        range = QCPRange(range.lower - 0.5, range.lower + 0.5);
    }
    return range;
}

// Every bottom axis shares xAxis's ticker object. The label shows only under the last lane.
void RecordedChart::applyXSource(XSource source) {
    switch (source) {
        case XSource::DateTime:
        case XSource::TimeOfDay:
            xAxis->setTicker(
                QSharedPointer<TimeAxisTicker>::create(source == XSource::DateTime));
            xLabel_.clear();
            break;
        case XSource::Counter:
            xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
            xLabel_ = QCoreApplication::translate("Viewer", "licznik raportów");
            break;
        case XSource::LineNumber:
            xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
            xLabel_ = QCoreApplication::translate("Viewer", "numer linii");
            break;
    }
    outputsRect_->axis(QCPAxis::atBottom)->setTicker(xAxis->ticker());
    for (int n = 0; n < static_cast<int>(lanes_.size()); ++n) {
        QCPAxis* x = lanes_[static_cast<std::size_t>(n)].rect->axis(QCPAxis::atBottom);
        x->setTicker(xAxis->ticker());
        x->setLabel(n == laneCount_ - 1 ? xLabel_ : QString());
    }
}

// Called from setLoader. The first data seen applies the x source and shows the whole file.
// Afterwards, while the end is followed, a view of the whole file or of the file's start widens to
// the whole file. Any other view keeps its width and slides to the new end: 100 s shown at the end
// of a 1000 s file that grows to 1010 s becomes 910 to 1010.
void RecordedChart::dataGrew() {
    if (quantitiesInFile() != inFile_) {
        arrangeLanes();  // a stream's columns were chosen
    }
    const std::optional<QCPRange> full = fullRange();
    if (!full) {
        replot(rpQueuedReplot);
        return;
    }
    if (!xSourceApplied_) {
        xSourceApplied_ = true;
        applyXSource(snapshot()->index().xSource());
        showWholeFile();
        return;
    }
    if (followEnd_) {
        const double size = xAxis->range().size();
        const bool wasWhole = size >= full->size() || xAxis->range().lower <= full->lower;
        xAxis->setRange(wasWhole ? *full : QCPRange(full->upper - size, full->upper));
        followEnd_ = true;
    }
    fitValueAxis();
    replot(rpQueuedReplot);
}

void RecordedChart::showWholeFile() {
    if (const std::optional<QCPRange> full = fullRange()) {
        xAxis->setRange(*full);
        followEnd_ = true;
    }
    fitValueAxis();
    replot(rpQueuedReplot);
}

// Clamps the view to the file: for a file of 0 to 100, a range of 95 to 105 becomes 90 to 100. The
// setRange call re-enters here with the clamped range, which then passes and gets fitted. The end
// is followed only while the right edge reaches the file's end.
void RecordedChart::xRangeChanged(const QCPRange& range) {
    if (const std::optional<QCPRange> full = fullRange()) {
        // Never wider than the file, nor off its ends.
        QCPRange clamped = range;
        if (clamped.size() > full->size()) {
            clamped = *full;
        } else if (clamped.lower < full->lower) {
            clamped = QCPRange(full->lower, full->lower + range.size());
        } else if (clamped.upper > full->upper) {
            clamped = QCPRange(full->upper - range.size(), full->upper);
        }
        if (clamped != range) {
            xAxis->setRange(clamped);  // comes back here
            return;
        }
        followEnd_ = range.upper >= full->upper;
    }
    fitValueAxis();
}

// Returns the half-open range of lines whose x lies within the view, both ends included. The index
// finds the two edge blocks, and only those two blocks' lines are read and binary-searched. If a
// block is empty or cannot be read, its first line is used.
std::pair<std::size_t, std::size_t> RecordedChart::shownLines() const {
    if (loader_ == nullptr) {
        return {0, 0};
    }
    const QCPRange range = xAxis->range();
    std::size_t lowBlock = 0;
    std::size_t highBlock = 0;
    std::size_t lines = 0;
    std::array<std::pair<std::size_t, std::size_t>, 2> blockLines{};
    {
        const auto snap = loader_->snapshot();
        const RecordedIndex& index = snap.index();
        lines = index.size();
        lowBlock = index.blockAtOrAfter(range.lower);
        // The block where lines beyond the right edge begin.
        highBlock = index.blockAtOrAfter(std::nextafter(range.upper, HUGE_VAL));
        const auto linesOf = [&](std::size_t b) {
            return b < index.blocks().size() ? std::pair{index.firstLineOf(b), index.endLineOf(b)}
                                             : std::pair{lines, lines};
        };
        // A block index past the end gives the empty pair (lines, lines), so its search returns
        // the line count.
        blockLines = {linesOf(lowBlock), linesOf(highBlock)};
    }
    // Within the edge blocks, line by line.
    const auto firstAtOrAfter = [&](std::pair<std::size_t, std::size_t> block, double x,
                                    bool after) {
        RecordedData read;
        std::string error;
        if (block.first >= block.second || !loader_->readLines(block.first, block.second, read, error)) {
            return block.first;
        }
        const std::span<const double> xs = read.x();
        const auto it = after ? std::upper_bound(xs.begin(), xs.end(), x)
                              : std::lower_bound(xs.begin(), xs.end(), x);
        return block.first + static_cast<std::size_t>(it - xs.begin());
    };
    const std::size_t first = firstAtOrAfter(blockLines[0], range.lower, false);
    // The line exactly at the right edge is shown too.
    const std::size_t last = std::max(first, firstAtOrAfter(blockLines[1], range.upper, true));
    return {first, std::min(last, lines)};
}

// The fine level is used unless the shown blocks reach 2·kCoarseFanOut per pixel column. Past
// that, each coarse unit covers kCoarseFanOut fine blocks. first is divided rounding down and last
// rounding up, so with fan-out F, fine blocks [a, b) become units [a/F, ceil(b/F)).
RecordedChart::ShownUnits RecordedChart::shownUnits(const RecordedIndex& index) const {
    const auto [first, last] = shownBlocks(index);
    const auto columns = static_cast<std::size_t>(std::max(axisRect()->width(), 1));
    // Many coarse blocks to a column still: the picture is the same.
    if (last - first < 2 * RecordedIndex::kCoarseFanOut * columns) {
        return {index.level(false), first, last};
    }
    const std::size_t fan = RecordedIndex::kCoarseFanOut;
    return {index.level(true), first / fan, (last + fan - 1) / fan};
}

std::pair<std::size_t, std::size_t> RecordedChart::shownBlocks(const RecordedIndex& index) const {
    const QCPRange range = xAxis->range();
    const std::size_t first = index.blockAtOrAfter(range.lower);
    // last is one past the block found for the right edge, capped at the block count. max keeps
    // the pair from running backwards.
    const std::size_t last = std::min(index.blockAtOrAfter(range.upper) + 1, index.blocks().size());
    return {first, std::max(first, last)};
}

// Lines are read back only when the view is narrow enough: at most half as many blocks as pixel
// columns, and at most kMostLinesReadBack lines. The lines read are kept in detail_. They are read
// again only when the view leaves them, when the loader's reload count changes, or when the view
// reaches an end that has grown since.
const RecordedData* RecordedChart::shownDetail() {
    if (loader_ == nullptr) {
        return nullptr;
    }
    const std::uint32_t reloads = loader_->progress().reloads;
    std::size_t want = 0;
    std::size_t wantEnd = 0;
    {
        const auto snap = loader_->snapshot();
        const RecordedIndex& index = snap.index();
        const auto [first, last] = shownBlocks(index);
        // Blocks at least two pixels apart are too coarse: each would be a
        // step of its own. But the blocks of days of lines are large: more
        // lines than a redraw can read back are drawn from the blocks still,
        // until a closer zoom.
        const std::size_t columns = static_cast<std::size_t>(std::max(axisRect()->width(), 1));
        if (index.size() == 0 || last - first > columns / 2 ||
            (last - first) * index.blockLines() > kMostLinesReadBack) {
            detail_ = Detail{};
            return nullptr;
        }
        // A block more on each side for the lines just outside the range.
        const std::size_t from = first > 0 ? first - 1 : 0;
        const std::size_t to = std::min(last + 1, index.blocks().size());
        const std::size_t needFirst = index.firstLineOf(from);
        const std::size_t needEnd = index.endLineOf(to - 1);
        // The needed lines run to the index's end, and the index has grown since the read, so the
        // newest lines would be missing.
        const bool growing = needEnd == index.size() && detail_.indexLines != index.size();
        if (detail_.valid && detail_.reloads == reloads && detail_.first <= needFirst &&
            detail_.first + detail_.lines.size() >= needEnd && !growing) {
            return &detail_.lines;
        }
        // A quarter more on each side: a short pan reads nothing.
        const std::size_t span = (to - from) / 4 + 1;
        want = index.firstLineOf(from > span ? from - span : 0);
        wantEnd = index.endLineOf(std::min(to + span, index.blocks().size()) - 1);
        detail_.indexLines = index.size();
    }
    std::string error;
    if (!loader_->readLines(want, wantEnd, detail_.lines, error)) {
        detail_ = Detail{};
        return nullptr;  // the blocks still draw it
    }
    detail_.valid = true;
    detail_.first = want;
    detail_.reloads = reloads;
    // A new serial makes columnStarts recompute its cache for the new lines.
    ++detail_.serial;
    return &detail_.lines;
}

// Each lane's value axis is fitted to the min and max of its quantities within the view, with 5%
// added on each side. 10 to 30 becomes 9 to 31. A single value gets 5% of its size, but at least
// 0.5: 0 gives -0.5 to 0.5, and 100 gives 95 to 105. A lane with nothing to show keeps its range.
void RecordedChart::fitValueAxis() {
    const RecordedData* detail = shownDetail();
    const auto snap = snapshot();
    if (!snap) {
        return;
    }
    const RecordedIndex& index = snap->index();
    const QCPRange range = xAxis->range();
    std::size_t first = 0;
    std::size_t last = 0;
    const ShownUnits units = shownUnits(index);
    if (detail != nullptr) {
        // last goes one past the line found at or after the right edge, so that line counts toward
        // the scale too.
        first = detail->indexAtOrAfter(range.lower);
        last = std::min(detail->indexAtOrAfter(range.upper) + 1, detail->size());
    } else {
        first = units.first;
        last = units.last;
    }
    for (int n = 0; n < laneCount_; ++n) {
        const Lane& lane = lanes_[static_cast<std::size_t>(n)];
        MinMax shown;
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (!lane.quantities[q] || !index.layout().hasQuantity(q) || first >= last) {
                continue;
            }
            MinMax values;
            if (detail != nullptr) {
                values = detail->minMax(q, first, last);
            } else {
                for (std::size_t b = first; b < last; ++b) {
                    values.add((*units.level.blocks)[b].range[q]);
                }
            }
            // An infinite value is drawn to the edge; it cannot set the scale.
            if (!values.empty() && std::isfinite(values.min) && std::isfinite(values.max)) {
                shown.add(values);
            }
        }
        if (shown.empty()) {
            continue;
        }
        const double low = shown.min;
        const double high = shown.max;
        const double margin =
            high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 0.5);
        lane.rect->axis(QCPAxis::atLeft)->setRange(low - margin, high + margin);
    }
}

// The result is cached and recomputed only when the read-back lines, their count, the x range, or
// the plot's left edge or width change. Both traces ask for it on every draw, so the second call
// reuses the first.
const std::vector<std::size_t>& RecordedChart::columnStarts(const RecordedData& data) {
    const QCPRange range = xAxis->range();
    const int left = axisRect()->left();
    const int width = std::max(axisRect()->width(), 1);
    ColumnCache& cache = columns_;
    if (cache.starts.empty() || cache.serial != detail_.serial || cache.lines != data.size() ||
        cache.lower != range.lower || cache.upper != range.upper || cache.left != left ||
        cache.width != width) {
        cache.serial = detail_.serial;
        cache.lines = data.size();
        cache.lower = range.lower;
        cache.upper = range.upper;
        cache.left = left;
        cache.width = width;
        cache.starts.resize(static_cast<std::size_t>(width) + 1);
        for (int c = 0; c <= width; ++c) {
            // Entry c is the first line at or after the left edge of column c. Entry width marks
            // the right edge.
            cache.starts[c] = data.indexAtOrAfter(xAxis->pixelToCoord(left + c));
        }
    }
    return cache.starts;
}

// A straight line through (x, 0) and (x, 1) in axis coordinates is vertical at x in every rect. It
// is drawn on the outputs band and the shown lanes. A non-finite x hides it. Only the cursor layer
// is replotted.
void RecordedChart::setCursorX(double x) {
    cursorX_ = x;
    const bool visible = std::isfinite(x);
    std::vector<QCPItemStraightLine*> lines{outputsCursorLine_};
    for (int n = 0; n < laneCount_; ++n) {
        lines.push_back(lanes_[static_cast<std::size_t>(n)].cursor);
    }
    for (QCPItemStraightLine* line : lines) {
        line->setVisible(visible);
        if (visible) {
            line->point1->setCoords(x, 0);
            line->point2->setCoords(x, 1);
        }
    }
    layer(QStringLiteral("cursor"))->replot();
}

// The arrows move the view by a tenth of its width. Plus and equal halve the width about the
// cursor, or about the centre when there is no cursor, and minus doubles it. For the range 0 to
// 100 with the cursor at 20, plus gives 10 to 60. Each change passes through xRangeChanged, which
// keeps it within the file. Home shows the whole file.
void RecordedChart::keyPressEvent(QKeyEvent* event) {
    const QCPRange range = xAxis->range();
    const double step = range.size() / 10;
    switch (event->key()) {
        case Qt::Key_Left:
            xAxis->moveRange(-step);
            break;
        case Qt::Key_Right:
            xAxis->moveRange(step);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            xAxis->scaleRange(0.5, std::isfinite(cursorX_) ? cursorX_ : range.center());
            break;
        case Qt::Key_Minus:
            xAxis->scaleRange(2.0, std::isfinite(cursorX_) ? cursorX_ : range.center());
            break;
        case Qt::Key_Home:
            showWholeFile();
            return;
        default:
            QCustomPlot::keyPressEvent(event);
            return;
    }
    replot(rpQueuedReplot);
}

// The cursor follows the mouse only within the first lane's horizontal extent. All rects share
// that x, so the cursor applies to every lane.
void RecordedChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    const QRect area = axisRect()->rect();
    const double px = event->position().x();
    if (px >= area.left() && px <= area.right()) {
        setCursorX(xAxis->pixelToCoord(px));
        emit cursorMoved(cursorX_);
    }
}

// For the time sources, x is taken as seconds and rounded to milliseconds: 12.3456 becomes 12346
// ms. For the counter and line number, x is rounded to the nearest integer.
QString describeX(double x, XSource source) {
    const auto ms = std::llround(x * 1000);
    switch (source) {
        case XSource::DateTime:
            return dateText(ms) + QLatin1Char(' ') + timeOfDayText(ms, 3);
        case XSource::TimeOfDay:
            return elapsedTimeOfDayText(ms, 3);
        case XSource::Counter:
            return QCoreApplication::translate("Viewer", "raport %1").arg(std::llround(x));
        case XSource::LineNumber:
            return QCoreApplication::translate("Viewer", "linia %1").arg(std::llround(x));
    }
    return {};
}

}  // namespace voltrix
