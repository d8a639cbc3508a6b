// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/module_choice.h"

#include <QStringList>

namespace voltrix {
namespace {

struct Prefix {
    ModuleSelector::Kind kind;
    QLatin1String text;
};
// This order is the one in which parseModuleSelector() tests prefixes and text() searches them;
// the Node kind is written "path:".
constexpr Prefix kPrefixes[] = {
    {ModuleSelector::Kind::Serial, QLatin1String("serial:")},
    {ModuleSelector::Kind::Port, QLatin1String("port:")},
    {ModuleSelector::Kind::Node, QLatin1String("path:")},
};

// The hidapi path stands in when the system gives no node, so "path:" can still name such a
// module.
QString node(const HidDeviceInfo& module) {
    return QString::fromStdString(module.node.empty() ? module.path : module.node);
}

// The final false covers an enum value outside the three listed kinds.
bool fits(const ModuleSelector& selector, const HidDeviceInfo& module) {
    switch (selector.kind) {
    case ModuleSelector::Kind::Serial:
        return module.serialNumber == selector.value;
    case ModuleSelector::Kind::Port:
        return QString::fromStdString(module.portPath) == selector.value;
    case ModuleSelector::Kind::Node:
        return node(module) == selector.value;
    }
    return false;
}

QString described(const std::vector<HidDeviceInfo>& modules, const std::vector<std::size_t>& which) {
    QStringList parts;
    for (const std::size_t i : which) {
        parts.push_back(describeModule(modules[i]));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace

// Each listed kind finds its prefix, for example Port with "1-1.4" gives "port:1-1.4"; the bare
// value is only a fallback.
QString ModuleSelector::text() const {
    for (const Prefix& prefix : kPrefixes) {
        if (prefix.kind == kind) {
            return prefix.text + value;
        }
    }
    return value;
}

std::variant<ModuleSelector, QString> parseModuleSelector(const QString& text) {
    // Text without a known prefix is a serial number as written; the prefixes do not overlap, so
    // at most one of them replaces it.
    ModuleSelector selector{ModuleSelector::Kind::Serial, text};
    for (const Prefix& prefix : kPrefixes) {
        if (text.startsWith(prefix.text)) {
            selector = {prefix.kind, text.mid(prefix.text.size())};
        }
    }
    // An empty string, or a prefix with nothing after it such as "port:", leaves the value empty
    // and is refused.
    if (selector.value.isEmpty()) {
        return QStringLiteral("--module takes serial:SERIAL (or SERIAL alone), port:PORT or "
                              "path:NODE, not '%1'")
            .arg(text);
    }
    return selector;
}

QString describeModule(const HidDeviceInfo& module) {
    QStringList parts;
    // Example: serial "AB 12", port "1-1.4", node "/dev/hidraw3" give "serial 'AB 12', port 1-1.4,
    // /dev/hidraw3"; the node part is always present, falling back to the path.
    parts.push_back(module.serialNumber.isEmpty()
                        ? QStringLiteral("no serial number")
                        : QStringLiteral("serial '%1'").arg(module.serialNumber));
    if (!module.portPath.empty()) {
        parts.push_back(QStringLiteral("port %1").arg(QString::fromStdString(module.portPath)));
    }
    parts.push_back(node(module));
    return parts.join(QStringLiteral(", "));
}

QString describeHolder(const DeviceHolder& holder) {
    QString text = QStringLiteral("process %1").arg(holder.pid);
    if (!holder.command.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(holder.command);
    }
    if (!holder.unit.isEmpty()) {
        text += QStringLiteral(", unit %1").arg(holder.unit);
    }
    return text;
}

ModuleChoice chooseModule(const std::optional<ModuleSelector>& selector,
                          const std::vector<HidDeviceInfo>& modules) {
    // Without a selector every module fits, so the cases below are decided only by how many fit.
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (!selector || fits(*selector, modules[i])) {
            fitting.push_back(i);
        }
    }
    if (fitting.size() == 1) {
        return {fitting.front(), {}};
    }
    if (fitting.empty()) {
        // No module fitting gives no index and no refusal, the same result as an empty list.
        return {};
    }
    if (!selector) {
        return {std::nullopt,
                QStringLiteral("%1 modules are plugged in: name one with --module (%2)")
                    .arg(fitting.size())
                    .arg(described(modules, fitting))};
    }
    // Example: two modules both with serial "A" and --module A give "2 modules share the serial
    // number 'A'" and point to port: instead.
    if (selector->kind == ModuleSelector::Kind::Serial) {
        return {std::nullopt, QStringLiteral("%1 modules share the serial number '%2': name one "
                                             "by its port with --module port:PORT (%3)")
                                  .arg(fitting.size())
                                  .arg(selector->value, described(modules, fitting))};
    }
    // Port and Node selectors that fit several modules land here, echoing the selector as text()
    // writes it.
    return {std::nullopt, QStringLiteral("%1 modules fit --module %2 (%3)")
                              .arg(fitting.size())
                              .arg(selector->text(), described(modules, fitting))};
}

QString moduleName(const QString& alias, const HidDeviceInfo* module,
                   const std::optional<ModuleSelector>& selector) {
    if (!alias.isEmpty()) {
        return alias;
    }
    if (module != nullptr) {
        if (!module->serialNumber.isEmpty()) {
            return module->serialNumber;
        }
        if (!module->portPath.empty()) {
            return QString::fromStdString(module->portPath);
        }
        return node(*module);
    }
    // With neither alias nor module, the selector's value alone, without its prefix, or an empty
    // string when there is no selector.
    return selector ? selector->value : QString();
}

}  // namespace voltrix
