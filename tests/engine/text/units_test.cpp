// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/units.h"

#include <gtest/gtest.h>

namespace voltrix {
namespace {

// An empty text stands for no user unit, so the fixed unit of the mode is shown.
const QString kNoUnit;

// ADC mode 0 shows volts and every other mode checked, including 0x80, shows milliamperes; encoder
// modes 0 and 1 are in obr, 2 and 3 in mm, even modes per second and odd modes per minute.
TEST(UnitSuffix, FixedUnitsFollowTheReportedMode) {
    EXPECT_EQ(adcUnitSuffix(0, kNoUnit), QStringLiteral(" [V]"));
    EXPECT_EQ(adcUnitSuffix(1, kNoUnit), QStringLiteral(" [mA]"));
    EXPECT_EQ(adcUnitSuffix(2, kNoUnit), QStringLiteral(" [mA]"));
    EXPECT_EQ(adcUnitSuffix(0x80, kNoUnit), QStringLiteral(" [mA]"));

    const char* positions[] = {" [obr]", " [obr]", " [mm]", " [mm]"};
    const char* velocities[] = {" [obr/sek]", " [obr/min]", " [mm/sek]", " [mm/min]"};
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(encoderPositionSuffix(mode, kNoUnit), QString::fromLatin1(positions[mode]));
        EXPECT_EQ(encoderVelocitySuffix(mode, kNoUnit), QString::fromLatin1(velocities[mode]));
    }
}

// A user unit is put in the brackets unchanged, even a lone blank; velocities add / and the mode's
// time unit to it.
TEST(UnitSuffix, UserUnitsReplaceTheFixedOnesAsStored) {
    const QString bar = QStringLiteral("bar");
    EXPECT_EQ(adcUnitSuffix(0, bar), QStringLiteral(" [bar]"));
    EXPECT_EQ(adcUnitSuffix(1, QStringLiteral(" ")), QStringLiteral(" [ ]"));
    EXPECT_EQ(encoderPositionSuffix(3, QStringLiteral("m")), QStringLiteral(" [m]"));
    // A blank stands between the slash and the time unit.
    EXPECT_EQ(encoderVelocitySuffix(0, QStringLiteral("m")), QStringLiteral(" [m/ sek]"));
    EXPECT_EQ(encoderVelocitySuffix(2, QStringLiteral("m")), QStringLiteral(" [m/ sek]"));
    EXPECT_EQ(encoderVelocitySuffix(1, QStringLiteral("m")), QStringLiteral(" [m/ min]"));
    EXPECT_EQ(encoderVelocitySuffix(3, QStringLiteral("m")), QStringLiteral(" [m/ min]"));
}

TEST(UnitSuffix, MathChannelsHaveNoFallback) {
    // Without a user unit a math channel gets empty brackets, not a fixed unit.
    EXPECT_EQ(mathUnitSuffix(kNoUnit), QStringLiteral(" []"));
    EXPECT_EQ(mathUnitSuffix(QStringLiteral("...")), QStringLiteral(" [...]"));
}

TEST(IndicatorText, BlankNumberSuffix) {
    // The indicator is a blank, the number formatted with the given decimals and separator, then
    // the suffix; -0.0001 at two decimals shows as 0.00 without a sign.
    EXPECT_EQ(indicatorText(1.5, 3, QStringLiteral(","), adcUnitSuffix(0, kNoUnit)),
              QStringLiteral(" 1,500 [V]"));
    EXPECT_EQ(indicatorText(-0.0001, 2, QStringLiteral("."), mathUnitSuffix(QStringLiteral("..."))),
              QStringLiteral(" 0.00 [...]"));
}

// Each quantity takes its channel's text; a velocity none, whatever the
// position's is.
TEST(QuantityUserUnit, IsTheTextOfTheQuantitysChannel) {
    UserUnitTexts units;
    units.adc = {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"),
                 QStringLiteral("a4")};
    units.enc = {QStringLiteral("e1"), QStringLiteral("e2")};
    units.math = {QStringLiteral("m1"), QStringLiteral("m2")};
    // Fourteen quantities: averages 4..7 take the text of ADC 1..4, positions take the encoder
    // texts, and math quantities take their own.
    const char* const expected[kQuantityCount] = {"a1", "a2", "a3", "a4", "a1", "a2", "a3",
                                                  "a4", "e1", "e2", "",   "",   "m1", "m2"};
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        EXPECT_EQ(quantityUserUnit(units, q), QString::fromLatin1(expected[q])) << q;
    }
}

// Quantities: ADC1..4 0..3, averages 4..7, positions 8, 9, velocities 10,
// 11, math 12, 13.
TEST(RecordedUnitGroups, QuantitiesOfOneKnownUnitShareAGroup) {
    struct Case {
        const char* name;
        UserUnitTexts units;
        std::array<int, kQuantityCount> groups;
    };
    UserUnitTexts volts;
    volts.adc = {QStringLiteral("V"), QStringLiteral("V"), QString(), QStringLiteral("bar")};
    UserUnitTexts shared;
    shared.adc[1] = QStringLiteral("mm");
    shared.enc = {QStringLiteral("mm"), QStringLiteral("mm")};
    shared.math = {QStringLiteral("..."), QStringLiteral("...")};
    UserUnitTexts mathOnly;
    mathOnly.math = {QStringLiteral("%"), QString()};
    // Each group is the lowest quantity index with the same known unit: an ADC and its average
    // always share one, ADCs of one user unit merge, a position in mm joins ADC2 in mm, and
    // quantities without a unit keep their own index.
    const Case cases[] = {
        {"no user units: only a channel's value and average",
         UserUnitTexts{},
         {0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13}},
        {"ADCs of one unit, one of another",
         volts,
         {0, 0, 2, 3, 0, 0, 2, 3, 8, 9, 10, 11, 12, 13}},
        // Velocities in mm per a time that only the mode tells: never merged.
        {"one unit across kinds", shared, {0, 1, 2, 3, 0, 1, 2, 3, 1, 1, 10, 11, 12, 12}},
        {"an empty math unit is none", mathOnly, {0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name into any failure of the array comparison.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordedUnitGroups(c.units), c.groups);
    }
}

}  // namespace
}  // namespace voltrix
