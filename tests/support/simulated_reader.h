#pragma once

#include "tests/support/environment_scope.h"
#include "tools/omrsim/omrsim.h"

#include <QProcess>
#include <QString>

#include <cstddef>
#include <memory>

// A simulated reader on a pseudo-terminal with the program's link library pointed at it: the
// libraries are found in the build's bin folder, "COM1" is the simulator, "COM2" a port that does
// not exist, and one byte may take up to 50 ms. The link library's state is reset when the reader
// starts and again before it goes, so its port is closed before the pseudo-terminal disappears.
class SimulatedReaderLink {
public:
    SimulatedReaderLink();
    ~SimulatedReaderLink();
    SimulatedReaderLink(const SimulatedReaderLink &) = delete;
    SimulatedReaderLink &operator=(const SimulatedReaderLink &) = delete;

    omrsim::Simulator &reader() { return m_reader; }
    // Forgets the link library's port and connection, as a new process would have them.
    void resetLink();

private:
    EnvironmentScope m_libdir;
    EnvironmentScope m_com2;
    EnvironmentScope m_budget;
    omrsim::Simulator m_reader;
    EnvironmentScope m_com1;
    void (*m_reset)() = nullptr;
};

// The simulator as its own program (omrsim), playing the cards of deckFile, with the program's link
// library pointed at it as above. The link library's state is reset when the reader starts and again
// before it goes, so its port is closed before the program is stopped.
class SimulatedReaderProcess {
public:
    explicit SimulatedReaderProcess(const QString &deckFile);
    ~SimulatedReaderProcess();
    SimulatedReaderProcess(const SimulatedReaderProcess &) = delete;
    SimulatedReaderProcess &operator=(const SimulatedReaderProcess &) = delete;

private:
    EnvironmentScope m_com2{"SCANLINK_COM2", "/nonexistent/reader-test-port"};
    EnvironmentScope m_budget{"SCANLINK_BYTE_MS", "50"};
    EnvironmentScope m_libdir{"TESSARINE_LIBDIR", TESS_BIN_DIR};
    std::unique_ptr<EnvironmentScope> m_com1;
    void *m_link = nullptr;
    void (*m_reset)() = nullptr;
    QProcess m_process;
};

// Loads the reader with the first job's cards from the decks in examplesDir (examples/ of the
// source tree, ending in "/") as examples/start-reader does: the registration cards, the two key
// cards, the marking cards and the score cards, the hopper running empty once after the
// registration cards and once after the marking cards. Returns the number of score cards, which
// the job leaves in the reader.
std::size_t loadFirstJobDeck(omrsim::Simulator &reader, const QString &examplesDir);
