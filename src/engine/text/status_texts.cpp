// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/status_texts.h"

#include "engine/text/format_value.h"
#include "engine/text/string_table.h"

namespace voltrix {

QString acknowledgementText(std::uint8_t paramId, std::uint8_t channel) {
    return lookup(Ids::IDS_2) + QString::number(paramId) + QStringLiteral("][") +
           QString::number(channel) + QLatin1Char(']');
}

QString reportRateText(std::uint32_t reports, int intervalMs, const QString& decimalSeparator) {
    // Reports per millisecond are thousands per second. The configured
    // interval is used, not the time that really passed.
    return FormatValue(static_cast<double>(reports) / intervalMs, 4, decimalSeparator) +
           QStringLiteral(" kHz");
}

}  // namespace voltrix
