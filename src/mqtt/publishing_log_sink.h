// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "engine/logging/log_writer.h"
#include "mqtt/line_publisher.h"

// The file's sink with a copy of every line it took for the broker: the
// lines are published exactly as they went into the file, and only those.
// Runs on the log writer's thread, where handing lines over costs a copy.

namespace voltrix {

class PublishingLogSink final : public LogSink {
public:
    // `publisher` must outlive the sink.
    PublishingLogSink(std::unique_ptr<LogSink> file, LinePublisher& publisher)
        : file_(std::move(file)), publisher_(publisher) {}

    Result append(const QString& fileName, std::string_view line) override {
        const Result result = file_->append(fileName, line);
        if (result == Result::Written) {
            publisher_.addLines(line);
        }
        return result;
    }
    bool appendBlock(const QString& fileName, std::string_view lines) override {
        const bool written = file_->appendBlock(fileName, lines);
        if (written) {
            publisher_.addLines(lines);
        }
        return written;
    }
    void requestClose() override { file_->requestClose(); }
    void sync() override { file_->sync(); }
    void close() override { file_->close(); }
    QString lastError() const override { return file_->lastError(); }
    int lastErrorCode() const override { return file_->lastErrorCode(); }

private:
    std::unique_ptr<LogSink> file_;
    LinePublisher& publisher_;
};

}  // namespace voltrix
