// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the input report path. The input is a header (log line
// settings, clock, the module's output report length) followed by records of
// one report each: an operation byte, a length byte and up to 255 report
// bytes. Every report goes through ReportReceiver; an observer does with the
// dispatched reports what the window does, through the window-free decoders,
// and checks everything against a copy of the bytes kept here.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dispatch/report_receiver.h"
#include "engine/logging/log_line.h"
#include "engine/logging/wall_clock.h"
#include "engine/parameters/parameters.h"
#include "engine/parameters/value_lists.h"
#include "engine/protocol/measurement.h"
#include "engine/protocol/report_framing.h"
#include "engine/text/diag_stats_text.h"
#include "engine/text/format_value.h"
#include "engine/text/language.h"
#include "engine/text/status_texts.h"
#include "fuzz_support.h"

namespace voltrix::fuzz {
namespace {

// Decimal separators of real locales, none, and one longer than the formatter
// takes.
constexpr std::array<std::string_view, 6> kSeparators = {
    ".", ",", "", "\xD9\xAB", " ", "::::::::::",
};

// Operation bits of a record.
constexpr std::uint8_t kTakeCounts = 0x01;
constexpr std::uint8_t kToggleLanguage = 0x02;
constexpr std::uint8_t kNewColumns = 0x04;  // a u32 of columns follows
constexpr std::uint8_t kNewNumbers = 0x08;  // decimals (i8) and divisor (u32) follow

// With n log columns the mask keeps the n low bits, so any higher bit in a columns word, from the
// header or from a record, is dropped before it reaches the settings.
constexpr std::uint32_t kColumnMask = (1u << kLogColumnCount) - 1;
// One row per output. It sizes rules_ and ends both the read chain and the write chain of output
// rules.
constexpr std::size_t kOutputRuleRows = kOutputCount;

// Copies the four bytes at offset into an integer and reinterprets them, so any offset works
// without alignment; offset + 4 must lie inside the report.
float floatAt(const LastReport& r, std::size_t offset) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, r.data() + offset, 4);  // x86-64 and ARM64 are little-endian
    return std::bit_cast<float>(bits);
}

// Floats are compared by bit pattern, so a NaN matches itself and +0 and -0 stay apart, as a
// byte-for-byte decode must.
std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The measurement as the report layout gives it, worked out here on its own.
Measurement expectedMeasurement(const LastReport& r) {
    // The layout is worked out here without calling the decoder. Encoder k's block starts at 1 +
    // 9k: encoder 0 uses byte 1 and floats at 2 and 6, encoder 1 byte 10 and floats at 11 and 15.
    // ADC k starts at 19 + 9k: ADC 3 uses byte 46 and floats at 47 and 51. The math floats sit at
    // 55 and 59, so the layout ends at byte 62.
    Measurement m;
    // Byte 1 is shared: its high six bits are the outputs and its low two bits the mode of encoder
    // 0.
    m.outputs = static_cast<std::uint8_t>(r[1] >> 2);
    for (std::size_t k = 0; k < 2; ++k) {
        m.enc[k] = {static_cast<std::uint8_t>(r[1 + 9 * k] & 3), floatAt(r, 2 + 9 * k),
                    floatAt(r, 6 + 9 * k)};
    }
    for (std::size_t k = 0; k < 4; ++k) {
        m.adc[k] = {r[19 + 9 * k], floatAt(r, 20 + 9 * k), floatAt(r, 24 + 9 * k)};
    }
    m.math = {floatAt(r, 55), floatAt(r, 59)};
    return m;
}

// Every field of both measurements must match, and each float is compared bit for bit.
bool sameBits(const Measurement& a, const Measurement& b) {
    bool same = a.outputs == b.outputs && bitsOf(a.math[0]) == bitsOf(b.math[0]) &&
                bitsOf(a.math[1]) == bitsOf(b.math[1]);
    for (std::size_t k = 0; k < 2; ++k) {
        same = same && a.enc[k].mode == b.enc[k].mode &&
               bitsOf(a.enc[k].velocity) == bitsOf(b.enc[k].velocity) &&
               bitsOf(a.enc[k].position) == bitsOf(b.enc[k].position);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        same = same && a.adc[k].mode == b.adc[k].mode &&
               bitsOf(a.adc[k].value) == bitsOf(b.adc[k].value) &&
               bitsOf(a.adc[k].average) == bitsOf(b.adc[k].average);
    }
    return same;
}

// The measurement line assembled the slow way, field by field.
std::string expectedLine(const LogLineSettings& s, const ClockReading& c, std::uint32_t count,
                         const Measurement& m) {
    using std::to_string;
    std::string line;
    // Each field ends with ';', so the last field is followed by ";\r\n". With no column set, the
    // line is "\r\n" alone.
    auto field = [&line](const std::string& text) { line += text + ';'; };
    if (s.has(LogColumn::Date)) {
        field(to_string(c.day) + '-' + to_string(c.month) + '-' + to_string(c.year));
    }
    if (s.has(LogColumn::Time)) {
        // No field is zero-padded: hour 9, minute 5, second 7, millisecond 42 give "9:5:7:42;".
        field(to_string(c.hour) + ':' + to_string(c.minute) + ':' + to_string(c.second) + ':' +
              to_string(c.millisecond));
    }
    if (s.has(LogColumn::Counter)) {
        // Counts above 2147483647 show negative: 2147483648 is written as "-2147483648".
        field(to_string(static_cast<std::int32_t>(count)));
    }
    if (s.has(LogColumn::CounterModulo)) {
        // A zero divisor gives "---" and avoids dividing by zero. Count 17 with divisor 5 gives
        // "2".
        field(s.modDivisor == 0 ? std::string("---") : to_string(count % s.modDivisor));
    }
    // Entry i belongs to column Adc1 + i. The order is ADC values, ADC averages, encoder
    // positions, encoder velocities, then math, and the columns after Adc1 must follow it.
    const float numbers[] = {
        m.adc[0].value,    m.adc[1].value,    m.adc[2].value,    m.adc[3].value,
        m.adc[0].average,  m.adc[1].average,  m.adc[2].average,  m.adc[3].average,
        m.enc[0].position, m.enc[1].position, m.enc[0].velocity, m.enc[1].velocity,
        m.math[0],         m.math[1],
    };
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (s.columns.test(static_cast<std::size_t>(LogColumn::Adc1) + i)) {
            field(formatValueUtf8(numbers[i], s.decimals, s.decimalSeparator));
        }
    }
    // One column adds six fields, HI or LO, one for each output bit.
    if (s.has(LogColumn::Output)) {
        for (int n = 0; n < 6; ++n) {
            field(m.outputOn(n) ? "HI" : "LO");
        }
    }
    return line + "\r\n";
}

// The module's end of the command sender: checks the framing of every command.
class CheckingDevice : public OutputReportDevice {
public:
    // The output report length the sender is told. run sets it from 0 to 4096.
    std::size_t length = 0;
    // When set, asking for the length throws, which the sender meets as a device that was
    // unplugged.
    bool failing = false;
    // kind and payload are set by the harness before each command, so the write can be checked
    // against them.
    CommandKind kind = CommandKind::ReadRequest;
    std::vector<std::uint8_t> payload;
    // Counts accepted writes. send and firmwareVersion compare it before and after each command.
    int writes = 0;

    std::size_t outputReportLength() override {
        if (failing) {
            throw std::runtime_error("unplugged");
        }
        return length;
    }

    // Byte 0 is the report id, byte 1 the command kind and the payload follows from byte 2. Every
    // byte past the payload must be zero. With length 5 and payload {7, 1} the report is id, kind,
    // 7, 1, 0. Payload bytes beyond the length are not checked.
    bool writeOutputReport(std::span<const std::uint8_t> report) override {
        VOLTRIX_FUZZ_CHECK(report.size() == length);
        for (std::size_t i = 0; i < report.size(); ++i) {
            std::uint8_t expected = 0;
            if (i == 0) {
                expected = kOutputReportId;
            } else if (i == 1) {
                expected = static_cast<std::uint8_t>(kind);
            } else if (i - 2 < payload.size()) {
                expected = payload[i - 2];
            }
            VOLTRIX_FUZZ_CHECK(report[i] == expected);
        }
        ++writes;
        return true;
    }
};

// Which observer callback the report in progress must cause. None means no callback is allowed.
enum class Dispatch { None, Measurement, Parameter, RuleAcknowledged, Status };

class Harness : public ReportObserver {
public:
    // The receiver gets this harness as its observer and reads the time through the lambda. Moving
    // clock_ therefore moves the receiver's time as well.
    Harness() : receiver_(*this, [this] { return clock_; }) {}

    // Header order: u32 columns, i8 decimals, u8 separator choice, u8 flags, one ignored byte, u32
    // modulo divisor, u16 output length, u64 instant.
    void run(InputReader& in) {
        LogLineSettings& settings = receiver_.logSettings();
        settings.columns = in.take<std::uint32_t>() & kColumnMask;
        settings.decimals = in.take<std::int8_t>();
        // The choice is taken modulo six, so every byte picks one of the separators.
        settings.decimalSeparator = kSeparators[in.take<std::uint8_t>() % kSeparators.size()];
        // Flag bit 0 picks English (otherwise Polish), bit 1 attaches the checking device and bit
        // 2 makes it throw.
        const auto flags = in.take<std::uint8_t>();
        in.take<std::uint8_t>();
        settings.modDivisor = in.take<std::uint32_t>();
        // Up to 4 KiB: every length a descriptor gives is handled alike, and
        // the check of each written byte stays cheap.
        device_.length = in.take<std::uint16_t>() % 4097;
        device_.failing = (flags & 4) != 0;
        // Without a device, send expects no write at all.
        sender_.setDevice((flags & 2) != 0 ? &device_ : nullptr);
        setLanguage((flags & 1) != 0 ? Language::English : Language::Polish);
        // Any instant from 1970 on for some 280 years, a millisecond later
        // for each report: the line shows its local time.
        clock_ = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(in.take<std::uint64_t>() % kInstantRangeMs));

        // Settings changes in a record come before its report, so that report's line already uses
        // them. Counts and the language switch come after it.
        while (in.remaining() > 0) {
            const auto op = in.take<std::uint8_t>();
            if ((op & kNewColumns) != 0) {
                settings.columns = in.take<std::uint32_t>() & kColumnMask;
            }
            if ((op & kNewNumbers) != 0) {
                settings.decimals = in.take<std::int8_t>();
                settings.modDivisor = in.take<std::uint32_t>();
            }
            receive(in.takeSized());
            if ((op & kTakeCounts) != 0) {
                takeCounts();
            }
            if ((op & kToggleLanguage) != 0) {
                setLanguage(activeLanguage() == Language::Polish ? Language::English
                                                                 : Language::Polish);
            }
            // Each record moves the clock by one millisecond, so lines of consecutive measurements
            // differ in their time field.
            clock_ += std::chrono::milliseconds(1);
        }
    }

    // --- ReportObserver: what the window does with a dispatched report ------

    void AppendLogLine(std::string_view line) override {
        // take clears the expectation, so a second callback for the same report fails here.
        VOLTRIX_FUZZ_CHECK(take(Dispatch::Measurement));
        // The expectation comes from the harness's own copy of the bytes, not from the receiver's
        // buffer.
        const Measurement expected = expectedMeasurement(shadow_);
        VOLTRIX_FUZZ_CHECK(sameBits(receiver_.measurement(), expected));
        VOLTRIX_FUZZ_CHECK(
            line == expectedLine(receiver_.logSettings(), toLocalClock(clock_), measurementCount_,
                                 expected));
        // The line must end in "\r\n", with no CR or LF before that.
        VOLTRIX_FUZZ_CHECK(line.find_first_of("\r\n") == line.size() - 2);
    }

    void parameterReportReceived(const LastReport& report) override {
        VOLTRIX_FUZZ_CHECK(take(Dispatch::Parameter));
        // The receiver must hand over exactly the bytes the harness copied.
        VOLTRIX_FUZZ_CHECK(report == shadow_);
        const ParamReportView view(report);
        const std::uint8_t id = report[kParamReportIdByte];
        const std::uint8_t ch = report[kParamReportChannelByte];
        // Output rule reports are handled before acceptsParameterReport; ruleReport applies their
        // channel bound.
        if (id == static_cast<std::uint8_t>(ParamId::OutputRule)) {
            ruleReport(view, ch);
            return;
        }
        // Id and channel pairs the window turns away end here without further checks.
        if (!acceptsParameterReport(id, ch)) {
            return;
        }
        const auto paramId = paramIdFromByte(id);
        VOLTRIX_FUZZ_CHECK(paramId.has_value());
        const int channels = channelCount(*paramId);
        // Per-channel parameters index tables of `channels` controls with `ch`.
        VOLTRIX_FUZZ_CHECK(channels == 1 || ch < channels);
        // Diagnostic statistics are accepted on channel 0 only.
        VOLTRIX_FUZZ_CHECK(*paramId != ParamId::DiagStats || ch == 0);
        const std::uint8_t byte = report[kParamReportValueByte];
        switch (*paramId) {
            case ParamId::MathMode:
                // Channel 0 selects from the first list and any other accepted channel from the
                // second.
                select(ch == 0 ? ValueList::MathModes1 : ValueList::MathModes2, byte);
                break;
            case ParamId::MathRegisterMode:
                select(ch == 0 ? ValueList::RegisterModes1 : ValueList::RegisterModes2, byte);
                break;
            case ParamId::TriggerMode:
                select(ValueList::TriggerModes, byte);
                break;
            case ParamId::ModbusBaud:
                select(ValueList::BaudRates, byte);
                break;
            case ParamId::TrigMasterMode:
                select(ValueList::TriggerInputModes, byte);
                break;
            case ParamId::TrigMasterType:
                select(ValueList::Registers, byte);
                break;
            case ParamId::MathFactor:
                real(readFloatLe(view, kParamReportValueByte), 4);
                break;
            case ParamId::TriggerTime:
            case ParamId::TriggerFilter:
                // The value is a little-endian i32 in bytes 3 to 6: 01 02 00 00 gives 513. Byte 6
                // is widened to u32 before the shift by 24, so the shift never overflows a signed
                // int.
                VOLTRIX_FUZZ_CHECK(readInt32Le(view, kParamReportValueByte) ==
                                   static_cast<std::int32_t>(report[3] | report[4] << 8 |
                                                             report[5] << 16 |
                                                             std::uint32_t{report[6]} << 24));
                break;
            case ParamId::AdcBlock:
                adcBlock(view);
                break;
            case ParamId::EncBlock:
                encBlock(view);
                break;
            case ParamId::ModbusAddress:
                modbusAddress(byte);
                break;
            case ParamId::FirmwareVersion:
                firmwareVersion(view);
                break;
            case ParamId::DiagStats:
                diagStats(view);
                break;
            case ParamId::Temperature:
                temperature(view);
                break;
            default:
                // Every other identifier is turned away by acceptsParameterReport.
                VOLTRIX_FUZZ_CHECK(false);
        }
    }

    void outputRuleAcknowledged(std::uint8_t channel) override {
        VOLTRIX_FUZZ_CHECK(take(Dispatch::RuleAcknowledged));
        // receive expects this callback only for channels below 5, so each of them needs a
        // following row. The callback then writes the rule last read for that row.
        VOLTRIX_FUZZ_CHECK(channel == shadow_[2] && channel + 1u < kOutputRuleRows);
        // The write chain: the next rule goes out.
        send(writeOutputRule(static_cast<std::uint8_t>(channel + 1), rules_[channel + 1]));
    }

    void writeAcknowledged(std::uint8_t paramId, std::uint8_t channel) override {
        VOLTRIX_FUZZ_CHECK(take(Dispatch::Status));
        VOLTRIX_FUZZ_CHECK(paramId == shadow_[1] && channel == shadow_[2]);
        // The text must end in "[id][channel]" with something before it. Id 7 on channel 2 ends in
        // "[7][2]".
        const QString text = acknowledgementText(paramId, channel);
        const QString tail = QLatin1Char('[') + QString::number(shadow_[1]) + QStringLiteral("][") +
                             QString::number(shadow_[2]) + QLatin1Char(']');
        VOLTRIX_FUZZ_CHECK(text.endsWith(tail) && text.size() > tail.size());
    }

private:
    // A report longer than the buffer is cut to its size. Bytes past a shorter report keep the
    // values of earlier reports, just as the receiver's buffer must.
    void receive(std::span<const std::uint8_t> data) {
        const std::uint32_t reportsBefore = receiver_.reportCount();
        const std::size_t kept = std::min(data.size(), shadow_.size());
        std::copy_n(data.begin(), kept, shadow_.begin());  // the rest stays as it was
        expected_ = Dispatch::None;
        // An empty report or an unknown first byte allows no callback.
        if (kept > 0) {
            switch (shadow_[0]) {
                case 0:
                    expected_ = Dispatch::Measurement;
                    break;
                case 1:
                    expected_ = Dispatch::Parameter;
                    break;
                case 2:
                    // An acknowledgement of an output rule on channels 0 to 4 continues the write
                    // chain. Any other acknowledgement goes to the status text.
                    expected_ = shadow_[1] == static_cast<std::uint8_t>(ParamId::OutputRule) && shadow_[2] < 5
                                    ? Dispatch::RuleAcknowledged
                                    : Dispatch::Status;
                    break;
                default:
                    break;
            }
        }
        // The expectation is read before the call, because the callback resets expected_.
        const bool measurement = expected_ == Dispatch::Measurement;
        receiver_.ReportReceived(data);
        // Any expected callback has cleared expected_. A callback that did not come leaves it set
        // and fails here.
        VOLTRIX_FUZZ_CHECK(expected_ == Dispatch::None);  // the one expected call came
        // Every report counts, even an empty or unknown one.
        VOLTRIX_FUZZ_CHECK(receiver_.reportCount() == reportsBefore + 1);
        VOLTRIX_FUZZ_CHECK(receiver_.lastReport() == shadow_);
        if (measurement) {
            ++measurementCount_;
            chartPointDue_ = true;
        }
        VOLTRIX_FUZZ_CHECK(receiver_.measurementCount() == measurementCount_);
    }

    // takeChartPointDue tells whether a measurement arrived since the last take, and clears that
    // state. The harness mirrors this.
    void takeCounts() {
        const std::uint32_t reports = receiver_.reportCount();
        VOLTRIX_FUZZ_CHECK(receiver_.takeChartPointDue() == chartPointDue_);
        chartPointDue_ = false;
        const QString rate = reportRateText(reports, 1000, QStringLiteral(","));
        // The rate text must end in " kHz" for any report count.
        VOLTRIX_FUZZ_CHECK(rate.endsWith(QStringLiteral(" kHz")));
    }

    bool take(Dispatch dispatch) {
        // Returns whether this callback was the one awaited. Either way nothing more is awaited
        // afterwards.
        const bool expected = expected_ == dispatch;
        expected_ = Dispatch::None;
        return expected;
    }

    void setLanguage(Language language) {
        // setActiveLanguage is called only on a real change, and each such call must succeed.
        if (activeLanguage() != language) {
            VOLTRIX_FUZZ_CHECK(setActiveLanguage(language));
        }
    }

    void send(const CommandPayload& payload) {
        device_.kind = payload.kind;
        device_.payload.assign(payload.view().begin(), payload.view().end());
        const int writesBefore = device_.writes;
        // The device checks the framing while the sender writes. The write count then shows
        // whether a write happened: exactly one when a device is connected and not failing,
        // otherwise none.
        sender_.SendCommand(payload.kind, payload.view());
        const bool written = sender_.connected() && !device_.failing;
        VOLTRIX_FUZZ_CHECK(device_.writes == writesBefore + (written ? 1 : 0));
    }

    QString separator() const {
        return QString::fromStdString(receiver_.logSettings().decimalSeparator);
    }

    // A byte inside the list selects itself and any other byte gives -1: with size 4, byte 2 gives
    // 2 and byte 4 gives -1.
    void select(ValueList list, std::uint8_t byte) {
        const int size = listSize(list);
        const int index = selectionIndex(byte, size);
        VOLTRIX_FUZZ_CHECK(index >= -1 && index < size);
        VOLTRIX_FUZZ_CHECK(index == (byte < size ? byte : -1));
        const QStringList entries = listEntries(list);
        VOLTRIX_FUZZ_CHECK(entries.size() == size);
    }

    // Formatted text may not be empty and must fit kFormatValueCapacity in UTF-8 bytes, even with
    // the ten-character separator.
    void real(float value, int decimals) {
        const QString text = FormatValue(value, decimals, separator());
        VOLTRIX_FUZZ_CHECK(!text.isEmpty() &&
                           text.toUtf8().size() <= qsizetype{kFormatValueCapacity});
    }

    void ruleReport(ParamReportView view, std::uint8_t ch) {
        // Channels beyond the last row are ignored, so rules_ is never indexed out of range.
        if (ch >= kOutputRuleRows) {
            return;
        }
        const OutputRule rule = decodeOutputRuleReport(view);
        const auto encoded = encodeOutputRule(rule);
        // Decoding then encoding must give back the exact bytes from the value byte on.
        VOLTRIX_FUZZ_CHECK(
            std::equal(encoded.begin(), encoded.end(), view.begin() + kParamReportValueByte));
        // Kept so that an acknowledgement of the previous row can write this rule back.
        rules_[ch] = rule;
        select(ValueList::OutputSources, rule.source);
        select(ValueList::Comparisons, rule.compare1);
        select(ValueList::Comparisons, rule.compare2);
        select(ValueList::Logic, rule.logic);
        select(ValueList::OutputStates, rule.state);
        real(rule.value1, 4);
        real(rule.value2, 4);
        // The read chain: the next rule is asked for.
        if (ch + 1u < kOutputRuleRows) {
            // Each rule report asks for the next row until the last one.
            send(readRequest(ParamId::OutputRule, static_cast<std::uint8_t>(ch + 1)));
        }
    }

    void adcBlock(ParamReportView view) {
        const AdcBlockValues block = decodeAdcBlock(view);
        // Mode is byte 3 and filter1 a little-endian i32 at byte 4. offset2 is the float stored in
        // bytes 20 to 23.
        VOLTRIX_FUZZ_CHECK(block.mode == view[3]);
        VOLTRIX_FUZZ_CHECK(block.filter1 == readInt32Le(view, 4));
        VOLTRIX_FUZZ_CHECK(bitsOf(block.offset2) == bitsOf(floatAt(shadow_, 20)));
        select(ValueList::AdcModes, block.mode);
        for (float value : {block.coeff, block.offset1, block.offset2}) {
            real(value, 4);
        }
    }

    void encBlock(ParamReportView view) {
        const EncBlockValues block = decodeEncBlock(view);
        // The resolution is an i32 at byte 8 and the offset the float in bytes 16 to 19.
        VOLTRIX_FUZZ_CHECK(block.mode == view[3]);
        VOLTRIX_FUZZ_CHECK(block.resolution == readInt32Le(view, 8));
        VOLTRIX_FUZZ_CHECK(bitsOf(block.offset) == bitsOf(floatAt(shadow_, 16)));
        select(ValueList::EncoderModes, block.mode);
        for (float value : {block.coeff, block.offset}) {
            real(value, 4);
        }
    }

    void modbusAddress(std::uint8_t byte) {
        const int index = modbusAddressIndex(byte);
        const QStringList entries = listEntries(ValueList::ModbusAddresses);
        VOLTRIX_FUZZ_CHECK(entries.size() == kModbusAddressCount);
        // An index is either -1 or points at an entry that spells the byte in decimal: byte 17
        // must select "17".
        VOLTRIX_FUZZ_CHECK(index >= -1 && index < entries.size());
        if (index >= 0) {
            VOLTRIX_FUZZ_CHECK(entries[index] == QString::number(byte));
        }
    }

    void firmwareVersion(ParamReportView view) {
        const QString text = decodeFirmwareVersion(view);
        // Up to four characters, each equal to its byte from byte 3 on, ending before the first
        // zero byte. Bytes '1', '.', '2', 0 give "1.2".
        VOLTRIX_FUZZ_CHECK(text.size() <= 4);
        for (qsizetype i = 0; i < text.size(); ++i) {
            VOLTRIX_FUZZ_CHECK(text[i] != QChar(0) && text[i].unicode() == view[3 + i]);
        }
        VOLTRIX_FUZZ_CHECK(text.size() == 4 || view[3 + text.size()] == 0);
        // The window asks for the temperature next.
        const std::array<std::uint8_t, 2> request{static_cast<std::uint8_t>(ParamId::Temperature),
                                                  0};
        // RequestParameter builds the read request itself, so the expected framing is set here
        // instead of through send.
        device_.kind = CommandKind::ReadRequest;
        device_.payload.assign(request.begin(), request.end());
        const int writesBefore = device_.writes;
        sender_.RequestParameter(request[0], request[1]);
        VOLTRIX_FUZZ_CHECK(device_.writes ==
                           writesBefore + (sender_.connected() && !device_.failing ? 1 : 0));
    }

    void diagStats(ParamReportView view) {
        const DiagStats stats = decodeDiagStats(view);
        for (std::size_t i = 0; i < stats.counters.size(); ++i) {
            const std::size_t b = 3 + 4 * i;
            // Counters are big-endian, four bytes each from byte 3: 00 00 01 00 gives 256. The
            // first byte is widened before its shift by 24.
            const auto expected = static_cast<std::int32_t>(
                std::uint32_t{view[b]} << 24 | view[b + 1] << 16 | view[b + 2] << 8 | view[b + 3]);
            VOLTRIX_FUZZ_CHECK(stats.counters[i] == expected);
        }
        const QStringList lines = diagStatsLines(stats, separator());
        VOLTRIX_FUZZ_CHECK(lines.size() == kDiagStatsLineCount);
        for (std::size_t i = 0; i < stats.counters.size(); ++i) {
            VOLTRIX_FUZZ_CHECK(lines[1 + i].endsWith(QString::number(stats.counters[i])));
        }
    }

    void temperature(ParamReportView view) {
        const std::int16_t tenths = decodeTemperatureTenths(view);
        // A big-endian i16 in tenths of a degree: FF 9C gives -100, which is then formatted with
        // one decimal.
        VOLTRIX_FUZZ_CHECK(tenths == static_cast<std::int16_t>(view[3] << 8 | view[4]));
        real(tenthsToDegrees(tenths), 1);
    }

    ReportReceiver receiver_;
    // 2^43 ms is about 8.8e12 ms, some 278 years from 1970.
    static constexpr std::uint64_t kInstantRangeMs = std::uint64_t{1} << 43;
    std::chrono::system_clock::time_point clock_;
    CheckingDevice device_;
    CommandSender sender_;

    LastReport shadow_{};  // what the last-report buffer must hold
    // Set by receive and cleared by the first callback through take.
    Dispatch expected_ = Dispatch::None;
    // Counts measurements as the harness sees them; it must always equal the receiver's count.
    std::uint32_t measurementCount_ = 0;
    bool chartPointDue_ = false;
    // The last rule decoded for each row. A row stays zero-initialised until its report arrives.
    std::array<OutputRule, kOutputRuleRows> rules_{};
};

}  // namespace
}  // namespace voltrix::fuzz

// One application object per process, created before any input, since the checks use Qt strings
// and the translation catalogue.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The English catalogue is installed on the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh harness per input, so receiver state, copied bytes, counts and rules never carry
    // over. The active language is global, and run sets it again from the flags.
    voltrix::fuzz::InputReader in({data, size});
    voltrix::fuzz::Harness harness;
    harness.run(in);
    return 0;
}
