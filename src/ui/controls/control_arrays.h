// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "engine/parameters/param_spec.h"

class QComboBox;
class QLineEdit;
class QWidget;

// Per-channel tables of the configuration controls. Element k is channel
// k + 1, so a handler that serves a row of like buttons finds its control from
// the last digit of the button's name minus one. The controls belong to the
// window; the tables only point at them.

namespace voltrix {

struct ControlArrays {
    std::array<QComboBox*, kAdcInputs> adc_mode{};
    std::array<QLineEdit*, kAdcInputs> adc_filter1{};
    std::array<QLineEdit*, kAdcInputs> adc_filter2{};
    std::array<QLineEdit*, kAdcInputs> adc_coeff{};
    std::array<QLineEdit*, kAdcInputs> adc_offset{};
    std::array<QLineEdit*, kAdcInputs> adc_offset2{};
    std::array<QComboBox*, kEncoders> enc_mode{};
    std::array<QLineEdit*, kEncoders> enc_time{};
    std::array<QLineEdit*, kEncoders> enc_resolution{};
    std::array<QLineEdit*, kEncoders> enc_coeff{};
    std::array<QLineEdit*, kEncoders> enc_offset{};
    std::array<QComboBox*, kMathChannels> math_mode{};
    std::array<QComboBox*, kMathChannels> math_m_mode{};
    std::array<QLineEdit*, kMathChannels> math_offset{};
    std::array<QLineEdit*, kMathChannels> math_calib{};
    std::array<QComboBox*, kOutputCount> out_W{};
    std::array<QComboBox*, kOutputCount> out_B{};
    std::array<QLineEdit*, kOutputCount> out_N{};
    std::array<QComboBox*, kOutputCount> out_T{};
    std::array<QComboBox*, kOutputCount> out_C{};
    std::array<QLineEdit*, kOutputCount> out_M{};
    std::array<QComboBox*, kOutputCount> out_S{};
    std::array<QComboBox*, kTriggerRegisters> trig_master_type{};

    // Fills every table from the controls of `window`, found by name. Throws
    // MissingControl naming a control that is missing.
    void fill(QWidget* window);

    // Every edit of the tables: the values typed for the module, whose
    // colour mark a change or a click clears.
    std::vector<QLineEdit*> edits() const;
};

}  // namespace voltrix
