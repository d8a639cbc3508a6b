// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/status_texts.h"

#include <gtest/gtest.h>

#include "support/engine/language_fixture.h"

namespace voltrix {
namespace {

class AcknowledgementText : public testing::LanguageTest {};

// The fixture starts in Polish, so the first two checks need no switch; use() changes the language
// for the rest of the test.
TEST_F(AcknowledgementText, NamesTheParameterAndChannelInTheActiveLanguage) {
    EXPECT_EQ(acknowledgementText(4, 0), QString::fromUtf8("Zaktualizowane parametr: [4][0]"));
    EXPECT_EQ(acknowledgementText(255, 7), QString::fromUtf8("Zaktualizowane parametr: [255][7]"));
    use(Language::English);
    EXPECT_EQ(acknowledgementText(16, 5), QStringLiteral("Updated parameter: [16][5]"));
}

TEST(ReportRateText, ReportsPerIntervalInKilohertz) {
    // The count over the interval is shown in kHz with four decimals: 250 / 333 is 0.75075…,
    // written 0,7508, and a zero count gives 0.0000.
    EXPECT_EQ(reportRateText(250, 333, QStringLiteral(",")), QStringLiteral("0,7508 kHz"));
    EXPECT_EQ(reportRateText(100, 333, QStringLiteral(",")), QStringLiteral("0,3003 kHz"));
    EXPECT_EQ(reportRateText(333, 333, QStringLiteral(".")), QStringLiteral("1.0000 kHz"));
    EXPECT_EQ(reportRateText(0, 333, QStringLiteral(".")), QStringLiteral("0.0000 kHz"));
}

}  // namespace
}  // namespace voltrix
