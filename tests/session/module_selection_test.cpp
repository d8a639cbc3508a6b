// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include <QString>

#include "session/device_link.h"
#include "support/device/module_rack.h"
#include "support/engine/qt_printers.h"
#include "support/engine/wait_for.h"

// The link among several modules: the one named and no other, the same one
// after a replug under a new node, no pick among several where that is
// refused, and a module another program holds.

namespace voltrix {
namespace {

using testing::ModuleRack;

// Takes the ModuleSelector alternative that parseModuleSelector returns; if the text parses to the
// other alternative, std::get throws std::bad_variant_access and the test fails there.
ModuleSelector selector(const char* text) {
    return std::get<ModuleSelector>(parseModuleSelector(QString::fromUtf8(text)));
}

// A link whose retries the test fires itself.
struct Link {
    // Only the retry timer, the selector and onlyOneModule are set; readCount keeps its default.
    // Every report the link hands on only bumps the counter.
    explicit Link(ModuleRack& rack, std::optional<ModuleSelector> module, bool onlyOne = false)
        : link(rack, [this](std::span<const std::uint8_t>) { ++reports; },
               DeviceLink::Options{.retryTimer =
                                       [this](std::chrono::milliseconds, std::function<void()> retry) {
                                           // The wait is ignored and each retry is kept, so a
                                           // retry runs only when a test calls it.
                                           retries.push_back(std::move(retry));
                                       },
                                   .readCount = {},
                                   .module = std::move(module),
                                   .onlyOneModule = onlyOne}) {
        QObject::connect(&link, &DeviceLink::moduleRefused,
                         [this](const QString& reason) { refusals.push_back(reason); });
        QObject::connect(&link, &DeviceLink::moduleHeld,
                         [this](const QString& text) { held.push_back(text); });
        QObject::connect(&link, &DeviceLink::devicesListed,
                         [this](const QStringList&, bool) { ++listings; });
        // Started after the three connections, so even the first listing, refusal or holder notice
        // is counted.
        link.start();
    }

    int reports = 0;
    int listings = 0;
    std::vector<QString> refusals;
    std::vector<QString> held;
    std::vector<std::function<void()>> retries;
    // Declared last, so it is built after the counters and vectors its callbacks write into and
    // destroyed before them.
    DeviceLink link;
};

// Three serials that differ only in their separator; by serial and by port, the same middle module
// must be taken.
TEST(ModuleSelection, TheNamedModuleIsTakenAndNoOther) {
    ModuleRack rack;
    rack.plug(QStringLiteral("AB 12"), "1-1.1");
    const std::string wanted = rack.plug(QStringLiteral("AB-12"), "1-1.2");
    rack.plug(QStringLiteral("AB/12"), "1-1.3");
    for (const char* name : {"AB-12", "port:1-1.2"}) {
        SCOPED_TRACE(name);
        Link link(rack, selector(name));
        ASSERT_TRUE(testing::waitFor([&] { return link.link.connected(); }));
        EXPECT_EQ(link.link.connectedPath(), wanted);
        ASSERT_TRUE(testing::waitFor([&] { return link.reports > 10; }));
        // Only the module taken was ever opened.
        EXPECT_EQ(rack.bus().openConnections(wanted), 1u);
        // The entries at positions 0 and 2 of the rack's listing must have received no reports
        // from the link.
        EXPECT_EQ(rack.bus().writtenReports(rack.enumerate()[0].path).size(), 0u);
        EXPECT_EQ(rack.bus().writtenReports(rack.enumerate()[2].path).size(), 0u);
    }
}

// B is plugged first, so the link must not drift to it while A's node changes under a replug.
TEST(ModuleSelection, AReplugUnderANewNodeIsTheSameModule) {
    ModuleRack rack;
    const std::string other = rack.plug(QStringLiteral("B"), "1-2");
    const std::string first = rack.plug(QStringLiteral("A"), "1-1");
    for (const char* name : {"A", "port:1-1"}) {
        SCOPED_TRACE(name);
        Link link(rack, selector(name));
        ASSERT_TRUE(testing::waitFor([&] { return link.link.connected(); }));
        const std::string before = link.link.connectedPath();
        const std::string after = rack.replug(before);
        // The replug must give a new node, or the check below would pass without following
        // anything.
        ASSERT_NE(after, before);
        ASSERT_TRUE(testing::waitFor([&] { return link.link.connectedPath() == after; }));
        EXPECT_EQ(rack.bus().openConnections(other), 0u);
    }
    (void)first;
}

// Both modules share one serial, so with onlyOne set neither a missing name nor the serial can
// choose between them.
TEST(ModuleSelection, OneOnlyRefusesSeveralAndNamesEach) {
    ModuleRack rack;
    rack.plug(QStringLiteral("TWIN"), "2-1");
    rack.plug(QStringLiteral("TWIN"), "2-2");
    struct Case {
        const char* name;
        std::optional<ModuleSelector> module;
        const char* hint;
    };
    for (const Case& c : {Case{"no name", std::nullopt, "name one with --module"},
                          Case{"a shared serial", selector("TWIN"), "--module port:PORT"}}) {
        SCOPED_TRACE(c.name);
        Link link(rack, c.module, true);
        ASSERT_TRUE(testing::waitFor([&] { return !link.refusals.empty(); }));
        EXPECT_FALSE(link.link.connected());
        // The hint differs by case: with no name the user is told to name one, with a shared
        // serial to name the port.
        EXPECT_TRUE(link.refusals.front().contains(QLatin1String(c.hint))) << link.refusals.front().toStdString();
        EXPECT_TRUE(link.refusals.front().contains(QStringLiteral("port 2-1")));
        EXPECT_TRUE(link.refusals.front().contains(QStringLiteral("port 2-2")));
    }
    // The port names one of the two.
    Link byPort(rack, selector("port:2-2"), true);
    // A port is unique, so the same rack connects without any refusal.
    ASSERT_TRUE(testing::waitFor([&] { return byPort.link.connected(); }));
    EXPECT_TRUE(byPort.refusals.empty());
}

// Two links to one module in one process: the second is refused, says who
// holds it, and takes it once the first lets go.
TEST(ModuleSelection, AHeldModuleIsNotOpenedAndItsHolderIsNamed) {
    ModuleRack rack;
    const std::string path = rack.plug(QStringLiteral("AB 12"), "1-1.4");
    auto first = std::make_unique<Link>(rack, selector("AB 12"));
    ASSERT_TRUE(testing::waitFor([&] { return first->link.connected(); }));

    Link second(rack, selector("AB 12"));
    // The first link holds the module, so the second gets a holder notice instead of a connection.
    ASSERT_TRUE(testing::waitFor([&] { return !second.held.empty(); }));
    EXPECT_FALSE(second.link.connected());
    // The text names serial, port and node, then this process's id.
    EXPECT_EQ(second.held.front(),
              QStringLiteral("the module (serial 'AB 12', port 1-1.4, %1) is held by process %2 "
                             "(this test)")
                  .arg(QString::fromStdString(path))
                  .arg(::getpid()));
    // The holder notice schedules exactly one retry.
    ASSERT_EQ(second.retries.size(), 1u);

    // Still held at the retry: not told again.
    std::exchange(second.retries, {}).front()();
    // A retry that finds the same holder stays silent, so the notice count is still one.
    EXPECT_EQ(second.held.size(), 1u);
    // Destroying the first Link stops its DeviceLink and lets go of the module.
    first.reset();
    // Exchanging the vector empties it before the call, so any retry the call schedules lands in a
    // fresh list.
    std::exchange(second.retries, {}).front()();
    EXPECT_TRUE(second.link.connected());
}

TEST(ModuleSelection, AModuleAnotherProgramHoldsIsWaitedFor) {
    ModuleRack rack;
    const std::string path = rack.plug(QStringLiteral("X"), "3-1");
    // The holder is given as a process id, a program name and a service unit, all three of which
    // the notice must show.
    rack.holdElsewhere(path, {4242, QStringLiteral("voltrix-record"),
                              QStringLiteral("voltrix-record@ann.service")});
    Link link(rack, std::nullopt, true);
    ASSERT_TRUE(testing::waitFor([&] { return !link.held.empty(); }));
    EXPECT_TRUE(link.held.front().endsWith(
        QStringLiteral("held by process 4242 (voltrix-record), unit voltrix-record@ann.service")))
        << link.held.front().toStdString();
    rack.letGo(path);
    // The refusal left one retry; it runs only after the other program lets go.
    ASSERT_EQ(link.retries.size(), 1u);
    link.retries.front()();
    EXPECT_TRUE(link.link.connected());
}

// Without a name the window takes the last module, as ever, and leaves the
// others it tried on the way free for other programs.
TEST(ModuleSelection, WithoutANameTheLastIsTakenAndTheOthersAreLetGo) {
    // Two modules, no name and onlyOne left false: the last one plugged must win without a
    // refusal.
    ModuleRack rack;
    const std::string first = rack.plug(QStringLiteral("A"), "1-1");
    const std::string last = rack.plug(QStringLiteral("B"), "1-2");
    Link link(rack, std::nullopt);
    ASSERT_TRUE(testing::waitFor([&] { return link.link.connected(); }));
    EXPECT_EQ(link.link.connectedPath(), last);
    EXPECT_TRUE(link.refusals.empty());
    // The first module, tried on the way, must no longer have any holder.
    EXPECT_EQ(rack.holder(first), std::nullopt);
    EXPECT_TRUE(rack.holder(last).has_value());
}

}  // namespace
}  // namespace voltrix
