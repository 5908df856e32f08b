#include "tests/support/simulated_reader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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
    resetLink();
}

SimulatedReaderLink::~SimulatedReaderLink() {
    resetLink();
}

void SimulatedReaderLink::resetLink() {
    if (m_reset)
        m_reset();
}
