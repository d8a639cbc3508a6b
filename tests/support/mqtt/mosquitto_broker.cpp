// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mqtt/mosquitto_broker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace voltrix::testing {

namespace {

// Upper bound for one start attempt to see mosquitto's running line and get connections on both
// ports; past it startOnce kills the child with SIGKILL.
constexpr int kReadyTimeoutMs = 10000;
// Each of end()'s waits is this long: first after the polite signal, and again after the SIGKILL
// that follows if the first wait runs out.
constexpr int kStopTimeoutMs = 10000;
// How long a restart waits for a port something else holds for a moment.
constexpr int kPortPatienceMs = 5000;
// A tool still running after this long is killed with SIGKILL and reported as failed, so a hung
// openssl or mosquitto_passwd cannot stall the constructor.
constexpr int kToolTimeoutMs = 30000;

// The password is not in any URL; tests hand it over on its own.
constexpr char kUser[] = "voltrix";
constexpr char kPassword[] = "broker-fixture-secret";

// Where Debian, other distributions and Homebrew put the broker and the
// tools, for shells whose PATH has no sbin.
QString findTool(const QString& name) {
    // The user's PATH is searched first; the fixed folders are only a fallback.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) {
        return onPath;
    }
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
               QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
               QStringLiteral("/opt/homebrew/sbin"), QStringLiteral("/opt/homebrew/bin")});
}

QString notInstalled(const QString& name) {
    return QStringLiteral("%1 is not installed (scripts/install-deps installs it)\n").arg(name);
}

// Runs a tool to its end in `folder`; what it said goes to `problems` when
// it fails. A plain fork and exec, as for the broker: ThreadSanitizer loses
// track of the test's threads after QProcess's clone.
bool runTool(const QString& name, const QStringList& arguments, const QString& folder,
             QString* problems) {
    const QString program = findTool(name);
    if (program.isEmpty()) {
        *problems += notInstalled(name);
        return false;
    }
    // Each tool's output goes to its own NAME.log in the folder, truncated on every run, so a
    // failure message shows only that run's output.
    const QString outputPath = folder + QStringLiteral("/%1.log").arg(name);
    const QByteArray output = QFile::encodeName(outputPath);
    const QByteArray where = QFile::encodeName(folder);
    // The QByteArrays in `words` own the bytes that argv points into, so `words` must outlive the
    // fork and the exec and must not grow after argv is built.
    std::vector<QByteArray> words = {QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // O_CLOEXEC keeps the log descriptor out of the exec'd tool; the dup2 copies on 1 and 2 lose
    // that flag and so stay open across exec.
    const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *problems += QStringLiteral("cannot write %1\n").arg(outputPath);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls: the test process has threads.
        if (::chdir(where.constData()) == 0 && ::dup2(fd, STDOUT_FILENO) >= 0 &&
            ::dup2(fd, STDERR_FILENO) >= 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(fd);
    int status = 0;
    bool finished = false;
    QElapsedTimer timer;
    timer.start();
    // If fork failed, pid is negative: the loop is skipped, finished stays false, and the failure
    // branch below reports whatever the log holds.
    while (pid > 0 && timer.elapsed() < kToolTimeoutMs) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // waitpid returns 0 while the child runs; EINTR is retried. Any other error ends the wait
        // with finished false, so the tool counts as failed.
        if (done == pid || (done < 0 && errno != EINTR)) {
            finished = done == pid;
            break;
        }
        QThread::msleep(10);
    }
    // A tool that outlived kToolTimeoutMs is killed and then waited for without WNOHANG, so no
    // zombie is left behind.
    if (pid > 0 && !finished) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Success means the tool exited by itself with code 0. A timeout, a signal or any non-zero
    // code appends the tool's command line and its captured output to `problems`.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile said(outputPath);
        said.open(QIODevice::ReadOnly);
        *problems += QStringLiteral("%1 %2 failed: %3\n")
                         .arg(program, arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(said.readAll()));
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& text, QString* problems) {
    QFile file(path);
    // A short write counts as a failure too, so a partly written configuration or password file
    // never passes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        *problems += QStringLiteral("cannot write %1: %2\n").arg(path, file.errorString());
        return false;
    }
    return true;
}

// What a file holds past `offset`; empty when it is not there.
QString textFrom(const QString& path, qint64 offset) {
    QFile file(path);
    // The offset is clamped to the file's size, so a too-large offset yields an empty string
    // rather than a failed seek. A missing file fails to open and also yields empty.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::min(offset, file.size()))) {
        return {};
    }
    return QString::fromLocal8Bit(file.readAll());
}

qint64 sizeOf(const QString& path) {
    // A missing file has size 0, so the first start reads its log from the beginning.
    return QFile(path).size();
}

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to a free port of 127.0.0.1 and never listening: with
// SO_REUSEADDR on both sides the broker still binds and listens on the port,
// while the kernel hands it to no other bind(0) or outgoing connection.
int reservePort(quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int on = 1;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool acceptsConnections(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = loopback(port);
    // A connect that succeeds means the broker is listening. The socket is closed at once without
    // any MQTT exchange.
    const bool accepted =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// Closes every descriptor from `first` on in a child about to exec, so the
// broker holds none of the test's sockets or files.
void closeFrom(int first, int highest) {
#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // close_range up to ~0U closes every descriptor at or above `first` in one call. If it fails,
    // the loop below closes them one by one.
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) {
        return;
    }
#endif
    // `highest` comes from the parent's open-file limit, so the fallback never calls close on
    // descriptors that cannot exist.
    for (int fd = first; fd < highest; ++fd) {
        ::close(fd);
    }
}

// Starts `program -c configuration` with its output appended to
// `outputPath`. Between fork and exec only async-signal-safe calls: the test
// process has threads.
pid_t spawn(const QByteArray& program, const QByteArray& configuration,
            const QByteArray& outputPath) {
    // O_APPEND keeps the output of every start in one file. startOnce remembers the size before
    // each start and reads only what the new child wrote.
    const int output =
        ::open(outputPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0) {
        return -1;
    }
    // The broker's stdin comes from /dev/null rather than sharing the test's input.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        ::close(output);
        return -1;
    }
    // argv is built before fork so the child only has to call execv.
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("-c"),
                          const_cast<char*>(configuration.constData()), nullptr};
    rlimit limit{};
    // The open-file limit is read in the parent and capped at 65536; if it cannot be read or is
    // unlimited, 1024 is used. That keeps the fallback loop in closeFrom bounded.
    int highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    }
    sigset_t nothingBlocked;
    // An empty signal mask prepared before fork, for the child to install.
    sigemptyset(&nothingBlocked);
    // The parent's pid is taken before fork so the child can tell whether the parent has already
    // died.
    [[maybe_unused]] const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
#if defined(__linux__)
        // A test killed by its timeout leaves no broker behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal will ever come, so the
        // child quits instead of running as an orphan.
        if (::getppid() != parent) {
            ::_exit(127);
        }
#endif
        ::sigprocmask(SIG_SETMASK, &nothingBlocked, nullptr);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        // The dup2 calls just made are what keep descriptors 0 to 2 open; everything above them,
        // including the reserved ports, is closed before exec.
        closeFrom(STDERR_FILENO + 1, highest);
        ::execv(argv[0], argv);
        // Reached only if execv failed. The message goes to the output file, which startOnce
        // includes when it reports that mosquitto ended.
        static const char kFailed[] = "the broker fixture could not run mosquitto\n";
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
        ::_exit(127);
    }
    ::close(output);
    ::close(input);
    return pid;
}

// mosquitto logs this line once every listener is open.
bool saysRunning(const QString& log) {
    // Only text from the current start is passed in, so a running line left by an earlier start
    // cannot count. trimmed() drops a trailing carriage return or spaces before the endsWith
    // check.
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("mosquitto version")) &&
            line.trimmed().endsWith(QLatin1String(" running"))) {
            return true;
        }
    }
    return false;
}

}  // namespace

MosquittoBroker::MosquittoBroker() {
    // Every later failure of start() traces back to what prepare() left in problems_ and
    // prepared_.
    prepare();
}

MosquittoBroker::~MosquittoBroker() {
    // The broker is stopped before the reserved ports are closed, so the ports stay held for as
    // long as the child uses them.
    stop();
    for (const int fd : {reservedPlain_, reservedTls_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString MosquittoBroker::user() {
    return QString::fromLatin1(kUser);
}

QString MosquittoBroker::password() {
    return QString::fromLatin1(kPassword);
}

QString MosquittoBroker::url(const QString& prefix, bool tls) const {
    QString path = prefix;
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    // The first arg() fills %1 and %2 together; the next two calls fill %3 with the port and %4
    // with the path.
    return QStringLiteral("%1://%2@127.0.0.1:%3%4")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), user())
        .arg(tls ? tlsPort_ : port_)
        .arg(path.isEmpty() ? QString() : QLatin1Char('/') + path);
}

QString MosquittoBroker::caFile() const {
    return file(QStringLiteral("ca.crt"));
}

QString MosquittoBroker::otherCaFile() const {
    return file(QStringLiteral("other-ca.crt"));
}

QString MosquittoBroker::passwordFile() const {
    return file(QStringLiteral("password"));
}

void MosquittoBroker::prepare() {
    // Each step needs the one before it. The first failure records its reason and returns, leaving
    // prepared_ false so start() refuses to run.
    if (!folder_.isValid()) {
        problems_ += QStringLiteral("no temporary folder: %1\n").arg(folder_.errorString());
        return;
    }
    if (findTool(QStringLiteral("mosquitto")).isEmpty()) {
        problems_ += notInstalled(QStringLiteral("mosquitto"));
        return;
    }
    // Both ports are reserved before the configuration is written, because the configuration names
    // them.
    reservedPlain_ = reservePort(&port_);
    reservedTls_ = reservePort(&tlsPort_);
    if (reservedPlain_ < 0 || reservedTls_ < 0) {
        problems_ += QStringLiteral("no free port on 127.0.0.1: %1\n")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (!QDir(folder()).mkpath(QStringLiteral("store"))) {
        problems_ += QStringLiteral("cannot make the store folder\n");
        return;
    }
    // && stops at the first failed step. mosquitto_passwd -b -c creates "passwd" in the broker's
    // hashed format; "password" is a separate plain copy for tests to read.
    const bool ready = runTool(QStringLiteral("mosquitto_passwd"),
                               {QStringLiteral("-b"), QStringLiteral("-c"),
                                file(QStringLiteral("passwd")), user(), password()},
                               folder(), &problems_) &&
                       writeFile(passwordFile(), QByteArray(kPassword) + '\n', &problems_) &&
                       makeCertificates() && writeConfiguration();
    if (!ready) {
        problems_ += QStringLiteral("the broker's folder %1 is not complete\n").arg(folder());
    }
    // Only a fully completed preparation lets start() spawn the broker.
    prepared_ = ready;
}

bool MosquittoBroker::makeCertificates() {
    // EC keys: made in milliseconds. The server's names are the ones clients
    // reach it by.
    const QByteArray extensions =
        "[req]\n"
        "distinguished_name = name\n"
        "prompt = no\n"
        "[name]\n"
        "CN = unused\n"
        "[ca]\n"
        "basicConstraints = critical, CA:TRUE\n"
        "keyUsage = critical, keyCertSign, cRLSign\n"
        "subjectKeyIdentifier = hash\n"
        "[server]\n"
        "basicConstraints = critical, CA:FALSE\n"
        "keyUsage = critical, digitalSignature, keyEncipherment\n"
        "extendedKeyUsage = serverAuth\n"
        "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
        "subjectKeyIdentifier = hash\n"
        "authorityKeyIdentifier = keyid\n";
    // The [req] section with prompt = no lets openssl req run without asking anything; the -subj
    // arguments supply the real names.
    const QString config = file(QStringLiteral("openssl.cnf"));
    if (!writeFile(config, extensions, &problems_)) {
        return false;
    }
    // Appended to both openssl req runs: a P-256 EC key, with -nodes so mosquitto can read it
    // without a passphrase.
    const QStringList newKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Makes a self-signed CA from the [ca] section, writing NAME.key and NAME.crt into the folder.
    const auto authority = [&](const QString& name, const QString& subject) {
        return runTool(QStringLiteral("openssl"),
                       QStringList{QStringLiteral("req"), QStringLiteral("-config"), config,
                                   QStringLiteral("-x509"), QStringLiteral("-extensions"),
                                   QStringLiteral("ca"), QStringLiteral("-days"),
                                   QStringLiteral("3650"), QStringLiteral("-subj"), subject,
                                   QStringLiteral("-keyout"), file(name + QStringLiteral(".key")),
                                   QStringLiteral("-out"), file(name + QStringLiteral(".crt"))} +
                           newKey,
                       folder(), &problems_);
    };
    // The order is fixed: two unrelated CAs, then the server key and request, then the request
    // signed by "ca" with the [server] section. The last step needs ca.key and server.csr from the
    // earlier ones.
    return authority(QStringLiteral("ca"), QStringLiteral("/CN=VOLTRIX test broker CA")) &&
           authority(QStringLiteral("other-ca"), QStringLiteral("/CN=VOLTRIX unrelated CA")) &&
           runTool(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req"), QStringLiteral("-config"), config,
                               QStringLiteral("-new"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                               file(QStringLiteral("server.key")), QStringLiteral("-out"),
                               file(QStringLiteral("server.csr"))} +
                       newKey,
                   folder(), &problems_) &&
           runTool(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    file(QStringLiteral("server.csr")), QStringLiteral("-CA"), caFile(),
                    QStringLiteral("-CAkey"), file(QStringLiteral("ca.key")),
                    QStringLiteral("-set_serial"), QStringLiteral("2"), QStringLiteral("-days"),
                    QStringLiteral("3650"), QStringLiteral("-extfile"), config,
                    QStringLiteral("-extensions"), QStringLiteral("server"), QStringLiteral("-out"),
                    file(QStringLiteral("server.crt"))},
                   folder(), &problems_);
}

bool MosquittoBroker::writeConfiguration() {
    // per_listener_settings false applies allow_anonymous and password_file to both listeners.
    QStringList lines = {
        QStringLiteral("# The tests' own broker: 127.0.0.1 only, password login."),
        QStringLiteral("per_listener_settings false"),
        QStringLiteral("allow_anonymous false"),
        QStringLiteral("password_file %1").arg(file(QStringLiteral("passwd"))),
        // A persistent session keeps everything queued for it across a
        // short outage or a restart.
        QStringLiteral("persistence true"),
        QStringLiteral("persistence_location %1/").arg(file(QStringLiteral("store"))),
        QStringLiteral("persistence_file mosquitto.db"),
        QStringLiteral("autosave_interval 1"),
        QStringLiteral("max_queued_messages 100000"),
        QStringLiteral("max_queued_bytes 0"),
        QStringLiteral("log_dest file %1").arg(file(QStringLiteral("mosquitto.log"))),
        QStringLiteral("log_type error"),
        QStringLiteral("log_type warning"),
        QStringLiteral("log_type notice"),
        QStringLiteral("log_type information"),
        QStringLiteral("log_timestamp_format %H:%M:%S"),
    };
    // As root, mosquitto would take the identity of the user `mosquitto`,
    // who cannot read this folder.
    if (::geteuid() == 0) {
        lines << QStringLiteral("user root");
    }
    // In mosquitto's configuration, cafile, certfile and keyfile apply to the listener declared
    // last. Putting them after the second listener makes tlsPort_ the TLS one and leaves port_
    // plain.
    lines << QStringLiteral("listener %1 127.0.0.1").arg(port_)
          << QStringLiteral("listener %1 127.0.0.1").arg(tlsPort_)
          << QStringLiteral("cafile %1").arg(caFile())
          << QStringLiteral("certfile %1").arg(file(QStringLiteral("server.crt")))
          << QStringLiteral("keyfile %1").arg(file(QStringLiteral("server.key")));
    return writeFile(file(QStringLiteral("mosquitto.conf")),
                     lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n', &problems_);
}

bool MosquittoBroker::start() {
    // A broker that is already running is left alone; a second start() returns true without
    // spawning another child.
    if (running()) {
        return true;
    }
    if (!prepared_) {
        return false;
    }
    QElapsedTimer patience;
    patience.start();
    for (;;) {
        // Only AddressInUse is retried, every 100 ms. The other outcomes end start() at once.
        switch (startOnce()) {
            case Outcome::Ready:
                return true;
            case Outcome::Failed:
                return false;
            case Outcome::AddressInUse:
                // For example, a port still held elsewhere after a restart is retried for about 5
                // s; after that the start fails with both port numbers in logText().
                if (patience.elapsed() > kPortPatienceMs) {
                    problems_ +=
                        QStringLiteral("port %1 or %2 stayed taken\n").arg(port_).arg(tlsPort_);
                    return false;
                }
                QThread::msleep(100);
                break;
        }
    }
}

MosquittoBroker::Outcome MosquittoBroker::startOnce() {
    const QString log = file(QStringLiteral("mosquitto.log"));
    const QString output = file(QStringLiteral("mosquitto.out"));
    // The file sizes are taken before the spawn, so the checks below see only what this attempt
    // writes, not an earlier run's "Address already in use" or running line.
    const qint64 logStart = sizeOf(log);
    const qint64 outputStart = sizeOf(output);
    const QString program = findTool(QStringLiteral("mosquitto"));
    if (program.isEmpty()) {
        problems_ += notInstalled(QStringLiteral("mosquitto"));
        return Outcome::Failed;
    }
    pid_ =
        spawn(QFile::encodeName(program), QFile::encodeName(file(QStringLiteral("mosquitto.conf"))),
              QFile::encodeName(output));
    if (pid_ < 0) {
        problems_ += QStringLiteral("cannot start %1: %2\n")
                         .arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::Failed;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kReadyTimeoutMs) {
        // running() reaps a child that has exited, which fills lastEnd_ for the message below.
        if (!running()) {
            const QString said = textFrom(log, logStart) + textFrom(output, outputStart);
            // Both the log and the raw output are searched, since a bind error may show up in
            // either one.
            if (said.contains(QLatin1String("Address already in use"))) {
                return Outcome::AddressInUse;
            }
            problems_ += QStringLiteral("mosquitto ended while starting: %1\n").arg(lastEnd_);
            return Outcome::Failed;
        }
        // Ready means both the running line in the log and a successful connect on each port.
        if (saysRunning(textFrom(log, logStart)) && acceptsConnections(port_) &&
            acceptsConnections(tlsPort_)) {
            return Outcome::Ready;
        }
        QThread::msleep(20);
    }
    problems_ += QStringLiteral("mosquitto took no connections on ports %1 and %2 within %3 ms\n")
                     .arg(port_)
                     .arg(tlsPort_)
                     .arg(kReadyTimeoutMs);
    // A broker that is still starting after the timeout is killed and reaped, so pid_ is -1 again.
    end(SIGKILL);
    return Outcome::Failed;
}

void MosquittoBroker::stop() {
    end(SIGTERM);
}

void MosquittoBroker::kill() {
    end(SIGKILL);
}

bool MosquittoBroker::running() {
    // reap(0) checks once without waiting. When the child has ended, it clears pid_ and records
    // lastEnd_, which is why running() is not const.
    return pid_ > 0 && !reap(0);
}

void MosquittoBroker::end(int signal) {
    // With no child (never started, or already reaped) there is nothing to signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, signal);
    // If the first signal does not end the child within kStopTimeoutMs, SIGKILL follows, with one
    // more wait of the same length.
    if (!reap(kStopTimeoutMs)) {
        problems_ +=
            QStringLiteral("mosquitto did not end within %1 ms; killed\n").arg(kStopTimeoutMs);
        ::kill(pid_, SIGKILL);
        reap(kStopTimeoutMs);
    }
}

// Returns true once the child is gone, with pid_ set to -1. It polls every 10 ms, and timeoutMs 0
// means a single check. waitpid returning 0 means still running; EINTR is retried.
bool MosquittoBroker::reap(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            lastEnd_ = WIFSIGNALED(status)
                           ? QStringLiteral("ended by signal %1").arg(WTERMSIG(status))
                           : QStringLiteral("ended with exit code %1").arg(WEXITSTATUS(status));
            pid_ = -1;
            return true;
        }
        if (ended < 0 && errno != EINTR) {
            // Reaped elsewhere (SIGCHLD ignored): it is gone all the same.
            lastEnd_ = QStringLiteral("ended, status unknown");
            pid_ = -1;
            return true;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
}

QString MosquittoBroker::logText() const {
    // Preparation and start problems come first, then how mosquitto last ended, then the complete
    // output and log from offset 0, covering every start.
    QString text = problems_;
    if (!lastEnd_.isEmpty()) {
        text += QStringLiteral("mosquitto last %1\n").arg(lastEnd_);
    }
    text += QStringLiteral("--- mosquitto's output ---\n") +
            textFrom(file(QStringLiteral("mosquitto.out")), 0) +
            QStringLiteral("--- %1 ---\n").arg(file(QStringLiteral("mosquitto.log"))) +
            textFrom(file(QStringLiteral("mosquitto.log")), 0);
    return text;
}

}  // namespace voltrix::testing
