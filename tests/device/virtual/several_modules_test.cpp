// SPDX-License-Identifier: GPL-3.0-or-later
// Several virtual modules side by side: each names itself in every report, has
// its own serial number and streams on while another is unplugged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/virtual/virtual_hid_backend.h"
#include "device/virtual/virtual_module.h"
#include "engine/protocol/measurement.h"
#include "support/engine/qt_printers.h"

namespace voltrix {
namespace {

using Report = VirtualModule::Report;

Measurement decode(const Report& report) {
    LastReport payload{};
    std::copy(report.begin() + 1, report.end(), payload.begin());
    Measurement m;
    DecodeMeasurement(payload, m);
    return m;
}

// The module a report names, as a reader of a file would tell it: the whole
// part of encoder 2's velocity.
std::uint32_t namedIndex(const Measurement& m, double perTimeUnit = 1.0) {
    return static_cast<std::uint32_t>(std::floor(m.enc[1].velocity / perTimeUnit));
}

std::optional<Measurement> readMeasurement(HidConnection& connection) {
    Report report{};
    if (connection.read(report, 2000) != static_cast<int>(report.size())) {
        return std::nullopt;
    }
    return decode(report);
}

TEST(VirtualModuleIndex, EveryReportNamesItsModuleOverAWholePeriod) {
    VirtualModuleSettings perMinute;
    perMinute.enc[1].mode = 1;
    for (const std::uint32_t index : {0u, 1u, 2u, 7u, VirtualModule::kMaxIndex}) {
        SCOPED_TRACE(index);
        VirtualModule module({}, index);
        VirtualModule minuteModule(perMinute, index);
        EXPECT_EQ(module.index(), index);
        // Encoder 2's speed swings over 20 s: 30,000 reports at 1 kHz see it all.
        for (int i = 0; i < 30000; ++i) {
            const Measurement m = decode(module.tick().value());
            ASSERT_EQ(namedIndex(m), index) << "report " << i << ": " << m.enc[1].velocity;
            ASSERT_EQ(namedIndex(decode(minuteModule.tick().value()), 60.0), index);
            // Encoder 1 still counts each report, from 0 whatever the index.
            ASSERT_EQ(m.enc[0].position, static_cast<float>(i));
            ASSERT_LT(m.enc[1].velocity, m.enc[0].velocity);
        }
    }
}

TEST(VirtualModuleIndex, ModulesLookApartAndTheFirstStreamsAsAModuleWithoutIndex) {
    VirtualModule plain;
    VirtualModule first({}, 0);
    VirtualModule second({}, 1);
    for (int i = 0; i < 1000; ++i) {
        const Report expected = plain.tick().value();
        ASSERT_EQ(first.tick().value(), expected) << "report " << i;
        const Measurement other = decode(second.tick().value());
        ASSERT_NE(other.adc[0].value, decode(expected).adc[0].value) << "report " << i;
    }
    EXPECT_EQ(VirtualModule({}, VirtualModule::kMaxIndex + 1).index(), VirtualModule::kMaxIndex);
}

TEST(SeveralVirtualModules, EachIsListedWithItsOwnSerialNumberOrTheOneGiven) {
    VirtualHidBackend bus;
    const std::vector<std::string> paths = bus.plugModules(3);
    ASSERT_EQ(paths.size(), 3u);
    struct Given {
        std::uint32_t index;
        QString serial;
    };
    // None, one alike another's, and one with a blank, a slash and a dash.
    const std::vector<Given> given = {{3, QString()}, {4, "VIRTUAL-1"}, {5, "A B/C-D"}};
    std::vector<std::string> all = paths;
    for (const Given& module : given) {
        all.push_back(bus.plugModule(std::make_shared<VirtualModule>(VirtualModuleSettings{},
                                                                     module.index),
                                     module.serial));
    }

    const std::vector<HidDeviceInfo> listed = bus.enumerate();
    ASSERT_EQ(listed.size(), 6u);
    const std::vector<QString> serials = {"VIRTUAL", "VIRTUAL-1", "VIRTUAL-2",
                                          "",        "VIRTUAL-1", "A B/C-D"};
    for (std::uint32_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i].path, all[i]);
        EXPECT_EQ(listed[i].serialNumber, serials[i]);
        EXPECT_EQ(listed[i].productString, QStringLiteral("VOLTRIX"));
        ASSERT_NE(bus.module(all[i]), nullptr);
        EXPECT_EQ(bus.module(all[i])->index(), i);
    }
    EXPECT_EQ(VirtualHidBackend::defaultSerialNumber(0), QStringLiteral("VIRTUAL"));
    EXPECT_EQ(VirtualHidBackend::defaultSerialNumber(12), QStringLiteral("VIRTUAL-12"));
}

TEST(SeveralVirtualModules, OneIsUnpluggedAndReturnsWhileTheOthersStreamOn) {
    VirtualHidBackend bus;
    const std::vector<std::string> paths = bus.plugModules(3);
    std::vector<std::unique_ptr<HidConnection>> connections;
    std::vector<float> lastPosition(3, -1.0f);
    for (const std::string& path : paths) {
        connections.push_back(bus.open(path));
        ASSERT_NE(connections.back(), nullptr);
    }
    // Each connection reads its own module only, in order.
    const auto readSome = [&](std::uint32_t index, int count) {
        for (int i = 0; i < count; ++i) {
            const std::optional<Measurement> m = readMeasurement(*connections[index]);
            ASSERT_TRUE(m) << "module " << index;
            ASSERT_EQ(namedIndex(*m), index);
            ASSERT_GT(m->enc[0].position, lastPosition[index]) << "module " << index;
            lastPosition[index] = m->enc[0].position;
        }
    };
    for (std::uint32_t index = 0; index < 3; ++index) {
        readSome(index, 20);
    }

    const std::shared_ptr<VirtualModule> unplugged = bus.module(paths[1]);
    ASSERT_TRUE(bus.unplug(paths[1]));
    // What it sent before is still read, then the connection ends.
    Report report{};
    int n = 0;
    while ((n = connections[1]->read(report, 2000)) > 0) {
        ASSERT_EQ(namedIndex(decode(report)), 1u);
        lastPosition[1] = decode(report).enc[0].position;
    }
    EXPECT_EQ(n, -1);
    readSome(0, 200);
    readSome(2, 200);
    ASSERT_EQ(bus.enumerate().size(), 2u);

    // Back under a new path, with its serial number and its count going on.
    const std::string again = bus.plugModule(unplugged);
    EXPECT_NE(again, paths[1]);
    ASSERT_EQ(bus.enumerate().size(), 3u);
    EXPECT_EQ(bus.enumerate().back().serialNumber, QStringLiteral("VIRTUAL-1"));
    connections[1] = bus.open(again);
    ASSERT_NE(connections[1], nullptr);
    for (std::uint32_t index = 0; index < 3; ++index) {
        readSome(index, 50);
    }
}

}  // namespace
}  // namespace voltrix
