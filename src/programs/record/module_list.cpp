// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/module_list.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include "engine/parameters/parameters.h"
#include "engine/text/printable_text.h"
#include "session/device_link.h"
#include "session/measurement_session.h"

namespace voltrix {
namespace {

// The session connects the module and asks for its firmware version at once
// (DeviceLink); the answer is waited for here.
QString askFirmware(HidBackend& backend, const HidDeviceInfo& device,
                    std::chrono::milliseconds answerTime) {
    SessionOptions options;
    // A node selector names exactly this device, falling back to its path when the system gives no
    // node, so the session connects this module and not another one plugged in.
    options.module = ModuleSelector{ModuleSelector::Kind::Node,
                                QString::fromStdString(device.node.empty() ? device.path : device.node)};
    MeasurementSession session(backend, options);
    QString firmware;
    QEventLoop loop;
    // The loop is the connection's context, so the handler is disconnected when the loop is
    // destroyed at return. Reports of any other parameter are ignored and leave the loop running.
    QObject::connect(&session, &MeasurementSession::parameterReport, &loop,
                     [&](const LastReport& report) {
                         if (report[kParamReportIdByte] ==
                             static_cast<std::uint8_t>(ParamId::FirmwareVersion)) {
                             firmware = decodeFirmwareVersion(report);
                             loop.quit();
                         }
                     });
    // Whichever comes first, the firmware answer or this timeout, quits the loop. On timeout,
    // firmware stays empty; the timer's context is also the loop, so a timer still pending after
    // an answer dies with it.
    QTimer::singleShot(answerTime, &loop, &QEventLoop::quit);
    // Started only after the answer handler and the timer are in place, so a report arriving
    // during start is still seen.
    session.start();
    loop.exec();
    // The session is shut down whether or not the module answered.
    session.shutdown();
    return firmware;
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString shown(const QString& text) {
    return printableText(text.toStdString());
}

}  // namespace

// Asking takes up to answerTime per module. With the default of one second, three free modules
// that never answer cost about three seconds.
std::vector<ListedModule> listModules(HidBackend& backend, std::chrono::milliseconds answerTime) {
    std::vector<ListedModule> modules;
    for (const HidDeviceInfo& device : backend.enumerate()) {
        if (!isModuleDevice(device)) {
            continue;
        }
        ListedModule module{device, {}, backend.holder(device.path)};
        // Held modules, and those this user cannot open for reading and writing, are not asked.
        // Their firmware stays empty and shows as "-".
        if (!module.holder && device.readWriteAccess) {
            module.firmware = askFirmware(backend, device, answerTime);
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

// The serial is shown in single quotes, or as a bare "-" when empty. The node column falls back to
// the path, as askFirmware's selector does, and serial and firmware both go through printableText.
QString moduleListText(const std::vector<ListedModule>& modules) {
    QStringList lines;
    for (const ListedModule& module : modules) {
        const HidDeviceInfo& device = module.device;
        lines.push_back(
            QStringLiteral("serial %1  port %2  node %3  firmware %4  access %5  %6")
                .arg(device.serialNumber.isEmpty() ? QStringLiteral("-")
                                                   : QStringLiteral("'%1'").arg(shown(device.serialNumber)),
                     orDash(QString::fromStdString(device.portPath)),
                     QString::fromStdString(device.node.empty() ? device.path : device.node),
                     orDash(shown(module.firmware)),
                     device.readWriteAccess ? QStringLiteral("yes") : QStringLiteral("no"),
                     module.holder ? QStringLiteral("held by ") + describeHolder(*module.holder)
                                   : QStringLiteral("free")));
    }
    // Lines are joined without a trailing newline, and an empty list gives an empty string, which
    // printModuleList then does not print.
    return lines.join(QLatin1Char('\n'));
}

// Built by hand rather than as one QJsonArray, so each module's compact object sits on its own
// line. Two modules give "[", "{...},", "{...}", "]" on four lines; none gives "[" and "]" on two.
QByteArray moduleListJson(const std::vector<ListedModule>& modules) {
    QByteArray json = "[";
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const ListedModule& module = modules[i];
        const HidDeviceInfo& device = module.device;
        // holder starts as JSON null and is replaced by an object with pid, command and unit only
        // when the module is held.
        QJsonObject object{
            {QStringLiteral("serial"), device.serialNumber},
            {QStringLiteral("port"), QString::fromStdString(device.portPath)},
            {QStringLiteral("node"), QString::fromStdString(device.node.empty() ? device.path : device.node)},
            {QStringLiteral("firmware"), module.firmware},
            {QStringLiteral("access"), device.readWriteAccess},
            {QStringLiteral("holder"), QJsonValue::Null},
        };
        if (module.holder) {
            object.insert(QStringLiteral("holder"),
                          QJsonObject{{QStringLiteral("pid"), static_cast<double>(module.holder->pid)},
                                      {QStringLiteral("command"), module.holder->command},
                                      {QStringLiteral("unit"), module.holder->unit}});
        }
        json += (i == 0 ? "\n" : ",\n") + QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    json += "\n]";
    return json;
}

}  // namespace voltrix
