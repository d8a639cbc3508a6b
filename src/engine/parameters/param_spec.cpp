// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/parameters/param_spec.h"

#include <cstddef>
#include <string_view>
#include <utility>

// The table is checked here, once, when the engine is built: a row out of
// order, a ParamId without a row, or a row that contradicts itself stops the
// build.

namespace voltrix {
namespace {

// Whether `Id` is one of the identifiers named in ParamId. The compiler spells
// a named value as `ParamId::Name` in the function's signature, and any other
// value as a cast of its number.
template <ParamId Id>
constexpr bool isNamedParamId() {
#if defined(_MSC_VER) && !defined(__clang__)
    constexpr std::string_view signature = __FUNCSIG__;
#else
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
#endif
    return signature.find("ParamId::") != std::string_view::npos;
}

// By identifier, not by findParamSpec's pointer: a sanitizer's build does
// not take a comparison of addresses as a constant.
constexpr bool hasRow(std::uint8_t byte) {
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (static_cast<std::uint8_t>(paramRow.id) == byte) {
            return true;
        }
    }
    return false;
}

template <std::size_t... Bytes>
constexpr bool rowsAreTheNamedIdentifiers(std::index_sequence<Bytes...>) {
    return ((isNamedParamId<static_cast<ParamId>(Bytes)>() ==
             hasRow(static_cast<std::uint8_t>(Bytes))) &&
            ...);
}

static_assert(isNamedParamId<ParamId::AdcMode>() && !isNamedParamId<static_cast<ParamId>(19)>(),
              "the compiler does not name enumerators in function signatures as expected");
static_assert(rowsAreTheNamedIdentifiers(std::make_index_sequence<256>{}),
              "every identifier of ParamId has one row in kParamSpecs, and every row one "
              "identifier");

constexpr bool rowsAscend() {
    for (std::size_t i = 1; i < kParamSpecs.size(); ++i) {
        if (kParamSpecs[i - 1].id >= kParamSpecs[i].id) {
            return false;
        }
    }
    return true;
}

static_assert(rowsAscend(), "the rows of kParamSpecs follow the identifiers, each once");

// The single-value kinds that travel the same way in a write and in a report.
constexpr bool sameEncoding(WriteValueKind write, ReportValue report) {
    switch (report) {
        case ReportValue::Selection:
            return write == WriteValueKind::Selection;
        case ReportValue::Integer:
            return write == WriteValueKind::Integer;
        case ReportValue::Real:
            return write == WriteValueKind::Real;
        case ReportValue::ModbusAddress:
            return write == WriteValueKind::ModbusAddress;
        case ReportValue::OutputRule:
            return write == WriteValueKind::OutputRule;
        default:
            return false;
    }
}

constexpr bool rowIsConsistent(const ParamSpec& paramRow) {
    // Only a per-channel parameter has its report's channel checked against
    // its count.
    if (paramRow.channels < 1 ||
        (paramRow.reportChannels == ReportChannels::BelowCount) != (paramRow.channels > 1)) {
        return false;
    }
    // Integers, and only they, have a range.
    if (paramRow.range.has_value() != (paramRow.write == WriteValueKind::Integer) ||
        (paramRow.range && paramRow.range->min > paramRow.range->max)) {
        return false;
    }
    // A parameter that is read back on its own and also written travels the
    // same way both ways: the module keeps one value for it.
    if (paramRow.answered() && paramRow.write != WriteValueKind::NeverWritten &&
        !sameEncoding(paramRow.write, paramRow.report)) {
        return false;
    }
    // Each parameter is written, read, or both.
    return paramRow.answered() || paramRow.write != WriteValueKind::NeverWritten;
}

constexpr bool everyRowIsConsistent() {
    for (const ParamSpec& paramRow : kParamSpecs) {
        if (!rowIsConsistent(paramRow)) {
            return false;
        }
    }
    return true;
}

static_assert(everyRowIsConsistent(), "a row of kParamSpecs contradicts itself");

}  // namespace
}  // namespace voltrix
