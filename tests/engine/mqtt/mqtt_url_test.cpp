// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/mqtt_url.h"
#include "engine/text/name_placeholders.h"

#include <gtest/gtest.h>

namespace voltrix {
namespace {

struct UrlCase {
    const char* text;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
};

class MqttUrlParses : public testing::TestWithParam<UrlCase> {};

TEST_P(MqttUrlParses, IntoItsParts) {
    const UrlCase& c = GetParam();
    const auto parsed = parseMqttUrl(QString::fromUtf8(c.text), QStringLiteral("voltrix/here"));
    ASSERT_TRUE(std::holds_alternative<MqttUrl>(parsed)) << std::get<QString>(parsed).toStdString();
    const MqttUrl& url = std::get<MqttUrl>(parsed);
    EXPECT_EQ(url.tls, c.tls);
    EXPECT_EQ(url.user, QString::fromUtf8(c.user));
    EXPECT_EQ(url.host, QString::fromUtf8(c.host));
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.prefix, QString::fromUtf8(c.prefix));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MqttUrlParses,
    testing::Values(UrlCase{"mqtt://broker.lan/voltrix/bench1", false, "", "broker.lan", 1883, "voltrix/bench1"},
                    UrlCase{"mqtts://plant@broker.lan:9000/a/b/", true, "plant", "broker.lan", 9000, "a/b"},
                    UrlCase{"mqtts://broker.lan", true, "", "broker.lan", 8883, "voltrix/here"},
                    UrlCase{"MQTT://127.0.0.1:18830/", false, "", "127.0.0.1", 18830, "voltrix/here"}));

TEST(MqttUrl, RefusesWhatIsNoBrokerOrHoldsAPassword) {
    for (const char* text : {"http://broker.lan/x", "broker.lan/x", "mqtt:///x", "mqtt://u:secret@host/x",
                             "mqtt://host/voltrix/+", "mqtt://host/voltrix/#", "mqtt://host:0/x",
                             "mqtt://host/x?y=1"}) {
        const auto parsed = parseMqttUrl(QString::fromUtf8(text), QStringLiteral("voltrix/here"));
        EXPECT_TRUE(std::holds_alternative<QString>(parsed)) << text;
    }
    const auto secret = parseMqttUrl(QStringLiteral("mqtt://u:secret@host/x"), QString());
    EXPECT_FALSE(std::get<QString>(secret).contains(QStringLiteral("secret")));
}

// Whatever is wrong with a URL, the refusal never shows its password, not
// even a password with characters that end a URL's user part early.
TEST(MqttUrl, ARefusalNeverShowsThePassword) {
    struct Case {
        const char* text;
        const char* shown;  // a part the refusal does show, to find the URL by
    };
    const Case cases[] = {
        {"mqtt://u:hunter2@host:99999/a", "mqtt://u:***@host:99999/a"},
        {"mqtt://u:hunter2@host:port/a", "mqtt://u:***@host:port/a"},
        {"mqtt://u:hunter2@/a", "--password-file"},
        {"mqtt://u:hunter2@ho st/a", "mqtt://u:***@ho st/a"},
        {"http://u:hunter2@host/a", "http://u:***@host/a"},
        {"u:hunter2@host/a", "u:***@host/a"},
        {"mqtt://u:hunter2@host/a?b=c", "--password-file"},
        {"mqtt://u:hun#ter2@host/a", "mqtt://u:***@host/a"},
        {"mqtt://u:hun?ter2@host/a", "mqtt://u:***@host/a"},
        {"mqtt://u:hun/ter2@host/a", "mqtt://u:***@host/a"},
        {"mqtt://u:12/hunter2@host/a", "mqtt://u:***@host/a"},
        {"mqtt://u:hun@ter2@host/a", "mqtt://u:***@host/a"},
        {"mqtt://u:hunter2@host/a", "--password-file"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseMqttUrl(QString::fromUtf8(c.text), QStringLiteral("voltrix/here"));
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.text;
        const QString& why = std::get<QString>(parsed);
        EXPECT_FALSE(why.contains(QStringLiteral("hun")) || why.contains(QStringLiteral("ter2")))
            << c.text << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.shown))) << c.text << ": " << why.toStdString();
    }
    // Without a password the URL is shown as given.
    EXPECT_EQ(urlWithoutPassword(QStringLiteral("mqtt://u@host:99999/a")),
              QStringLiteral("mqtt://u@host:99999/a"));
}

// Each topic is the prefix, '/' and a name of topics.h; MQTT takes at most
// 65,535 bytes of UTF-8, and a prefix that leaves no room is refused rather
// than connected with nothing published.
TEST(MqttUrl, APrefixTooLongForItsTopicsIsRefused) {
    EXPECT_EQ(kMaxTopicPrefixBytes, 65535u - 1 - 6 - 64);
    struct Case {
        QString prefix;
        bool taken;
    };
    const QString longest(static_cast<qsizetype>(kMaxTopicPrefixBytes), QLatin1Char('p'));
    const Case cases[] = {
        {longest, true},
        {longest + QLatin1Char('p'), false},
        {QString(70000, QLatin1Char('p')), false},
        // Two bytes each in UTF-8: fewer characters than bytes allowed.
        {QString(static_cast<qsizetype>(kMaxTopicPrefixBytes / 2) + 1, QChar(0x00e9)), false},
        {QString(static_cast<qsizetype>(kMaxTopicPrefixBytes / 2), QChar(0x00e9)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.size());
        const auto parsed = parseMqttUrl(QStringLiteral("mqtt://host/") + c.prefix, QString());
        ASSERT_EQ(std::holds_alternative<MqttUrl>(parsed), c.taken);
        if (c.taken) {
            EXPECT_EQ(std::get<MqttUrl>(parsed).prefix, c.prefix);
        } else {
            const QString& why = std::get<QString>(parsed);
            EXPECT_TRUE(why.contains(QStringLiteral("65535"))) << why.toStdString();
            EXPECT_LT(why.size(), 200) << "the prefix itself is not repeated";
        }
    }
    // A default prefix is held to the same limit.
    EXPECT_TRUE(std::holds_alternative<QString>(
        parseMqttUrl(QStringLiteral("mqtt://host"), QString(70000, QLatin1Char('p')))));
}

TEST(MqttUrl, APrefixTakesPlaceholdersAsWritten) {
    const auto parsed = parseMqttUrl(QStringLiteral("mqtt://broker/plant/{host}/{module}"), {});
    ASSERT_TRUE(std::holds_alternative<MqttUrl>(parsed));
    EXPECT_EQ(std::get<MqttUrl>(parsed).prefix, QStringLiteral("plant/{host}/{module}"));
}

TEST(MqttUrl, DefaultPrefixIsTheHostAndTheModuleWithoutWildcardsOrLevels) {
    const QString prefix = QString::fromLatin1(kDefaultTopicPrefix);
    EXPECT_EQ(expandPlaceholders(prefix, {QStringLiteral("AB-12"), {}, QStringLiteral("bench1")},
                                 PlaceholderUse::Topic),
              QStringLiteral("voltrix/bench1/AB-12"));
    EXPECT_EQ(expandPlaceholders(prefix, {QStringLiteral("AB/12"), {}, QStringLiteral("a/b+#")},
                                 PlaceholderUse::Topic),
              QStringLiteral("voltrix/a_b__/AB_12"));
}

}  // namespace
}  // namespace voltrix
