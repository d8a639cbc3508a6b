// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/measurement_json.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "engine/protocol/quantities.h"

namespace voltrix {
namespace {

// A JSON error fails the current test without stopping it. A document that is not an object gives
// an empty QJsonObject.
QJsonObject parsed(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return document.object();
}

TEST(ValuesJson, HoldsTimeCounterEveryQuantityAndOutput) {
    // Each quantity gets q + 0.5, so a key can be tied to its index: adc1 is 0.5 at index 0,
    // adc4_avg 7.5 at 7, enc2_vel 11.5 at 11 and math1 12.5 at 12.
    std::array<float, kQuantityCount> values{};
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        values[q] = 0.5f + static_cast<float>(q);
    }
    // Index 13, math2, is NaN. JSON has no NaN, so the value must come out as null.
    values[13] = std::numeric_limits<float>::quiet_NaN();
    ValuesFacts facts;
    facts.unixMs = 1765461600123;
    // 4000000000 is above the largest signed 32-bit value, so the counter must keep its full value
    // through to the JSON.
    facts.counter = 4000000000u;
    // 987.6 is expected back as the integer 988, so the rate is written rounded.
    facts.reportRateHz = 987.6;
    facts.run = 0x00c0ffee12345678;
    // The mask 0b100001 sets bits 0 and 5, so out1 and out6 read 1 and out2 reads 0.
    const QJsonObject object = parsed(valuesJson(facts, measurementOf(values, 0b100001)));
    EXPECT_EQ(object.value(QStringLiteral("time")).toInteger(), 1765461600123);
    EXPECT_EQ(object.value(QStringLiteral("counter")).toInteger(), 4000000000);
    EXPECT_EQ(object.value(QStringLiteral("report_rate_hz")).toInteger(), 988);
    EXPECT_EQ(object.value(QStringLiteral("run")).toString(), QStringLiteral("00c0ffee12345678"));
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("adc1")).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("adc4_avg")).toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("enc2_vel")).toDouble(), 11.5);
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("math1")).toDouble(), 12.5);
    EXPECT_TRUE(object.value(QStringLiteral("math2")).isNull());
    EXPECT_EQ(object.value(QStringLiteral("out1")).toInt(), 1);
    EXPECT_EQ(object.value(QStringLiteral("out2")).toInt(), 0);
    EXPECT_EQ(object.value(QStringLiteral("out6")).toInt(), 1);
    // The object has 4 fixed keys (time, counter, report_rate_hz and run), 14 quantity keys and 6
    // outputs, and no other key.
    EXPECT_EQ(object.size(), 4 + 14 + 6);
    // The run is read back from an empty Measurement as well, so it depends only on the facts.
    EXPECT_EQ(payloadRun(valuesJson(facts, Measurement{}).toStdString()), facts.run);
}

TEST(MetaJson, ListsTheLoggedColumnsInLineOrderWithUnitsAndDecimals) {
    MetaFacts facts;
    // The columns are set out of order, but metaJson lists them in line order. The single Output
    // column expands to out1 to out6.
    facts.line.set(LogColumn::Time);
    facts.line.set(LogColumn::Adc2);
    facts.line.set(LogColumn::Enc1Position);
    facts.line.set(LogColumn::Enc1Velocity);
    facts.line.set(LogColumn::Math2);
    facts.line.set(LogColumn::Output);
    facts.line.decimals = 3;
    facts.line.decimalSeparator = ",";
    facts.units.adc[1] = QStringLiteral("bar");
    facts.units.enc[0] = QStringLiteral("m");
    facts.units.math[1] = QStringLiteral("kW");
    facts.reportRateHz = 1000;
    facts.host = QStringLiteral("bench1");
    facts.run = 42;
    const QJsonObject object = parsed(metaJson(facts));
    const QJsonArray columns = object.value(QStringLiteral("columns")).toArray();
    QStringList names;
    for (const QJsonValue& column : columns) {
        names << column.toObject().value(QStringLiteral("name")).toString();
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(),
              "time adc2 enc1_pos enc1_vel math2 out1 out2 out3 out4 out5 out6");
    // columns[1] is adc2, whose unit comes from units.adc[1].
    EXPECT_EQ(columns[1].toObject().value(QStringLiteral("unit")).toString(), QStringLiteral("bar"));
    EXPECT_EQ(columns[1].toObject().value(QStringLiteral("decimals")).toInt(), 3);
    EXPECT_EQ(columns[2].toObject().value(QStringLiteral("unit")).toString(), QStringLiteral("m"));
    // A velocity's time base is the module's mode, which the settings lack.
    EXPECT_EQ(columns[3].toObject().value(QStringLiteral("unit")).toString(), QString());
    EXPECT_EQ(columns[4].toObject().value(QStringLiteral("unit")).toString(), QStringLiteral("kW"));
    // The time column has no unit key at all, unlike the velocity column, which has an empty one.
    EXPECT_FALSE(columns[0].toObject().contains(QStringLiteral("unit")));
    EXPECT_EQ(object.value(QStringLiteral("decimal_separator")).toString(), QStringLiteral(","));
    EXPECT_EQ(object.value(QStringLiteral("report_rate_hz")).toInt(), 1000);
    EXPECT_EQ(object.value(QStringLiteral("host")).toString(), QStringLiteral("bench1"));
    // 42 is 0x2a, written padded to sixteen lowercase hex digits.
    EXPECT_EQ(object.value(QStringLiteral("run")).toString(), QStringLiteral("000000000000002a"));
    EXPECT_EQ(payloadRun(metaJson(facts).toStdString()), 42u);
}

TEST(PayloadRun, IsSixteenHexDigitsOrNothing) {
    // Only a string of exactly sixteen hex digits under "run" gives a run. A number, a wrong
    // length, a non-hex digit, a missing key or text that is not JSON gives nothing.
    const struct {
        const char* json;
        std::optional<std::uint64_t> run;
    } cases[] = {
        {R"({"run":"ffffffffffffffff"})", 0xffffffffffffffff},
        {R"({"run":"0000000000000001","time":5})", 1},
        {R"({"time":5})", std::nullopt},               // an older recorder
        {R"({"run":"1"})", std::nullopt},               // too short
        {R"({"run":"00000000000000001"})", std::nullopt},  // too long
        {R"({"run":"000000000000000g"})", std::nullopt},
        {R"({"run":12})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payloadRun(c.json), c.run) << c.json;
    }
}

// The retained description is sent again whenever the rate it gives
// changes: a steady rate measured second after second with its jitter
// gives it once; another rate of the module changes it; a second without
// measurements (the module away) leaves it.
TEST(SettledReportRate, FollowsTheRateNotItsJitter) {
    // given lists each rate in order, wherever it differs from the one before, starting from the 0
    // the loop begins with. For example, 968 to 1030 settles on one 970, and 10.4 to 10.2 on 10.
    const struct {
        std::vector<double> measured;
        std::vector<double> given;  // each distinct rate given, in order
    } cases[] = {
        {{0, 0, 0}, {0}},
        {{968, 930, 1030, 1000, 950, 1024, 980}, {0, 970}},
        {{1000, 930, 1030, 0, 0, 1010}, {0, 1000}},
        {{1000, 990, 500, 505, 497, 1000}, {0, 1000, 500, 1000}},
        {{10.4, 9.7, 10.2, 50}, {0, 10, 50}},
    };
    for (const auto& c : cases) {
        // Each case starts from 0, and every step feeds the previous given rate back in, so the
        // result depends on the whole history.
        double given = 0;
        std::vector<double> distinct{given};
        for (const double rate : c.measured) {
            given = settledReportRate(given, rate);
            // Only changes are recorded, so a rate that returns after another appears twice, as
            // 1000 does around the 500s.
            if (given != distinct.back()) {
                distinct.push_back(given);
            }
        }
        EXPECT_EQ(distinct, c.given) << "from " << c.measured.front();
    }
}

}  // namespace
}  // namespace voltrix
