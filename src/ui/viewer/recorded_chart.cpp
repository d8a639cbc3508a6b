// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/recorded_chart.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "engine/text/units.h"
#include "ui/chart/chart_view.h"
#include "ui/viewer/recorded_traces.h"
#include "ui/viewer/time_axis.h"

namespace voltrix {
namespace {

const QColor kPlotBackground(40, 40, 40);
const QColor kGridColour(90, 90, 90);
const QColor kCursorColour(255, 255, 255, 180);

}  // namespace

RecordedChart::RecordedChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("RecordedChart"));
    setAutoAddPlottableToLegend(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    shown_.fill(true);
    unitGroups_ = recordedUnitGroups({});

    outputsRect_ = new QCPAxisRect(this);
    plotLayout()->addElement(1, 0, outputsRect_);
    outputsRect_->setMinimumSize(0, kOutputsBandHeight);
    outputsRect_->setMaximumSize(QWIDGETSIZE_MAX, kOutputsBandHeight);
    auto* margins = new QCPMarginGroup(this);
    outputsRect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    // The lanes beyond the first wait outside the layout until they are shown.
    for (std::size_t n = 0; n < lanes_.size(); ++n) {
        lanes_[n].rect = n == 0 ? axisRect() : new QCPAxisRect(this);
        lanes_[n].rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        if (n > 0) {
            lanes_[n].rect->setVisible(false);
        }
    }

    QCPAxis* outputsX = outputsRect_->axis(QCPAxis::atBottom);
    QCPAxis* outputsY = outputsRect_->axis(QCPAxis::atLeft);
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

    for (Lane& lane : lanes_) {
        lane.trace = new QuantitiesTrace(&range_, lane.rect);  // owned by the plot
    }
    outputsTrace_ = new OutputsTrace(&range_, outputsRect_);  // owned by the plot
    // Every picture (on the screen, or saved) is laid out first: the shown
    // range then has its final width, and reads what it needs before the
    // traces paint.
    connect(this, &QCustomPlot::afterLayout, this, &RecordedChart::showRange);

    // The cursor on a layer of its own, so that moving it repaints only it.
    addLayer(QStringLiteral("cursor"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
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

void RecordedChart::setLoader(const RecordedFileLoader* loader) {
    range_.setLoader(loader);
    xSourceApplied_ = false;
    followEnd_ = true;
    setCursorX(std::numeric_limits<double>::quiet_NaN());
    arrangeLanes();
    dataGrew();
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

double RecordedChart::laneStretch(int lane) const {
    return plotLayout()->rowStretchFactors().value(lane, 1);
}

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

std::vector<QCPAxisRect*> RecordedChart::rects() const {
    std::vector<QCPAxisRect*> all;
    for (const Lane& lane : lanes_) {
        all.push_back(lane.rect);
    }
    all.push_back(outputsRect_);
    return all;
}

void RecordedChart::arrangeLanes() {
    for (Lane& lane : lanes_) {
        lane.quantities.fill(false);
    }
    inFile_ = range_.quantitiesHeld();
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
            const std::size_t key = laneLayout_ == LaneLayout::LanesByUnit
                                        ? static_cast<std::size_t>(unitGroups_[q]) % kQuantityCount
                                        : q;
            if (laneOf[key] < 0) {
                laneOf[key] = next++;
            }
            lanes_[static_cast<std::size_t>(laneOf[key])].quantities[q] = true;
        }
        count = std::max(next, 1);
    }
    laneCount_ = count;

    QCPLayoutGrid* grid = plotLayout();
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
        lane.trace->setVisible(shown);
        lane.trace->setQuantities(lane.quantities);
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
        const int step = oneAxis || first == lane.quantities.end()
                             ? 0
                             : heightSteps_[static_cast<std::size_t>(first - lane.quantities.begin())];
        grid->setRowStretchFactor(n, std::pow(1.5, step));
    }
    outputsRect_->setVisible(outputsShown_);
    outputsTrace_->setVisible(outputsShown_);
    range_.setQuantities(shown_);
    if (outputsShown_) {
        grid->addElement(count, 0, outputsRect_);
    }
    setCursorX(cursorX_);
    fitValueAxis();
    replot(rpQueuedReplot);
}

std::optional<QCPRange> RecordedChart::fullRange() const {
    if (const auto whole = range_.wholeRange()) {
        return QCPRange(whole->first, whole->second);
    }
    return std::nullopt;
}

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

void RecordedChart::dataGrew() {
    if (range_.quantitiesHeld() != inFile_) {
        arrangeLanes();  // a stream's columns were chosen
    }
    const std::optional<QCPRange> full = fullRange();
    if (!full) {
        replot(rpQueuedReplot);
        return;
    }
    if (!xSourceApplied_) {
        xSourceApplied_ = true;
        applyXSource(range_.xSource());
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

void RecordedChart::showRange() {
    const QCPRange range = xAxis->range();
    range_.show({range.lower, range.upper, std::max(axisRect()->width(), 1)});
}

std::pair<std::size_t, std::size_t> RecordedChart::shownLines() {
    showRange();
    return range_.shownLines();
}

std::optional<ShownLine> RecordedChart::lineAt(double x) {
    return range_.lineAt(x);
}

void RecordedChart::fitValueAxis() {
    showRange();
    for (int n = 0; n < laneCount_; ++n) {
        const Lane& lane = lanes_[static_cast<std::size_t>(n)];
        const MinMax shown = range_.valueRange(lane.quantities);
        if (!shown.empty()) {
            const auto [low, high] = paddedValueRange(shown);
            lane.rect->axis(QCPAxis::atLeft)->setRange(low, high);
        }
    }
}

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

void RecordedChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    const QRect area = axisRect()->rect();
    const double px = event->position().x();
    if (px >= area.left() && px <= area.right()) {
        setCursorX(xAxis->pixelToCoord(px));
        emit cursorMoved(cursorX_);
    }
}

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
