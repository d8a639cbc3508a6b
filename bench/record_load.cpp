// SPDX-License-Identifier: GPL-3.0-or-later
// voltrix-record under the full load of the module: the virtual module at
// 1 kHz, every column logged. Prints how long the first line took from the
// start, the CPU the whole process used per second of wall time, and its
// resident memory.
//
// With --publish it runs the recorder twice, alone and publishing to a
// mosquitto broker of its own on 127.0.0.1, and prints what publishing
// costs, and how long a line takes from the file to a subscriber.
//
// voltrix-record-load [SECONDS] [--publish]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <mosquitto.h>

#include "proc_status.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU seconds of a /proc stat file so far.
double cpuSecondsOf(const QString& statPath) {
    // Reads one thread's stat file; a file that cannot be opened, such as a thread that ended
    // between listing and reading, counts as 0 seconds.
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // Ticks become seconds through the system's tick rate: for example, 250 ticks at 100 per
    // second give 2.5 s.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Cpu {
    double all = 0;
    double module = 0;  // the simulated module's thread, which hardware does not need
};

// Sums every thread under /proc/PID/task. A thread whose comm reads voltrix-module is also counted
// in module, so the recorder's own share is all minus module.
Cpu cpuSeconds(qint64 pid) {
    Cpu cpu;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const double seconds = cpuSecondsOf(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        // comm ends in a newline, hence the trim. A thread whose comm cannot be read counts only
        // towards all.
        const bool module = comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "voltrix-module";
        cpu.all += seconds;
        cpu.module += module ? seconds : 0;
    }
    return cpu;
}

// When the file reached each size, seen every millisecond or so.
class FileGrowth {
public:
    // Polls the file's size every 500 µs and appends only when it grew, so sizes_ rises strictly
    // in size and in time; reached relies on that order. A missing file reads as size 0 and still
    // gives the first entry.
    explicit FileGrowth(QString path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const qint64 size = QFileInfo(path_).size();
                const auto now = Clock::now();
                {
                    std::lock_guard lock(mutex_);
                    if (sizes_.empty() || size > sizes_.back().first) {
                        sizes_.emplace_back(size, now);
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // The thread uses this object, so it is stopped and joined before the members go.
    ~FileGrowth() {
        stop_.store(true);
        thread_.join();
    }
    // When the file first held `size` bytes; nothing when it never did.
    std::optional<Clock::time_point> reached(qint64 size) const {
        std::lock_guard lock(mutex_);
        // Finds the first poll that saw at least size bytes. With entries 100 and 250, asking for
        // 180 gives the time of 250. The time can be late by up to one poll.
        const auto found = std::lower_bound(
            sizes_.begin(), sizes_.end(), size,
            [](const std::pair<qint64, Clock::time_point>& entry, qint64 s) { return entry.first < s; });
        if (found == sizes_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    QString path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<qint64, Clock::time_point>> sizes_;
};

// The recorder's `lines` as a subscriber on this machine gets them: the
// file's size after each batch, and when it came.
class LinesSubscriber {
public:
    // The callback runs on mosquitto's network thread, started by mosquitto_loop_start, which is
    // why every read and write of bytes_ and batches_ takes mutex_.
    LinesSubscriber(int port, const std::string& topic) {
        mosquitto_lib_init();
        client_ = mosquitto_new("voltrix-record-load", true, this);
        mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto& me = *static_cast<LinesSubscriber*>(self);
            const auto now = Clock::now();
            const char* payload = static_cast<const char*>(m->payload);
            // Only the bytes after the first newline are counted as the batch's lines; a payload
            // without a newline is ignored.
            const char* end = static_cast<const char*>(std::memchr(payload, '\n', static_cast<std::size_t>(m->payloadlen)));
            if (end == nullptr) {
                return;
            }
            // For example, a 500-byte payload whose first newline is at offset 19 adds 500 - 20 =
            // 480 bytes.
            const qint64 lines = m->payloadlen - (end + 1 - payload);
            std::lock_guard lock(me.mutex_);
            me.bytes_ += lines;
            // Each entry holds the running total, not the batch size, so it can be compared with
            // the file's size through FileGrowth::reached.
            me.batches_.emplace_back(me.bytes_, now);
        });
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        // Subscribed at QoS 1 right after the connect call, before the network loop starts.
        mosquitto_subscribe(client_, nullptr, topic.c_str(), 1);
        mosquitto_loop_start(client_);
    }
    ~LinesSubscriber() {
        // Disconnecting first lets the loop thread end, so loop_stop is called without forcing it.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    // Returns a copy taken under the lock, since the network thread may still append.
    std::vector<std::pair<qint64, Clock::time_point>> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    qint64 bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    qint64 bytes_ = 0;
    std::vector<std::pair<qint64, Clock::time_point>> batches_;
};

struct Run {
    double firstLineMs = 0;
    double bytesPerSecond = 0;
    double cpuPercent = 0;        // all threads
    double ownCpuPercent = 0;     // without the simulated module's
    double rssMb = 0;
    double peakMb = 0;
    int exitCode = -1;
};

// The timer starts before the process, so firstLineMs includes the program's own start-up.
// exitCode stays -1 when the program cannot be started.
Run runRecorder(const QString& program, const QStringList& extra, int seconds,
                QTemporaryDir& scratch, const QString& path) {
    Run run;
    QProcess recorder;
    QElapsedTimer sinceStart;
    sinceStart.start();
    recorder.start(program, QStringList{QStringLiteral("--virtual"), QStringLiteral("--quiet"),
                                        QStringLiteral("--config"),
                                        scratch.filePath(QStringLiteral("config.ini")),
                                        QStringLiteral("-o"), path} +
                                extra);
    if (!recorder.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return run;
    }
    // Waits at most 10 s for a non-empty file; when nothing comes, firstLineMs is about 10000.
    while (QFile(path).size() == 0 && sinceStart.elapsed() < 10000) {
        QThread::usleep(200);
    }
    run.firstLineMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;

    // The first second after the first line is left out of the CPU and byte figures.
    QThread::msleep(1000);  // settled
    const qint64 pid = recorder.processId();
    const Cpu cpuBefore = cpuSeconds(pid);
    const qint64 bytesBefore = QFile(path).size();
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    const Cpu cpuAfter = cpuSeconds(pid);
    const double cpu = cpuAfter.all - cpuBefore.all;
    const double moduleCpu = cpuAfter.module - cpuBefore.module;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    // Only the bytes written within the timed window count.
    run.bytesPerSecond = static_cast<double>(QFile(path).size() - bytesBefore) / elapsed;
    // CPU seconds over wall seconds: 0.5 s of CPU in 10 s gives 5%.
    run.cpuPercent = 100.0 * cpu / elapsed;
    run.ownCpuPercent = 100.0 * (cpu - moduleCpu) / elapsed;
    // Read while the recorder still runs, since its /proc entry goes with it.
    run.rssMb = voltrix::bench::statusKilobytes(std::to_string(pid), "VmRSS") / 1024.0;
    run.peakMb = voltrix::bench::statusKilobytes(std::to_string(pid), "VmHWM") / 1024.0;
    // terminate asks the recorder to stop; the exit code is read only after waiting up to 20 s.
    recorder.terminate();
    recorder.waitForFinished(20000);
    run.exitCode = recorder.exitCode();
    return run;
}

void print(const char* what, const Run& run) {
    std::printf("%s:\n", what);
    std::printf("  first line written %.0f ms after the start\n", run.firstLineMs);
    std::printf("  %.0f bytes/s to the file\n", run.bytesPerSecond);
    std::printf("  voltrix-record CPU: %.2f%% of one core, all threads (virtual module at 1 kHz, "
                "every column)\n",
                run.cpuPercent);
    std::printf("  voltrix-record CPU without the simulated module's thread: %.2f%% of one core\n",
                run.ownCpuPercent);
    std::printf("  voltrix-record resident memory: %.1f MB (peak %.1f MB)\n", run.rssMb, run.peakMb);
}

// A free TCP port on 127.0.0.1.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    bool publish = false;
    // Every argument other than --publish is read as the duration; a non-number gives 0 and the
    // usage message.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--publish") == 0) {
            publish = true;
        } else {
            seconds = std::atoi(argv[i]);
        }
    }
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: voltrix-record-load [SECONDS] [--publish]  (default 10)\n");
        return 2;
    }
    QTemporaryDir scratch;
    // The recorder is looked for relative to this program's own folder.
    const QString program = QCoreApplication::applicationDirPath() +
                            QStringLiteral("/../src/programs/record/voltrix-record");
    // Settings with no keys: every column, as a new file has them.
    {
        // The file holds only the section header and no keys.
        QFile file(scratch.filePath(QStringLiteral("config.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write("[Options]\n") < 0) {
            std::fprintf(stderr, "cannot write the settings\n");
            return 1;
        }
    }
    const Run alone = runRecorder(program, {}, seconds, scratch, scratch.filePath(QStringLiteral("alone.csv")));
    print(publish ? "recording alone" : "voltrix-record", alone);
    // Without --publish, the exit status follows the recorder's exit code.
    if (!publish) {
        return alone.exitCode == 0 ? 0 : 1;
    }

    const int port = freePort();
    {
        QFile conf(scratch.filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly) ||
            conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port).toUtf8()) < 0) {
            return 1;
        }
    }
    QProcess broker;
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), scratch.filePath(QStringLiteral("mosquitto.conf"))});
    if (!broker.waitForStarted()) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return 1;
    }
    // A fixed pause gives the broker time to start listening before the subscriber connects.
    QThread::msleep(300);
    const QString path = scratch.filePath(QStringLiteral("published.csv"));
    int code = 0;
    {
        // Both are created before the recorder, so they see the file from empty and the first
        // batch. The topic is the URL's path with /lines appended.
        LinesSubscriber subscriber(port, "voltrix/load/lines");
        FileGrowth growth(path);
        const Run published = runRecorder(
            program, {QStringLiteral("--publish"), QStringLiteral("mqtt://127.0.0.1:%1/voltrix/load").arg(port)},
            seconds, scratch, path);
        print("recording and publishing lines and values", published);
        // Compares the recorder's own threads only, so the simulated module's work does not enter
        // the difference.
        std::printf("publishing costs %.2f%% of one core more (the recorder's own threads)\n",
                    published.ownCpuPercent - alone.ownCpuPercent);
        // Leaves a second for the last messages to reach the subscriber.
        QThread::msleep(1000);
        std::vector<double> latencies;
        for (const auto& [size, received] : subscriber.batches()) {
            // A batch's latency is its arrival time minus the moment the file first held that
            // running total. Totals the file never reached are left out.
            if (const auto written = growth.reached(size)) {
                latencies.push_back(std::chrono::duration<double, std::milli>(received - *written).count());
            }
        }
        std::sort(latencies.begin(), latencies.end());
        // Index p·(n−1), rounded down: with 101 values, p 0.99 picks index 99 and p 1.0 picks the
        // largest.
        const auto percentile = [&](double p) {
            return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
        };
        std::printf("from the file to a subscriber on this machine: p50 %.1f ms, p99 %.1f ms, "
                    "max %.1f ms over %zu batches\n",
                    percentile(0.5), percentile(0.99), percentile(1.0), latencies.size());
        // The file's size after the recorder has ended.
        const qint64 fileBytes = QFileInfo(path).size();
        std::printf("the subscriber got %lld of the file's %lld bytes\n",
                    static_cast<long long>(subscriber.bytes()), static_cast<long long>(fileBytes));
        // Success needs a clean exit and a subscriber total equal to the file's size, byte for
        // byte.
        code = published.exitCode == 0 && subscriber.bytes() == fileBytes ? 0 : 1;
    }
    // The block above has already ended, so the subscriber has disconnected before the broker is
    // stopped.
    broker.terminate();
    broker.waitForFinished(5000);
    return code;
}
