// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>

#include "engine/protocol/quantities.h"
#include "engine/recorded/shown_range.h"
#include "qcustomplot.h"
#include "ui/chart/column_spans.h"
#include "ui/chart/span_painter.h"
#include "ui/viewer/span_canvas.h"

// The recorded chart's plottables: they paint the frame of a ShownRange,
// which QCustomPlot knows nothing of, so they neither take part in
// selection nor in fitting the axes, and they fill whole pixels. Its marks
// stand at their x from the left edge of the trace's axis rect.

namespace voltrix {

class RecordedTrace : public QCPAbstractPlottable {
public:
    RecordedTrace(ShownRange* shown, QCPAxis* keyAxis, QCPAxis* valueAxis);

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override;
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override;

protected:
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

    ShownRange* shown_;
    ColumnSpanBuilder spans_;
    SpanPainter painter_;
};

// The quantities of one lane, in their order, each over the ones before.
class QuantitiesTrace : public RecordedTrace {
public:
    QuantitiesTrace(ShownRange* shown, QCPAxisRect* rect);
    void setQuantities(const std::array<bool, kQuantityCount>& quantities) {
        quantities_ = quantities;
    }
    // The width of the line when not painted on a canvas.
    static constexpr double kLineWidth = 1;

protected:
    void draw(QCPPainter* painter) override;

private:
    std::array<bool, kQuantityCount> quantities_{};
    SpanCanvas canvas_;
};

// The six outputs as step lines, one lane each.
class OutputsTrace : public RecordedTrace {
public:
    OutputsTrace(ShownRange* shown, QCPAxisRect* rect);

protected:
    void draw(QCPPainter* painter) override;
};

}  // namespace voltrix
