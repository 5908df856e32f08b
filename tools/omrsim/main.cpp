// omrsim --deck FILE [--status OK,03,16] [--bytewise] [--verbose]
// Serves a simulated reader on a pseudo-terminal until interrupted, and prints the device path to
// put in SCANLINK_COM1.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

#include "tools/omrsim/omrsim.h"

namespace {

void usage() {
    std::fprintf(stderr, "usage: omrsim --deck FILE [--status OK,03,16] [--bytewise] [--verbose]\n"
                         "  --deck FILE    card records, one per line\n"
                         "  --status LIST  statuses for the first card requests (then OK while cards\n"
                         "                 are left, then 16)\n"
                         "  --bytewise     write every byte on its own, at the pace of a 115200-baud line\n"
                         "  --verbose      print every frame on standard error\n");
}

// Splits at commas and keeps empty items in between: "OK,,16" gives "OK", "" and "16". Empty text
// gives no items, and a comma at the very end adds none.
std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(item);
    return items;
}

} // namespace

// Reads the options, starts the simulator and then sleeps until a stop signal. Returns 2 for wrong
// usage, 1 for a failure and 0 after an ordinary stop.
int main(int argc, char **argv) {
    std::string deck;
    std::string statuses;
    bool verbose = false;
    bool bytewise = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value fails this test and ends in the usage branch.
        if (arg == "--deck" && i + 1 < argc) {
            deck = argv[++i];
        } else if (arg == "--status" && i + 1 < argc) {
            statuses = argv[++i];
        } else if (arg == "--bytewise") {
            bytewise = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            usage();
            return 2;
        }
    }
    if (deck.empty()) {
        usage();
        return 2;
    }

    // Block the stop signals before the serving thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this has to come before the
    // Simulator is built.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        omrsim::Simulator reader;
        reader.loadDeckFile(deck);
        if (!statuses.empty())
            reader.setStatusScript(splitList(statuses));
        // A byte with start and stop bit is 10 bits, and 10 / 115200 s is about 87 microseconds.
        if (bytewise)
            reader.setBytewise(true, std::chrono::microseconds(87));
        if (verbose) {
            // Runs on the simulator's thread, not on this one; it captures nothing and so shares
            // no local state.
            reader.setFrameObserver([](const omrsim::Frame &frame) {
                const bool host = frame.direction == omrsim::Direction::HostToReader;
                std::fprintf(stderr, "%s %s  checksum %02X%s  answer %02X\n", host ? "host>" : "<sim ",
                             omrsim::hex(frame.data).c_str(), frame.checksum,
                             frame.checksumOk ? "" : " (wrong)", frame.answer & 0xFF);
            });
        }
        std::printf("%s\n", reader.devicePath().c_str());
        // Output to a pipe is buffered, and the program now sleeps; without the flush a script
        // would wait in vain for the path.
        std::fflush(stdout);
        std::fprintf(stderr, "omrsim: %zu cards; run the system with SCANLINK_COM1=%s; Ctrl+C ends\n",
                     reader.cardsLeft(), reader.devicePath().c_str());
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "omrsim: %d cards fed\n", reader.cardsFed());
        // A failure of the serving thread does not wake sigwait, so its text is reported here,
        // after the stop signal.
        const std::string error = reader.lastError();
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
