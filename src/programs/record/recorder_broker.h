// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "engine/mqtt/measurement_json.h"
#include "engine/settings/program_settings.h"
#include "mqtt/line_publisher.h"
#include "mqtt/line_subscriber.h"
#include "programs/record/record_options.h"
#include "session/measurement_session.h"

// The recorder and a broker: publishing its lines, values and status
// (--publish), or recording another recorder's lines (--from), with what it
// tells the operator of the broker on the way. Lives on the recorder's
// thread; the client's network thread hands over through queued calls.

namespace voltrix {

class RecorderBroker : public QObject {
    Q_OBJECT

public:
    using Tell = std::function<void(const QString& line, bool transient)>;

    // `options` (the broker URLs already with their placeholders filled in)
    // must outlive the broker.
    RecorderBroker(const RecordOptions& options, QString hostName, Tell tell,
                   QObject* parent = nullptr);
    ~RecorderBroker() override;

    // --publish, before the session is made: the publisher, and the sink
    // that hands it the file's lines. `module` names the client (never
    // empty). Usage when the broker options are refused.
    std::optional<RecordExit> startPublishing(const LoadedSettings& loaded,
                                              SessionOptions& sessionOptions, const QString& module);
    // Once the session is made: the values go out from it.
    void attach(MeasurementSession& session);
    // --from: the subscriber whose lines go to `session`.
    std::optional<RecordExit> startArchiving(MeasurementSession& session);

    void setModuleConnected(bool connected);

    // Before the file is closed: the archive's subscriber disconnects, and
    // the lines it took go to the session. Nothing is told from then on.
    void stop();
    // Once the file is complete: its last lines still go to the broker.
    void finishPublishing();
    // Before the session goes: the subscriber hands it lines.
    void closeSubscriber() { subscriber_.reset(); }

    // ", broker connected, N batches dropped for it" and the like.
    QString progress() const;

signals:
    // --from: whether the broker, the archive's source, is connected.
    void sourceConnected(bool connected);

private:
    MqttClient::Options clientOptions(const MqttUrl& url) const;
    void tellArchiveNews(const LineBatchReader::Taken& batch);
    void tellPiecesDropped(std::uint64_t pieces);
    void brokerStateChanged(bool connected, const QString& problem);
    void tellDrops();
    // The values topic, and the report rate in the columns' description.
    void publishValues();
    // Once: another recorder publishes under the same prefix.
    void tellOtherPublisher(std::uint64_t otherRun);

    const RecordOptions& options_;
    const QString hostName_;
    Tell tell_;
    MeasurementSession* session_ = nullptr;
    std::unique_ptr<LinePublisher> publisher_;
    std::unique_ptr<LineSubscriber> subscriber_;
    QTimer valuesTimer_;
    MetaFacts meta_;
    std::uint32_t valuesCount_ = 0;  // the measurement last published
    std::uint32_t rateCount_ = 0;
    double valuesRate_ = 0;  // measured over the last second
    QElapsedTimer rateClock_;
    bool toldOtherPublisher_ = false;
    bool brokerConnected_ = false;
    QString brokerProblem_;
    std::uint64_t toldBatchesDropped_ = 0;
    bool dropping_ = false;  // told that batches are dropped
    std::uint64_t batchesMissing_ = 0;  // --from: gaps in the sequence numbers
    bool stopped_ = false;
};

}  // namespace voltrix
