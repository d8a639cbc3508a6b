// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/meta_layout.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "engine/mqtt/measurement_json.h"

namespace voltrix {
namespace {

// Sets only the listed columns through set(), leaving every other setting at its default.
LogLineSettings withColumns(std::initializer_list<LogColumn> columns) {
    LogLineSettings settings;
    for (const LogColumn column : columns) {
        settings.set(column);
    }
    return settings;
}

struct MetaCase {
    const char* name;
    LogLineSettings line;
};

// gtest uses PrintTo to show a parameter in failure output. Printing just the name keeps the
// settings out of the message.
void PrintTo(const MetaCase& c, std::ostream* out) {
    *out << c.name;
}

class MetaColumnsTest : public ::testing::TestWithParam<MetaCase> {};

// What a recorder says of its columns is what the viewer reads its lines by.
TEST_P(MetaColumnsTest, TheRecordersColumnsAreTheLayout) {
    // Decimals and host are filled in so metaJson writes a complete payload. The round trip
    // through layoutFromMeta must return exactly the columns that were set.
    MetaFacts facts;
    facts.line = GetParam().line;
    facts.line.decimals = 3;
    facts.host = QStringLiteral("bench");
    const std::optional<RecordedLayout> layout = layoutFromMeta(metaJson(facts));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->columns(), GetParam().line.columns);
}

// Used as the widest case, so every column name metaJson can write must also be read back.
LogLineSettings everyColumn() {
    LogLineSettings settings;
    settings.columns.set();
    return settings;
}

// The last argument names each instance after its case, for example
// Selections/MetaColumnsTest.TheRecordersColumnsAreTheLayout/encodersOnly.
INSTANTIATE_TEST_SUITE_P(
    Selections, MetaColumnsTest,
    ::testing::Values(
        MetaCase{"everyColumn", everyColumn()},
        MetaCase{"dateTimeAdc1Outputs", withColumns({LogColumn::Date, LogColumn::Time,
                                                     LogColumn::Adc1, LogColumn::Output})},
        MetaCase{"counterAndMath",
                 withColumns({LogColumn::Counter, LogColumn::Math1, LogColumn::Math2})},
        MetaCase{"encodersOnly", withColumns({LogColumn::Enc1Position, LogColumn::Enc2Position,
                                              LogColumn::Enc1Velocity, LogColumn::Enc2Velocity})},
        MetaCase{"averagesAndModulo", withColumns({LogColumn::CounterModulo, LogColumn::Adc1Average,
                                                   LogColumn::Adc4Average})}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadMeta {
    const char* name;
    const char* json;
};

void PrintTo(const BadMeta& c, std::ostream* out) {
    *out << c.name;
}

class BadMetaTest : public ::testing::TestWithParam<BadMeta> {};

// Columns the viewer cannot be sure of leave the choice to the window's own.
TEST_P(BadMetaTest, GivesNoLayout) {
    // A bad payload gives an empty optional rather than a partial layout.
    EXPECT_FALSE(layoutFromMeta(QByteArray(GetParam().json)).has_value());
}

// Each payload is refused for a single reason. someOutputs shows that out1 and out2 alone are
// refused, so outputs are taken only as all six, and never under one combined name.
INSTANTIATE_TEST_SUITE_P(
    Payloads, BadMetaTest,
    ::testing::Values(
        BadMeta{"notJson", "columns: date"}, BadMeta{"noColumns", R"({"host":"bench"})"},
        BadMeta{"emptyColumns", R"({"columns":[]})"},
        BadMeta{"unknownName", R"({"columns":[{"name":"date"},{"name":"pressure"}]})"},
        BadMeta{"nameTwice", R"({"columns":[{"name":"adc1"},{"name":"adc1"}]})"},
        BadMeta{"someOutputs", R"({"columns":[{"name":"adc1"},{"name":"out1"},{"name":"out2"}]})"},
        BadMeta{"outputsAsOneName", R"({"columns":[{"name":"adc1"},{"name":"outputs"}]})"},
        BadMeta{"noName", R"({"columns":[{"unit":"V"}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voltrix
