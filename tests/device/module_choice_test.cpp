// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/module_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine/qt_printers.h"

// Which module --module names, and the refusals, on modules with awkward
// serial numbers: a space, a dash, a slash, 63 bytes, none, and two alike.

namespace voltrix {
namespace {

// A serial made of 63 copies of one character, so the bench holds a module whose serial is 63
// bytes long and the choice can be shown to match it whole.
const QString k63Bytes = QString(63, QLatin1Char('7'));

// Builds one listed module with path and node both set to the same device node, plus the given USB
// port path and serial and the product string all bench modules share; the tests vary only these.
HidDeviceInfo module(const QString& serial, const char* port, const char* node) {
    HidDeviceInfo info;
    info.path = node;
    info.node = node;
    info.portPath = port;
    info.serialNumber = serial;
    info.productString = QStringLiteral("VOLTRIX");
    return info;
}

// Seven modules in listing order, so a chosen index is a position in this list. Index 4 has
// neither serial nor port, and indices 5 and 6 share the serial TWIN and differ only by port.
const std::vector<HidDeviceInfo> kBench = {
    module(QStringLiteral("AB 12"), "1-1.1", "/dev/hidraw1"),
    module(QStringLiteral("AB-12"), "1-1.2", "/dev/hidraw2"),
    module(QStringLiteral("AB/12"), "1-1.3", "/dev/hidraw3"),
    module(k63Bytes, "1-1.4", "/dev/hidraw4"),
    module(QString(), "", "/dev/hidraw5"),
    module(QStringLiteral("TWIN"), "2-1", "/dev/hidraw6"),
    module(QStringLiteral("TWIN"), "2-2", "/dev/hidraw7"),
};

TEST(ModuleSelectorTest, ReadsEachFormAndRefusesAnEmptyName) {
    struct Case {
        QString text;
        ModuleSelector::Kind kind;
        QString value;
    };
    // A bare text is read as a serial, so spaces, dashes and slashes stay in it. After an explicit
    // serial: prefix the rest is kept whole even when it looks like another form, as port:1 does
    // here. The path: prefix gives the Node kind.
    const std::vector<Case> cases = {
        {QStringLiteral("serial:AB 12"), ModuleSelector::Kind::Serial, QStringLiteral("AB 12")},
        {QStringLiteral("AB-12"), ModuleSelector::Kind::Serial, QStringLiteral("AB-12")},
        {QStringLiteral("AB/12"), ModuleSelector::Kind::Serial, QStringLiteral("AB/12")},
        {QStringLiteral("serial:port:1"), ModuleSelector::Kind::Serial, QStringLiteral("port:1")},
        {QStringLiteral("port:1-1.4"), ModuleSelector::Kind::Port, QStringLiteral("1-1.4")},
        {QStringLiteral("path:/dev/hidraw3"), ModuleSelector::Kind::Node, QStringLiteral("/dev/hidraw3")},
    };
    for (const Case& c : cases) {
        const auto parsed = parseModuleSelector(c.text);
        ASSERT_TRUE(std::holds_alternative<ModuleSelector>(parsed)) << c.text.toStdString();
        EXPECT_EQ(std::get<ModuleSelector>(parsed).kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(std::get<ModuleSelector>(parsed).value, c.value);
    }
    // An empty text, and each prefix with nothing after it, parses to a refusal string instead of
    // a selector.
    for (const QString& empty : {QString(), QStringLiteral("serial:"), QStringLiteral("port:"),
                                 QStringLiteral("path:")}) {
        EXPECT_TRUE(std::holds_alternative<QString>(parseModuleSelector(empty))) << empty.toStdString();
    }
    // Turning a parsed selector back into text spells its kind as a prefix, so a bare serial comes
    // back as serial:AB 12.
    EXPECT_EQ(std::get<ModuleSelector>(parseModuleSelector(QStringLiteral("AB 12"))).text(),
              QStringLiteral("serial:AB 12"));
}

TEST(ModuleChoiceTest, TakesTheNamedModuleOnly) {
    struct Case {
        QString selector;
        std::optional<std::size_t> index;
        QString refusalPart;  // empty: no refusal
    };
    // Matching is exact and whole. A change of case, a prefix of the serial, a trailing space or a
    // port that is only the start of another port finds no module, and no match gives neither an
    // index nor a refusal. Only TWIN, held by two modules, refuses and points to choosing by port.
    const std::vector<Case> cases = {
        {QStringLiteral("AB 12"), 0, {}},
        {QStringLiteral("serial:AB-12"), 1, {}},
        {QStringLiteral("AB/12"), 2, {}},
        {k63Bytes, 3, {}},
        {QStringLiteral("ab 12"), std::nullopt, {}},     // exact, case too
        {QStringLiteral("AB"), std::nullopt, {}},        // whole, not a part
        {QStringLiteral("AB 12 "), std::nullopt, {}},    // every space counts
        {QStringLiteral("port:1-1.4"), 3, {}},
        {QStringLiteral("port:1-1"), std::nullopt, {}},
        {QStringLiteral("port:"), std::nullopt, {}},
        {QStringLiteral("path:/dev/hidraw5"), 4, {}},    // the one without a serial
        {QStringLiteral("port:2-2"), 6, {}},
        {QStringLiteral("TWIN"), std::nullopt, QStringLiteral("--module port:PORT")},
    };
    for (const Case& c : cases) {
        const auto parsed = parseModuleSelector(c.selector);
        // A selector that does not parse, such as port: with no value, must be a case that expects
        // no module; chooseModule is then skipped for it.
        if (!std::holds_alternative<ModuleSelector>(parsed)) {
            EXPECT_EQ(c.index, std::nullopt) << c.selector.toStdString();
            continue;
        }
        const ModuleChoice choice = chooseModule(std::get<ModuleSelector>(parsed), kBench);
        EXPECT_EQ(choice.index, c.index) << c.selector.toStdString();
        if (c.refusalPart.isEmpty()) {
            EXPECT_TRUE(choice.refusal.isEmpty()) << c.selector.toStdString();
        } else {
            // The refusal must both suggest the port form and describe each of the two modules
            // that share the serial.
            EXPECT_TRUE(choice.refusal.contains(c.refusalPart)) << choice.refusal.toStdString();
            // Both modules are named, each by its port.
            EXPECT_TRUE(choice.refusal.contains(QStringLiteral("port 2-1, /dev/hidraw6")));
            EXPECT_TRUE(choice.refusal.contains(QStringLiteral("port 2-2, /dev/hidraw7")));
        }
    }
}

TEST(ModuleChoiceTest, WithoutANameTakesTheOnlyModuleAndRefusesToPickAmongSeveral) {
    // With no selector, an empty list gives no index and no refusal, and a list of one gives index
    // 0 whatever that module's serial is.
    EXPECT_EQ(chooseModule(std::nullopt, {}).index, std::nullopt);
    EXPECT_TRUE(chooseModule(std::nullopt, {}).refusal.isEmpty());
    EXPECT_EQ(chooseModule(std::nullopt, {kBench[2]}).index, 0u);

    // With all seven modules and no selector none is picked. The refusal starts with the count and
    // contains every module's description, so the user can name one.
    const ModuleChoice several = chooseModule(std::nullopt, kBench);
    EXPECT_EQ(several.index, std::nullopt);
    EXPECT_TRUE(several.refusal.startsWith(QStringLiteral("7 modules are plugged in")))
        << several.refusal.toStdString();
    for (const HidDeviceInfo& each : kBench) {
        EXPECT_TRUE(several.refusal.contains(describeModule(each))) << describeModule(each).toStdString();
    }
    // A description gives the quoted serial, the port and the node. For the module with an empty
    // serial and port, only the missing-serial note and the node remain.
    EXPECT_EQ(describeModule(kBench[0]), QStringLiteral("serial 'AB 12', port 1-1.1, /dev/hidraw1"));
    EXPECT_EQ(describeModule(kBench[4]), QStringLiteral("no serial number, /dev/hidraw5"));
}

// After a replug the module has a new node; a serial or a port still names it.
TEST(ModuleChoiceTest, SerialAndPortNameTheModuleUnderItsNewNode) {
    // Reverses the order and moves AB 12 to a new node, as after a replug. Its serial and its port
    // still find it at its new index 1, while its old node path finds nothing.
    std::vector<HidDeviceInfo> after = {kBench[1], kBench[0]};
    after[1].path = after[1].node = "/dev/hidraw9";
    EXPECT_EQ(chooseModule(std::get<ModuleSelector>(parseModuleSelector(QStringLiteral("AB 12"))), after).index, 1u);
    EXPECT_EQ(chooseModule(std::get<ModuleSelector>(parseModuleSelector(QStringLiteral("port:1-1.1"))), after).index, 1u);
    EXPECT_EQ(chooseModule(std::get<ModuleSelector>(parseModuleSelector(QStringLiteral("path:/dev/hidraw1"))), after).index,
              std::nullopt);
}

TEST(ModuleChoiceTest, ANameIsTheAliasElseSerialElsePortElseNode) {
    // The name falls back in order: an alias when one is given, else the serial, else the port
    // path, else the node. With no module it is the selector's value, and with neither it is
    // empty.
    EXPECT_EQ(moduleName(QStringLiteral("bench-a"), &kBench[0], std::nullopt), QStringLiteral("bench-a"));
    EXPECT_EQ(moduleName({}, &kBench[0], std::nullopt), QStringLiteral("AB 12"));
    HidDeviceInfo noSerial = kBench[3];
    noSerial.serialNumber.clear();
    EXPECT_EQ(moduleName({}, &noSerial, std::nullopt), QStringLiteral("1-1.4"));
    EXPECT_EQ(moduleName({}, &kBench[4], std::nullopt), QStringLiteral("/dev/hidraw5"));
    EXPECT_EQ(moduleName({}, nullptr, ModuleSelector{ModuleSelector::Kind::Port, QStringLiteral("1-2")}),
              QStringLiteral("1-2"));
    EXPECT_EQ(moduleName({}, nullptr, std::nullopt), QString());
}

TEST(ModuleChoiceTest, AHolderIsNamedByProcessCommandAndUnit) {
    // A holder is described by its pid, then the command in brackets and the unit when they are
    // present; with both empty only the pid is left.
    EXPECT_EQ(describeHolder({1234, QStringLiteral("voltrix-record"),
                              QStringLiteral("voltrix-record@ann.service")}),
              QStringLiteral("process 1234 (voltrix-record), unit voltrix-record@ann.service"));
    EXPECT_EQ(describeHolder({77, {}, {}}), QStringLiteral("process 77"));
}

}  // namespace
}  // namespace voltrix
