// Card cycles through the link library against the simulated reader: a status request, a record
// read of 254 characters and an acknowledgement per card, with no feed delay. Prints the host's
// time per card next to the time a card's bytes take on a 115200-baud 8M1 wire (11 bits a byte),
// the bytes being the protocol's fixed count for one card's exchanges sent once each (a link that
// resends gets no more time for it; the bytes the wire carried are printed beside them).
//
// The replies are compared with the deck's cards (the reference: what the reader sent), and the
// status and acknowledgement replies with "OK".
// bench_scanlink [cards [runs]]   (default 2000 cards, 5 runs); exits 1 when a reply is wrong or the
// median host time per card exceeds 5% of the wire time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench.h"
#include "readerlink/scanlink.h"
#include "tools/omrsim/omrsim.h"

namespace {

std::string exchange(const std::string &command) {
    std::vector<char> buffer(command.size() + 300, '\0');
    std::memcpy(buffer.data(), command.data(), command.size());
    OmrS(buffer.data());
    return buffer.data();
}

// Bytes on the wire for one exchange, sent once: the handshake (0xAA, 0x55), the frame's data and
// its checksum, and the answer byte 0xFF.
constexpr int Handshake = 2, Checksum = 1, Answer = 1;
// A host frame of n bytes up to and including its "/".
constexpr int hostFrame(int n) {
    return Handshake + n + Checksum + Answer;
}
// A reader frame for a reply of n characters: n + 1 data bytes.
constexpr int readerFrame(int n) {
    return Handshake + n + 1 + Checksum + Answer;
}
// One card: the status request "/" and its two-character reply, the fetch "001 254/" and its 254
// characters, the acknowledgement "-/" (a plain command, no reply frame).
constexpr int BytesPerCard = hostFrame(1) + readerFrame(2) + hostFrame(8) + readerFrame(254) + hostFrame(2);
static_assert(BytesPerCard == 289);

} // namespace

int main(int argc, char **argv) {
    const int cards = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int runs = bench::runsArgument(argc, argv, 2);
    bench::Load load = bench::loadNow();
    if (cards <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_scanlink [cards [runs]]\n");
        return 2;
    }
    omrsim::Simulator reader;
    std::vector<std::string> deck;
    for (int i = 0; i < cards; ++i) {
        std::string record = std::to_string(100000 + i);
        record.resize(254, 'A' + static_cast<char>(i % 26));
        deck.push_back(record);
    }
    setenv("SCANLINK_COM1", reader.devicePath().c_str(), 1);
    setenv("SCANLINK_COM2", "/nonexistent/bench-com2", 1);
    scanlink_reset_for_tests();

    // Connect first, so the search is not part of the timing.
    if (exchange("-/") != "OK") {
        std::fprintf(stderr, "bench_scanlink: no connection to the simulated reader\n");
        return 2;
    }
    reader.settle();
    reader.clearLog();

    const std::string fetch = "001" + std::string(250, ' ') + "/";
    int wrong = 0;
    // Several runs of the whole deck; the median host time per card counts.
    std::vector<double> hostUs;
    double sentPerCard = 0;
    for (int run = 0; run < runs; ++run) {
        reader.loadDeck(deck);
        reader.clearLog();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < cards; ++i) {
            if (exchange("/ ") != "OK")
                ++wrong;
            if (exchange(fetch) != deck[static_cast<std::size_t>(i)])
                ++wrong;
            if (exchange("-/") != "OK")
                ++wrong;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        reader.settle();
        hostUs.push_back(std::chrono::duration<double, std::micro>(elapsed).count() / cards);
        sentPerCard = std::max(sentPerCard, static_cast<double>(reader.wire().size()) / cards);
        load = load.max(bench::loadNow());
    }
    scanlink_reset_for_tests();

    std::sort(hostUs.begin(), hostUs.end());
    const double medianUs = hostUs[hostUs.size() / 2];
    const double wireUs = BytesPerCard * 11.0 / 115200.0 * 1e6;
    const double share = 100.0 * medianUs / wireUs;
    std::printf("cards                 %d x %d runs (%d wrong replies)\n", cards, runs, wrong);
    std::printf("bytes per card        %d (both ways, the protocol's; the wire carried up to %.1f a run)\n",
                BytesPerCard, sentPerCard);
    std::printf("wire time per card    %.1f us (115200 baud, 11 bits a byte)\n", wireUs);
    std::printf("host time per card    %.1f us (median of the runs; fastest %.1f, slowest %.1f)\n", medianUs,
                hostUs.front(), hostUs.back());
    std::printf("host / wire           %.2f %% (goal at most 5 %%) %s  (%s)\n", share,
                share <= 5.0 ? "met" : "MISSED", bench::loadText(load).c_str());
    bench::printLoad();
    return wrong == 0 && share <= 5.0 ? 0 : 1;
}
