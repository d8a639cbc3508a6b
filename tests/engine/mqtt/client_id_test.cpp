// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/client_id.h"

#include <gtest/gtest.h>

#include <set>

namespace voltrix {
namespace {

TEST(ClientId, KeepsLettersDigitsAndDashesOnly) {
    EXPECT_EQ(clientIdText(QStringLiteral("voltrix-archive-bench.lan-voltrix/b1")),
              "voltrix-archive-bench-lan-voltrix-b1");
    EXPECT_EQ(clientIdText(QStringLiteral("a\u00e9 b+#")), "a--b--");
}

// Two recorders of one host and module (every virtual module is VIRTUAL)
// with different prefixes never share an ID; the same prefix gives the same
// ID at every start, and a prefix of any length a short one.
TEST(ClientId, APublisherIsNamedByHostModuleAndPrefix) {
    const QString host = QStringLiteral("bench1");
    const QString module = QStringLiteral("VIRTUAL");
    const std::string id = publisherClientId(host, module, QStringLiteral("voltrix/a"));
    EXPECT_EQ(id, publisherClientId(host, module, QStringLiteral("voltrix/a")));
    EXPECT_TRUE(id.starts_with("voltrix-record-bench1-VIRTUAL-")) << id;
    EXPECT_EQ(id.size(), std::string("voltrix-record-bench1-VIRTUAL-").size() + 8) << id;
    // Fixed across versions: brokers keep sessions by it.
    // The first four bytes of the prefix's SHA-256.
    EXPECT_EQ(id, "voltrix-record-bench1-VIRTUAL-6eb23282");

    std::set<std::string> ids;
    for (const char* prefix : {"voltrix/a", "voltrix/b", "voltrix/a/", "Voltrix/a", "voltrix_a",
                               "voltrix-a", "voltrix/bench1", "voltrix/bench2"}) {
        EXPECT_TRUE(ids.insert(publisherClientId(host, module, QString::fromUtf8(prefix))).second)
            << prefix;
    }
    EXPECT_EQ(publisherClientId(host, module, QString(70000, QLatin1Char('p'))).size(),
              std::string("voltrix-record-bench1-VIRTUAL-").size() + 8);
}

// A viewer's ID is new each run and kept to the characters brokers take.
TEST(ClientId, AViewerIsNamedByHostAndRun) {
    EXPECT_EQ(viewerClientId(QStringLiteral("bench.lan"), 4321), "voltrix-view-bench-lan-4321");
    EXPECT_NE(viewerClientId(QStringLiteral("bench"), 1), viewerClientId(QStringLiteral("bench"), 2));
}

}  // namespace
}  // namespace voltrix
