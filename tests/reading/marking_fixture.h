#pragma once

#include "reading/marking_intake.h"
#include "tests/support/test_world.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace marking_fixture {

// One exam ready for marking: an active exam "期中考试", grade "初一" (code 01) with its grade
// database connected, the built-in seven-digit exam number (grade 2, class 2, sequence 3),
// card types "标准卡" (format "mark", absence slot) and "六位卡" (format "mark6", six-digit field and
// absence slot), and subjects
//   0 "语文": key not set up, settings row on card "标准卡" (no subjective part);
//   1 "数学": 10 questions of 2 marks (partial 1), subjective maximum 30, papers A and B with
//             their own keys (kKeyA, kKeyB), card "标准卡";
//   2 "理综": combined paper on "六位卡", three-part subjective field, 6 questions: 1-2 sub-subject 3
//             (part maximum 20), 3-4 sub-subject 4 (30), 5-6 sub-subject 5 (40); subjective max 80.
// The name table xmk1 holds the examinees 0101001 to 0101009 and 0102001 to 0102009.
class World : public TestWorld {
public:
    World();

    QSqlDatabase gradedb() const { return dm->gradedb(); }
    // The marking settings of a subject, as the window loads them.
    MarkingSubject subject(const QString &kmid) const;

    // Every row of a query, columns joined by "|" (NULL as "~", numbers in shortest form).
    QStringList rows(const QString &sql) const;
};

inline const QString kKeyA = QStringLiteral("ABCDHABCDK"); // H = AB, K = ABD
inline const QString kKeyB = QStringLiteral("DCBAKDCBAH");

// A marking card record on a card without the six-digit field: paper letter, the exam number
// right-aligned in its 18 places ("." before it), subject code, three subjective digits, the
// absence slot and the answers.
QString card(QChar paper, const QString &kh, QChar subject, const QString &subjective, QChar slot,
             const QString &answers);
// The same on the six-digit card.
QString card6(QChar paper, const QString &kh, QChar subject, const QString &six, QChar slot,
              const QString &answers);

// A recording MarkingEvents: answers the overwrite question from a queue (Cancel once it is empty).
class Events final : public MarkingEvents {
public:
    void message(const QString &title, const QString &text, Icon icon) override;
    Answer askOverwrite(const QString &text) override;
    void examNumberRead(const QString &kh) override { examNumbers << kh; }
    void rowStored(qint64 rowid, qint64 replacedRowid) override {
        storedRows << qMakePair(rowid, replacedRowid);
    }
    void cardStored(int session, int table) override {
        sessionCards = session;
        tableRows = table;
    }

    QStringList texts; // every message and question, in order
    QStringList titles;
    QList<Icon> icons;
    QList<Answer> answers;
    QStringList examNumbers;
    QList<QPair<qint64, qint64>> storedRows; // rowid written, rowid replaced (-1 for none)
    int sessionCards = -1;
    int tableRows = -1;
};

} // namespace marking_fixture
