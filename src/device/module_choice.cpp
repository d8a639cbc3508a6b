// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/module_choice.h"

#include <QStringList>

namespace voltrix {
namespace {

struct Prefix {
    ModuleSpec::Kind kind;
    QLatin1String text;
};
constexpr Prefix kPrefixes[] = {
    {ModuleSpec::Kind::Serial, QLatin1String("serial:")},
    {ModuleSpec::Kind::Port, QLatin1String("port:")},
    {ModuleSpec::Kind::Node, QLatin1String("path:")},
};

QString node(const HidDeviceInfo& module) {
    return QString::fromStdString(module.node.empty() ? module.path : module.node);
}

bool fits(const ModuleSpec& spec, const HidDeviceInfo& module) {
    switch (spec.kind) {
    case ModuleSpec::Kind::Serial:
        return module.serialNumber == spec.value;
    case ModuleSpec::Kind::Port:
        return QString::fromStdString(module.portPath) == spec.value;
    case ModuleSpec::Kind::Node:
        return node(module) == spec.value;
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

QString ModuleSpec::text() const {
    for (const Prefix& prefix : kPrefixes) {
        if (prefix.kind == kind) {
            return prefix.text + value;
        }
    }
    return value;
}

std::variant<ModuleSpec, QString> parseModuleSpec(const QString& text) {
    ModuleSpec spec{ModuleSpec::Kind::Serial, text};
    for (const Prefix& prefix : kPrefixes) {
        if (text.startsWith(prefix.text)) {
            spec = {prefix.kind, text.mid(prefix.text.size())};
        }
    }
    if (spec.value.isEmpty()) {
        return QStringLiteral("--module takes serial:SERIAL (or SERIAL alone), port:PORT or "
                              "path:NODE, not '%1'")
            .arg(text);
    }
    return spec;
}

QString describeModule(const HidDeviceInfo& module) {
    QStringList parts;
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

ModuleChoice chooseModule(const std::optional<ModuleSpec>& spec,
                          const std::vector<HidDeviceInfo>& modules) {
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (!spec || fits(*spec, modules[i])) {
            fitting.push_back(i);
        }
    }
    if (fitting.size() == 1) {
        return {fitting.front(), {}};
    }
    if (fitting.empty()) {
        return {};
    }
    if (!spec) {
        return {std::nullopt,
                QStringLiteral("%1 modules are plugged in: name one with --module (%2)")
                    .arg(fitting.size())
                    .arg(described(modules, fitting))};
    }
    if (spec->kind == ModuleSpec::Kind::Serial) {
        return {std::nullopt, QStringLiteral("%1 modules share the serial number '%2': name one "
                                             "by its port with --module port:PORT (%3)")
                                  .arg(fitting.size())
                                  .arg(spec->value, described(modules, fitting))};
    }
    return {std::nullopt, QStringLiteral("%1 modules fit --module %2 (%3)")
                              .arg(fitting.size())
                              .arg(spec->text(), described(modules, fitting))};
}

QString moduleName(const QString& alias, const HidDeviceInfo* module,
                   const std::optional<ModuleSpec>& spec) {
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
    return spec ? spec->value : QString();
}

}  // namespace voltrix
