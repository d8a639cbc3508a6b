// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/remote_view.h"

#include <QStatusBar>

#include "engine/mqtt/topics.h"
#include "programs/view/remote_follow.h"
#include "ui/viewer/viewer_window.h"

namespace voltrix {
namespace {

// Ten seconds, in milliseconds: how long news that is not a problem stays in the status bar.
constexpr int kNewsShownMs = 10000;

QString topicText(std::string_view text) {
    // The topic constants are plain bytes, read as Latin-1 to compare with the statuses received.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RemoteView::RemoteView(RemoteFollow& follow, ViewerWindow& window, const QString& broker)
    : QObject(&window), follow_(follow), window_(window), broker_(broker) {
    connect(&follow, &RemoteFollow::linesArrived, this, &RemoteView::linesArrived);
    connect(&follow, &RemoteFollow::brokerState, this, &RemoteView::brokerState);
    connect(&follow, &RemoteFollow::recorderStatus, this, &RemoteView::recorderStatus);
    connect(&follow, &RemoteFollow::moduleStatus, this, &RemoteView::moduleStatus);
    connect(&follow, &RemoteFollow::columnsChanged, this, &RemoteView::columnsChanged);
    connect(&follow, &RemoteFollow::linesLost, this, [this](quint64 missing) {
        tell(tr("Z brokera %1 nie doszły paczki linii: %2").arg(broker_).arg(missing), false);
    });
    connect(&follow, &RemoteFollow::linesCut, this, [this](quint64 pieces) {
        tell(tr("Z brokera %1 odrzucono niedokończone linie: %2").arg(broker_).arg(pieces), false);
    });
    showTitle();
    tell(tr("Łączenie z brokerem %1…").arg(broker_), true);
}

void RemoteView::linesArrived() {
    // Only the first arrival opens the stream. Later lines reach the same feed the loader already
    // reads on.
    if (opened_) {
        return;
    }
    // The loader reads the lines from the first on, and takes its columns
    // from them when the recorder named none.
    opened_ = true;
    // The layout is empty when no meta came yet or its columns are unknown; the window then uses
    // its own.
    window_.openStream(follow_.feed(), broker_, follow_.layout());
}

void RemoteView::columnsChanged() {
    const std::optional<RecordedLayout> layout = follow_.layout();
    // Ignored before the stream is open, since linesArrived reads the layout then. Also ignored
    // when the meta gave no known layout, or the layout the window already reads, so a repeated
    // meta does not restart the feed.
    if (!opened_ || !layout || *layout == window_.fileLayout()) {
        return;
    }
    // The recorder started again with other columns: the lines from now
    // on are read by them.
    window_.openStream(follow_.restartFeed(), broker_, layout);
}

void RemoteView::brokerState(bool connected, const QString& problem) {
    if (connected) {
        tell(tr("Połączono z brokerem %1").arg(broker_), false);
    } else {
        // A lost connection stays shown until the next news, with the broker's reason.
        tell(tr("Brak połączenia z brokerem %1: %2").arg(broker_, problem), true);
    }
}

void RemoteView::recorderStatus(const QString& status) {
    // Statuses other than the two known ones are ignored, leaving the previous message shown.
    if (status == topicText(topics::kOnline)) {
        tell(tr("Rejestrator %1 nadaje").arg(broker_), false);
    } else if (status == topicText(topics::kOffline)) {
        tell(tr("Rejestrator %1 nie nadaje").arg(broker_), true);
    }
}

void RemoteView::moduleStatus(const QString& module) {
    if (module == topicText(topics::kModuleConnected)) {
        tell(tr("Moduł rejestratora %1 jest podłączony").arg(broker_), false);
    } else if (module == topicText(topics::kModuleDisconnected)) {
        tell(tr("Moduł rejestratora %1 jest odłączony").arg(broker_), true);
    }
}

void RemoteView::showTitle() {
    window_.setWindowTitle(QStringLiteral("%1 - VOLTRIX - View").arg(broker_));
}

void RemoteView::tell(const QString& text, bool lasting) {
    // A timeout of 0 keeps the message until another replaces it.
    window_.statusBar()->showMessage(text, lasting ? 0 : kNewsShownMs);
}

}  // namespace voltrix
