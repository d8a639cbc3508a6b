// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/line_publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "engine/mqtt/measurement_json.h"
#include "mqtt/line_subscriber.h"
#include "support/mqtt/mosquitto_broker.h"
#include "wait_until.h"
#include "client_options.h"
#include "support/mqtt/mqtt_test_client.h"

namespace voltrix {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::waitUntil;

MqttClient::Options clientOptions(const MosquittoBroker& broker, const char* clientId) {
    return testing::brokerClientOptions(broker, "voltrix/queue", clientId);
}

// What a subscriber was handed, in order.
struct Received {
    std::mutex mutex;
    std::string lines;
    std::uint64_t missing = 0;
    bool connected = false;

    std::string text() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    }
};

std::string numberedLine(int n) {
    // About 10 kB: a few of them fill a small queue.
    return std::to_string(n) + ';' + std::string(10000, 'x') + "\r\n";
}

// While the broker is away the batches wait up to the budget; beyond it
// they are dropped whole, counted, and leave a gap that a subscriber is
// told of. What was kept comes in order, once, when the broker is back.
TEST(LinePublisher, KeepsBatchesUpToItsBudgetAndDropsTheRestWholeAndCounted) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();

    Received received;
    LineSubscriber::Callbacks callbacks;
    callbacks.onLines = [&](const LineBatchReader::Taken& batch) {
        std::lock_guard lock(received.mutex);
        received.lines.append(batch.lines);
        received.missing += batch.missing;
    };
    callbacks.onState = [&](const MqttClient::State& state) {
        std::lock_guard lock(received.mutex);
        received.connected = state.connected;
    };
    MqttClient::Options subscriberOptions = clientOptions(broker, "queue-test-archive");
    subscriberOptions.cleanSession = false;
    LineSubscriber subscriber(subscriberOptions, callbacks);
    ASSERT_FALSE(subscriber.start());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(received.mutex);
        return received.connected;
    }));

    LinePublisher publisher({clientOptions(broker, "queue-test-recorder"), 100000});
    ASSERT_FALSE(publisher.start());
    ASSERT_TRUE(waitUntil([&] { return publisher.status().connected; }));

    std::string sent;
    int next = 0;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            const std::string line = numberedLine(next);
            publisher.addLines(line);
            // Each line a batch of its own: the gatherer is faster than this.
            std::this_thread::sleep_for(LinePublisher::kGatherTime * 3);
        }
    };
    add(3);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 3; }));

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !publisher.status().connected; }));
    // Nine lines of 10 kB fit in the 100 kB budget, the rest do not.
    add(20);
    const LinePublisher::Status away = publisher.status();
    EXPECT_GE(away.batchesDropped, 10u);
    EXPECT_EQ(away.linesDropped, away.batchesDropped);
    EXPECT_LE(away.queuedBytes, 100000u);

    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    // Once the broker took the queue there is room again.
    ASSERT_TRUE(waitUntil([&] { return publisher.status().queuedBytes == 0; }));
    add(2);
    const std::uint64_t kept = 3 + 20 - away.linesDropped + 2;
    ASSERT_TRUE(waitUntil([&] { return received.count() == kept; }))
        << received.count() << " lines of " << kept;
    EXPECT_EQ(publisher.status().batchesDropped, away.batchesDropped);

    // In order, each once: the numbers rise; the gap is where the queue
    // was full, and it is told.
    const std::string text = received.text();
    int last = -1;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        const int n = std::stoi(text.substr(at, text.find(';', at) - at));
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_EQ(last, next - 1);
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.missing, away.batchesDropped);
    publisher.finish(2s);
}

// A publisher that is only destroyed (its program failed or gave up) leaves
// at once, its thread ending before its members, and the broker tells the
// Last Will.
TEST(LinePublisher, DestroyedWithoutFinishingLeavesItsLastWill) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    testing::MqttTestClient watcher;
    ASSERT_TRUE(watcher.connect(broker.port(), MosquittoBroker::user().toStdString(),
                                MosquittoBroker::password().toStdString()))
        << watcher.lastError();
    ASSERT_TRUE(watcher.subscribe("voltrix/queue/status"));
    for (int round = 0; round < 5; ++round) {
        watcher.clear();
        {
            LinePublisher publisher({clientOptions(broker, "will-test-recorder"), 100000});
            ASSERT_FALSE(publisher.start());
            ASSERT_TRUE(waitUntil([&] { return publisher.status().connected; }));
            ASSERT_TRUE(watcher.waitFor([](const auto& messages) {
                return !messages.empty() && messages.back().payload == "online";
            }));
            publisher.addLines(numberedLine(round));
        }
        EXPECT_TRUE(watcher.waitFor([](const auto& messages) {
            return !messages.empty() && messages.back().payload == "offline";
        })) << "round " << round;
    }
}

// finish() returns once the network thread says the broker has every line
// and "offline", however long it was allowed to wait.
TEST(LinePublisher, FinishReturnsOnceTheBrokerHasEverything) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    testing::MqttTestClient watcher;
    ASSERT_TRUE(watcher.connect(broker.port(), MosquittoBroker::user().toStdString(),
                                MosquittoBroker::password().toStdString()))
        << watcher.lastError();
    ASSERT_TRUE(watcher.subscribe("voltrix/queue/#"));
    LinePublisher publisher({clientOptions(broker, "finish-test-recorder"), 10000000});
    ASSERT_FALSE(publisher.start());
    ASSERT_TRUE(waitUntil([&] { return publisher.status().connected; }));
    for (int i = 0; i < 50; ++i) {
        publisher.addLines(numberedLine(i));
    }
    // Far beyond any test's run: only the empty queue ends the wait.
    publisher.finish(std::chrono::hours(24));
    const LinePublisher::Status status = publisher.status();
    EXPECT_EQ(status.queuedBytes, 0u);
    EXPECT_EQ(status.batchesDropped, 0u);
    ASSERT_TRUE(watcher.waitFor([](const auto& messages) {
        return !messages.empty() && messages.back().topic == "voltrix/queue/status" &&
               messages.back().payload == "offline";
    }));
    std::size_t lines = 0;
    for (const auto& message : watcher.messages("voltrix/queue/lines")) {
        lines += static_cast<std::size_t>(std::count(message.payload.begin(), message.payload.end(), '\n'));
    }
    // Each batch's header line and its lines.
    EXPECT_EQ(lines - watcher.messages("voltrix/queue/lines").size(), 50u);
}

// The owner's part of a publisher and of a subscriber is checked: from
// another thread, the program stops naming the function.
TEST(LinePublisherDeathTest, TheOwnersCallsFromAnotherThreadStopTheProgram) {
    if (!kThreadChecks) {
        GTEST_SKIP() << "thread checks are compiled out of release builds";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MosquittoBroker broker;  // its ports reserved, nothing listening
    const MqttClient::Options options = testing::brokerClientOptions(broker, "voltrix/wrong", "wrong-thread");
    EXPECT_DEATH(
        {
            LinePublisher publisher({options, 100000});
            testing::onAnotherThread([&] { (void)publisher.start(); });
        },
        "start.*not on the thread its object is bound to");
    EXPECT_DEATH(
        {
            LinePublisher publisher({options, 100000});
            testing::onAnotherThread([&] { publisher.finish(std::chrono::milliseconds(0)); });
        },
        "finish.*not on the thread its object is bound to");
    EXPECT_DEATH(
        {
            LineSubscriber subscriber(options, {});
            testing::onAnotherThread([&] { (void)subscriber.finish(); });
        },
        "finish.*not on the thread its object is bound to");
}

// Two publishers of different client IDs under one prefix: each hears the
// other's run in the values and the description, and tells it; a publisher
// alone hears only its own.
TEST(LinePublisher, HearsAnotherPublisherOnItsPrefix) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    const auto publish = [](LinePublisher& publisher) {
        MetaFacts meta;
        meta.line.set(LogColumn::Counter);
        meta.run = publisher.run();
        publisher.setMeta(metaJson(meta));
        ValuesFacts values;
        values.run = publisher.run();
        values.counter = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        publisher.setValues(valuesJson(values, Measurement{}));
    };
    LinePublisher first({clientOptions(broker, "two-test-first"), 100000});
    ASSERT_FALSE(first.start());
    ASSERT_TRUE(waitUntil([&] { return first.status().connected; }));
    for (int i = 0; i < 10; ++i) {
        publish(first);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(first.status().otherRun) << "a publisher alone took its own run for another";

    LinePublisher second({clientOptions(broker, "two-test-second"), 100000});
    ASSERT_FALSE(second.start());
    EXPECT_TRUE(waitUntil([&] {
        publish(first);
        publish(second);
        return first.status().otherRun == second.run() && second.status().otherRun == first.run();
    })) << "first heard " << first.status().otherRun.value_or(0) << ", second "
        << second.status().otherRun.value_or(0);
    first.finish(1s);
    second.finish(1s);
}

}  // namespace
}  // namespace voltrix
