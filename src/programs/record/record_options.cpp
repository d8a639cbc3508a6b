// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/record_options.h"

#include <array>
#include <cmath>
#include <string_view>

#include <QRegularExpression>

#include <QCommandLineParser>

#include "engine/mqtt/broker_options.h"
#include "engine/text/name_placeholders.h"
#include "engine/text/program_version.h"

namespace voltrix {
namespace {

// Only the opening of --help; exitCodesText is appended after a blank line.
const char* const kDescription =
    "Logs the measurements of the VOLTRIX module to its measurement file, without a window.\n"
    "The columns, decimals and counter divisor come from the settings file the window uses\n"
    "(voltrix-pc --help names it), or from the one --config names; it is never written.\n"
    "\n"
    "Broker URLs: mqtt://[user@]host[:port]/prefix, or mqtts://... over TLS (the system's\n"
    "certificate authorities, or --ca-file). The password comes from --password-file or\n"
    "the environment variable VOLTRIX_MQTT_PASSWORD, never from the command line. The\n"
    "topics under the prefix (status, module, meta, values, lines) are in the manual page.";

// The suffixes of a span or a size, written in any case: "10s", "1.5h",
// "2GB", "500MiB".
struct Unit {
    // Compared with the typed letters in any case, so "10S" equals "10s". Also "10M" is ten
    // minutes, not megabytes, which only "MB" or "MiB" name.
    const char* suffix;
    double factor;
    bool isSize;
};
// Decimal suffixes count powers of 1000 and the i-forms powers of 1024: "2GB" is 2,000,000,000
// bytes and "500MiB" is 524,288,000. Spans count seconds, so "1d" is 86,400.
constexpr std::array kUnits{
    Unit{"s", 1, false},      Unit{"m", 60, false},         Unit{"h", 3600, false},
    Unit{"d", 86400, false},  Unit{"KB", 1e3, true},        Unit{"MB", 1e6, true},
    Unit{"GB", 1e9, true},    Unit{"TB", 1e12, true},       Unit{"KiB", 1024.0, true},
    Unit{"MiB", 1048576.0, true}, Unit{"GiB", 1073741824.0, true},
    Unit{"TiB", 1099511627776.0, true},
};

// Suffixes of one kind in table order, for help and error texts: spans give "s, m, h, d".
QString unitList(bool sizes) {
    QStringList suffixes;
    for (const Unit& unit : kUnits) {
        if (unit.isSize == sizes) {
            suffixes.push_back(QLatin1String(unit.suffix));
        }
    }
    return suffixes.join(QStringLiteral(", "));
}

// value is seconds for a span and bytes for a size; isSize says which.
struct Quantity {
    double value = 0;
    bool isSize = false;
};

// A number followed by one of kUnits, or nothing.
std::optional<Quantity> quantity(const QString& text) {
    // A plain unsigned number with an optional fraction, then letters, with no space or sign.
    // "1.5h" matches; "1.5 h", "-2s", ".5h" and "1e3s" do not.
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)([A-Za-z]+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The first suffix equal to the letters, ignoring case, wins. Letters that name no unit, such
    // as "10x", give nothing.
    for (const Unit& unit : kUnits) {
        if (match.captured(2).compare(QLatin1String(unit.suffix), Qt::CaseInsensitive) == 0) {
            // For "1.5h" this gives 1.5 * 3600 = 5400 seconds.
            return Quantity{match.captured(1).toDouble() * unit.factor, unit.isSize};
        }
    }
    return std::nullopt;
}

// The most bytes a size may name: far beyond any disk, and safe to count in.
constexpr double kMaxBytes = 1e18;

// A span or a size, each checked against its own bounds; only the matching one of bytes and
// duration is set here.
std::optional<SplitLimit> splitLimit(const QString& text) {
    const std::optional<Quantity> amount = quantity(text);
    SplitLimit limit;
    if (!amount) {
        return std::nullopt;
    }
    if (amount->isSize) {
        // Sizes below kMinSplitBytes or above kMaxBytes are refused. The upper bound also keeps
        // the cast to uint64 in range, since 1e18 is below 2^64.
        if (amount->value < static_cast<double>(kMinSplitBytes) || amount->value > kMaxBytes) {
            return std::nullopt;
        }
        limit.bytes = static_cast<std::uint64_t>(amount->value);
    } else {
        if (amount->value < kMinSplitSeconds || amount->value > kMaxSeconds) {
            return std::nullopt;
        }
        // Rounded to whole milliseconds: "1.5h" becomes 5,400,000 ms.
        limit.duration = std::chrono::milliseconds(std::llround(amount->value * 1000));
    }
    return limit;
}

// The exit codes as kRecordExits has them, each meaning wrapped under its
// code.
QString exitCodesText() {
    // Meaning text is wrapped so no line passes 88 columns where its words allow.
    constexpr qsizetype kWidth = 88;
    const QString indent(6, QLatin1Char(' '));
    QString text = QStringLiteral("Exit codes (the manual page says more):");
    for (const RecordExitRow& row : kRecordExits) {
        // Two spaces and the code left-aligned in four columns make six columns, matching the
        // continuation indent, so wrapped text lines up under its first word: code 2 gives "  2
        // " and then the meaning.
        QString line = QStringLiteral("  %1").arg(static_cast<int>(row.code), -4);
        const QStringList words = QString::fromLatin1(row.meaning).split(QLatin1Char(' '));
        for (qsizetype i = 0; i < words.size(); ++i) {
            // A word that would push the line past kWidth flushes it and starts a new line at the
            // indent. The first word always joins the code's line.
            if (i > 0 && line.size() + 1 + words[i].size() > kWidth) {
                text += QLatin1Char('\n') + line;
                line = indent;
            } else if (i > 0) {
                line += QLatin1Char(' ');
            }
            line += words[i];
        }
        // The last line of each meaning is flushed after its words.
        text += QLatin1Char('\n') + line;
    }
    return text;
}

// "Default: VALUE." of `option`, from kRecordDefaults.
QString defaultText(std::string_view option) {
    // Looked up by the full option name with its dashes, as sizeOption passes "--min-free". An
    // option with no row gives an empty string.
    for (const RecordDefault& row : kRecordDefaults) {
        if (option == row.option) {
            return QStringLiteral("Default: %1.").arg(QLatin1String(row.value));
        }
    }
    return {};
}

// An option that takes a SIZE: `text` names the units as %1, and the
// option's default from the table follows it.
QCommandLineOption sizeOption(const char* name, const char* text) {
    const QString option = QString::fromLatin1(name);
    // The help reads the text with the size suffixes put in for %1, then a space, then the
    // option's "Default: ..." sentence.
    return QCommandLineOption(
        option,
        QString::fromLatin1(text).arg(unitList(true)) + QLatin1Char(' ') +
            defaultText(("--" + option).toStdString()),
        QStringLiteral("SIZE"));
}

// Every usage error carries the program's prefix and a pointer to --help, and ends with
// RecordExit::Usage.
PrintAndExit usageError(const QString& message) {
    return {QStringLiteral("voltrix-record: ") + message +
                QStringLiteral("\nTry 'voltrix-record --help' for more information."),
            RecordExit::Usage};
}

// A positive number of seconds up to kMaxSeconds, or nothing.
std::optional<double> seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0 || value > kMaxSeconds) {
        return std::nullopt;
    }
    return value;
}

PrintAndExit notSeconds(const char* option, const QString& value) {
    // kMaxSeconds is printed with no decimals.
    return usageError(QStringLiteral("%1 takes a positive number of seconds up to %2, not '%3'")
                          .arg(QLatin1String(option))
                          .arg(kMaxSeconds, 0, 'f', 0)
                          .arg(value));
}

}  // namespace

// Nothing here prints or exits: help, version and every problem come back as PrintAndExit, and
// main picks the stream and code. Some checks read fields set by earlier ones: --keep reads
// options.split, and --publish-queue reads options.publish. Those blocks must stay after the split
// block and the broker check.
RecordCommand parseRecordOptions(const QStringList& arguments,
                                 const std::optional<QString>& passwordVariable) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription) + QStringLiteral("\n\n") +
                                     exitCodesText());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to FILE instead of the settings' FileName; - is standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption duration(
        QStringLiteral("duration"),
        QStringLiteral("Stop after SECONDS (at most %1).").arg(kMaxSeconds, 0, 'f', 0),
        QStringLiteral("SECONDS"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Stop after REPORTS measurement lines."),
                                   QStringLiteral("REPORTS"));
    const QCommandLineOption wait(
        QStringLiteral("wait"),
        QStringLiteral("Give up when no module is connected within SECONDS (at most %1; "
                       "default: wait on).")
            .arg(kMaxSeconds, 0, 'f', 0),
        QStringLiteral("SECONDS"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Read the settings from FILE instead of the window's config.ini."),
        QStringLiteral("FILE"));
    const QCommandLineOption useVirtual(QStringLiteral("virtual"),
                                        QStringLiteral("Record from the virtual module."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print nothing but errors."));
    const QCommandLineOption split(
        QStringLiteral("split"),
        QStringLiteral("Start a new file, at a line's end, when the current one spans DURATION "
                       "(a number and %1: 10s, 1h, 1d) or holds SIZE (a number and %2: 2GB, "
                       "500MiB). Each file is named from FILE and the local time its first line "
                       "is written, with its offset from UTC: bench.csv gives "
                       "bench_2026-12-11T06-00-00+0100.csv.")
            .arg(unitList(false), unitList(true)),
        QStringLiteral("DURATION|SIZE"));
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("With --split, delete the oldest files of the recording (its name and "
                       "folder) beyond the newest N when a new file starts, this run's files "
                       "counting as the newest; each deletion is told (default: delete "
                       "nothing)."),
        QStringLiteral("N"));
    const QCommandLineOption minFree = sizeOption(
        "min-free", "End the recording, its file complete, when the free space on the disk of "
                    "the file falls below SIZE (a number and %1, or 0 for never). Checked every "
                    "second and at each new file.");
    const QCommandLineOption publish(
        QStringLiteral("publish"),
        QStringLiteral("While recording, publish the lines, the values and the status to the "
                       "MQTT broker at URL, under its prefix (default: %1).")
            .arg(QLatin1StringView(kDefaultTopicPrefix)),
        QStringLiteral("URL"));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Record the lines another voltrix-record publishes under URL's prefix, "
                       "instead of a module: an archive of it. The broker keeps them while "
                       "this program or the broker is briefly away."),
        QStringLiteral("URL"));
    const QCommandLineOption publishQueue = sizeOption(
        "publish-queue", "Keep up to SIZE (%1) of lines for the broker while it is away; "
                         "batches beyond it are dropped and counted.");
    const QCommandLineOption module(
        QStringLiteral("module"),
        QStringLiteral("Record only the module named by MODULE, and after a replug that module again: "
                       "serial:SERIAL (or SERIAL alone), port:PORT (its USB port, as "
                       "--list-modules shows it) or path:NODE. Needed when several modules are "
                       "plugged in. A module another program holds ends the recording (69) "
                       "unless --wait is given, which waits for it."),
        QStringLiteral("MODULE"));
    const QCommandLineOption alias(
        QStringLiteral("alias"),
        QStringLiteral("Call the module NAME in {module} (default: its serial number, else its "
                       "port). --output and the topic prefix take the placeholders {module}, "
                       "{serial} and {host}."),
        QStringLiteral("NAME"));
    const QCommandLineOption listModules(
        QStringLiteral("list-modules"),
        QStringLiteral("List the modules plugged in, one a line: serial number, port, node, "
                       "firmware, whether this user may open it, and who holds it; then exit."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --list-modules, as JSON."));
    parser.addOptions({output, duration, count, wait, config, useVirtual, quiet, split, keep,
                       minFree, publish, from});
    // Given the parser after the first group of options and before the second. Its check below
    // turns the chosen URL and password into BrokerOptions or a problem text.
    const BrokerCommandLine brokerOptions(parser);
    parser.addOptions({publishQueue, module, alias, listModules, json});

    // parse, unlike process, neither prints nor exits, so a bad option becomes a usage error
    // returned like the others.
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    // Help and version come before every later check, so "--help --json" prints help rather than
    // refusing --json.
    if (parser.isSet(help)) {
        return PrintAndExit{parser.helpText(), RecordExit::Done};
    }
    if (parser.isSet(version)) {
        return PrintAndExit{QStringLiteral("voltrix-record ") + QLatin1String(kProgramVersion),
                            RecordExit::Done};
    }
    // Positional arguments are refused, naming only the first.
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("unexpected argument '%1'")
                              .arg(parser.positionalArguments().constFirst()));
    }

    RecordOptions options;
    options.output = parser.value(output);
    // value is empty both when --output is absent and when it is given empty, so isSet tells the
    // two apart. "-o ''" is an error, while no -o leaves output empty for the settings' FileName.
    if (parser.isSet(output) && options.output.isEmpty()) {
        return usageError(QStringLiteral("--output needs a file name"));
    }
    if (const std::optional<QString> problem = placeholderProblem(options.output)) {
        return usageError(QStringLiteral("--output: ") + *problem);
    }
    if (parser.isSet(module)) {
        std::variant<ModuleSelector, QString> selector = parseModuleSelector(parser.value(module));
        if (const auto* problem = std::get_if<QString>(&selector)) {
            return usageError(*problem);
        }
        options.module = std::get<ModuleSelector>(std::move(selector));
    }
    options.alias = parser.value(alias);
    if (parser.isSet(alias) && options.alias.isEmpty()) {
        return usageError(QStringLiteral("--alias needs a name"));
    }
    options.listModules = parser.isSet(listModules);
    options.json = parser.isSet(json);
    // --json without --list-modules is refused rather than ignored.
    if (options.json && !options.listModules) {
        return usageError(QStringLiteral("--json needs --list-modules"));
    }
    // options.module is already parsed here, so a valid --module with --from is refused; an
    // invalid one has already failed with its own problem text.
    if (parser.isSet(from) && (options.module || parser.isSet(alias))) {
        return usageError(QStringLiteral("--from records no module: it takes neither --module "
                                         "nor --alias"));
    }
    options.config = parser.value(config);
    if (parser.isSet(config) && options.config.isEmpty()) {
        return usageError(QStringLiteral("--config needs a file name"));
    }
    if (parser.isSet(duration)) {
        // Takes a plain number: "--duration 90" gives 90 seconds, while "--duration 1h" is refused
        // because no unit is read here.
        options.durationSeconds = seconds(parser.value(duration));
        if (!options.durationSeconds) {
            return notSeconds("--duration", parser.value(duration));
        }
    }
    if (parser.isSet(wait)) {
        options.waitSeconds = seconds(parser.value(wait));
        if (!options.waitSeconds) {
            return notSeconds("--wait", parser.value(wait));
        }
    }
    if (parser.isSet(count)) {
        bool ok = false;
        const qulonglong reports = parser.value(count).toULongLong(&ok);
        // "0" is refused as no reports at all; text that is not a whole number fails the
        // conversion.
        if (!ok || reports == 0) {
            return usageError(QStringLiteral("--count takes a positive whole number, not '%1'")
                                  .arg(parser.value(count)));
        }
        options.count = reports;
    }
    if (parser.isSet(split)) {
        // The same quantity form as the units table, then the split bounds: "10s", "1h" or "2GB"
        // pass, while a bare "3600" has no unit and is refused.
        const std::optional<SplitLimit> limit = splitLimit(parser.value(split));
        if (!limit) {
            return usageError(
                QStringLiteral("--split takes a span of at least 1s (%1) or a size of at least "
                               "1KB (%2), not '%3'")
                    .arg(unitList(false), unitList(true), parser.value(split)));
        }
        options.split = *limit;
    }
    if (parser.isSet(keep)) {
        bool ok = false;
        const qulonglong files = parser.value(keep).toULongLong(&ok);
        // Bounded to 1 through 1,000,000 files.
        if (!ok || files == 0 || files > 1000000) {
            return usageError(QStringLiteral("--keep takes a whole number of files from 1 to "
                                             "1000000, not '%1'")
                                  .arg(parser.value(keep)));
        }
        // Relies on the --split block above having already filled options.split.
        if (!options.split.any()) {
            return usageError(QStringLiteral("--keep needs --split"));
        }
        options.keep = static_cast<std::size_t>(files);
    }
    if (parser.isSet(minFree)) {
        const std::optional<Quantity> amount = quantity(parser.value(minFree));
        // "0" is tested apart, because the quantity form needs a unit and would refuse a bare
        // zero. "0KB" also passes, as a size of zero bytes.
        if (parser.value(minFree) == QStringLiteral("0")) {
            options.minFreeBytes = 0;
        } else if (amount && amount->isSize && amount->value <= kMaxBytes) {
            options.minFreeBytes = static_cast<std::uint64_t>(amount->value);
        } else {
            return usageError(QStringLiteral("--min-free takes a size (%1) or 0, not '%2'")
                                  .arg(unitList(true), parser.value(minFree)));
        }
    }
    options.useVirtual = parser.isSet(useVirtual);
    options.quiet = parser.isSet(quiet);
    // Checked after useVirtual is read; together with the --module and --alias check above, it
    // covers every option --from excludes.
    if (parser.isSet(from) && (parser.isSet(publish) || options.useVirtual)) {
        return usageError(QStringLiteral("--from records no module: it takes neither --publish "
                                         "nor --virtual"));
    }
    const bool archive = parser.isSet(from);
    std::optional<QString> url;
    // The check above refuses --from with --publish, so at most one URL reaches this point. url
    // stays empty when neither option is given.
    if (archive || parser.isSet(publish)) {
        url = parser.value(archive ? from : publish);
    }
    // The archive's URL names the recorder it takes the lines of.
    std::variant<std::optional<BrokerOptions>, QString> checked = brokerOptions.check(
        url, archive ? QString() : QString::fromLatin1(kDefaultTopicPrefix), passwordVariable,
        QStringLiteral("--publish URL or --from URL"));
    // The problem text from check is passed on unchanged as a usage error.
    if (const auto* problem = std::get_if<QString>(&checked)) {
        return usageError(*problem);
    }
    // An empty optional means no URL was given; then from, publish, caFile and password keep their
    // defaults.
    if (std::optional<BrokerOptions>& broker = std::get<std::optional<BrokerOptions>>(checked)) {
        // The prefix takes the same placeholders as --output, so it gets the same check.
        if (const std::optional<QString> problem = placeholderProblem(broker->url.prefix)) {
            return usageError(QStringLiteral("the topic prefix: ") + *problem);
        }
        (archive ? options.from : options.publish) = broker->url;
        // caFile and password are taken whichever of the two URLs was given.
        options.caFile = std::move(broker->caFile);
        options.password = std::move(broker->password);
    }
    if (parser.isSet(publishQueue)) {
        const std::optional<Quantity> amount = quantity(parser.value(publishQueue));
        // Needs options.publish, set just above. "--publish-queue 64MB" without --publish is
        // refused, and sizes must lie between 1e6 and 1e12 bytes, so "999KB" is refused while
        // "1MiB" (1,048,576 bytes) passes.
        if (!options.publish || !amount || !amount->isSize || amount->value < 1e6 ||
            amount->value > 1e12) {
            return usageError(QStringLiteral("--publish-queue takes a size of 1MB to 1TB (%1) "
                                             "with --publish, not '%2'")
                                  .arg(unitList(true), parser.value(publishQueue)));
        }
        options.publishQueueBytes = static_cast<std::size_t>(amount->value);
    }
    // Returning options yields the RecordOptions side of RecordCommand.
    return options;
}

}  // namespace voltrix
