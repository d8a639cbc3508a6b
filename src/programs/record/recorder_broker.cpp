// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder and a broker: publishing its lines (--publish), or recording
// another recorder's (--from).

#include <chrono>

#include <QCoreApplication>

#include "programs/record/recorder_broker.h"

#include "engine/mqtt/client_id.h"
#include "engine/logging/log_writer.h"
#include "engine/text/format_value.h"
#include "engine/text/printable_text.h"
#include "mqtt/publishing_log_sink.h"

namespace voltrix {
namespace {

// How long the last lines may take to reach the broker once the file is
// complete.
constexpr std::chrono::milliseconds kPublishTailTime{5000};
// How often the values go out.
constexpr int kValuesIntervalMs = 100;
// The report rate is measured over this long.
constexpr qint64 kRateIntervalMs = 1000;

}  // namespace

RecorderBroker::RecorderBroker(const RecordOptions& options, QString hostName, Tell tell,
                               QObject* parent)
    : QObject(parent), options_(options), hostName_(std::move(hostName)), tell_(std::move(tell)) {}

RecorderBroker::~RecorderBroker() = default;

// Sets only the URL, the CA file and the password; each caller then adds its own client ID, and
// startArchiving also turns the clean session off.
MqttClient::Options RecorderBroker::clientOptions(const MqttUrl& url) const {
    // Checked, and the password read, with the command line
    // (checkBrokerOptions): nothing is left to refuse here.
    MqttClient::Options options;
    options.url = url;
    options.caFile = options_.caFile;
    options.password = options_.password;
    return options;
}

std::optional<RecordExit> RecorderBroker::startPublishing(const LoadedSettings& loaded,
                                                          SessionOptions& sessionOptions,
                                                          const QString& module) {
    MqttClient::Options client = clientOptions(*options_.publish);
    // With the host and the prefix the module names the client from one
    // start to the next.
    client.clientId = publisherClientId(hostName_, module, client.url.prefix);
    // The publisher gets the client's options and the queue limit in bytes; tellDrops compares the
    // queued bytes against that same limit.
    LinePublisher::Options publisher{std::move(client), options_.publishQueueBytes};
    publisher_ = std::make_unique<LinePublisher>(std::move(publisher));
    // The status callback is handed over through a queued call, so the state and the other-run
    // notice are handled on this object's thread; the status is captured by value for that reason.
    publisher_->setOnStatus([this](const LinePublisher::Status& status) {
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                brokerStateChanged(status.connected, status.problem);
                if (status.otherRun) {
                    tellOtherPublisher(*status.otherRun);
                }
            },
            Qt::QueuedConnection);
    });

    // The column description (line settings with the system's decimal separator, units, host,
    // module, run) is set before start, so it is in place before the publisher first connects.
    meta_.line = storedLogLineSettings(loaded, systemDecimalSeparator().toStdString());
    meta_.units = UserUnitTexts{loaded.adcUnit, loaded.encUnit, loaded.mathUnit};
    meta_.host = hostName_;
    meta_.module = module;
    meta_.run = publisher_->run();
    publisher_->setMeta(metaJson(meta_));
    // The module counts as not connected until the recorder reports otherwise through
    // setModuleConnected.
    publisher_->setModuleConnected(false);

    // Any sink factory already in the session options is captured by value and kept underneath,
    // with a plain MeasurementLogSink when there is none. The publisher is captured by raw
    // pointer, so it must outlive every sink made; Recorder declares broker_ before session_, so
    // the session and its sink are destroyed first.
    auto fileSink = sessionOptions.makeSink;
    LinePublisher* lines = publisher_.get();
    sessionOptions.makeSink = [fileSink, lines]() -> std::unique_ptr<LogSink> {
        std::unique_ptr<LogSink> file = fileSink ? fileSink() : std::make_unique<MeasurementLogSink>();
        return std::make_unique<PublishingLogSink>(std::move(file), *lines);
    };
    // A problem from start is told as it stands and ends the recording as Usage.
    if (const std::optional<QString> problem = publisher_->start()) {
        tell_(*problem, false);
        return RecordExit::Usage;
    }
    return std::nullopt;
}

// session_ is kept even without a publisher, because stop and publishValues read it; the values
// timer and rate clock run only when publishing.
void RecorderBroker::attach(MeasurementSession& session) {
    session_ = &session;
    if (!publisher_) {
        return;
    }
    connect(&valuesTimer_, &QTimer::timeout, this, &RecorderBroker::publishValues);
    valuesTimer_.start(kValuesIntervalMs);
    rateClock_.start();
}

void RecorderBroker::setModuleConnected(bool connected) {
    if (publisher_) {
        publisher_->setModuleConnected(connected);
    }
}

// stopped_ is set first, so the queued state and status calls that are still pending tell nothing.
void RecorderBroker::stop() {
    stopped_ = true;
    valuesTimer_.stop();
    if (subscriber_) {
        // finish returns how many unfinished line pieces the subscriber dropped.
        const std::uint64_t pieces = subscriber_->finish();
        // The lines it took before it disconnected still go to the file.
        QCoreApplication::sendPostedEvents(session_, QEvent::MetaCall);
        tellPiecesDropped(pieces);
    }
}

void RecorderBroker::finishPublishing() {
    if (publisher_) {
        // The publisher gets up to kPublishTailTime (5 s) to pass its last lines to the broker.
        publisher_->finish(kPublishTailTime);
    }
}

std::optional<RecordExit> RecorderBroker::startArchiving(MeasurementSession& session) {
    session_ = &session;
    MqttClient::Options client = clientOptions(*options_.from);
    // The client ID depends only on the host and the prefix, so it is the same from one start to
    // the next. With cleanSession false, MQTT's persistent session lets the broker keep the
    // subscription and queue messages for that ID while the archive is away.
    client.clientId = archiveClientId(hostName_, options_.from->prefix);
    client.cleanSession = false;
    LineSubscriber::Callbacks callbacks;
    MeasurementSession* lines = &session;
    // The lines are appended to the session right in the callback. batch.lines is valid only
    // during the call, so the copy queued for the news has its lines cleared.
    callbacks.onLines = [this, lines](const LineBatchReader::Taken& batch) {
        if (!batch.lines.empty()) {
            lines->appendLines(std::string(batch.lines));
        }
        // News is queued only when batches are missing, pieces were dropped, or a run returned; an
        // ordinary batch costs no call.
        if (batch.missing != 0 || batch.piecesDropped != 0 || batch.returnedAfter) {
            LineBatchReader::Taken news = batch;
            news.lines = {};  // not kept past this call
            QMetaObject::invokeMethod(
                this, [this, news] { tellArchiveNews(news); }, Qt::QueuedConnection);
        }
    };
    callbacks.onState = [this](const MqttClient::State& state) {
        QMetaObject::invokeMethod(
            this, [this, state] { brokerStateChanged(state.connected, state.problem); },
            Qt::QueuedConnection);
    };
    // The broker's status text is made printable before it is shown. It is checked against quiet
    // and stopped_ when the queued call runs, not when it arrives.
    callbacks.onStatus = [this](std::string_view status) {
        QMetaObject::invokeMethod(
            this,
            [this, text = printableText(status)] {
                if (!options_.quiet && !stopped_) {
                    tell_(QStringLiteral("the recorder of %1 is %2").arg(options_.from->prefix, text),
                          false);
                }
            },
            Qt::QueuedConnection);
    };
    subscriber_ = std::make_unique<LineSubscriber>(std::move(client), std::move(callbacks));
    // As with publishing, a problem at start is told and yields Usage.
    if (const std::optional<QString> problem = subscriber_->start()) {
        tell_(*problem, false);
        return RecordExit::Usage;
    }
    return std::nullopt;
}

void RecorderBroker::tellArchiveNews(const LineBatchReader::Taken& batch) {
    const QString run = QString::fromStdString(runText(batch.run));
    // A returned run is told even with --quiet, because it means the file mixes two recorders.
    if (batch.returnedAfter) {
        // A run is drawn afresh at each start: one that comes back is
        // another recorder's, and the file now mixes the two.
        tell_(QStringLiteral("run %1 came back after run %2: two recorders publish "
                                         "under %3, and their lines are mixed in the file")
                              .arg(run, QString::fromStdString(runText(*batch.returnedAfter)),
                                   options_.from->prefix),
                          false);
    }
    if (batch.missing != 0) {
        // The sum feeds progress(), which shows the batches missing so far.
        batchesMissing_ += batch.missing;
        // The publisher tells the batches it dropped itself; the rest the
        // broker lost (a restart without persistence, a full queue).
        tell_(QStringLiteral("%1 batches of lines are missing before batch %2 of run "
                                         "%3: the publisher or the broker lost them (the "
                                         "publisher's journal counts those it dropped)")
                              .arg(batch.missing)
                              .arg(batch.sequence)
                              .arg(run),
                          false);
    }
    tellPiecesDropped(batch.piecesDropped);
}

void RecorderBroker::tellPiecesDropped(std::uint64_t pieces) {
    // Zero says nothing; for example 3 gives "3 unfinished lines were dropped".
    if (pieces == 1) {
        tell_(QStringLiteral("1 unfinished line was dropped: its end never came"), false);
    } else if (pieces > 1) {
        tell_(
            QStringLiteral("%1 unfinished lines were dropped: their end never came").arg(pieces),
            false);
    }
}

void RecorderBroker::brokerStateChanged(bool connected, const QString& problem) {
    if (stopped_) {
        return;
    }
    // sourceConnected is emitted on every call, repeats included, before the duplicate check
    // below.
    if (options_.from) {
        // The archive's source is the broker.
        emit sourceConnected(connected);
    }
    // An unchanged pair of state and problem tells nothing, so a client that reports the same
    // failure again does not repeat the line.
    if (connected == brokerConnected_ && problem == brokerProblem_) {
        return;
    }
    brokerConnected_ = connected;
    brokerProblem_ = problem;
    // A connection is told unless --quiet; a disconnection with a problem is told even with
    // --quiet; one with no problem text is silent.
    if (connected) {
        if (!options_.quiet) {
            tell_(QStringLiteral("broker connected"), false);
        }
    } else if (!problem.isEmpty()) {
        tell_(QStringLiteral("broker: %1; trying again").arg(problem), false);
    }
    tellDrops();
}

void RecorderBroker::tellDrops() {
    if (!publisher_) {
        return;
    }
    // Once when the dropping starts, and the sum when the broker is back:
    // not a line for every batch of a long outage.
    const LinePublisher::Status status = publisher_->status();
    // Changes are noticed against the count seen at the last call. The first change while not
    // already dropping gives a single notice; with a 64 MiB queue (67108864 bytes) the text reads
    // "(64 MiB)".
    if (status.batchesDropped != toldBatchesDropped_ && !dropping_) {
        dropping_ = true;
        tell_(QStringLiteral("the queue for the broker is full (%1): batches of lines "
                                         "are dropped until it takes them again")
                              .arg(QStringLiteral("%1 MiB").arg(
                                  static_cast<double>(options_.publishQueueBytes) / 1048576.0, 0, 'f', 0)),
                          false);
    } else if (dropping_ && status.connected && status.queuedBytes < options_.publishQueueBytes / 2) {
        dropping_ = false;
        tell_(QStringLiteral("%1 batches (%2 lines) were dropped for the broker so far")
                              .arg(status.batchesDropped)
                              .arg(status.linesDropped),
                          false);
    }
    // This is updated on every call, so a drop after recovery starts a fresh notice.
    toldBatchesDropped_ = status.batchesDropped;
}

void RecorderBroker::publishValues() {
    if (session_ == nullptr) {
        return;
    }
    const MeasurementSnapshot snapshot = session_->snapshot();
    // restart returns the elapsed milliseconds and restarts the clock. For example, 1000 to 1200
    // measurements in 1000 ms gives 200 Hz.
    if (rateClock_.elapsed() >= kRateIntervalMs) {
        valuesRate_ = (snapshot.measurementCount - rateCount_) * 1000.0 /
                      static_cast<double>(rateClock_.restart());
        rateCount_ = snapshot.measurementCount;
        // The retained description changes with the rate itself, not with
        // its jitter.
        meta_.reportRateHz = settledReportRate(meta_.reportRateHz, valuesRate_);
        publisher_->setMeta(metaJson(meta_));
    }
    // The values go out only for a new measurement, so an idle module sends no repeats. With
    // valuesCount_ starting at 0, a count still at 0 sends nothing.
    if (snapshot.measurementCount != valuesCount_) {
        valuesCount_ = snapshot.measurementCount;
        ValuesFacts facts;
        // The line's own time and counter: the same instant and number as
        // the file's columns.
        facts.unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           snapshot.line.time.time_since_epoch())
                           .count();
        facts.counter = snapshot.line.counter;
        facts.reportRateHz = valuesRate_;
        facts.run = publisher_->run();
        publisher_->setValues(valuesJson(facts, snapshot.measurement));
    }
    // This runs on every tick too, so dropping is noticed without any change of broker state.
    tellDrops();
}

void RecorderBroker::tellOtherPublisher(std::uint64_t otherRun) {
    if (toldOtherPublisher_) {
        return;
    }
    toldOtherPublisher_ = true;
    tell_(QStringLiteral("another publisher holds the prefix %1 (its run %2, this "
                                     "recorder's %3): subscribers get the lines of both")
                          .arg(options_.publish->prefix,
                               QString::fromStdString(runText(otherRun)),
                               QString::fromStdString(runText(publisher_->run()))),
                      false);
}

QString RecorderBroker::progress() const {
    // With no broker there is no text. Otherwise, for example ", broker connected, 3 batches
    // dropped for it" when publishing, or the missing batches when archiving.
    if (!publisher_ && !subscriber_) {
        return {};
    }
    QString text = brokerConnected_ ? QStringLiteral(", broker connected")
                                    : QStringLiteral(", broker not connected");
    if (publisher_) {
        const LinePublisher::Status status = publisher_->status();
        text += QStringLiteral(", %1 batches dropped for it").arg(status.batchesDropped);
    } else {
        text += QStringLiteral(", %1 batches missing").arg(batchesMissing_);
    }
    return text;
}

}  // namespace voltrix
