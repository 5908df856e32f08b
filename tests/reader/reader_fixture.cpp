/*
 * Stands in for the card readers in the reader tests, in two ways. ScriptedTransport plays the
 * reader's side in memory: send() works out the answer and get() hands it over, so the two are
 * called in turn. FakeDriver reaches into a fake driver library and uses its extra entry points to
 * set the script and read the log.
 */
#include "reader_fixture.h"

#include <QFile>

#include <stdexcept>

#include <dlfcn.h>

#include <gtest/gtest.h>

void ScriptedTransport::send(const QByteArray &command) {
    m_sent << command;
    if (command == "USBINIT") {
        m_reply = m_initReply;
    } else if (command.startsWith("S ")) {
        // A null upload reply means that the command is echoed; an empty but non-null one is
        // returned as it is.
        m_reply = m_uploadReply.isNull() ? command : m_uploadReply;
    } else if (command.startsWith('/')) {
        ++m_requests;
        // Requests count from 1, and 0 turns the failure off. With 3, two requests are answered
        // and the third and later ones throw.
        if (m_failFrom > 0 && m_requests >= m_failFrom)
            throw std::runtime_error("line down");
        // Dropping the old record keeps a later fetch from returning the previous card. Without a
        // script entry the answer stays 16.
        m_record.clear();
        m_reply = "16";
        if (!m_script.empty()) {
            m_reply = m_script.front();
            m_script.pop_front();
            if (m_reply.startsWith("OK ")) {
                // "OK 0101001" is split: the request is answered with OK, and "0101001" waits for
                // the fetch command, which starts with a digit.
                m_record = m_reply.mid(3);
                m_reply = "OK";
            }
        }
    } else if (!command.isEmpty() && command.at(0) >= '0' && command.at(0) <= '9') {
        m_reply = m_record;
    } else {
        m_reply = "OK";
    }
}

QByteArray ScriptedTransport::get() {
    // A reply ends at its first zero byte, as it would when read as a C string.
    const qsizetype end = m_reply.indexOf('\0');
    return end < 0 ? m_reply : m_reply.left(end);
}

QList<QByteArray> ScriptedTransport::fetches() const {
    QList<QByteArray> out;
    for (const QByteArray &c : m_sent) {
        if (c.startsWith("001"))
            out << c;
    }
    return out;
}

QStringList RecordingEvents::texts() const {
    QStringList out;
    for (const ReaderMessage &m : messages)
        out << m.text;
    return out;
}

FakeDriver::FakeDriver(const QString &folder, const QString &file) {
    // Held for the whole process, so the controls outlive the program's own unloading of a driver.
    void *library = ::dlopen(QFile::encodeName(folder + QLatin1Char('/') + file).constData(),
                             RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // A library that cannot be loaded fails the test without throwing, and script() and log()
    // check their pointers before calling.
    if (!library) {
        ADD_FAILURE() << "fake driver not loaded: " << ::dlerror();
        return;
    }
    m_script = reinterpret_cast<ScriptFn>(::dlsym(library, "fakedriver_script"));
    m_log = reinterpret_cast<LogFn>(::dlsym(library, "fakedriver_log"));
    EXPECT_TRUE(m_script && m_log);
}

void FakeDriver::script(const QStringList &lines) {
    if (m_script)
        m_script(lines.join(QLatin1Char('\n')).toLatin1().constData());
}

QStringList FakeDriver::log() const {
    if (!m_log)
        return {};
    // Empty lines are dropped, so a driver that was never called gives an empty list and not one
    // empty entry.
    return QString::fromLatin1(m_log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString FakeDriver::folder() {
#ifdef TESS_FAKE_DRIVER_DIR
    return QStringLiteral(TESS_FAKE_DRIVER_DIR);
#else
    return QStringLiteral(TESS_BIN_DIR "/../tests/fakedrivers");
#endif
}

QString FakeDriver::brokenFolder() {
    return folder() + QStringLiteral("/broken");
}

QByteArray cardRecord(const QByteArray &head, int length) {
    // A head longer than the length is returned whole; qMax() keeps the filling from becoming
    // negative.
    return head + QByteArray(qMax<qsizetype>(0, length - head.size()), '1');
}
