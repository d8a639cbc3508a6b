// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/plug_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltrix {
namespace {

using namespace std::chrono_literals;

PlugTimeline parsed(const QString& text, std::uint32_t modules) {
    PlugTimelineResult result = PlugTimeline::parse(text, modules);
    EXPECT_TRUE(result.timeline) << text.toStdString() << ": " << result.error;
    return result.timeline.value_or(PlugTimeline(modules));
}

TEST(PlugTimelineTest, EventsWithoutAModuleAreEveryModulesInTimeOrder) {
    const PlugTimeline timeline = parsed("0:plug 2:unplug 2.3:plug", 2);
    const std::vector<PlugEvent> expected = {
        {0ms, 0, true},     {0ms, 1, true},     {2000ms, 0, false},
        {2000ms, 1, false}, {2300ms, 0, true},  {2300ms, 1, true},
    };
    EXPECT_EQ(timeline.events(), expected);
    EXPECT_FALSE(timeline.pluggedAtStart(0));
    EXPECT_FALSE(timeline.pluggedAtStart(1));
}

TEST(PlugTimelineTest, AModuleStartsAsItsFirstEventDoesNotLeaveIt) {
    // Written out of order and with commas; module 2 has no events.
    const PlugTimeline timeline = parsed("1@5.5:plug, 1@5:unplug,0@.25:plug   0@1.0005:unplug", 3);
    const std::vector<PlugEvent> expected = {
        {250ms, 0, true}, {1001ms, 0, false}, {5000ms, 1, false}, {5500ms, 1, true}};
    EXPECT_EQ(timeline.events(), expected);
    EXPECT_FALSE(timeline.pluggedAtStart(0));
    EXPECT_TRUE(timeline.pluggedAtStart(1));
    EXPECT_TRUE(timeline.pluggedAtStart(2));
    EXPECT_FALSE(timeline.pluggedAtStart(3));  // no such module
    // At one instant the order written holds: out and in again at once.
    const PlugTimeline instant = parsed("3:unplug 3:plug", 1);
    EXPECT_EQ(instant.events(),
              (std::vector<PlugEvent>{{3000ms, 0, false}, {3000ms, 0, true}}));
}

TEST(PlugTimelineTest, HandsOutEachEventOnceWhenItIsDue) {
    PlugTimeline timeline = parsed("0@1:unplug 1@1:unplug 0@2:plug", 2);
    EXPECT_EQ(timeline.nextDue(), 1000ms);
    EXPECT_TRUE(timeline.takeDue(999ms).empty());
    EXPECT_EQ(timeline.takeDue(1500ms),
              (std::vector<PlugEvent>{{1000ms, 0, false}, {1000ms, 1, false}}));
    EXPECT_TRUE(timeline.takeDue(1500ms).empty());
    EXPECT_EQ(timeline.nextDue(), 2000ms);
    // A late look takes what it missed, in order.
    EXPECT_EQ(timeline.takeDue(60s), (std::vector<PlugEvent>{{2000ms, 0, true}}));
    EXPECT_FALSE(timeline.nextDue());
    EXPECT_TRUE(timeline.takeDue(120s).empty());

    PlugTimeline forGood(2);
    EXPECT_TRUE(forGood.pluggedAtStart(0) && forGood.pluggedAtStart(1));
    EXPECT_FALSE(forGood.nextDue());
}

TEST(PlugTimelineTest, RefusesWhatCannotHappen) {
    const std::vector<QString> refused = {
        "",                         // no event
        " , ",                      // no event either
        "1:plug 2:plug",            // plugged twice
        "1:unplug 2:unplug",        // unplugged twice
        "0@1:unplug 0@1:unplug",    // the same instant does not help
        "2@1:plug",                 // modules 0 and 1 only
        "1:insert",                 // no such action
        "1 :plug",                  // a blank inside an event
        "-1:plug",                  // before the start
        "1e3:plug",                 // digits only
        "0x10:plug",
        "1000001:plug",             // beyond the longest
        "@1:plug",
        "1@:plug",
        "1@2@3:plug",
        "plug",
    };
    for (const QString& text : refused) {
        const PlugTimelineResult result = PlugTimeline::parse(text, 2);
        EXPECT_FALSE(result.timeline) << "'" << text.toStdString() << "'";
        EXPECT_FALSE(result.error.empty()) << "'" << text.toStdString() << "'";
    }
    EXPECT_NE(PlugTimeline::parse("1:plug 2:plug", 1).error.find("module 0 at 2 s"),
              std::string::npos)
        << PlugTimeline::parse("1:plug 2:plug", 1).error;
}

}  // namespace
}  // namespace voltrix
