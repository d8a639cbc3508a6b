// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "engine/recorded/recorded_layout.h"

namespace voltrix {

class RemoteFollow;
class ViewerWindow;

// A recorder followed through a broker, in the viewer's window: its lines
// are read as a stream once the first ones came (the columns from the
// recorder's meta topic when it named them, else the window's own, asked
// for when they do not read the lines), and from then on anew when the
// recorder starts with other columns; the broker's and the recorder's
// state are told in the status bar.
class RemoteView : public QObject {
    Q_OBJECT

public:
    // `broker`: the URL as the operator reads it back. Both must outlive this.
    RemoteView(RemoteFollow& follow, ViewerWindow& window, const QString& broker);

    bool opened() const { return opened_; }

private:
    void linesArrived();
    void columnsChanged();
    void showTitle();
    void brokerState(bool connected, const QString& problem);
    void recorderStatus(const QString& status);
    void moduleStatus(const QString& module);
    // Told until the next news when `lasting` (something is wrong), else
    // for a while: a message covers the line counts.
    void tell(const QString& text, bool lasting);

    RemoteFollow& follow_;
    ViewerWindow& window_;
    QString broker_;
    bool opened_ = false;
};

}  // namespace voltrix
