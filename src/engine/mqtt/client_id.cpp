// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/client_id.h"

#include <QCryptographicHash>

namespace voltrix {

// Each UTF-16 unit of `text` gives one byte: an ASCII letter or digit stays as it is, and anything
// else becomes '-'. That includes '.', '_', a space and any letter outside ASCII, so "lab.pc_2"
// becomes "lab-pc-2".
std::string clientIdText(const QString& text) {
    std::string id;
    for (const QChar c : text) {
        id += c.isLetterOrNumber() && c.unicode() < 128 ? static_cast<char>(c.unicode()) : '-';
    }
    return id;
}

std::string publisherClientId(const QString& host, const QString& module, const QString& prefix) {
    // SHA-256: the same on every computer and in every version of Qt.
    const QByteArray hash =
        QCryptographicHash::hash(prefix.toUtf8(), QCryptographicHash::Sha256).left(4).toHex();
    // The first 4 bytes of the hash become its 8 hex digits. The whole text then goes through
    // clientIdText, so dots or slashes in the host or module name turn into '-' as well.
    return clientIdText(QStringLiteral("voltrix-record-%1-%2-%3")
                            .arg(host, module,
                                 QString::fromLatin1(hash)));
}

std::string archiveClientId(const QString& host, const QString& prefix) {
    return clientIdText(QStringLiteral("voltrix-archive-%1-%2").arg(host, prefix));
}

std::string viewerClientId(const QString& host, qint64 pid) {
    return clientIdText(QStringLiteral("voltrix-view-%1-%2").arg(host).arg(pid));
}

}  // namespace voltrix
