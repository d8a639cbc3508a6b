// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <QString>

// The client IDs the program gives itself on a broker. A broker lets one
// client of an ID in at a time and closes the older connection, so an ID
// names one user of a prefix; it stays the same from one start to the next.

namespace voltrix {

// `text` as brokers take an ID: letters, digits and '-' only.
std::string clientIdText(const QString& text);

// A recorder publishing under `prefix` from `host`, with the module it was
// asked for (its name, or what names the recorder when it knows no module
// yet): voltrix-record-<host>-<module>-<8 hex digits of a hash of the
// prefix>. Two prefixes never share one; the hash keeps a long prefix from
// making a long ID.
std::string publisherClientId(const QString& host, const QString& module, const QString& prefix);

// An archive of `prefix` on `host`: voltrix-archive-<host>-<prefix>, fixed so
// that the broker keeps its session between runs.
std::string archiveClientId(const QString& host, const QString& prefix);

// A viewer on `host` in its run `pid`: voltrix-view-<host>-<pid>, new each
// run, for a viewer keeps no session and never takes another one's place.
std::string viewerClientId(const QString& host, qint64 pid);

}  // namespace voltrix
