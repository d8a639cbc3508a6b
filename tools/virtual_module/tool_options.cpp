// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/tool_options.h"

#include <algorithm>
#include <utility>

#include <QCommandLineParser>

#include "device/virtual/virtual_hid_backend.h"
#include "engine/text/program_version.h"

namespace voltrix {
namespace {

// The --interval upper bound, one minute.
constexpr int kMaxIntervalMs = 60000;

// Hexadecimal with or without 0x, as IDs are usually written.
std::optional<std::uint16_t> parseId(QString text) {
    // "0x1A2B" and "1a2b" both become 0x1A2B, that is 6699. Only one prefix is removed, so
    // "0x0x12" is refused by the digit check below.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // toUInt takes a sign and blanks; an ID is bare digits.
    const bool bare = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    // "10000" parses to 65536 and is refused, since an ID has 16 bits.
    if (!ok || !bare || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::chrono::milliseconds> parseInterval(const QString& text) {
    bool ok = false;
    // Accepts plain decimal milliseconds only: "250" gives 250 ms, while "0", "+5" and "60001" are
    // refused.
    const int value = text.toInt(&ok);
    const bool bare = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                     [](QChar c) { return c.isDigit(); });
    if (!ok || !bare || value < 1 || value > kMaxIntervalMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

QString hex(std::uint16_t id) {
    // Four uppercase hexadecimal digits with leading zeros, for the help text's defaults: 0x1a is
    // shown as "001A".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Returns exactly one of three things: text to print (help or version), an error, or the options.
// The first failing check ends the parse with its message.
ToolOptionsResult parseToolOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the virtual VOLTRIX module as a kernel HID device through /dev/uhid until\n"
        "Ctrl-C or SIGTERM unplugs it."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption vendor(
        QStringLiteral("vendor-id"),
        QStringLiteral("Vendor ID, hexadecimal (default %1).").arg(hex(VirtualHidBackend::kModuleVendorId)),
        QStringLiteral("ID"));
    const QCommandLineOption product(
        QStringLiteral("product-id"),
        QStringLiteral("Product ID, hexadecimal (default %1).")
            .arg(hex(VirtualHidBackend::kModuleProductId)),
        QStringLiteral("ID"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Send a measurement report every MS milliseconds (1 to %1) instead of "
                       "at the module's report interval.")
            .arg(kMaxIntervalMs),
        QStringLiteral("MS"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Print every output report received to "
                                                 "standard output; with several modules, "
                                                 "each line after the module's number."));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("Run N modules (1 to %1), numbered from 0, each its own device with its "
                       "own serial number and signal pattern (default: 1, or as many as "
                       "--serial gives).")
            .arg(kMaxModules),
        QStringLiteral("N"));
    const QCommandLineOption serial(
        QStringLiteral("serial"),
        QStringLiteral("The serial number of the next module, the first one first: any text "
                       "of up to %1 bytes, empty for none (default: VIRTUAL for module 0, "
                       "VIRTUAL-N for module N).")
            .arg(kMaxSerialBytes),
        QStringLiteral("TEXT"));
    const QCommandLineOption timeline(
        QStringLiteral("timeline"),
        QStringLiteral("Plug and unplug the modules at given times: events [N@]SECONDS:plug "
                       "or [N@]SECONDS:unplug, separated by blanks or commas, SECONDS from "
                       "the start, N a module's number (without it, every module's). A "
                       "module starts unplugged when its first event plugs it. Example: "
                       "\"0:plug 2:unplug 2.3:plug 1@5:unplug\"."),
        QStringLiteral("EVENTS"));
    parser.addOptions({vendor, product, interval, echo, count, serial, timeline});

    ToolOptionsResult result;
    const auto fail = [&result](const QString& message) {
        result.error = message.toStdString();
        return result;
    };
    // QCommandLineParser treats the first entry as the program name, so a name is put before the
    // arguments, which arrive without one.
    if (!parser.parse(QStringList{QStringLiteral("voltrix-virtual-module")} + arguments)) {
        return fail(parser.errorText());
    }
    // Help and version win over positional arguments and over bad values for other options, since
    // those are only checked further down.
    if (parser.isSet(help)) {
        result.text = parser.helpText().toStdString();
        return result;
    }
    if (parser.isSet(version)) {
        result.text = std::string("voltrix-virtual-module ") + kProgramVersion + "\n";
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("unexpected argument '%1'")
                        .arg(parser.positionalArguments().constFirst()));
    }

    ToolOptions options;
    options.vendorId = VirtualHidBackend::kModuleVendorId;
    options.productId = VirtualHidBackend::kModuleProductId;
    // Both IDs share one parse and one message. Each pair points at its option and at the field it
    // fills, and an option that is not given keeps the default set just above.
    for (const auto& [option, id] : {std::pair{&vendor, &options.vendorId},
                                     std::pair{&product, &options.productId}}) {
        if (parser.isSet(*option)) {
            const std::optional<std::uint16_t> parsed = parseId(parser.value(*option));
            if (!parsed) {
                // names().constFirst() is the long name, so the message reads "--vendor-id takes
                // …" or "--product-id takes …".
                return fail(QStringLiteral("--%1 takes a hexadecimal number up to FFFF, not '%2'")
                                .arg(option->names().constFirst(), parser.value(*option)));
            }
            *id = *parsed;
        }
    }
    if (parser.isSet(interval)) {
        options.interval = parseInterval(parser.value(interval));
        if (!options.interval) {
            return fail(QStringLiteral("--interval takes milliseconds from 1 to %1, not '%2'")
                            .arg(kMaxIntervalMs)
                            .arg(parser.value(interval)));
        }
    }
    options.echo = parser.isSet(echo);

    const QStringList serials = parser.values(serial);
    // Without --count, there is one module for each --serial given, and at least one: three
    // --serial options make three modules.
    std::uint32_t modules = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(serials.size()));
    if (parser.isSet(count)) {
        const QString text = parser.value(count);
        bool ok = false;
        const uint value = text.toUInt(&ok);
        const bool bare = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                         [](QChar c) { return c.isDigit(); });
        if (!ok || !bare || value < 1 || value > kMaxModules) {
            return fail(QStringLiteral("--count takes a number of modules from 1 to %1, not '%2'")
                            .arg(kMaxModules)
                            .arg(text));
        }
        // --count may exceed the serials given, and the extra modules then take default serials.
        // It may not be smaller: "--count 1" with two --serial options is refused.
        if (value < static_cast<uint>(serials.size())) {
            return fail(QStringLiteral("--serial is given %1 times for %2 modules")
                            .arg(serials.size())
                            .arg(value));
        }
        modules = value;
    }
    for (std::uint32_t module = 0; module < modules; ++module) {
        // Serials are assigned in the order given, module 0 first. The limit is counted in UTF-8
        // bytes, not characters, so a non-ASCII serial reaches it sooner.
        const QByteArray bytes = module < serials.size()
                                     ? serials[module].toUtf8()
                                     : VirtualHidBackend::defaultSerialNumber(module).toUtf8();
        if (static_cast<std::size_t>(bytes.size()) > kMaxSerialBytes) {
            return fail(QStringLiteral("--serial takes at most %1 bytes, not the %2 of '%3'")
                            .arg(kMaxSerialBytes)
                            .arg(bytes.size())
                            .arg(serials[module]));
        }
        options.serials.push_back(bytes.toStdString());
    }
    // The timeline is built only after the module count is final, because parse checks each N@
    // against that count. Without --timeline, every module stays plugged from the start.
    options.timeline = PlugTimeline(modules);
    if (parser.isSet(timeline)) {
        PlugTimelineResult parsed = PlugTimeline::parse(parser.value(timeline), modules);
        if (!parsed.timeline) {
            return fail(QString::fromStdString(parsed.error));
        }
        options.timeline = std::move(*parsed.timeline);
    }
    result.options = options;
    return result;
}

}  // namespace voltrix
