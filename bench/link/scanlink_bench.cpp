// Card cycles through the link library against the simulated reader: a status request, a record
// read of 254 characters and an acknowledgement per card, with no feed delay. Prints the host's
// time per card next to the time the same bytes take on a 115200-baud 8M1 wire (11 bits a byte).
//
// bench_scanlink [cards]   (default 2000); exits 1 when the host needs more than 5% of the wire time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "readerlink/scanlink.h"
#include "tools/omrsim/omrsim.h"

namespace {

std::string run(const std::string &command) {
    std::vector<char> buffer(command.size() + 300, '\0');
    std::memcpy(buffer.data(), command.data(), command.size());
    OmrS(buffer.data());
    return buffer.data();
}

} // namespace

int main(int argc, char **argv) {
    const int cards = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (cards <= 0) {
        std::fprintf(stderr, "usage: bench_scanlink [cards]\n");
        return 2;
    }
    omrsim::Simulator reader;
    std::vector<std::string> deck;
    for (int i = 0; i < cards; ++i) {
        std::string record = std::to_string(100000 + i);
        record.resize(254, 'A' + static_cast<char>(i % 26));
        deck.push_back(record);
    }
    reader.loadDeck(deck);
    setenv("SCANLINK_COM1", reader.devicePath().c_str(), 1);
    setenv("SCANLINK_COM2", "/nonexistent/bench-com2", 1);
    scanlink_reset_for_tests();

    // Connect first, so the search is not part of the timing.
    if (run("-/") != "OK") {
        std::fprintf(stderr, "bench_scanlink: no connection to the simulated reader\n");
        return 2;
    }
    reader.settle();
    reader.clearLog();

    const std::string fetch = "001" + std::string(250, ' ') + "/";
    int wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cards; ++i) {
        if (run("/ ") != "OK")
            ++wrong;
        if (run(fetch) != deck[static_cast<std::size_t>(i)])
            ++wrong;
        run("-/");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    reader.settle();
    scanlink_reset_for_tests();

    const double hostUs = std::chrono::duration<double, std::micro>(elapsed).count() / cards;
    const double bytesPerCard = static_cast<double>(reader.wire().size()) / cards;
    const double wireUs = bytesPerCard * 11.0 / 115200.0 * 1e6;
    const double share = 100.0 * hostUs / wireUs;
    std::printf("cards                 %d (%d wrong replies)\n", cards, wrong);
    std::printf("bytes per card        %.1f (both ways)\n", bytesPerCard);
    std::printf("wire time per card    %.1f us (115200 baud, 11 bits a byte)\n", wireUs);
    std::printf("host time per card    %.1f us\n", hostUs);
    std::printf("host / wire           %.2f %% (limit 5 %%)\n", share);
    return wrong == 0 && share <= 5.0 ? 0 : 1;
}
