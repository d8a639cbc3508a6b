// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QString>

// Texts of the status bar that the views make from what the reports bring.

namespace voltrix {

// Status text of a write acknowledgement, for the views: "Zaktualizowane parametr: [p][c]" in
// the active language.
QString acknowledgementText(std::uint8_t paramId, std::uint8_t channel);

// The report rate shown in the status bar: `reports` counted in one interval
// of `intervalMs`, as thousands per second with 4 decimals, e.g. "0,7508 kHz".
QString reportRateText(std::uint32_t reports, int intervalMs, const QString& decimalSeparator);

}  // namespace voltrix
