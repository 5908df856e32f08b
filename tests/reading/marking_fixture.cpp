/*
 * Builds the small exam that the marking tests run against and the card records they feed in. The
 * World constructor fills the system database first, then the grade database subject by subject,
 * going through the program's own setup functions wherever a setting has one. Answer keys are
 * entered as card records too, so card() and card6() serve both keys and examinees and fix one
 * column layout for all. World::subject() and World::rows() then read settings and results back,
 * and Events records what a handler reports.
 */
#include "marking_fixture.h"

#include "data/data_functions.h"
#include "data/sql.h"
#include "reading/answer_key.h"
#include "tests/support/query_rows.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace marking_fixture {

namespace {

// Enters a key by way of a key card with zeros for number, subject and subjective field. The one
// flag sixDigit picks both the record layout and the format passed along, so the two cannot
// disagree.
void writeKey(const QSqlDatabase &db, const QString &kmid, QChar paper, const QString &letters,
              bool sixDigit) {
    const QString record = sixDigit ? card6(paper, QStringLiteral("0000000"), QLatin1Char('0'),
                                            QStringLiteral("000000"), QLatin1Char('.'), letters)
                                    : card(paper, QStringLiteral("0000000"), QLatin1Char('0'),
                                           QStringLiteral("000"), QLatin1Char('.'), letters);
    const KeyCardResult r = insertdaandbff(db, kmid, record, {sixDigit, true}, false);
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
}

} // namespace

World::World() {
    const QSqlDatabase sys = sysdb();
    addExam(1, QStringLiteral("期中考试"), true, QStringLiteral("2026-11-10"));
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    sql::exec(sys,
              QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (0, '语文', 0), (1, '数学', 0), "
                             "(2, '理综', 1), (3, '物理', 0), (4, '化学', 0), (5, '生物', 0)"));
    sql::exec(sys, QStringLiteral("insert into GSWJ (WJID, WJName, WJPath, TF6, qk) values "
                                  "(1, '标准卡', 'mark', 0, 1), (2, '六位卡', 'mark6', 1, 1)"));
    EXPECT_TRUE(CreateXMKTable(QStringLiteral("1")));
    // Prepared only after CreateXMKTable has made xmk1. The loops bind 18 examinees; class 02 with
    // i = 7 becomes 0102007, named 学生02-7.
    QSqlQuery names = sql::prepare(sys, QStringLiteral("insert into xmk1 (kh, ksname) values (?, ?)"));
    for (const char *cls : {"01", "02"}) {
        for (int i = 1; i <= 9; ++i) {
            names.bindValue(0,
                            QStringLiteral("01%1%2").arg(QLatin1String(cls)).arg(i, 3, 10, QLatin1Char('0')));
            names.bindValue(1, QStringLiteral("学生%1-%2").arg(QLatin1String(cls)).arg(i));
            sql::exec(names);
        }
    }
    // The qualification is needed: World::gradedb() without arguments hides the base class
    // function that takes a grade name.
    const QSqlDatabase db = TestWorld::gradedb(QStringLiteral("初一"));

    chooseSubject(db, QStringLiteral("语文"), QStringLiteral("0"));
    saveCardType(db, QStringLiteral("语文"), QStringLiteral("标准卡"));

    chooseSubject(db, QStringLiteral("数学"), QStringLiteral("1"));
    saveCardType(db, QStringLiteral("数学"), QStringLiteral("标准卡"));
    // The figures agree with the range below: 10 questions at 2 marks make the 20 objective marks,
    // and 30 is the subjective maximum.
    saveSplit(db, QStringLiteral("数学"), QStringLiteral("1"),
              {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), false, false});
    saveRange(db, QStringLiteral("1"), {1, 10, 2, 1, std::nullopt, std::nullopt, std::nullopt});
    writeKey(db, QStringLiteral("1"), QLatin1Char('A'), kKeyA, false);
    writeKey(db, QStringLiteral("1"), QLatin1Char('B'), kKeyB, false);

    chooseSubject(db, QStringLiteral("理综"), QStringLiteral("2"));
    saveCardType(db, QStringLiteral("理综"), QStringLiteral("六位卡"));
    saveSplit(db, QStringLiteral("理综"), QStringLiteral("2"),
              {QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("80"), true, true});
    // The part maxima 20, 30 and 40 add up to 90, more than the 80 allowed in all. A card can thus
    // pass each part and still fail on the sum.
    saveRange(db, QStringLiteral("2"), {1, 2, 2, 0, QStringLiteral("3"), std::nullopt, 20.0});
    saveRange(db, QStringLiteral("2"), {3, 4, 2, 0, QStringLiteral("4"), std::nullopt, 30.0});
    saveRange(db, QStringLiteral("2"), {5, 6, 2, 0, QStringLiteral("5"), std::nullopt, 40.0});
    writeKey(db, QStringLiteral("2"), QLatin1Char('A'), QStringLiteral("ABCDAB"), true);
    writeKey(db, QStringLiteral("2"), QLatin1Char('B'), QStringLiteral("BADCBA"), true);
}

// Grade code and number are filled in by hand, since the loader is given only the databases and
// the subject. A refused subject is recorded as a failure and yields an empty one, because a
// function with a return value cannot use ASSERT.
MarkingSubject World::subject(const QString &kmid) const {
    const SubjectChoice choice = loadMarkingSubject(gradedb(), sysdb(), kmid);
    EXPECT_TRUE(choice.subject) << choice.refusal.toStdString();
    MarkingSubject s = choice.subject.value_or(MarkingSubject{});
    s.njid = QStringLiteral("01");
    s.gradeNumber = QStringLiteral("1");
    return s;
}

QStringList World::rows(const QString &text) const {
    return queryRows(gradedb(), text);
}

// Columns: 1 paper, 2 to 19 number, 20 subject, 21 to 23 subjective, 24 slot, answers from 25. A
// seven-digit number gets eleven dots in front.
QString card(QChar paper, const QString &kh, QChar subject, const QString &subjective, QChar slot,
             const QString &answers) {
    return QString(paper) + kh.rightJustified(18, QLatin1Char('.')) + subject + subjective + slot + answers;
}

// With six subjective digits the slot moves to column 27 and the answers start at 28.
QString card6(QChar paper, const QString &kh, QChar subject, const QString &six, QChar slot,
              const QString &answers) {
    return QString(paper) + kh.rightJustified(18, QLatin1Char('.')) + subject + six + slot + answers;
}

void Events::message(const QString &title, const QString &text, Icon icon) {
    titles << title;
    texts << text;
    icons << icon;
}

// An empty title keeps the three lists in step, so one index fits a question as well as a message.
MarkingEvents::Answer Events::askOverwrite(const QString &text) {
    texts << text;
    titles << QString();
    icons << Icon::Information;
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

} // namespace marking_fixture
