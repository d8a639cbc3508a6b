// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "engine/logging/log_line.h"
#include "engine/mqtt/line_batch.h"
#include "engine/mqtt/measurement_json.h"
#include "engine/protocol/quantities.h"
#include "support/mqtt/mosquitto_broker.h"
#include "support/mqtt/mqtt_test_client.h"

// voltrix-record and a real broker: publishing while recording, archiving
// from the broker, and what the operator is told when the broker will not
// have it.

namespace voltrix {
namespace {

using testing::MosquittoBroker;
using testing::MqttTestClient;

// A line of the file as a recorder writes it, numbered `n`.
std::string line(int n) {
    return QStringLiteral("2026-12-11;10:00:%1.000;%2;\r\n")
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(n)
        .toStdString();
}

std::string lines(int first, int count) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        text += line(n);
    }
    return text;
}

// Reads what `process` writes to standard error into `errors` until it
// holds `text`, for up to 20 s; gives `errors`.
QByteArray waitForError(QProcess& process, QByteArray& errors, const char* text) {
    QElapsedTimer patience;
    patience.start();
    while (!errors.contains(text) && patience.elapsed() < 20000) {
        process.waitForReadyRead(200);
        errors += process.readAllStandardError();
    }
    return errors;
}

// A run as messages name it: 16 hex digits.
QString runText(std::uint64_t run) {
    return QStringLiteral("%1").arg(run, 16, 16, QLatin1Char('0'));
}

class RecordPublish : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Settings without keys: every column.
        QFile settings(path("config.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Options]\n");
        ASSERT_TRUE(broker_.start()) << broker_.logText().toStdString();
    }

    QString path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }

    // A recorder started with the settings above and `arguments`.
    std::unique_ptr<QProcess> startRecorder(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->start(QString::fromUtf8(VOLTRIX_RECORD_PATH),
                       QStringList{QStringLiteral("--config"), path("config.ini")} + arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Its exit code, after at most `patienceMs`.
    static int ended(QProcess& process, int patienceMs = 60000) {
        if (!process.waitForFinished(patienceMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "voltrix-record did not end";
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    bool subscribe(MqttTestClient& client, const std::string& filter) {
        return client.connect(broker_.port(), broker_.user().toStdString(),
                              broker_.password().toStdString()) &&
               client.subscribe(filter);
    }

    QTemporaryDir folder_;
    MosquittoBroker broker_;
};

TEST_F(RecordPublish, ArchiveEqualsTheRecordingByteForByteAcrossABrokerRestart) {
    const QString url = broker_.url(QStringLiteral("voltrix/bench1"));
    const QStringList password{QStringLiteral("--password-file"), broker_.passwordFile()};
    // The archive first: its persistent session is what the broker keeps
    // the lines for while it is away.
    auto archive = startRecorder(QStringList{QStringLiteral("--from"), url, QStringLiteral("-o"),
                                             path("archive.csv")} +
                                 password);
    MqttTestClient watcher;
    ASSERT_TRUE(subscribe(watcher, "voltrix/bench1/status")) << watcher.lastError();
    QThread::msleep(1000);
    auto recorder = startRecorder(QStringList{QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                              url, QStringLiteral("-o"), path("recording.csv"),
                                              QStringLiteral("--duration"), QStringLiteral("20")} +
                                  password);
    ASSERT_TRUE(watcher.waitForMessage("voltrix/bench1/status")) << "the recorder never said online";
    QThread::msleep(3000);
    broker_.stop();
    QThread::msleep(10000);
    ASSERT_TRUE(broker_.start()) << broker_.logText().toStdString();
    EXPECT_EQ(ended(*recorder), 0);
    const QByteArray recorderErrors = recorder->readAllStandardError();

    const QByteArray recorded = [&] {
        QFile file(path("recording.csv"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // 20 s at 1 kHz, the outage in the middle.
    ASSERT_GT(recorded.count('\n'), 15000);
    QElapsedTimer patience;
    patience.start();
    while (QFileInfo(path("archive.csv")).size() < recorded.size() && patience.elapsed() < 30000) {
        QThread::msleep(100);
    }
    archive->terminate();
    const int archiveCode = ended(*archive);
    const QByteArray archiveErrors = archive->readAllStandardError();
    EXPECT_EQ(archiveCode, 0) << archiveErrors.toStdString();
    QFile archived(path("archive.csv"));
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    const QByteArray copy = archived.readAll();
    EXPECT_EQ(copy.size(), recorded.size()) << archiveErrors.toStdString() << recorderErrors.toStdString();
    EXPECT_TRUE(copy == recorded) << "the archive differs from the recording";
    EXPECT_FALSE(archiveErrors.contains("are missing")) << archiveErrors.toStdString();
    // The recorder said it was online again after the broker came back; the
    // archive's kept session hears what is published, not the retained.
    EXPECT_GE(archiveErrors.count("the recorder of voltrix/bench1 is online"), 2)
        << archiveErrors.toStdString();
}

// A broker away longer than the queue lasts: the recording goes on, the
// drops are told when they begin and summed when the broker is back, and
// the progress line counts them.
TEST_F(RecordPublish, DropsBeyondTheQueueAreToldAndCounted) {
    auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                   broker_.url(QStringLiteral("voltrix/drops")),
                                   QStringLiteral("--password-file"), broker_.passwordFile(),
                                   QStringLiteral("--publish-queue"), QStringLiteral("1MB"),
                                   QStringLiteral("-o"), path("d.csv"), QStringLiteral("--duration"),
                                   QStringLiteral("24")});
    QThread::msleep(2000);
    broker_.stop();
    // 1 MB holds about eight seconds of lines at 1 kHz with every column.
    QThread::msleep(14000);
    ASSERT_TRUE(broker_.start()) << broker_.logText().toStdString();
    EXPECT_EQ(ended(*recorder), 0);
    const QByteArray errors = recorder->readAllStandardError();
    EXPECT_TRUE(errors.contains("the queue for the broker is full")) << errors.toStdString();
    const QRegularExpression summed(QStringLiteral("(\\d+) batches \\((\\d+) lines\\) were dropped"));
    const QRegularExpressionMatch match = summed.match(QString::fromUtf8(errors));
    ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
    EXPECT_GT(match.captured(2).toInt(), 1000);
    // Every line is in the file all the same.
    QFile file(path("d.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GT(file.readAll().count('\n'), 20000);
    // The progress line (every 10 s off a terminal) counts them too.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("[1-9]\\d* batches dropped for it"))
                    .match(QString::fromUtf8(errors))
                    .hasMatch())
        << errors.toStdString();
}

TEST_F(RecordPublish, AnArchiveWithoutABrokerWithinWaitEndsAsWithoutAModule) {
    broker_.stop();
    auto archive = startRecorder({QStringLiteral("--from"), broker_.url(QStringLiteral("voltrix/gone")),
                                  QStringLiteral("--password-file"), broker_.passwordFile(),
                                  QStringLiteral("-o"), path("gone.csv"), QStringLiteral("--wait"),
                                  QStringLiteral("2")});
    EXPECT_EQ(ended(*archive), 69);
    const QByteArray errors = archive->readAllStandardError();
    EXPECT_TRUE(errors.contains("cannot reach the broker at 127.0.0.1")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no connection to the broker within 2 s")) << errors.toStdString();
}

TEST_F(RecordPublish, AWrongPasswordIsToldAndTheRecordingGoesOn) {
    QFile wrong(path("wrong-password"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("not-the-password\n");
    wrong.close();
    auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                   broker_.url(QStringLiteral("voltrix/b")), QStringLiteral("--password-file"),
                                   path("wrong-password"), QStringLiteral("-o"), path("r.csv"),
                                   QStringLiteral("--duration"), QStringLiteral("3")});
    EXPECT_EQ(ended(*recorder), 0);
    const QByteArray errors = recorder->readAllStandardError();
    EXPECT_TRUE(errors.contains("refused the user name or password")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("broker connected")) << errors.toStdString();
    QFile file(path("r.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GT(file.readAll().count('\n'), 1000) << "the recording did not go on";
}

TEST_F(RecordPublish, TlsTrustsTheBrokersCaAndRefusesAnUnknownOne) {
    struct Case {
        QString caFile;
        bool connects;
    };
    for (const Case& c : {Case{broker_.caFile(), true}, Case{broker_.otherCaFile(), false}}) {
        auto recorder = startRecorder(
            {QStringLiteral("--virtual"), QStringLiteral("--publish"),
             broker_.url(QStringLiteral("voltrix/tls"), true), QStringLiteral("--ca-file"), c.caFile,
             QStringLiteral("--password-file"), broker_.passwordFile(), QStringLiteral("-o"),
             path("tls.csv"), QStringLiteral("--duration"), QStringLiteral("3")});
        EXPECT_EQ(ended(*recorder), 0);
        const QByteArray errors = recorder->readAllStandardError();
        EXPECT_EQ(errors.contains("broker connected"), c.connects) << errors.toStdString();
        EXPECT_EQ(errors.contains("TLS handshake"), !c.connects) << errors.toStdString();
    }
}

TEST_F(RecordPublish, TheLastWillSaysOfflineWhenTheRecorderIsKilled) {
    MqttTestClient watcher;
    ASSERT_TRUE(subscribe(watcher, "voltrix/will/#")) << watcher.lastError();
    auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                   broker_.url(QStringLiteral("voltrix/will")),
                                   QStringLiteral("--password-file"), broker_.passwordFile(),
                                   QStringLiteral("-o"), path("w.csv")});
    const auto statusIs = [&](const char* text) {
        return watcher.waitFor([text](const std::vector<MqttTestClient::Message>& messages) {
            for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
                if (m->topic == "voltrix/will/status") {
                    return m->payload == text;
                }
            }
            return false;
        });
    };
    ASSERT_TRUE(statusIs("online"));
    EXPECT_TRUE(watcher.waitFor([](const std::vector<MqttTestClient::Message>& messages) {
        for (const auto& m : messages) {
            if (m.topic == "voltrix/will/module" && m.payload == "connected") {
                return true;
            }
        }
        return false;
    })) << "the module was never told connected";
    ::kill(static_cast<pid_t>(recorder->processId()), SIGKILL);
    recorder->waitForFinished();
    EXPECT_TRUE(statusIs("offline")) << "no Last Will after the recorder was killed";
    // Retained: a client that comes later learns it too.
    MqttTestClient later;
    ASSERT_TRUE(subscribe(later, "voltrix/will/status"));
    const auto retained = later.waitForMessage("voltrix/will/status");
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->payload, "offline");
    EXPECT_TRUE(retained->retained);
}

// Without a prefix the recorder publishes under its computer's and its
// module's names, and a prefix of one's own takes the placeholders too.
TEST_F(RecordPublish, APrefixIsNamedByTheHostAndTheModule) {
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('+'), QLatin1Char('_'))
        .replace(QLatin1Char('#'), QLatin1Char('_'));
    struct Case {
        QString prefix;
        QString expanded;
    };
    for (const Case& c : {Case{QString(), QStringLiteral("voltrix/%1/VIRTUAL").arg(host)},
                          Case{QStringLiteral("plant/{serial}/{host}"),
                               QStringLiteral("plant/VIRTUAL/%1").arg(host)}}) {
        MqttTestClient watcher;
        ASSERT_TRUE(subscribe(watcher, "#")) << watcher.lastError();
        auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                       broker_.url(c.prefix), QStringLiteral("--password-file"),
                                       broker_.passwordFile(), QStringLiteral("-o"), path("p.csv"),
                                       QStringLiteral("--duration"), QStringLiteral("2")});
        EXPECT_EQ(ended(*recorder), 0);
        const auto meta = watcher.waitForMessage((c.expanded + QStringLiteral("/meta")).toStdString());
        ASSERT_TRUE(meta) << c.expanded.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(meta->payload))
                      .object()
                      .value(QStringLiteral("module"))
                      .toString(),
                  QStringLiteral("VIRTUAL"));
    }
}

TEST_F(RecordPublish, ValuesAndMetaAreJsonWithTheDocumentedFields) {
    MqttTestClient watcher;
    ASSERT_TRUE(subscribe(watcher, "voltrix/json/#")) << watcher.lastError();
    auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                   broker_.url(QStringLiteral("voltrix/json")),
                                   QStringLiteral("--password-file"), broker_.passwordFile(),
                                   QStringLiteral("-o"), path("j.csv"), QStringLiteral("--duration"),
                                   QStringLiteral("3")});
    EXPECT_EQ(ended(*recorder), 0);
    const std::vector<MqttTestClient::Message> values = watcher.messages("voltrix/json/values");
    // Ten a second, for the two seconds or so the module streamed.
    EXPECT_GE(values.size(), 10u);
    EXPECT_LE(values.size(), 40u);
    double lastCounter = -1;
    for (const MqttTestClient::Message& message : values) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
        ASSERT_TRUE(object.value(QStringLiteral("time")).isDouble()) << message.payload;
        EXPECT_GT(object.value(QStringLiteral("counter")).toDouble(), lastCounter);
        lastCounter = object.value(QStringLiteral("counter")).toDouble();
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            const std::string_view key = quantityKey(q);
            EXPECT_TRUE(object.value(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())))
                            .isDouble())
                << key << " in " << message.payload;
        }
        for (int o = 0; o < 6; ++o) {
            const QJsonValue output = object.value(outputKey(o));
            EXPECT_TRUE(output.toInt(-1) == 0 || output.toInt(-1) == 1) << message.payload;
        }
    }
    const std::vector<MqttTestClient::Message> metas = watcher.messages("voltrix/json/meta");
    ASSERT_FALSE(metas.empty());
    const QJsonObject meta = QJsonDocument::fromJson(QByteArray::fromStdString(metas.back().payload)).object();
    // Every column: the 19 of a line, the outputs six of them.
    EXPECT_EQ(meta.value(QStringLiteral("columns")).toArray().size(), 24);
    EXPECT_NEAR(meta.value(QStringLiteral("report_rate_hz")).toDouble(), 1000, 200) << metas.back().payload;
    // One run names the values, the columns and the batches of lines.
    const auto batch = watcher.waitForMessage("voltrix/json/lines");
    ASSERT_TRUE(batch);
    const std::optional<LineBatch> lines = parseLineBatch(batch->payload);
    ASSERT_TRUE(lines);
    EXPECT_EQ(payloadRun(metas.back().payload), lines->run);
    EXPECT_EQ(payloadRun(values.back().payload), lines->run);
    EXPECT_NEAR(QJsonDocument::fromJson(QByteArray::fromStdString(values.back().payload))
                    .object()
                    .value(QStringLiteral("report_rate_hz"))
                    .toDouble(),
                1000, 200)
        << values.back().payload;
}

// The values of a measurement carry the counter and the time of its line
// in the file: the file's counter, and the instant its date and time
// columns give.
TEST_F(RecordPublish, ValuesCarryTheCounterAndTimeOfTheirLine) {
    MqttTestClient watcher;
    ASSERT_TRUE(subscribe(watcher, "voltrix/stamp/values")) << watcher.lastError();
    auto recorder = startRecorder({QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                   broker_.url(QStringLiteral("voltrix/stamp")),
                                   QStringLiteral("--password-file"), broker_.passwordFile(),
                                   QStringLiteral("-o"), path("s.csv"), QStringLiteral("--duration"),
                                   QStringLiteral("3")});
    EXPECT_EQ(ended(*recorder), 0);
    QFile file(path("s.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line starts with its date, time and counter (every column).
    std::map<std::int64_t, std::string> lineStarts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() > 3) {
            lineStarts[fields[2].toLongLong()] = (fields[0] + ';' + fields[1] + ';' + fields[2] + ';').toStdString();
        }
    }
    LogLineSettings dateTimeCounter;
    dateTimeCounter.set(LogColumn::Date);
    dateTimeCounter.set(LogColumn::Time);
    dateTimeCounter.set(LogColumn::Counter);
    const std::vector<MqttTestClient::Message> values = watcher.messages("voltrix/stamp/values");
    ASSERT_GE(values.size(), 10u);
    for (const MqttTestClient::Message& message : values) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object();
        const auto counter = static_cast<std::uint32_t>(object.value(QStringLiteral("counter")).toInteger());
        const std::chrono::system_clock::time_point time{
            std::chrono::milliseconds{object.value(QStringLiteral("time")).toInteger()}};
        std::string expected;
        BuildLogLine(expected, dateTimeCounter, toLocalClock(time), counter, Measurement{});
        expected.resize(expected.size() - 2);  // the line end
        const auto line = lineStarts.find(counter);
        ASSERT_NE(line, lineStarts.end()) << "no line " << counter << " for " << message.payload;
        EXPECT_EQ(line->second, expected) << message.payload;
    }
}

// Two recorders on one prefix (of one computer and one virtual module: the
// broker knows them by one client ID) each say so, once.
TEST_F(RecordPublish, TwoPublishersOnOnePrefixAreToldOnce) {
    const QStringList arguments{QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                broker_.url(QStringLiteral("voltrix/twice")),
                                QStringLiteral("--password-file"), broker_.passwordFile(),
                                QStringLiteral("--duration"), QStringLiteral("8")};
    auto first = startRecorder(arguments + QStringList{QStringLiteral("-o"), path("t1.csv")});
    QThread::msleep(2000);
    auto second = startRecorder(arguments + QStringList{QStringLiteral("-o"), path("t2.csv")});
    EXPECT_EQ(ended(*first), 0);
    EXPECT_EQ(ended(*second), 0);
    for (QProcess* recorder : {first.get(), second.get()}) {
        const QByteArray errors = recorder->readAllStandardError();
        EXPECT_EQ(errors.count("another publisher holds the prefix voltrix/twice"), 1)
            << errors.toStdString();
    }
}

// A recorder started again on its prefix is alone on it: the description
// its former run left retained is no other publisher.
TEST_F(RecordPublish, ARecorderStartedAgainIsAloneOnItsPrefix) {
    const QStringList arguments{QStringLiteral("--virtual"), QStringLiteral("--publish"),
                                broker_.url(QStringLiteral("voltrix/again")),
                                QStringLiteral("--password-file"), broker_.passwordFile(),
                                QStringLiteral("-o"), path("a.csv"), QStringLiteral("--duration"),
                                QStringLiteral("3")};
    for (int run = 0; run < 2; ++run) {
        auto recorder = startRecorder(arguments);
        EXPECT_EQ(ended(*recorder), 0);
        const QByteArray errors = recorder->readAllStandardError();
        EXPECT_TRUE(errors.contains("broker connected")) << errors.toStdString();
        EXPECT_FALSE(errors.contains("another publisher")) << errors.toStdString();
    }
}

// What the broker brings an archive from a publisher that misbehaves, or
// from two publishers under one prefix: each batch once in sequence order
// (a number never wraps), whole lines only, and told what it could not keep.
TEST_F(RecordPublish, AnArchiveKeepsWholeLinesOnceAndTellsWhatItCannotKeep) {
    const QString url = broker_.url(QStringLiteral("voltrix/raw"));
    MqttTestClient sender;
    ASSERT_TRUE(sender.connect(broker_.port(), broker_.user().toStdString(),
                               broker_.password().toStdString()))
        << sender.lastError();
    // Retained: it comes once the archive's subscriptions stand, which are
    // made in one go with the lines'.
    ASSERT_TRUE(sender.publish("voltrix/raw/status", "online", 1, true)) << sender.lastError();
    auto archive = startRecorder({QStringLiteral("--from"), url, QStringLiteral("--password-file"),
                                  broker_.passwordFile(), QStringLiteral("-o"), path("raw.csv")});
    QByteArray errors;
    ASSERT_TRUE(waitForError(*archive, errors, "the recorder of voltrix/raw is online")
                    .contains("the recorder of voltrix/raw is online"))
        << errors.toStdString();

    constexpr std::uint64_t a = 0xaaaaaaaaaaaaaaaaULL, b = 0xbbbbbbbbbbbbbbbbULL,
                            c = 0xccccccccccccccccULL;
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    const auto cut = [](int n) { return line(n).substr(0, 10); };
    const auto rest = [](int n) { return line(n).substr(10); };
    struct Sent {
        std::uint64_t run, sequence;
        std::string lines;
        std::string kept;  // what the file takes of it
    };
    const std::vector<Sent> sent = {
        {a, 1, lines(0, 2), lines(0, 2)},
        {a, last, lines(2, 2), lines(2, 2)},  // a gap, the largest number
        {a, 2, lines(100, 2), ""},            // smaller: a repeat
        {b, 1, lines(10, 2) + cut(12), lines(10, 2)},
        {b, 2, rest(12) + lines(13, 1) + cut(14), line(12) + line(13)},  // the rest of the line
        {b, 4, lines(20, 1), line(20)},  // a gap: the piece is dropped
        {b, 5, lines(21, 1) + cut(22), line(21)},
        {c, 1, lines(30, 1) + cut(31), line(30)},  // another run: b's piece is dropped
        {b, 6, lines(23, 1), line(23)},            // b comes back after c, c's piece dropped
        {c, 2, lines(32, 1) + cut(33), line(32)},  // and c after b: the same pair
    };
    std::string expected;
    for (const Sent& batch : sent) {
        ASSERT_TRUE(sender.publish("voltrix/raw/lines",
                                   lineBatchHeader(batch.run, batch.sequence) + batch.lines))
            << sender.lastError();
        expected += batch.kept;
    }
    QElapsedTimer patience;
    patience.start();
    while (QFileInfo(path("raw.csv")).size() < static_cast<qint64>(expected.size()) &&
           patience.elapsed() < 20000) {
        QThread::msleep(100);
    }
    archive->terminate();
    const int code = ended(*archive);
    errors += archive->readAllStandardError();
    EXPECT_EQ(code, 0) << errors.toStdString();
    QFile file(path("raw.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected);

    const QString told = QString::fromUtf8(errors);
    // The gap: missing, and either end may have lost it.
    EXPECT_TRUE(told.contains(QStringLiteral("%1 batches of lines are missing before batch %2 of run %3")
                                  .arg(last - 2)
                                  .arg(last)
                                  .arg(runText(a))))
        << errors.toStdString();
    EXPECT_EQ(told.count(QStringLiteral("the publisher or the broker lost them")), 2)
        << errors.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("the publisher dropped them"))) << errors.toStdString();
    // Two recorders under one prefix, named, once.
    EXPECT_EQ(told.count(QStringLiteral("came back after")), 1) << errors.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("run %1 came back after run %2")
                                  .arg(runText(b),
                                       runText(c))))
        << errors.toStdString();
    // Three pieces dropped as the lines came, c's last one when the archive ended.
    const QRegularExpression pieces(QStringLiteral("(\\d+) unfinished lines? (was|were) dropped"));
    int dropped = 0;
    for (auto match = pieces.globalMatch(told); match.hasNext();) {
        dropped += match.next().captured(1).toInt();
    }
    EXPECT_EQ(dropped, 4) << errors.toStdString();
}

// A publisher's text reaches the operator escaped and cut short: no escape
// sequence of its own gets to the terminal, nor 300 KB of it.
TEST_F(RecordPublish, AnArchiveTellsTheBrokersTextEscapedAndCut) {
    MqttTestClient sender;
    ASSERT_TRUE(sender.connect(broker_.port(), broker_.user().toStdString(),
                               broker_.password().toStdString()))
        << sender.lastError();
    const std::string status = "online\x1b[2J\x1b]0;title\x07" + std::string(300000, 'x');
    ASSERT_TRUE(sender.publish("voltrix/text/status", status, 1, true)) << sender.lastError();
    auto archive = startRecorder({QStringLiteral("--from"), broker_.url(QStringLiteral("voltrix/text")),
                                  QStringLiteral("--password-file"), broker_.passwordFile(),
                                  QStringLiteral("-o"), path("text.csv")});
    QByteArray errors;
    waitForError(*archive, errors, "the recorder of voltrix/text is");
    archive->terminate();
    ended(*archive);
    errors += archive->readAllStandardError();
    EXPECT_TRUE(errors.contains("the recorder of voltrix/text is online\\x1b[2J\\x1b]0;title\\x07xxx"))
        << errors.left(2000).toStdString();
    EXPECT_TRUE(errors.contains("(cut, " + QByteArray::number(status.size()) + " bytes in all)"))
        << errors.left(2000).toStdString();
    EXPECT_FALSE(errors.contains('\x1b'));
    EXPECT_FALSE(errors.contains('\x07'));
    EXPECT_LT(errors.size(), 2000) << "the broker's text was not cut";
}

}  // namespace
}  // namespace voltrix
