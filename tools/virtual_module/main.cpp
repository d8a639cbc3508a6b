// SPDX-License-Identifier: GPL-3.0-or-later
// voltrix-virtual-module: the virtual VOLTRIX module as a kernel HID device.
// The firmware model of the demo program runs behind /dev/uhid, so that the
// real program finds, opens and configures it through hidapi as it does the
// hardware.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <linux/input.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "device/virtual/report_schedule.h"
#include "device/virtual/virtual_module.h"
#include "virtual_module/module_descriptor.h"
#include "virtual_module/tool_options.h"
#include "virtual_module/uhid_bridge.h"
#include "virtual_module/uhid_device.h"

namespace voltrix {
namespace {

using Clock = ReportSchedule::Clock;

// SIGINT and SIGTERM arrive through a descriptor, so that the loop below ends
// and unplugs the device instead of dying with it.
int blockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    const int fd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd");
    }
    return fd;
}

timespec toTimespec(Clock::duration duration) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// One module of the tool: its firmware model, which lives as long as the
// tool (a module plugged back keeps its settings and its count), and while
// it is plugged in, its kernel device and its side of the kernel's events.
struct SimulatedModule {
    SimulatedModule(std::uint32_t number, std::string serial,
                    std::function<void(std::string_view)> echo)
        : number(number),
          serial(std::move(serial)),
          echo(std::move(echo)),
          module(VirtualModuleSettings{}, number) {}

    const std::uint32_t number;
    const std::string serial;
    const std::function<void(std::string_view)> echo;
    VirtualModule module;
    std::optional<UhidDevice> device;
    std::optional<UhidModuleBridge> bridge;
    // The measurement reports' schedule while the stream runs.
    ReportSchedule schedule{Clock::now()};
    bool scheduled = false;
    std::uint64_t sent = 0;  // since it was plugged in
};

class ModuleRunner {
public:
    ModuleRunner(const ToolOptions& options, int signalFd)
        : options_(options), timeline_(options.timeline), signalFd_(signalFd),
          start_(Clock::now()) {
        const bool several = options.serials.size() > 1;
        for (std::uint32_t n = 0; n < options.serials.size(); ++n) {
            std::function<void(std::string_view)> echo;
            if (options.echo) {
                // One flushed line per report, so that a reader sees each at
                // once; with several modules, after the module's number.
                const std::string prefix = several ? std::to_string(n) + " " : std::string();
                echo = [prefix](std::string_view line) {
                    std::fputs(prefix.c_str(), stdout);
                    std::fwrite(line.data(), 1, line.size(), stdout);
                    std::fputc('\n', stdout);
                    std::fflush(stdout);
                };
            }
            modules_.push_back(std::make_unique<SimulatedModule>(n, options.serials[n], echo));
        }
    }

    // Serves the kernel's events, streams measurements and follows the
    // timeline until a stop signal; then unplugs every module.
    void run() {
        for (const auto& module : modules_) {
            if (timeline_.pluggedAtStart(module->number)) {
                plug(*module);
            }
        }
        while (serveOnce()) {
        }
        for (const auto& module : modules_) {
            if (module->device) {
                unplug(*module);
            }
        }
    }

private:
    Clock::duration interval(const SimulatedModule& module) const {
        return options_.interval.value_or(module.module.reportInterval());
    }

    double secondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    void plug(SimulatedModule& module) {
        module.device.emplace();
        module.bridge.emplace(module.module, module.echo);
        module.scheduled = false;
        module.sent = 0;
        module.device->send(makeCreateEvent({.name = "VOLTRIX",
                                             .bus = BUS_USB,
                                             .vendorId = options_.vendorId,
                                             .productId = options_.productId,
                                             .uniq = module.serial,
                                             .phys = "voltrix-virtual/" +
                                                     std::to_string(module.number)},
                                            moduleReportDescriptor()));
        std::fprintf(stderr,
                     "voltrix-virtual-module: module %u, VOLTRIX %04X:%04X serial \"%s\", "
                     "plugged in at %.3f s; Ctrl-C unplugs it\n",
                     module.number, options_.vendorId, options_.productId, module.serial.c_str(),
                     secondsSinceStart());
    }

    void unplug(SimulatedModule& module) {
        module.device->destroy();
        module.device.reset();
        module.bridge.reset();
        // Tests compare the count with what the program received.
        std::fprintf(stderr,
                     "voltrix-virtual-module: module %u unplugged after %llu measurement "
                     "reports, at %.3f s\n",
                     module.number, static_cast<unsigned long long>(module.sent),
                     secondsSinceStart());
    }

    // One wait and what came of it; false on a stop signal.
    bool serveOnce() {
        const Clock::time_point now = Clock::now();
        for (const PlugEvent& event : timeline_.takeDue(
                 std::chrono::duration_cast<std::chrono::milliseconds>(now - start_))) {
            SimulatedModule& module = *modules_[event.module];
            if (event.plug) {
                plug(module);
            } else {
                unplug(module);
            }
        }
        std::optional<Clock::time_point> wake;
        const auto wakeBy = [&wake](Clock::time_point at) {
            wake = wake ? std::min(*wake, at) : at;
        };
        if (const auto next = timeline_.nextDue()) {
            wakeBy(start_ + *next);
        }
        // Kept between the waits: at 1 kHz, nothing is allocated per report.
        std::vector<pollfd>& fds = fds_;
        std::vector<SimulatedModule*>& polled = polled_;
        fds.assign(1, {signalFd_, POLLIN, 0});
        polled.clear();
        for (const auto& module : modules_) {
            if (!module->device) {
                continue;
            }
            if (!module->bridge->streaming()) {
                module->scheduled = false;
            } else if (!module->scheduled) {
                module->scheduled = true;
                module->schedule = ReportSchedule(now);
            }
            if (module->scheduled) {
                wakeBy(module->schedule.due(interval(*module)));
            }
            fds.push_back({module->device->fd(), POLLIN, 0});
            polled.push_back(module.get());
        }
        timespec timeout{};
        if (wake) {
            timeout = toTimespec(std::max(*wake - Clock::now(), Clock::duration::zero()));
        }
        if (ppoll(fds.data(), fds.size(), wake ? &timeout : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                return true;
            }
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        if (fds[0].revents != 0) {
            return false;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[i + 1].revents;
            SimulatedModule& module = *polled[i];
            if ((revents & (POLLERR | POLLHUP)) != 0) {
                throw std::system_error(EIO, std::generic_category(),
                                        "uhid control node of module " +
                                            std::to_string(module.number) + " failed");
            }
            if ((revents & POLLIN) != 0) {
                while (const std::optional<uhid_event> event = module.device->readEvent()) {
                    for (const uhid_event& reply : module.bridge->handle(*event)) {
                        module.device->send(reply);
                    }
                }
            }
        }
        const Clock::time_point after = Clock::now();
        for (SimulatedModule* module : polled) {
            if (module->scheduled && module->bridge->streaming() &&
                after >= module->schedule.due(interval(*module))) {
                if (const std::optional<uhid_event> report = module->bridge->nextMeasurement()) {
                    module->device->send(*report);
                    ++module->sent;
                }
                module->schedule.sent(after, interval(*module));
            }
        }
        return true;
    }

    const ToolOptions& options_;
    PlugTimeline timeline_;
    const int signalFd_;
    const Clock::time_point start_;
    std::vector<std::unique_ptr<SimulatedModule>> modules_;
    std::vector<pollfd> fds_;               // the stop signal's, then each plugged module's
    std::vector<SimulatedModule*> polled_;  // the modules of fds_ from its second on
};

int runTool(const ToolOptions& options) {
    const int signalFd = blockStopSignals();
    // A reader of --echo that went away must not end the module.
    signal(SIGPIPE, SIG_IGN);
    ModuleRunner(options, signalFd).run();
    ::close(signalFd);
    return 0;
}

}  // namespace
}  // namespace voltrix

int main(int argc, char** argv) {
    // Qt's command line parser needs the application object for nothing but
    // the arguments; the module runs without an event loop.
    QCoreApplication app(argc, argv);
    const voltrix::ToolOptionsResult parsed =
        voltrix::parseToolOptions(QCoreApplication::arguments().mid(1));
    if (!parsed.text.empty()) {
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr,
                     "voltrix-virtual-module: %s\nTry 'voltrix-virtual-module --help' for more "
                     "information.\n",
                     parsed.error.c_str());
        return 2;
    }
    try {
        return voltrix::runTool(*parsed.options);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "voltrix-virtual-module: %s\n", error.what());
        if (error.code() == std::errc::no_such_file_or_directory) {
            std::fprintf(stderr, "The kernel has no uhid: try 'sudo modprobe uhid'.\n");
        } else if (error.code() == std::errc::permission_denied) {
            std::fprintf(stderr, "/dev/uhid belongs to root: run as root or with sudo.\n");
        }
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "voltrix-virtual-module: %s\n", error.what());
        return 1;
    }
}
