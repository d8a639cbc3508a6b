// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: what comes from a broker or a command line before the
// recorder trusts it. The first byte chooses:
// - 0: the rest is a `lines` payload. One that parses gives back its run,
//   number and lines, and the same header and lines make the same payload.
// - 1: the rest is a run of (run, number) pairs for the batch order. A
//   batch taken has a number above every one taken before in its run, and
//   the gap told is exactly the numbers skipped.
// - otherwise: the rest is a broker URL. One that parses names a host and a
//   port in range, a prefix without wildcards or slashes at its ends, and
//   no password.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

#include "engine/mqtt/line_batch.h"
#include "engine/mqtt/mqtt_url.h"
#include "fuzz_support.h"

namespace voltrix::fuzz {
namespace {

void checkPayload(std::string_view payload) {
    const std::optional<LineBatch> batch = parseLineBatch(payload);
    if (!batch) {
        return;
    }
    VOLTRIX_FUZZ_CHECK(batch->sequence != 0);
    const std::string again = lineBatchHeader(batch->run, batch->sequence) + std::string(batch->lines);
    const std::optional<LineBatch> reread = parseLineBatch(again);
    VOLTRIX_FUZZ_CHECK(reread && reread->run == batch->run && reread->sequence == batch->sequence &&
                       reread->lines == batch->lines);
}

void checkOrder(InputReader& input) {
    // The model: each run's last number taken, the run taken last, and the
    // pairs of runs already told. Fewer runs than BatchOrder remembers.
    BatchOrder order;
    std::map<std::uint64_t, std::uint64_t> last;
    std::optional<std::uint64_t> current;
    std::set<std::pair<std::uint64_t, std::uint64_t>> told;
    while (input.remaining() > 0) {
        // Few runs and small numbers, so that repeats and gaps come often.
        const std::uint64_t batchRun = input.take<std::uint8_t>() % 3;
        const std::uint64_t sequence = input.take<std::uint8_t>() % 16 + 1;
        const BatchOrder::Verdict verdict = order.accept(batchRun, sequence);
        const auto known = last.find(batchRun);
        if (known == last.end()) {
            VOLTRIX_FUZZ_CHECK(verdict.take && verdict.newRun && verdict.missing == 0 &&
                               !verdict.returnedAfter);
        } else if (sequence <= known->second) {
            VOLTRIX_FUZZ_CHECK(!verdict.take && !verdict.newRun && verdict.missing == 0 &&
                               !verdict.returnedAfter);
        } else {
            const bool returned = *current != batchRun;
            VOLTRIX_FUZZ_CHECK(verdict.take && verdict.newRun == returned);
            VOLTRIX_FUZZ_CHECK(verdict.missing == sequence - known->second - 1);
            const bool firstTime =
                returned && told.insert(std::minmax(batchRun, *current)).second;
            VOLTRIX_FUZZ_CHECK(verdict.returnedAfter ==
                               (firstTime ? std::optional<std::uint64_t>(*current) : std::nullopt));
        }
        if (verdict.take) {
            last[batchRun] = sequence;
            current = batchRun;
        }
    }
}

void checkUrl(std::string_view text) {
    const auto parsed =
        parseMqttUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                     QStringLiteral("voltrix/fuzz"));
    const auto* url = std::get_if<MqttUrl>(&parsed);
    if (url == nullptr) {
        return;
    }
    VOLTRIX_FUZZ_CHECK(!url->host.isEmpty());
    VOLTRIX_FUZZ_CHECK(url->port > 0 && url->port <= 65535);
    VOLTRIX_FUZZ_CHECK(!url->prefix.isEmpty());
    VOLTRIX_FUZZ_CHECK(!url->prefix.contains(QLatin1Char('+')) && !url->prefix.contains(QLatin1Char('#')));
    VOLTRIX_FUZZ_CHECK(!url->prefix.startsWith(QLatin1Char('/')) && !url->prefix.endsWith(QLatin1Char('/')));
}

}  // namespace
}  // namespace voltrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voltrix::fuzz;
    InputReader input({data, size});
    const std::uint8_t choice = input.take<std::uint8_t>();
    const auto rest = input.takeBytes(size);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (choice == 0) {
        checkPayload(text);
    } else if (choice == 1) {
        InputReader pairs(rest);
        checkOrder(pairs);
    } else {
        checkUrl(text);
    }
    return 0;
}
