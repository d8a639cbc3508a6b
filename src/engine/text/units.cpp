// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/units.h"

#include <optional>

#include "engine/text/format_value.h"

namespace voltrix {
namespace {

QString bracketed(const QString& unit) {
    return QStringLiteral(" [") + unit + QLatin1Char(']');
}

// Bit 0 set (modes 1, 3) means per minute, clear means per second.
bool perMinute(std::uint8_t mode) {
    return (mode & 1u) != 0;
}
// The two low bits are 2 or 3 for millimetres; higher bits are ignored.
bool millimetres(std::uint8_t mode) {
    return (mode & 3u) >= 2;
}

}  // namespace

QString adcUnitSuffix(std::uint8_t mode, const QString& userUnit) {
    if (!userUnit.isEmpty()) {
        return bracketed(userUnit);
    }
    // Only mode 0 is a voltage; every other value, unknown ones too, gives mA.
    return mode == 0 ? QStringLiteral(" [V]") : QStringLiteral(" [mA]");
}

QString mathUnitSuffix(const QString& userUnit) {
    return bracketed(userUnit);
}

QString encoderPositionSuffix(std::uint8_t mode, const QString& userUnit) {
    if (!userUnit.isEmpty()) {
        return bracketed(userUnit);
    }
    return millimetres(mode) ? QStringLiteral(" [mm]") : QStringLiteral(" [obr]");
}

QString encoderVelocitySuffix(std::uint8_t mode, const QString& userUnit) {
    if (!userUnit.isEmpty()) {
        // With a user unit "m" and mode 1: " [m/ min]".
        return QStringLiteral(" [") + userUnit + QStringLiteral("/") +
               (perMinute(mode) ? QStringLiteral(" min]") : QStringLiteral(" sek]"));
    }
    const QString length = millimetres(mode) ? QStringLiteral("mm") : QStringLiteral("obr");
    return bracketed(length + (perMinute(mode) ? QStringLiteral("/min") : QStringLiteral("/sek")));
}

// The channel from quantityPlace indexes the matching array, so an ADC value and its average read
// the same adc entry; Math falls out of the switch to read math.
QString quantityUserUnit(const UserUnitTexts& units, std::size_t index) {
    const QuantityPlace place = quantityPlace(index);
    switch (place.kind) {
    case QuantityKind::AdcValue:
    case QuantityKind::AdcAverage:
        return units.adc[place.channel];
    case QuantityKind::EncoderPosition:
        return units.enc[place.channel];
    case QuantityKind::EncoderVelocity:
        return {};
    case QuantityKind::Math:
        break;
    }
    return units.math[place.channel];
}

// groups[q] is the index of the first earlier quantity it shares a unit with, else q itself. p
// runs in order and groups[p] is already final, so the first match is enough. E.g. with two ADC
// channels both "bar", the later channel's value and average join the earlier channel's group.
std::array<int, kQuantityCount> recordedUnitGroups(const UserUnitTexts& units) {
    const auto adcChannel = [](std::size_t q) -> std::optional<std::size_t> {
        const QuantityPlace place = quantityPlace(q);
        if (place.kind == QuantityKind::AdcValue || place.kind == QuantityKind::AdcAverage) {
            return place.channel;
        }
        return std::nullopt;
    };
    // A channel's value and average: the same unit, whichever the mode.
    const auto shareUnit = [&](std::size_t p, std::size_t q) {
        // An empty text never matches by text, so two channels without a unit stay apart; texts
        // compare exactly, case included.
        const QString unit = quantityUserUnit(units, q);
        return (!unit.isEmpty() && quantityUserUnit(units, p) == unit) ||
               (adcChannel(q) && adcChannel(p) == adcChannel(q));
    };
    std::array<int, kQuantityCount> groups;
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        groups[q] = static_cast<int>(q);
        for (std::size_t p = 0; p < q; ++p) {
            if (shareUnit(p, q)) {
                groups[q] = groups[p];
                break;
            }
        }
    }
    return groups;
}

// E.g. 1.5 with 2 decimals, "," and " [V]" gives " 1,50 [V]".
QString indicatorText(double value, int decimals, const QString& separator, const QString& suffix) {
    return QLatin1Char(' ') + FormatValue(value, decimals, separator) + suffix;
}

}  // namespace voltrix
