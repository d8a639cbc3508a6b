// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/measurement_json.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/protocol/quantities.h"

namespace voltrix {
namespace {

// Quantity q is log column Adc1 + q. quantityKey and lineLayoutJson both rely on the quantities
// being contiguous and in quantities.h order.
constexpr std::size_t kFirstQuantityColumn = static_cast<std::size_t>(LogColumn::Adc1);

QString keyText(std::string_view key) {
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

// Sixteen hex digits, as the header of a batch of lines gives the run.
QString runText(std::uint64_t run) {
    // Width 16, base 16 and '0' fill: run 0x2a gives "000000000000002a", the same digits as the
    // batch header.
    return QStringLiteral("%1").arg(run, 16, 16, QLatin1Char('0'));
}

// A rate as a description gives it: steady from one second to the next.
double roundedRate(double rate) {
    // Examples: 1234.4 becomes round(123.44) * 10 = 1230; 47.6 becomes 48.
    if (rate >= 100) {
        return std::round(rate / 10) * 10;
    }
    return std::round(rate);
}

// A rate further than this share from the one given is another rate.
constexpr double kRateTolerance = 0.25;

}  // namespace

QString outputKey(int index) {
    return QStringLiteral("out%1").arg(index + 1);
}

std::string_view quantityKey(std::size_t index) {
    return kColumnKeys[kFirstQuantityColumn + index];
}

QByteArray valuesJson(const ValuesFacts& facts, const Measurement& measurement) {
    QJsonObject object;
    // JSON numbers are doubles. Milliseconds since 1970 and a 32-bit counter both fit exactly in a
    // double's 53-bit mantissa.
    object.insert(QStringLiteral("time"), static_cast<double>(facts.unixMs));
    object.insert(QStringLiteral("counter"), static_cast<double>(facts.counter));
    object.insert(QStringLiteral("report_rate_hz"), std::round(facts.reportRateHz));
    object.insert(QStringLiteral("run"), runText(facts.run));
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        const double value = quantityValue(measurement, q);
        // JSON has no NaN or infinity, so such a quantity is written as null.
        object.insert(keyText(quantityKey(q)),
                      std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null));
    }
    for (int o = 0; o < static_cast<int>(kOutputCount); ++o) {
        object.insert(outputKey(o), measurement.outputOn(o) ? 1 : 0);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject lineLayoutJson(const LogLineSettings& line, const UserUnitTexts& units) {
    QJsonArray columns;
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
        const auto column = static_cast<LogColumn>(c);
        if (!line.has(column)) {
            continue;
        }
        // The Output column becomes one entry per output ("out1" and up), each without unit or
        // decimals.
        if (column == LogColumn::Output) {
            for (int o = 0; o < static_cast<int>(kOutputCount); ++o) {
                columns.append(QJsonObject{{QStringLiteral("name"), outputKey(o)}});
            }
            continue;
        }
        QJsonObject entry{{QStringLiteral("name"), keyText(kColumnKeys[c])}};
        // Only quantity columns get a unit and decimals, and every quantity uses the same
        // line.decimals.
        if (c >= kFirstQuantityColumn && c < kFirstQuantityColumn + kQuantityCount) {
            entry.insert(QStringLiteral("unit"), quantityUserUnit(units, c - kFirstQuantityColumn));
            entry.insert(QStringLiteral("decimals"), line.decimals);
        }
        columns.append(entry);
    }
    // The field end ";" and line end "\r\n" are fixed here; only the decimal separator comes from
    // `line`.
    return QJsonObject{
        {QStringLiteral("columns"), columns},
        {QStringLiteral("field_end"), QStringLiteral(";")},
        {QStringLiteral("line_end"), QStringLiteral("\r\n")},
        {QStringLiteral("decimal_separator"), QString::fromStdString(line.decimalSeparator)},
    };
}

QByteArray metaJson(const MetaFacts& facts) {
    QJsonObject object = lineLayoutJson(facts.line, facts.units);
    object.insert(QStringLiteral("report_rate_hz"), std::round(facts.reportRateHz));
    object.insert(QStringLiteral("host"), facts.host);
    object.insert(QStringLiteral("module"), facts.module);
    object.insert(QStringLiteral("run"), runText(facts.run));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<std::uint64_t> payloadRun(std::string_view json) {
    const QJsonValue run =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())))
            .object()
            .value(QStringLiteral("run"));
    // Missing JSON, a missing "run" or a numeric "run" all give an empty string here. That string
    // fails the 16-character check below.
    const QString text = run.toString();
    bool ok = false;
    const std::uint64_t value = text.toULongLong(&ok, 16);
    if (text.size() != 16 || !ok) {
        return std::nullopt;
    }
    return value;
}

// Examples with published 50: measured 55 is within 12.5, so 50 stays; measured 70 gives 70.
// Published 0 and measured 49.6 gives 50, and measured 0 keeps the published rate.
double settledReportRate(double published, double measured) {
    if (measured <= 0) {
        return published;
    }
    if (published > 0 && std::abs(measured - published) <= kRateTolerance * published) {
        return published;
    }
    return roundedRate(measured);
}

}  // namespace voltrix
