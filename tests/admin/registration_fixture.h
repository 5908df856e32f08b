#pragma once

#include "tests/support/environment_scope.h"

#include "admin/registration.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Tdm;
class TestHome;

namespace registration_fixture {

// The fields of a registration card as the reader reports them; record() lays them out at their
// positions (the first character is not read).
struct Card {
    QString field = QStringLiteral("0000000000") + QStringLiteral("01010001"); // 18 characters
    QString sex = QStringLiteral("1");
    QString nationality = QStringLiteral("1");
    QString political = QStringLiteral("2");
    QString category = QStringLiteral("3");
    QString name = QStringLiteral("1601....16021603");
    QString birth = QStringLiteral("990521");
    QString phone = QStringLiteral("13912345678");

    QString record() const;
};

// An exam number of 8 digits right-aligned in the card's field.
Card cardFor(const QString &kh);

// A row of the name table.
struct Row {
    QString kh, ksname, BZ, xb, mz, zzmm, kslb, csny, lxdh;
    friend bool operator==(const Row &, const Row &) = default;
};
// Every row of the table, by exam number.
QList<Row> tableRows(const QString &table);
void insertRow(const QString &table, const Row &row);
// A row with only an exam number, a name and a remark.
Row named(const QString &kh, const QString &ksname, const QString &bz = {});

// Events that keep what the handler said and answer its questions from a list (Cancel when used up).
class RecordingEvents final : public RegistrationEvents {
public:
    void runStarted() override { ++starts; }
    void refused(const QString &message) override { messages << message; }
    bool confirm(const QString &question) override {
        questions << question;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    bool confirmOverwrite(const QString &question) override { return confirm(question); }
    void examNumberRead(const QString &kh) override { examNumbers << kh; }
    void cardStored(int session, int rows) override { stored << std::pair{session, rows}; }

    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    QStringList examNumbers;
    QList<std::pair<int, int>> stored;
    int starts = 0;
};

// A program folder with a running data module: grade "初一" (01) whose name table xmk1 exists, and
// the built-in exam-number elements (7 digits) replaced by an 8-digit exam number: grade 2, class 2,
// sequence 4.
class World {
public:
    World();
    ~World();

    Tdm &dm() const { return *m_dm; }
    TestHome &home() const { return *m_home; }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

} // namespace registration_fixture
