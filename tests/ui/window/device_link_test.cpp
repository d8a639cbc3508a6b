// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include "device/device_controller.h"
#include "device/virtual/virtual_module.h"
#include "device/module_choice.h"
#include "session/device_link.h"
#include "support/device/module_rack.h"
#include "support/ui/window_fixture.h"
#include "ui/window/device_link_view.h"

namespace voltrix {
namespace {

using testing::WindowTest;
using Bytes = std::vector<std::uint8_t>;

class DeviceLinkTest : public WindowTest {
protected:
    static QStringList listed(TFMain& window) {
        // Each row's text is read in widget order, so the tests compare the displayed order and
        // not just the set of devices.
        auto* list = find<QListWidget>(window, "ListBox1");
        QStringList texts;
        for (int row = 0; row < list->count(); ++row) {
            texts << list->item(row)->text();
        }
        return texts;
    }

    // Read requests written to the device at `path` for `paramId`.
    int requests(const std::string& path, std::uint8_t paramId) const {
        int count = 0;
        for (const Bytes& report : bus.writtenReports(path)) {
            // A report counts only when it is longer than three bytes, starts with the bytes 1, 1
            // and has `paramId` as its third byte. Other traffic written to the same path is
            // ignored.
            if (report.size() > 3 && report[0] == 1 && report[1] == 1 && report[2] == paramId) {
                ++count;
            }
        }
        return count;
    }

    QString connection(TFMain& window) const {
        return window.statusPanels().text(StatusPanel::Connection);
    }

    // Lets the first device listing of a new window happen.
    std::unique_ptr<TFMain> openAndList() {
        auto window = open();
        // The connection panel stays empty until the first listing sets it to connected or
        // disconnected, so a non-empty text marks that the listing has finished.
        waitFor([&] { return window->statusPanels().text(StatusPanel::Connection) != QString(); });
        return window;
    }
};

TEST_F(DeviceLinkTest, WithoutAnyDeviceTheWindowShowsDisconnected) {
    auto window = openAndList();

    EXPECT_EQ(connection(*window), QString::fromUtf8("Rozłączony"));
    EXPECT_TRUE(listed(*window).isEmpty());
    EXPECT_FALSE(window->connected());
    window->FreqTimerTimer();
    // With no device the rate shows zero with four decimals and the system decimal point, for
    // example "0,0000 kHz" in a locale that uses a comma.
    EXPECT_EQ(window->statusPanels().text(StatusPanel::ReportRate),
              QLatin1Char('0') + QLocale::system().decimalPoint() + QStringLiteral("0000 kHz"));
}

TEST_F(DeviceLinkTest, ListsEveryDeviceSortedAndConnectsOnlyTheModule) {
    bus.plugMouse();
    bus.plugDeviceWithoutProductString(0x1234, 0x00AB);
    HidDeviceInfo lookalike;
    lookalike.productString = QStringLiteral("VOLTRIX2");
    lookalike.readWriteAccess = true;
    bus.plugDevice(lookalike);
    lookalike.productString = QStringLiteral("voltrix");
    bus.plugDevice(lookalike);
    const std::string module = bus.plugModule();

    auto window = openAndList();

    // The device with no product string is listed under a VID/PID fallback name. The expected
    // order sorts case-insensitively, puts "VOLTRIX" before "voltrix" on the tie, and puts the
    // longer "VOLTRIX2" after both.
    EXPECT_EQ(listed(*window), (QStringList{"Device VID=1234 PID=00AB", "USB Optical Mouse",
                                            "VOLTRIX", "voltrix", "VOLTRIX2"}));
    EXPECT_EQ(connection(*window), QString::fromUtf8("Połączony"));
    EXPECT_EQ(window->statusPanels().text(StatusPanel::Message),
              QString::fromUtf8("Odświeżam listę urządzeń"));
    EXPECT_TRUE(window->connected());
    // Only the module gets a firmware request; the lookalike names, the mouse and the unnamed
    // device get none.
    EXPECT_EQ(requests(module, 27), 1);

    // The module answers: firmware version, then the temperature it asks for.
    ASSERT_TRUE(waitFor([&] {
        return find<QLabel>(*window, "label_temperature")->text() != QStringLiteral("...");
    }));
    EXPECT_EQ(find<QLabel>(*window, "ver_firm")->text(), QStringLiteral("1.02"));
    EXPECT_EQ(find<QLabel>(*window, "label_temperature")->text(),
              QStringLiteral("23") + QLocale::system().decimalPoint() + QLatin1Char('5'));
}

TEST_F(DeviceLinkTest, MeasurementsFlowFromTheConnectedModule) {
    bus.plugModule();
    auto window = openAndList();

    // More than 50 measurements ensures the encoder check below covers a long run of reports, not
    // just the first few.
    ASSERT_TRUE(waitFor([&] { return window->session().measurementCount() > 50; }));
    // Encoder 1 turns by exactly one unit per report from 0 on: none was lost.
    const MeasurementSnapshot latest = window->session().snapshot();
    // The position starts at 0 and grows by one per report, so after N reports it must be N - 1.
    // Any lost report would leave it lower.
    EXPECT_EQ(latest.measurement.enc[0].position, static_cast<float>(latest.measurementCount - 1));
    EXPECT_EQ(bus.droppedReports(window->session().link().connectedPath()), 0u);
}

TEST_F(DeviceLinkTest, TwoModulesEachGetTheirRequestAndTheLastOneStays) {
    const std::string first = bus.plugModule();
    const std::string second = bus.plugModule();

    auto window = openAndList();

    // Both modules receive their request while the list is walked, even though only one stays
    // connected.
    EXPECT_EQ(requests(first, 27), 1);
    EXPECT_EQ(requests(second, 27), 1);
    // The module of the last list item stays connected.
    EXPECT_TRUE(window->connected());
    EXPECT_EQ(window->session().link().connectedPath(), second);
}

// With --module the window connects the named module only, not the last,
// asks no other for anything, and takes it again after a replug.
TEST_F(DeviceLinkTest, ANamedModuleIsTheOnlyOneConnected) {
    // This test builds its own environment around a rack, instead of using the fixture's bus, so
    // that a module selector can be set before the window is constructed.
    testing::ModuleRack rack;
    const std::string named = rack.plug(QStringLiteral("AB 12"), "1-1.1");
    const std::string other = rack.plug(QStringLiteral("CD 34"), "1-1.2");
    WindowEnvironment environment;
    environment.settingsDirectory = dir_.path();
    environment.userSettingsDirectory = userDir_.path();
    environment.showError = [this](const QString& text) { errors.push_back(text); };
    environment.hidBackend = &rack;
    environment.sessionOnWindowThread = true;
    environment.session.module = std::get<ModuleSelector>(parseModuleSelector(QStringLiteral("AB 12")));
    TFMain window(environment);
    ASSERT_TRUE(waitFor([&] { return window.connected(); }));
    EXPECT_EQ(window.session().link().connectedPath(), named);
    // The unnamed module must see no write at all, not even the firmware request every module gets
    // in the tests without a selector.
    EXPECT_TRUE(rack.bus().writtenReports(other).empty());

    // The replug returns a fresh path, and the wait checks that the named module is taken again
    // under that new path.
    const std::string again = rack.replug(named);
    ASSERT_TRUE(waitFor([&] { return window.session().link().connectedPath() == again; }));
    EXPECT_TRUE(rack.bus().writtenReports(other).empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DeviceLinkTest, PlugAndUnplugRebuildTheListAndReconnect) {
    const std::string mouse = bus.plugMouse();
    std::string module = bus.plugModule();
    auto window = openAndList();
    ASSERT_EQ(requests(module, 27), 1);

    bus.unplug(mouse);
    ASSERT_TRUE(waitFor([&] { return listed(*window).size() == 1; }));
    EXPECT_EQ(connection(*window), QString::fromUtf8("Połączony"));
    // Removing the mouse rebuilds the list, and the rebuild reconnects the module, which sends its
    // firmware request a second time.
    EXPECT_EQ(requests(module, 27), 2);  // connected anew

    bus.unplug(module);
    ASSERT_TRUE(waitFor([&] { return listed(*window).isEmpty(); }));
    EXPECT_FALSE(window->connected());
    EXPECT_EQ(window->session().link().connectedPath(), std::string());
    EXPECT_EQ(connection(*window), QString::fromUtf8("Rozłączony"));

    // The same module is plugged back under a new path, so the count of requests written to that
    // path starts again from zero.
    module = bus.plugModule(bus.module(module));
    ASSERT_TRUE(waitFor([&] { return window->connected(); }));
    EXPECT_EQ(requests(module, 27), 1);
}

// Unplugged and plugged back before any listing noticed, under the same path:
// the dead connection is dropped and the module connected anew, with a new
// firmware request, and no report after that is lost.
TEST_F(DeviceLinkTest, AQuickReplugUnderTheSamePathConnectsAgain) {
    const std::string module = bus.plugModule();
    auto window = openAndList();
    ASSERT_TRUE(waitFor([&] { return window->session().measurementCount() > 10; }));
    EXPECT_EQ(window->session().linkFailures(), 0u);

    // The path stays the same, so only the dropped connection and the new firmware request show
    // that a replug happened.
    ASSERT_TRUE(bus.replugUnnoticed(module));
    // The written reports are the new device's own.
    ASSERT_TRUE(waitFor([&] { return requests(module, 27) == 1; }));
    EXPECT_TRUE(window->connected());
    // The read on the dead handle must fail at least once for the session to notice the replug, so
    // zero failures here would mean no reconnect was detected.
    EXPECT_GE(window->session().linkFailures(), 1u);  // at least the dead read
    EXPECT_EQ(connection(*window), QString::fromUtf8("Połączony"));
    EXPECT_EQ(listed(*window), QStringList{"VOLTRIX"});

    const auto countAt = window->session().measurementCount();
    const float positionAt = window->session().snapshot().measurement.enc[0].position;
    ASSERT_TRUE(waitFor([&] { return window->session().measurementCount() > countAt + 100; }));
    // Encoder 1 turns one unit per report: as many units as reports arrived.
    EXPECT_EQ(window->session().snapshot().measurement.enc[0].position - positionAt,
              static_cast<float>(window->session().measurementCount() - countAt));
    EXPECT_EQ(bus.droppedReports(module), 0u);
    // Calling the timer handler directly checks that periodic requests reach the new connection
    // too.
    window->deviceLinkView().Timer1Timer();
    EXPECT_GE(requests(module, 31), 1);
}

TEST_F(DeviceLinkTest, AModuleWithoutAccessIsListedButNotConnected) {
    bus.plugModuleWithoutAccess();
    auto window = openAndList();

    EXPECT_EQ(listed(*window), QStringList{"VOLTRIX"});
    EXPECT_EQ(connection(*window), QString::fromUtf8("Rozłączony"));
    EXPECT_FALSE(window->connected());
}

TEST_F(DeviceLinkTest, PeriodicAndClickRequestsGoOnlyToAConnectedModule) {
    auto window = openAndList();
    // This call happens before any module exists, so nothing is written. The later count of
    // exactly one extra request shows it was not queued and sent on connect.
    window->deviceLinkView().Timer1Timer();  // nothing to write to: dropped

    const std::string module = bus.plugModule();
    ASSERT_TRUE(waitFor([&] { return window->connected(); }));
    // The count is taken after connecting, so any request sent during the connect itself is
    // excluded from the comparison below.
    const int temperatures = requests(module, 31);
    window->deviceLinkView().Timer1Timer();
    window->deviceLinkView().DebugMemoClick();

    EXPECT_EQ(requests(module, 31), temperatures + 1);
    // The debug click produces exactly one request of its own id, separate from the periodic
    // requests.
    EXPECT_EQ(requests(module, 30), 1);
}

}  // namespace
}  // namespace voltrix
