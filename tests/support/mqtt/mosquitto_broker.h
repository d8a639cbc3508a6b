// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A mosquitto broker of the test's own, listening on 127.0.0.1 only: a plain
// port and a TLS one, password login, a persistent store. Everything it needs
// (configuration, password file, certificates, store, log) lives in a
// temporary folder that goes with the object. The ports are reserved when
// the object is made and kept until it goes, so the URLs hold before the
// first start() and across restarts.
//
// The broker is a child process; it is ended with the object, and with the
// thread that started it should that thread end first (Linux), so start it
// from the test's own thread.

namespace voltrix::testing {

class MosquittoBroker {
public:
    // Makes the folder, the certificates and the password file; a problem
    // makes start() fail and shows in logText().
    MosquittoBroker();
    ~MosquittoBroker();

    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts mosquitto and waits until both ports take connections. Again
    // after stop() or kill(), on the same ports and the same store. False,
    // with the reason in logText(), when it did not come up.
    bool start();
    // Asks the broker to end (SIGTERM: it saves its store) and waits.
    void stop();
    // Ends it at once (SIGKILL): what the store last saved is what it keeps.
    void kill();
    bool running();

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    static QString user();
    static QString password();

    // mqtt://USER@127.0.0.1:PORT/prefix, or mqtts:// on the TLS port; the
    // password is never in it.
    QString url(const QString& prefix, bool tls = false) const;
    // The CA that signed the broker's certificate, and one that did not.
    QString caFile() const;
    QString otherCaFile() const;
    // A file holding the password alone, on one line.
    QString passwordFile() const;
    // The temporary folder holding everything.
    QString folder() const { return folder_.path(); }

    // What went wrong while preparing, mosquitto's own output and its log:
    // for failure messages.
    QString logText() const;

private:
    enum class Outcome { Ready, AddressInUse, Failed };

    void prepare();
    bool writeConfiguration();
    bool makeCertificates();
    Outcome startOnce();
    void end(int signal);
    bool reap(int timeoutMs);
    QString file(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    QString problems_;
    QString lastEnd_;
    bool prepared_ = false;
    int reservedPlain_ = -1;
    int reservedTls_ = -1;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace voltrix::testing
