/*
 * Connects the program's link library to a simulated card reader, either inside the test process
 * or as a separate omrsim process, and prepares a deck for it. Environment variables tell the
 * library which device to use, and its reset function clears its state before use and again while
 * the reader still exists.
 */
#include "tests/support/simulated_reader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dlfcn.h>

// Members are initialised in the order the header declares them, so m_reader must stay ahead of
// m_com1, which needs its device path.
SimulatedReaderLink::SimulatedReaderLink()
    : m_libdir("TESSARINE_LIBDIR", TESS_BIN_DIR), m_com2("SCANLINK_COM2", "/nonexistent/reader-test-port"),
      m_budget("SCANLINK_BYTE_MS", "50"),
      m_com1("SCANLINK_COM1", QByteArray::fromStdString(m_reader.devicePath())) {
    // The same copy of the library the program loads; it stays loaded for the whole process.
    void *link = ::dlopen(TESS_BIN_DIR "/libscanlink.so", RTLD_NOW | RTLD_LOCAL);
    if (!link) {
        ADD_FAILURE() << ::dlerror();
        return;
    }
    m_reset = reinterpret_cast<void (*)()>(::dlsym(link, "scanlink_reset_for_tests"));
    if (!m_reset)
        ADD_FAILURE() << "scanlink_reset_for_tests missing";
    // The library outlives this object, so the reset clears what an earlier test in the same
    // process left behind.
    resetLink();
}

SimulatedReaderLink::~SimulatedReaderLink() {
    resetLink();
}

void SimulatedReaderLink::resetLink() {
    if (m_reset)
        m_reset();
}

SimulatedReaderProcess::SimulatedReaderProcess(const QString &deckFile) {
    m_link = ::dlopen(TESS_BIN_DIR "/libscanlink.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_link, nullptr) << ::dlerror();
    if (m_link)
        m_reset = reinterpret_cast<void (*)()>(::dlsym(m_link, "scanlink_reset_for_tests"));
    if (m_reset)
        m_reset();
    m_process.start(QStringLiteral(TESS_BIN_DIR "/omrsim"), {QStringLiteral("--deck"), deckFile});
    EXPECT_TRUE(m_process.waitForStarted(5000));
    EXPECT_TRUE(m_process.waitForReadyRead(5000));
    // The first line omrsim prints is taken as its device path. COM1 can be set only after that,
    // which is why m_com1 is created here and not with the other variables.
    const QByteArray device = m_process.readLine().trimmed();
    EXPECT_FALSE(device.isEmpty());
    m_com1 = std::make_unique<EnvironmentScope>("SCANLINK_COM1", device);
}

SimulatedReaderProcess::~SimulatedReaderProcess() {
    // The port closes before the reader goes away.
    if (m_reset)
        m_reset();
    m_process.terminate();
    m_process.waitForFinished(5000);
    if (m_link)
        ::dlclose(m_link);
}

namespace {
std::vector<std::string> deckRecords(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<std::string> records;
    // A final newline leaves an empty piece after the split, which must not become a card.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            records.push_back(line.toStdString());
    return records;
}
} // namespace

std::size_t loadFirstJobDeck(omrsim::Simulator &reader, const QString &examplesDir) {
    const QString decks = examplesDir + QStringLiteral("decks/");
    const auto registrationCards = deckRecords(decks + QStringLiteral("registration.txt"));
    const auto keyCards = deckRecords(decks + QStringLiteral("keys.txt"));
    const auto markingCards = deckRecords(decks + QStringLiteral("marking.txt"));
    const auto scoreCards = deckRecords(decks + QStringLiteral("scores.txt"));
    std::vector<std::string> all;
    std::vector<std::string> statuses;
    for (const auto *d : {&registrationCards, &keyCards, &markingCards, &scoreCards})
        all.insert(all.end(), d->begin(), d->end());
    // The script holds one status per card, plus a "16" after the registration cards and another
    // after the marking cards. With 2 registration, 2 key and 3 marking cards that is 2 OK, "16",
    // 5 OK, "16". The score cards are in the deck but get no status here.
    statuses.insert(statuses.end(), registrationCards.size(), "OK");
    statuses.push_back("16");
    statuses.insert(statuses.end(), keyCards.size() + markingCards.size(), "OK");
    statuses.push_back("16");
    reader.loadDeck(all);
    reader.setStatusScript(statuses);
    return scoreCards.size();
}
