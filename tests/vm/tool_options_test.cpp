// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/tool_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/virtual/virtual_hid_backend.h"
#include "engine/text/program_version.h"

namespace voltrix {
namespace {

using namespace std::chrono_literals;
using Arguments = QStringList;

// With no arguments the parse succeeds and takes the vendor and product IDs from
// VirtualHidBackend's module constants; interval and echo are unset, so the module keeps its own
// report interval and echoes nothing.
TEST(ToolOptionsTest, DefaultsAreTheModulesIdentityAndItsOwnInterval) {
    const ToolOptionsResult result = parseToolOptions({});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->vendorId, VirtualHidBackend::kModuleVendorId);
    EXPECT_EQ(result.options->productId, VirtualHidBackend::kModuleProductId);
    EXPECT_FALSE(result.options->interval);
    EXPECT_FALSE(result.options->echo);
    // One module, with the serial number of the virtual bus's first, plugged for good.
    EXPECT_EQ(result.options->serials, std::vector<std::string>{"VIRTUAL"});
    // No timeline means no plug events, and the single module, index 0, is plugged from the start.
    EXPECT_TRUE(result.options->timeline.events().empty());
    EXPECT_TRUE(result.options->timeline.pluggedAtStart(0));
}

TEST(ToolOptionsTest, GivesEachModuleItsSerialNumberExactly) {
    // A serial of exactly kMaxSerialBytes bytes is the longest accepted; one byte more is refused
    // in RefusesWhatItCannotUse.
    const std::string longest(kMaxSerialBytes, 'z');
    struct Case {
        Arguments arguments;
        std::vector<std::string> serials;
    };
    // Each case pairs the arguments with the serials expected in module order; --count alone
    // numbers the defaults VIRTUAL, VIRTUAL-1, VIRTUAL-2, and each --serial both adds a module and
    // fills the next slot.
    const std::vector<Case> cases = {
        {{"--count", "3"}, {"VIRTUAL", "VIRTUAL-1", "VIRTUAL-2"}},
        {{"--serial", "AB 12"}, {"AB 12"}},
        // As many modules as serial numbers, the awkward ones kept as given.
        {{"--serial", "A B", "--serial", "-dash", "--serial", "sl/ash", "--serial", "",
          "--serial", "A B", "--serial", QString::fromStdString(longest)},
         {"A B", "-dash", "sl/ash", "", "A B", longest}},
        // The modules without a serial number given take their defaults.
        {{"--count", "3", "--serial", "X"}, {"X", "VIRTUAL-1", "VIRTUAL-2"}},
        // UTF-8: 31 two-byte letters are 62 bytes.
        {{"--serial", QString(31, QChar(0x0142))}, {QString(31, QChar(0x0142)).toStdString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ToolOptionsResult result = parseToolOptions(c.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->serials, c.serials);
        // None of these cases gives a timeline, so none of them may produce events.
        EXPECT_EQ(result.options->timeline.events().size(), 0u);
    }
    // The two modules let the timeline name module 1; its first event is an unplug, so it starts
    // plugged.
    const ToolOptionsResult timed =
        parseToolOptions({"--count", "2", "--timeline", "1@1:unplug 1@1.5:plug"});
    ASSERT_TRUE(timed.options) << timed.error;
    EXPECT_EQ(timed.options->timeline.events().size(), 2u);
    EXPECT_TRUE(timed.options->timeline.pluggedAtStart(1));
}

TEST(ToolOptionsTest, TakesEveryOption) {
    // Vendor ID "0x1a2B" is read as hex with prefix and mixed case, product ID "ab" as hex without
    // a prefix (0x00AB), and the interval as whole milliseconds.
    const ToolOptionsResult result = parseToolOptions(
        {"--vendor-id", "0x1a2B", "--product-id", "ab", "--interval", "60000", "--echo"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->vendorId, 0x1A2B);
    EXPECT_EQ(result.options->productId, 0x00AB);
    EXPECT_EQ(result.options->interval, 60000ms);
    EXPECT_TRUE(result.options->echo);
    // --help and --version give text and no options, unlike the refusals below, which give an
    // error and no text.
    const ToolOptionsResult help = parseToolOptions({"--help"});
    EXPECT_FALSE(help.options);
    EXPECT_NE(help.text.find("--interval"), std::string::npos) << help.text;
    EXPECT_NE(parseToolOptions({"--version"}).text.find(kProgramVersion), std::string::npos);
    // These are the accepted edges; the next values out, interval 0 and 60001 and vendor 10000,
    // are refused below.
    EXPECT_EQ(parseToolOptions({"--interval", "1"}).options->interval, 1ms);
    EXPECT_EQ(parseToolOptions({"--vendor-id", "FFFF"}).options->vendorId, 0xFFFF);
}

TEST(ToolOptionsTest, RefusesWhatItCannotUse) {
    // Missing values, IDs over four hex digits or not hex, an interval outside its range or with a
    // unit, unknown options and bare words, a count of 0 or 65 or with a sign, more serials than
    // --count, serials over kMaxSerialBytes bytes of UTF-8, and timelines naming a module that
    // does not exist or lacking a module index are all refused.
    const std::vector<Arguments> cases = {
        {"--vendor-id"},       {"--vendor-id", "10000"}, {"--vendor-id", "0x"},
        {"--vendor-id", "-1"}, {"--product-id", "12g4"}, {"--product-id", ""},
        {"--interval", "0"},   {"--interval", "60001"},  {"--interval", "5ms"},
        {"--interval", "-5"},  {"--interval"},           {"--name", "OTHER"},
        {"VOLTRIX"},
        {"--count", "0"},      {"--count", "65"},        {"--count", "+2"},
        {"--count", "two"},    {"--count"},              {"--serial"},
        {"--count", "1", "--serial", "A", "--serial", "B"},
        {"--serial", QString(kMaxSerialBytes + 1, QLatin1Char('z'))},
        {"--serial", QString(32, QChar(0x0142))},  // 64 bytes of UTF-8
        {"--timeline", "1@1:unplug"},              // module 1 of one
        {"--timeline", "soon:plug"},
    };
    // Each refusal must leave options empty, set an error and give no text, so a caller can tell
    // it from --help.
    for (const Arguments& arguments : cases) {
        const ToolOptionsResult result = parseToolOptions(arguments);
        const std::string shown = arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(result.options) << shown;
        EXPECT_FALSE(result.error.empty()) << shown;
        EXPECT_TRUE(result.text.empty()) << shown;
    }
}

}  // namespace
}  // namespace voltrix
