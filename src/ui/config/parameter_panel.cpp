// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/parameter_panel.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "engine/parameters/param_spec.h"
#include "engine/text/diag_stats_text.h"
#include "engine/text/format_value.h"
#include "engine/text/number_text.h"
#include "ui/config/list_selection.h"
#include "ui/controls/control_arrays.h"
#include "ui/controls/edit_marking.h"
#include "ui/controls/required_child.h"

namespace voltrix {
namespace {

// Reals are shown with 4 decimals, temperatures with 1.
constexpr int kRealDecimals = 4;
constexpr int kTemperatureDecimals = 1;

// The channel a button of a row stands for: the last digit of its name minus
// one (`button_filter23` is analogue channel 2); nothing for a name that does
// not end in a digit 1..9.
std::optional<std::uint8_t> channelOfButton(const QString& name) {
    // An empty name has no last character to read.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // `digitValue` gives -1 for a character that is not a digit, so `digit < 1` turns away both
    // non-digits and '0'.
    const int digit = name.back().digitValue();
    if (digit < 1) {
        return std::nullopt;
    }
    // Example: `bindRow` names the second button of "button_filter1" "button_filter12". Its last
    // digit is 2, so it stands for channel 1.
    return static_cast<std::uint8_t>(digit - 1);
}

// Filling an edit from the module takes away its mark, even when the text
// stays the same.
void showText(QLineEdit* edit, const QString& text) {
    // The text is set before the mark, so any mark the change handler applies does not outlast the
    // value read from the module.
    edit->setText(text);
    markEdit(edit, EditMark::Normal);
}

void showInteger(QLineEdit* edit, std::int32_t value) {
    showText(edit, QString::number(value));
}

void showReal(QLineEdit* edit, float value) {
    showText(edit, FormatValue(value, kRealDecimals, systemDecimalSeparator()));
}

}  // namespace

// Every control is looked up by name through `requiredChild` when the panel is built. The buttons
// are then bound, and the parameter table is checked against the controls.
ParameterPanel::ParameterPanel(QWidget* window, const ControlArrays& arrays, CommandPort& sender,
                               QObject* parent)
    : QObject(parent),
      window_(window),
      arrays_(arrays),
      sender_(sender),
      trigger_mode(control<QComboBox>(QStringLiteral("trigger_mode"))),
      trigger_time(control<QLineEdit>(QStringLiteral("trigger_time"))),
      trigger_filter(control<QLineEdit>(QStringLiteral("trigger_filter"))),
      mod_adr(control<QComboBox>(QStringLiteral("mod_adr"))),
      mod_br(control<QComboBox>(QStringLiteral("mod_br"))),
      ver_firm(control<QLabel>(QStringLiteral("ver_firm"))),
      trig_master_mode(control<QComboBox>(QStringLiteral("trig_master_mode"))),
      label_temperature(control<QLabel>(QStringLiteral("label_temperature"))),
      DebugMemo(control<QPlainTextEdit>(QStringLiteral("DebugMemo"))) {
    bindSaveButtons();
    bindReadButtons();
    // A parameter read back as one value needs its control on each channel;
    // one without is a fault of the build.
    for (const ParamSpec& paramRow : kParamSpecs) {
        // Every channel a parameter's row declares is checked, not only channel 0.
        for (int channel = 0; channel < paramRow.channels; ++channel) {
            const auto ch = static_cast<std::uint8_t>(channel);
            bool shown = true;
            // The other kinds of report (blocks, address, firmware, statistics, temperature) are
            // shown by their own functions below, so they keep `shown` true.
            if (paramRow.report == ReportValue::Selection) {
                shown = shownList(paramRow.id, ch) != nullptr;
            } else if (paramRow.report == ReportValue::Integer || paramRow.report == ReportValue::Real) {
                shown = shownEdit(paramRow.id, ch) != nullptr;
            }
            if (!shown) {
                // Throwing here makes a missing control fail when the panel is built, not later
                // when a report for it arrives and would reach a null control.
                throw std::logic_error("no control shows parameter " +
                                       std::to_string(static_cast<int>(paramRow.id)));
            }
        }
    }
}

template <typename Widget>
Widget* ParameterPanel::control(const QString& name) const {
    return requiredChild<Widget>(window_, name);
}

void ParameterPanel::bindRow(const char* prefix, std::size_t channels,
                             std::function<void(std::uint8_t channel)> save) {
    // Buttons are named with the prefix and a suffix from 1 to `channels`, while channels count
    // from 0.
    for (std::size_t k = 0; k < channels; ++k) {
        auto* button = control<QPushButton>(QString::fromLatin1(prefix) + QString::number(k + 1));
        // The lambda recovers the channel from the button's name, not from `k`. A name whose last
        // digit is beyond `channels`, or which does not end in 1..9, sends nothing.
        connect(button, &QPushButton::clicked, this, [button, channels, save] {
            const std::optional<std::uint8_t> channel = channelOfButton(button->objectName());
            if (channel && *channel < channels) {
                save(*channel);
            }
        });
    }
}

void ParameterPanel::bindSaveButtons() {
    struct ListRow {
        const char* prefix;
        ParamId id;
        std::span<QComboBox* const> lists;
    };
    // Each span's size is the row's channel count, and a channel from `bindRow` indexes that span.
    const ListRow listRows[] = {
        {"button_adcmode", ParamId::AdcMode, arrays_.adc_mode},
        {"button_encmode", ParamId::EncMode, arrays_.enc_mode},
        {"button_mathmode", ParamId::MathMode, arrays_.math_mode},
        {"button_mathmmode", ParamId::MathRegisterMode, arrays_.math_m_mode},
        {"button_trigmastetype_", ParamId::TrigMasterType, arrays_.trig_master_type},
    };
    for (const ListRow& row : listRows) {
        // `row` is captured by value, because the array it came from ends with this function.
        bindRow(row.prefix, row.lists.size(), [this, row](std::uint8_t channel) {
            saveSelection(row.id, row.lists[channel], channel);
        });
    }

    // Integer or real, as the parameter's row says.
    struct EditRow {
        const char* prefix;
        ParamId id;
        std::span<QLineEdit* const> edits;
    };
    const EditRow editRows[] = {
        {"button_filter1", ParamId::AdcFilter1, arrays_.adc_filter1},
        {"button_filter2", ParamId::AdcFilter2, arrays_.adc_filter2},
        {"button_time", ParamId::EncGateTime, arrays_.enc_time},
        {"button_resolution", ParamId::EncResolution, arrays_.enc_resolution},
        {"button_adccoeff", ParamId::AdcCoeff, arrays_.adc_coeff},
        {"button_adcoffset", ParamId::AdcOffset1, arrays_.adc_offset},
        {"button_adcoffset2", ParamId::AdcOffset2, arrays_.adc_offset2},
        {"button_enccoeff", ParamId::EncCoeff, arrays_.enc_coeff},
        {"button_encoffset", ParamId::EncOffset, arrays_.enc_offset},
        {"button_mathoffset", ParamId::MathFactor, arrays_.math_offset},
        {"button_calib", ParamId::MathCalib, arrays_.math_calib},
    };
    for (const EditRow& row : editRows) {
        bindRow(row.prefix, row.edits.size(), [this, row](std::uint8_t channel) {
            saveEdit(row.id, row.edits[channel], channel);
        });
    }

    // The clear buttons send a command without a value, one per channel that `channelCount` gives.
    bindRow("button_encclear", static_cast<std::size_t>(channelCount(ParamId::EncClear)),
            [this](std::uint8_t channel) { send(writeEncClear(channel)); });

    // Parameters without channels go out with channel 0.
    struct Single {
        const char* button;
        ParamId id;
        const char* control;
    };
    // These lists are single controls, not per-channel arrays, so they are found by name here.
    const Single singleLists[] = {
        {"BitBtn53", ParamId::TriggerMode, "trigger_mode"},
        {"BitBtn9", ParamId::TrigMasterMode, "trig_master_mode"},
        {"BitBtn3", ParamId::ModbusBaud, "mod_br"},
    };
    for (const Single& single : singleLists) {
        auto* list = control<QComboBox>(QString::fromLatin1(single.control));
        connect(control<QPushButton>(QString::fromLatin1(single.button)), &QPushButton::clicked,
                this, [this, id = single.id, list] { saveSelection(id, list, 0); });
    }
    const Single singleEdits[] = {
        {"BitBtn45", ParamId::TriggerTime, "trigger_time"},
        {"BitBtn55", ParamId::TriggerFilter, "trigger_filter"},
    };
    for (const Single& single : singleEdits) {
        auto* edit = control<QLineEdit>(QString::fromLatin1(single.control));
        connect(control<QPushButton>(QString::fromLatin1(single.button)), &QPushButton::clicked,
                this, [this, id = single.id, edit] { saveEdit(id, edit, 0); });
    }
    // The MODBUS address goes out as the address itself, list index + 1.
    auto* address = control<QComboBox>(QStringLiteral("mod_adr"));
    // The list index goes to `writeModbusAddress` as it is, and it builds the command from that
    // index.
    connect(control<QPushButton>(QStringLiteral("BitBtn1")), &QPushButton::clicked, this,
            [this, address] { send(writeModbusAddress(address->currentIndex())); });
}

void ParameterPanel::bindReadButtons() {
    struct Read {
        const char* button;
        ParamId id;
        std::uint8_t channel;
    };
    // Each button only sends a read request. The answer comes back later through
    // `parameterReportReceived`, which fills the controls.
    const Read reads[] = {
        {"BitBtn15", ParamId::AdcBlock, 0},        {"BitBtn21", ParamId::AdcBlock, 1},
        {"BitBtn27", ParamId::AdcBlock, 2},        {"BitBtn33", ParamId::AdcBlock, 3},
        {"button_1", ParamId::EncBlock, 0},        {"button_2", ParamId::EncBlock, 1},
        {"BitBtn47", ParamId::MathMode, 0},        {"BitBtn41", ParamId::MathMode, 1},
        {"BitBtn58", ParamId::MathFactor, 0},      {"BitBtn57", ParamId::MathFactor, 1},
        {"BitBtn6", ParamId::MathRegisterMode, 0}, {"BitBtn8", ParamId::MathRegisterMode, 1},
        {"BitBtn54", ParamId::TriggerMode, 0},     {"BitBtn46", ParamId::TriggerTime, 0},
        {"BitBtn56", ParamId::TriggerFilter, 0},   {"BitBtn10", ParamId::TrigMasterMode, 0},
        {"BitBtn12", ParamId::TrigMasterType, 0},  {"BitBtn14", ParamId::TrigMasterType, 1},
        {"BitBtn2", ParamId::ModbusAddress, 0},    {"BitBtn4", ParamId::ModbusBaud, 0},
        {"BitBtn7", ParamId::FirmwareVersion, 0},
    };
    for (const Read& read : reads) {
        connect(control<QPushButton>(QString::fromLatin1(read.button)), &QPushButton::clicked, this,
                [this, read] { send(readRequest(read.id, read.channel)); });
    }
}

void ParameterPanel::saveSelection(ParamId id, const QComboBox* list, std::uint8_t channel) {
    // The list's current index is sent as the selection value.
    send(writeSelection(id, channel, list->currentIndex()));
}

void ParameterPanel::saveEdit(ParamId id, QLineEdit* edit, std::uint8_t channel) {
    // The parameter's write kind, not the control, decides whether the text is parsed as an
    // integer or as a real.
    if (writeValueKind(id) == WriteValueKind::Integer) {
        saveInteger(id, edit, channel);
    } else {
        saveReal(id, edit, channel);
    }
}

void ParameterPanel::saveInteger(ParamId id, QLineEdit* edit, std::uint8_t channel) {
    const std::optional<std::int32_t> parsed = parseInteger(edit->text());
    // Text that does not parse is only marked, and nothing is sent.
    if (!parsed) {
        markEdit(edit, EditMark::Error);
        return;
    }
    // This relies on every parameter that writes an integer having an `integerRange`. Example: for
    // a range of 0..100, the text "250" becomes 100, the edit shows "100" marked as clamped, and
    // 100 is sent.
    const ClampResult result = clampToRange(*parsed, *integerRange(id));
    if (result.clamped) {
        // The new text passes through the change handler, which clears the
        // mark; the clamp mark therefore comes after it.
        edit->setText(QString::number(result.value));
        markEdit(edit, EditMark::Clamp);
    }
    send(writeInteger(id, channel, result.value));
}

void ParameterPanel::saveReal(ParamId id, QLineEdit* edit, std::uint8_t channel) {
    // A number beyond single precision is refused like any other bad text.
    const std::optional<float> parsed = parseReal(edit->text(), systemDecimalSeparator());
    if (!parsed) {
        markEdit(edit, EditMark::Error);
        return;
    }
    send(writeReal(id, channel, *parsed));
}

void ParameterPanel::send(const CommandPayload& payload) {
    sender_.SendCommand(payload.kind, payload.view());
}

void ParameterPanel::parameterReportReceived(const LastReport& report) {
    // The id and channel sit at fixed bytes of every parameter report.
    const std::uint8_t id = report[kParamReportIdByte];
    const std::uint8_t ch = report[kParamReportChannelByte];
    // Both panels receive every parameter report, so each one ignores the other's.
    if (id == static_cast<std::uint8_t>(ParamId::OutputRule)) {
        return;  // the output rules panel's
    }
    // Also keeps a channel beyond a parameter's controls from reaching past
    // the per-channel tables.
    if (!acceptsParameterReport(id, ch)) {
        return;
    }
    // `paramSpec` is looked up only after `acceptsParameterReport` has passed the id.
    const ParamSpec& paramRow = paramSpec(static_cast<ParamId>(id));
    const std::uint8_t byte = report[kParamReportValueByte];
    switch (paramRow.report) {
        case ReportValue::Selection:
            selectByte(shownList(paramRow.id, ch), byte);
            break;
        case ReportValue::Integer:
            // Integers and reals are read little-endian from the value byte onward, not from the
            // single byte above.
            showInteger(shownEdit(paramRow.id, ch), readInt32Le(report, kParamReportValueByte));
            break;
        case ReportValue::Real:
            showReal(shownEdit(paramRow.id, ch), readFloatLe(report, kParamReportValueByte));
            break;
        case ReportValue::ModbusAddress:
            // The received byte is turned into a list index by `modbusAddressIndex`.
            mod_adr->setCurrentIndex(modbusAddressIndex(byte));
            break;
        case ReportValue::AdcBlock:
            showAdcBlock(report, ch);
            break;
        case ReportValue::EncBlock:
            showEncBlock(report, ch);
            break;
        case ReportValue::FirmwareText:
            ver_firm->setText(decodeFirmwareVersion(report));
            // A firmware answer is followed by a temperature request, so reading the version also
            // refreshes the temperature label when that answer arrives.
            sender_.RequestParameter(static_cast<std::uint8_t>(ParamId::Temperature), 0);
            break;
        case ReportValue::DiagStats:
            showDiagStats(report);
            break;
        case ReportValue::TemperatureTenths:
            // The temperature is shown with one decimal and the system's decimal separator.
            label_temperature->setText(FormatValue(tenthsToDegrees(decodeTemperatureTenths(report)),
                                                   kTemperatureDecimals, systemDecimalSeparator()));
            break;
        case ReportValue::OutputRule:   // the output rules panel's
        case ReportValue::NotAnswered:  // turned away above
            break;
    }
}

// This returns nullptr for ids that are shown by a block or by their own control. The
// constructor's check makes sure every selection parameter gets a list here.
QComboBox* ParameterPanel::shownList(ParamId id, std::uint8_t channel) const {
    switch (id) {
        case ParamId::MathMode:
            return arrays_.math_mode[channel];
        case ParamId::MathRegisterMode:
            return arrays_.math_m_mode[channel];
        case ParamId::TrigMasterType:
            return arrays_.trig_master_type[channel];
        case ParamId::TriggerMode:
            return trigger_mode;
        case ParamId::ModbusBaud:
            return mod_br;
        case ParamId::TrigMasterMode:
            return trig_master_mode;
        default:
            return nullptr;
    }
}

// Only the parameters answered as a single value have an edit here. The ADC and encoder edits are
// filled from their blocks instead.
QLineEdit* ParameterPanel::shownEdit(ParamId id, std::uint8_t channel) const {
    switch (id) {
        case ParamId::MathFactor:
            return arrays_.math_offset[channel];
        case ParamId::TriggerTime:
            return trigger_time;
        case ParamId::TriggerFilter:
            return trigger_filter;
        default:
            return nullptr;
    }
}

// One block report fills the whole row of an ADC channel: its mode list, two integer filters and
// three reals.
void ParameterPanel::showAdcBlock(ParamReportView report, std::uint8_t channel) {
    const AdcBlockValues block = decodeAdcBlock(report);
    selectByte(arrays_.adc_mode[channel], block.mode);
    showInteger(arrays_.adc_filter1[channel], block.filter1);
    showInteger(arrays_.adc_filter2[channel], block.filter2);
    showReal(arrays_.adc_coeff[channel], block.coeff);
    showReal(arrays_.adc_offset[channel], block.offset1);
    showReal(arrays_.adc_offset2[channel], block.offset2);
}

void ParameterPanel::showEncBlock(ParamReportView report, std::uint8_t channel) {
    const EncBlockValues block = decodeEncBlock(report);
    selectByte(arrays_.enc_mode[channel], block.mode);
    showInteger(arrays_.enc_time[channel], block.gateTime);
    showInteger(arrays_.enc_resolution[channel], block.resolution);
    showReal(arrays_.enc_coeff[channel], block.coeff);
    showReal(arrays_.enc_offset[channel], block.offset);
}

void ParameterPanel::showDiagStats(ParamReportView report) {
    // Each statistics line becomes one line of the memo, joined by LF and replacing what was
    // there.
    DebugMemo->setPlainText(diagStatsLines(decodeDiagStats(report), systemDecimalSeparator())
                           .join(QLatin1Char('\n')));
}

}  // namespace voltrix
