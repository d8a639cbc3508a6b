// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/log_line.h"

#include <charconv>
#include <cstring>

#include "engine/protocol/quantities.h"
#include "engine/text/format_value.h"

namespace voltrix {
namespace {

// Longest line: 18 numbers of at most kFormatValueCapacity bytes plus the
// short columns.
constexpr std::size_t kLineCapacity = 20 * (kFormatValueCapacity + 1) + 128;

// Appends into a fixed stack buffer with no bounds checks, relying on kLineCapacity covering the
// longest line; view() returns what has been written so far.
class LineWriter {
public:
    void text(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void put(char c) { *p_++ = c; }
    template <typename Integer>
    void integer(Integer value) {
        // Twenty-four characters hold any 64-bit integer, sign included.
        p_ = std::to_chars(p_, p_ + 24, value).ptr;
    }
    // Each number is followed by its ';' column separator.
    void number(float value, const LogLineSettings& settings) {
        p_ += formatValueTo(p_, value, settings.decimals, settings.decimalSeparator);
        put(';');
    }
    std::string_view view() const { return {buffer_, static_cast<std::size_t>(p_ - buffer_)}; }

private:
    char buffer_[kLineCapacity];
    char* p_ = buffer_;
};

}  // namespace

// Columns come in a fixed order: date, time, counter, counter modulo, the quantities and then the
// outputs, each ending in ';'. The line ends in CRLF, and no field is zero-padded: hour 9, minute
// 5, second 7 and millisecond 42 give "9:5:7:42;".
void BuildLogLine(std::string& line, const LogLineSettings& settings, const ClockReading& clock,
                  std::uint32_t measurementCount, const Measurement& m) {
    LineWriter w;
    if (settings.has(LogColumn::Date)) {
        w.integer(clock.day);
        w.put('-');
        w.integer(clock.month);
        w.put('-');
        w.integer(clock.year);
        w.put(';');
    }
    if (settings.has(LogColumn::Time)) {
        w.integer(clock.hour);
        w.put(':');
        w.integer(clock.minute);
        w.put(':');
        w.integer(clock.second);
        w.put(':');
        w.integer(clock.millisecond);
        w.put(';');
    }
    if (settings.has(LogColumn::Counter)) {
        // Logged as a signed 32-bit number, as the file has always had it.
        w.integer(static_cast<std::int32_t>(measurementCount));
        w.put(';');
    }
    if (settings.has(LogColumn::CounterModulo)) {
        // A zero divisor would divide by zero, so the column gets a placeholder instead. With
        // count 1234 and divisor 100, the column reads "34;".
        if (settings.modDivisor == 0) {
            w.text("---;");
        } else {
            w.integer(measurementCount % settings.modDivisor);
            w.put(';');
        }
    }
    // The fourteen quantities stand in the line in their fixed order.
    static_assert(static_cast<std::size_t>(LogColumn::Math2) -
                      static_cast<std::size_t>(LogColumn::Adc1) + 1 ==
                  kQuantityCount);
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        // Quantity column bits are consecutive from Adc1, so bit Adc1 + i selects quantity i.
        if (settings.columns.test(static_cast<std::size_t>(LogColumn::Adc1) + i)) {
            w.number(quantityValue(m, i), settings);
        }
    }
    if (settings.has(LogColumn::Output)) {
        for (int n = 0; n < static_cast<int>(kOutputCount); ++n) {
            // One HI or LO is written for each output, in channel order.
            w.text(m.outputOn(n) ? "HI;" : "LO;");
        }
    }
    w.text("\r\n");
    // Assigning copies the text into the caller's string and reuses its existing capacity.
    line.assign(w.view());
}

}  // namespace voltrix
