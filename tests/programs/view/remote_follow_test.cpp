// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/remote_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QStatusBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/mqtt/line_batch.h"
#include "engine/mqtt/measurement_json.h"
#include "engine/mqtt/topics.h"
#include "engine/recorded/recorded_file_loader.h"
#include "mqtt/line_publisher.h"
#include "mqtt/mqtt_client.h"
#include "programs/view/remote_view.h"
#include "support/engine/recorded_test_support.h"
#include "support/engine/wait_for.h"
#include "support/mqtt/mosquitto_broker.h"
#include "support/mqtt/mqtt_test_client.h"
#include "ui/viewer/viewer_window.h"

namespace voltrix {
namespace {

using testing::MosquittoBroker;
using testing::MqttTestClient;
using testing::waitFor;

constexpr char kPrefix[] = "voltrix/bench";

// A client of the test's broker, logged in as its user.
MqttClient::Options clientOptions(const MosquittoBroker& broker, const char* clientId) {
    MqttClient::Options options;
    options.url.user = MosquittoBroker::user();
    options.url.host = QStringLiteral("127.0.0.1");
    options.url.port = broker.port();
    options.password = MosquittoBroker::password();
    options.url.prefix = QString::fromLatin1(kPrefix);
    options.clientId = clientId;
    options.cleanSession = true;
    options.maxRetryDelay = std::chrono::seconds(1);
    return options;
}

std::string topicOf(std::string_view name) {
    return std::string(kPrefix) + '/' + std::string(name);
}

// What reached a feed so far, read as its loader reads it.
class Fed {
public:
    explicit Fed(std::shared_ptr<LineFeed> feed) : feed_(std::move(feed)) {}
    const std::string& text() {
        std::vector<char> buffer(std::size_t{64} << 10);
        for (;;) {
            const std::int64_t n = feed_->read(buffer.data(), buffer.size());
            if (n <= 0) {
                return text_;
            }
            text_.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }

private:
    std::shared_ptr<LineFeed> feed_;
    std::string text_;
};

LogLineSettings dateTimeAdc1AndOutputs() {
    LogLineSettings settings;
    settings.set(LogColumn::Date);
    settings.set(LogColumn::Time);
    settings.set(LogColumn::Counter);
    settings.set(LogColumn::Adc1);
    settings.set(LogColumn::Output);
    settings.decimalSeparator = ",";
    return settings;
}

QByteArray metaOf(const LogLineSettings& line) {
    MetaFacts facts;
    facts.line = line;
    facts.host = QStringLiteral("bench");
    return metaJson(facts);
}

constexpr std::int64_t kStart = daysFromCivil(2026, 12, 11) * kMillisecondsPerDay + 9 * 3'600'000;

// Lines `first` to `first + count - 1` as the recorder writes them, 1 ms apart.
std::string linesOf(int first, int count,
                    const LogLineSettings& settings = dateTimeAdc1AndOutputs()) {
    std::string lines;
    for (int i = first; i < first + count; ++i) {
        Measurement m;
        m.adc[0].value = static_cast<float>(i % 100);
        m.outputs = static_cast<std::uint8_t>(i % 2);
        lines += test::writtenLine(settings, test::clockFromMilliseconds(kStart + i),
                                   static_cast<std::uint32_t>(i), m);
    }
    return lines;
}

// What a RemoteFollow told, on the test's thread.
struct Told {
    bool connected = false;
    QString problem;
    quint64 lost = 0;
    quint64 cut = 0;  // unfinished lines dropped
    int columns = 0;
    int writes = 0;
    QString recorder;  // its status
};

void listen(RemoteFollow& follow, QObject& context, Told& told) {
    QObject::connect(&follow, &RemoteFollow::brokerState, &context,
                     [&told](bool connected, const QString& problem) {
                         told.connected = connected;
                         told.problem = problem;
                     });
    QObject::connect(&follow, &RemoteFollow::linesLost, &context,
                     [&told](quint64 missing) { told.lost += missing; });
    QObject::connect(&follow, &RemoteFollow::linesCut, &context,
                     [&told](quint64 pieces) { told.cut += pieces; });
    QObject::connect(&follow, &RemoteFollow::columnsChanged, &context, [&told] { ++told.columns; });
    QObject::connect(&follow, &RemoteFollow::linesArrived, &context, [&told] { ++told.writes; });
    QObject::connect(&follow, &RemoteFollow::recorderStatus, &context,
                     [&told](const QString& status) { told.recorder = status; });
}

class RemoteFollowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(broker_.start()) << broker_.logText().toStdString(); }

    // Starts `follow` and waits until its subscriptions stand: the retained
    // columns, published first, have come to it.
    void startFollowing(RemoteFollow& follow, Told& told) {
        listen(follow, context_, told);
        ASSERT_EQ(follow.start(), std::nullopt);
        ASSERT_TRUE(waitFor([&] { return told.connected; }, 20000)) << told.problem.toStdString();
    }

    MosquittoBroker broker_;
    QTemporaryDir dir_;
    QObject context_;
};

// The broker may bring a batch twice (QoS 1), and one may be lost on the
// way: the feed holds every batch that came once, in order, and the loss
// is told; a recorder that starts again is followed on.
TEST_F(RemoteFollowTest, EachBatchIsWrittenOnceInOrder) {
    RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
    Fed fed(follow.feed());
    Told told;
    startFollowing(follow, told);
    // Raw batches, each sent once the broker took the one before.
    MqttTestClient sender("remote-follow-test-sender");
    ASSERT_TRUE(sender.connect(broker_.port(), MosquittoBroker::user().toStdString(),
                               MosquittoBroker::password().toStdString()))
        << sender.lastError();
    // Retained: it comes once the subscriptions stand, which were made in
    // one go with the lines'.
    ASSERT_TRUE(sender.publish(topicOf(topics::kMeta),
                               metaOf(dateTimeAdc1AndOutputs()).toStdString(), 1, true))
        << sender.lastError();
    ASSERT_TRUE(waitFor([&] { return told.columns == 1; }, 20000));
    EXPECT_EQ(follow.layout(), RecordedLayout::fromSettings(dateTimeAdc1AndOutputs()));

    struct Sent {
        std::uint64_t run;
        std::uint64_t sequence;
        std::string lines;
        bool written;  // new: its lines belong in the file
    };
    const std::uint64_t first = 0x0123456789abcdefULL;
    const std::uint64_t second = 0xfedcba9876543210ULL;
    const std::vector<Sent> sent = {
        {first, 1, linesOf(0, 3), true},
        {first, 2, linesOf(3, 1), true},
        {first, 2, linesOf(3, 1), false},  // a repeat
        {first, 1, linesOf(0, 3), false},  // an older repeat
        {first, 3, linesOf(4, 5), true},
        {first, 5, linesOf(12, 2), true},  // 4 was lost
        {first, 5, linesOf(12, 2), false},
        {second, 1, linesOf(100, 4), true},  // the recorder started again
        {second, 2, linesOf(104, 2), true},
        {second, 2, linesOf(104, 2), false},
        {second, 3, linesOf(106, 1), true},
    };
    std::string expected;
    for (const Sent& batch : sent) {
        ASSERT_TRUE(sender.publish(topicOf(topics::kLines),
                                   lineBatchHeader(batch.run, batch.sequence) + batch.lines, 1))
            << sender.lastError();
        if (batch.written) {
            expected += batch.lines;
        }
    }
    // The last batch is a new one: once it is in, every batch before it was
    // handled.
    EXPECT_TRUE(waitFor([&] { return told.writes == 7; }, 20000)) << told.writes;
    EXPECT_EQ(fed.text(), expected);
    EXPECT_EQ(told.lost, 1u);
    follow.finish();
}

// The largest sequence number is followed by nothing of its run, and the
// feed holds whole lines only: a piece after a batch's last line end waits
// for the rest from the next batch of its run, and is dropped when a gap
// or another run comes first.
TEST_F(RemoteFollowTest, TheFeedHoldsWholeLinesEachOnce) {
    RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
    Fed fed(follow.feed());
    Told told;
    startFollowing(follow, told);
    MqttTestClient sender("remote-follow-test-sender");
    ASSERT_TRUE(sender.connect(broker_.port(), MosquittoBroker::user().toStdString(),
                               MosquittoBroker::password().toStdString()))
        << sender.lastError();
    // Retained: it comes once the subscriptions stand.
    ASSERT_TRUE(sender.publish(topicOf(topics::kMeta),
                               metaOf(dateTimeAdc1AndOutputs()).toStdString(), 1, true))
        << sender.lastError();
    ASSERT_TRUE(waitFor([&] { return told.columns == 1; }, 20000));

    const auto cut = [](int n) { return linesOf(n, 1).substr(0, 12); };
    const auto rest = [](int n) { return linesOf(n, 1).substr(12); };
    constexpr std::uint64_t a = 0xaaaaaaaaaaaaaaaaULL, b = 0xbbbbbbbbbbbbbbbbULL;
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    struct Sent {
        std::uint64_t run, sequence;
        std::string lines;
        std::string kept;  // what the file takes of it
    };
    const std::vector<Sent> sent = {
        {a, 1, linesOf(0, 2), linesOf(0, 2)},
        {a, last, linesOf(2, 2), linesOf(2, 2)},
        {a, 2, linesOf(50, 2), ""},  // smaller than the largest: a repeat
        {b, 1, linesOf(10, 2) + cut(12), linesOf(10, 2)},
        {b, 2, rest(12) + linesOf(13, 1) + cut(14), linesOf(12, 2)},
        {b, 4, linesOf(20, 1) + cut(21), linesOf(20, 1)},  // 3 is lost, and the end of 14
        {a, 3, linesOf(30, 2), ""},                        // still a repeat
        {b, 5, rest(21) + linesOf(22, 1), linesOf(21, 2)},
    };
    std::string expected;
    for (const Sent& batch : sent) {
        ASSERT_TRUE(sender.publish(topicOf(topics::kLines),
                                   lineBatchHeader(batch.run, batch.sequence) + batch.lines, 1))
            << sender.lastError();
        expected += batch.kept;
    }
    // Each batch that added lines told it, the news of each before.
    const int adding = static_cast<int>(
        std::count_if(sent.begin(), sent.end(), [](const Sent& batch) { return !batch.kept.empty(); }));
    EXPECT_TRUE(waitFor(
        [&] {
            return told.writes >= adding ||
                   fed.text().size() > expected.size();
        },
        20000))
        << told.writes;
    EXPECT_EQ(fed.text(), expected);
    EXPECT_EQ(told.lost, last - 2 + 1);
    EXPECT_EQ(told.cut, 1u);
    follow.finish();
}

// The recorder's own publisher at the other end: what it was given is what
// the feed holds, byte for byte, however it cut it into batches.
TEST_F(RemoteFollowTest, WhatARecorderPublishesIsWhatTheFeedHolds) {
    RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
    Fed fed(follow.feed());
    Told told;
    startFollowing(follow, told);
    LinePublisher publisher({clientOptions(broker_, "remote-follow-test-recorder")});
    publisher.setMeta(metaOf(dateTimeAdc1AndOutputs()));
    ASSERT_EQ(publisher.start(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return told.columns == 1; }, 20000));

    std::string expected;
    for (int i = 0; i < 3000; i += 50) {
        const std::string lines = linesOf(i, 50);
        publisher.addLines(lines);
        expected += lines;
        if (i % 500 == 0) {
            std::this_thread::sleep_for(LinePublisher::kGatherTime * 2);  // more than one batch
        }
    }
    publisher.finish(std::chrono::seconds(20));
    EXPECT_TRUE(waitFor(
        [&] { return fed.text().size() >= expected.size(); }, 20000));
    EXPECT_EQ(fed.text(), expected);
    // In more than one batch, each told.
    EXPECT_TRUE(waitFor([&] { return told.writes > 1; })) << told.writes;
    EXPECT_EQ(told.lost, 0u);
    follow.finish();
}

// A recorder's lines reach the loader straight from the subscriber: no
// file is made for them anywhere, the temporary folder included.
TEST_F(RemoteFollowTest, LinesReachTheLoaderWithNoFileBetween) {
    QTemporaryDir temporary;
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    {
        RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
        Told told;
        startFollowing(follow, told);
        RecordedFileLoader::Options options;
        options.follow = true;
        RecordedFileLoader loader(follow.feed(), RecordedLayout::fromSettings(dateTimeAdc1AndOutputs()),
                                  options);
        LinePublisher publisher({clientOptions(broker_, "remote-follow-test-recorder")});
        ASSERT_EQ(publisher.start(), std::nullopt);
        publisher.addLines(linesOf(0, 500));
        publisher.finish(std::chrono::seconds(20));
        ASSERT_TRUE(waitFor([&] { return loader.progress().lines == 500; }, 20000))
            << loader.progress().lines;
        EXPECT_TRUE(loader.progress().stream);
        EXPECT_EQ(loader.progress().skippedLines, 0u);
        follow.finish();
    }
    qputenv("TMPDIR", oldTemporary);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

struct WindowCase {
    const char* name;
    bool meta;        // the recorder names its columns
    bool storedFits;  // the window's own columns read the lines
    bool asked;       // the column dialog comes (and is answered with its choice)
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoteWindowTest : public RemoteFollowTest,
                         public ::testing::WithParamInterface<WindowCase> {};

// The window: the recorder's lines are read as a stream with its columns
// when it names them, else with the window's own, asked for when they do
// not read the lines; it grows as lines come, and the status bar says when
// the broker is gone.
TEST_P(RemoteWindowTest, ShowsTheRecordersLinesLive) {
    const WindowCase& c = GetParam();
    const RecordedLayout recorded = RecordedLayout::fromSettings(dateTimeAdc1AndOutputs());
    RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
    LogLineSettings stored = dateTimeAdc1AndOutputs();
    stored.set(LogColumn::Adc2, !c.storedFits);
    ViewerWindow window(RecordedLayout::fromSettings(stored));
    window.resize(1000, 700);
    window.show();
    window.setFollowing(true);
    auto* view = new RemoteView(follow, window, QStringLiteral("mqtt://127.0.0.1/voltrix/bench"));
    // The column dialog waits for an answer: its own choice, the closest
    // selection that reads the lines.
    bool asked = false;
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->accept();
        }
    });
    dialogs.start(50);
    Told told;
    startFollowing(follow, told);

    LinePublisher publisher({clientOptions(broker_, "remote-follow-test-recorder")});
    if (c.meta) {
        publisher.setMeta(metaOf(dateTimeAdc1AndOutputs()));
    }
    ASSERT_EQ(publisher.start(), std::nullopt);
    // Its retained status, and columns, come once the subscriptions stand.
    ASSERT_TRUE(waitFor([&] { return told.recorder == QStringLiteral("online"); }, 20000));
    ASSERT_TRUE(waitFor([&] { return told.columns == (c.meta ? 1 : 0); }, 20000));
    publisher.addLines(linesOf(0, 200));
    ASSERT_TRUE(waitFor([&] { return view->opened(); }, 20000))
        << window.statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return window.loader()->progress().lines == 200; }, 20000))
        << window.loader()->progress().lines;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(window.fileLayout(), recorded);
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("mqtt://127.0.0.1/voltrix/bench - VOLTRIX - View"));
    EXPECT_TRUE(window.files().isEmpty());
    EXPECT_TRUE(window.loader()->progress().stream);

    publisher.addLines(linesOf(200, 100));
    ASSERT_TRUE(waitFor([&] { return window.loader()->progress().lines == 300; }, 20000))
        << window.loader()->progress().lines;
    ASSERT_TRUE(waitFor(
        [&] {
            return window.chart()->xAxis->range().upper == static_cast<double>(kStart + 299) / 1000;
        },
        20000));
    EXPECT_EQ(window.countsText(), QStringLiteral("Linie: 300, pominięte: 0 (śledzony)"));
    publisher.finish(std::chrono::seconds(5));

    broker_.kill();
    EXPECT_TRUE(waitFor(
        [&] {
            return window.statusBar()->currentMessage().startsWith(
                QStringLiteral("Brak połączenia z brokerem mqtt://127.0.0.1/voltrix/bench: "));
        },
        20000))
        << window.statusBar()->currentMessage().toStdString();
    follow.finish();
}

INSTANTIATE_TEST_SUITE_P(Columns, RemoteWindowTest,
                         ::testing::Values(WindowCase{"namedByTheRecorder", true, false, false},
                                           WindowCase{"theWindowsOwn", false, true, false},
                                           WindowCase{"askedFor", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorder started again with other columns: the lines it writes from
// then on are read by them, not skipped as lines of the wrong width, and
// the lines before are not read again.
TEST_F(RemoteFollowTest, ARecorderStartedWithOtherColumnsIsReadByThem) {
    LogLineSettings wider = dateTimeAdc1AndOutputs();
    wider.set(LogColumn::Adc2);
    RemoteFollow follow(clientOptions(broker_, "remote-follow-test-viewer"));
    ViewerWindow window(RecordedLayout::fromSettings(dateTimeAdc1AndOutputs()));
    window.show();
    window.setFollowing(true);
    auto* view = new RemoteView(follow, window, QStringLiteral("mqtt://127.0.0.1/voltrix/bench"));
    Told told;
    startFollowing(follow, told);
    {
        LinePublisher first({clientOptions(broker_, "remote-follow-test-recorder")});
        first.setMeta(metaOf(dateTimeAdc1AndOutputs()));
        ASSERT_EQ(first.start(), std::nullopt);
        ASSERT_TRUE(waitFor([&] { return told.columns == 1; }, 20000));
        first.addLines(linesOf(0, 100));
        ASSERT_TRUE(waitFor([&] { return view->opened(); }, 20000));
        ASSERT_TRUE(waitFor([&] { return window.loader()->progress().lines == 100; }, 20000));
        first.finish(std::chrono::seconds(5));
    }
    LinePublisher second({clientOptions(broker_, "remote-follow-test-recorder")});
    second.setMeta(metaOf(wider));
    ASSERT_EQ(second.start(), std::nullopt);
    ASSERT_TRUE(
        waitFor([&] { return window.fileLayout() == RecordedLayout::fromSettings(wider); }, 20000));
    second.addLines(linesOf(100, 50, wider));
    ASSERT_TRUE(waitFor([&] { return window.loader()->progress().lines == 50; }, 20000))
        << window.loader()->progress().lines;
    EXPECT_EQ(window.countsText(), QStringLiteral("Linie: 50, pominięte: 0 (śledzony)"));
    EXPECT_TRUE(view->opened());
    second.finish(std::chrono::seconds(5));
    follow.finish();
}

}  // namespace
}  // namespace voltrix
