// The README's first job, step by step, from the files in examples/: an exam, its grade, subject
// and card type, the examinees registered from registration cards, the two keys read from key
// cards, the marking cards read and scored, subjective scores typed and the grade merged. The
// cards come through the real link library from the simulated reader in the order and with the
// empty hoppers that examples/start-reader gives them. The results are the ones the README shows.
#include "admin/basic_info.h"
#include "admin/exams.h"
#include "admin/registration.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "reader/card_fields.h"
#include "reader/reader_dispatch.h"
#include "reading/answer_key.h"
#include "reading/grade_merge.h"
#include "reading/marking_intake.h"
#include "reading/scoring.h"
#include "reading/subjective_scores.h"
#include "tests/support/print_to.h"
#include "tests/support/query_rows.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kExamples = QStringLiteral(TESS_EXAMPLES_DIR "/");

QStringList rows(const QSqlDatabase &db, const QString &text) {
    QSqlQuery q = sql::exec(db, text);
    return queryRows(q);
}

// Every box a run would show, kept for the failure message; the job shows none.
class Boxes final : public ReaderEvents {
public:
    void show(const ReaderMessage &message) override { texts << message.text; }
    QStringList texts;
};

class RegistrationBoxes final : public RegistrationEvents {
public:
    void refused(const QString &message) override { texts << message; }
    bool confirm(const QString &question) override {
        texts << question;
        return false;
    }
    bool confirmOverwrite(const QString &question) override { return confirm(question); }
    void cardStored(int session, int rows) override {
        stored = session;
        tableRows = rows;
    }
    QStringList texts;
    int stored = 0;
    int tableRows = 0;
};

class MarkingBoxes final : public MarkingEvents {
public:
    void message(const QString &, const QString &text, Icon) override { texts << text; }
    Answer askOverwrite(const QString &text) override {
        texts << text;
        return Answer::Cancel;
    }
    void cardStored(int session, int table) override {
        stored = session;
        tableRows = table;
    }
    QStringList texts;
    int stored = 0;
    int tableRows = 0;
};

class KeyCards final : public RecordHandler {
public:
    KeyCards(QSqlDatabase db, KeyCardLayout layout) : m_db(std::move(db)), m_layout(layout) {}
    bool takeRecord(const QString &record) override {
        results << insertdaandbff(m_db, QStringLiteral("0"), record, m_layout, false);
        return false;
    }
    QList<KeyCardResult> results;

private:
    QSqlDatabase m_db;
    KeyCardLayout m_layout;
};

const QString kSerialModel = QStringLiteral("scanlink.dll");

TEST(FirstJob, TheReadmeWalkThroughGivesItsTotals) {
    TestHome home;
    for (const QString &name : QDir(kExamples + QStringLiteral("formatfile")).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(kExamples + QStringLiteral("formatfile/") + name,
                                home.path(QStringLiteral("formatfile/") + name)));
    // The reader, loaded as examples/start-reader loads it.
    SimulatedReaderLink link;
    omrsim::Simulator &reader = link.reader();
    const std::size_t scoreCards = loadFirstJobDeck(reader, kExamples);

    Tdm dm;
    dm.openSystemDatabase();
    const QSqlDatabase sys = dm.sysdb();

    // "考试管理": a new exam, activated.
    ExamStore exams(dm);
    exams.create(QStringLiteral("期中考试"), exams.count() + 1, QDate(2026, 11, 10), QString(), true);
    EXPECT_EQ(GetActiveName(), QStringLiteral("期中考试"));

    // "基本信息": the shipped elements give a seven-digit exam number; a grade, a subject and a card
    // type are added and saved.
    const QVector<TElement> elements = CreateElementArray(sys);
    ASSERT_EQ(examNumberLength(elements), 7);
    sql::exec(sys, QStringLiteral("insert into NJZD (NJID, NJName) values (?, ?)"),
              {basicinfo::newGradeCode(0, basicinfo::gradeCodeWidth(sys)).value_or(QString()),
               QStringLiteral("初一")});
    basicinfo::renumberGrades(sys);
    sql::exec(sys, QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (?, '数学', 0)"),
              {basicinfo::nextSubjectCode(QVariant())});
    basicinfo::renumberSubjects(sys);
    sql::exec(sys,
              QStringLiteral(
                  "insert into GSWJ (WJID, WJName, WJPath, TF6, qk) values (1, '标准卡', 'mark', 0, 1)"));
    basicinfo::renumberCardTypes(sys);
    EXPECT_EQ(rows(sys, QStringLiteral("select NJID, NJName from NJZD")), QStringList{u"01|初一"_s});
    EXPECT_EQ(rows(sys, QStringLiteral("select KMID, KMName from KMZD")), QStringList{u"0|数学"_s});

    // "机型设置": the serial model.
    sql::exec(sys, QStringLiteral("update OMRLX set omrlx = ?, omrID = 2, speed = 1"), {kSerialModel});

    // "录入报名信息卡": grade 初一, read the registration cards.
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("1")));
    RegistrationBoxes registrationBoxes;
    RegistrationCardHandler registration(sys, QStringLiteral("1"), RegistrationItems{}, 7, false,
                                         registrationBoxes);
    Boxes boxes;
    const auto registered =
        readCards({CardWindow::Registration, kSerialModel, 1, QStringLiteral("xmk")}, registration, boxes);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->end, ReadingOutcome::End::HopperEmpty);
    EXPECT_EQ(registrationBoxes.texts, QStringList{});
    EXPECT_EQ(registrationBoxes.stored, 5);
    EXPECT_EQ(rows(sys, QStringLiteral("select kh, ksname, xb, csny from xmk1 order by kh")),
              (QStringList{u"0101001|王小明|男|13-03-04"_s, u"0101002|李华|女|13-07-19"_s,
                           u"0101003|张伟|男|12-11-25"_s, u"0102001|刘芳|女|13-02-11"_s,
                           u"0102002|陈静|女|13-09-30"_s}));

    // "标准答案录入": grade, subject, card; 10 questions, objective 20, subjective 30; questions 1 to
    // 10 two marks each, one for part of a multiple answer; papers A and B apart; one key card each.
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    const QSqlDatabase db = dm.gradedb();
    chooseSubject(db, QStringLiteral("数学"), QStringLiteral("0"));
    saveCardType(db, QStringLiteral("数学"), QStringLiteral("标准卡"));
    saveSplit(db, QStringLiteral("数学"), QStringLiteral("0"),
              {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), false, false});
    saveRange(db, QStringLiteral("0"), {1, 10, 2, 1, std::nullopt, std::nullopt, std::nullopt});
    saveTFdaxt(db, QStringLiteral("数学"), false);
    KeyCards keys(db, {false, true});
    for (int card = 0; card < 2; ++card) {
        const auto read =
            readCards({CardWindow::AnswerKey, kSerialModel, 1, QStringLiteral("mark")}, keys, boxes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->records, 1);
    }
    ASSERT_EQ(keys.results.size(), 2);
    EXPECT_TRUE(keys.results[0].ok() && keys.results[1].ok());
    EXPECT_EQ(
        rows(db, QStringLiteral("select group_concat(da, '') from (select da from \"0A\" order by th)")),
        QStringList{u"ABCDABABCDABD"_s});
    EXPECT_EQ(
        rows(db, QStringLiteral("select group_concat(da, '') from (select da from \"0B\" order by th)")),
        QStringList{u"DCBAABDDCBAAB"_s});

    // "机读阅卷": grade 初一, subject 数学, "读缺考位" ticked, read; then "判分(&P)..".
    const SubjectChoice choice = loadMarkingSubject(db, sys, QStringLiteral("0"));
    ASSERT_TRUE(choice.subject) << choice.refusal.toStdString();
    MarkingSubject subject = *choice.subject;
    subject.njid = QStringLiteral("01");
    subject.gradeNumber = QStringLiteral("1");
    MarkingBoxes markingBoxes;
    {
        MarkingIntake intake(db, sys, subject, elements, markingBoxes);
        MarkingOptions options;
        options.classCode = true;
        options.readAbsence = true;
        options.nameCheck = true;
        intake.setOptions(options);
        const auto marked = intake.read(kSerialModel, 1, boxes);
        ASSERT_TRUE(marked);
        EXPECT_EQ(marked->end, ReadingOutcome::End::HopperEmpty);
    }
    EXPECT_EQ(markingBoxes.texts, QStringList{});
    EXPECT_EQ(markingBoxes.stored, 5);
    const auto scoring = findScoringSubject(db, QStringLiteral("0"));
    ASSERT_TRUE(scoring);
    InsertCJBdate(db, *scoring, elements);
    EXPECT_EQ(rows(db, QStringLiteral("select kh, kgf, gsbz from cj0 order by kh")),
              (QStringList{u"0101001|20|A卷"_s, u"0101002|19|B卷"_s, u"0101003|18|A卷"_s, u"0102001|16|A卷"_s,
                           u"0102002|0|缺考"_s}));

    // "主观分登录", "手工录入成绩卡": the subjective scores typed, "保存".
    const std::pair<const char *, int> typed[] = {
        {"0101001", 25}, {"0101002", 22}, {"0101003", 18}, {"0102001", 27}};
    for (const auto &[kh, zgf] : typed)
        storeTypedScore(db, QStringLiteral("0"), QString::fromLatin1(kh), zgf);
    saveTypedTotals(db, QStringLiteral("0"), std::nullopt);

    // "成绩合成": grade 初一, "合成(&H)".
    GradeMergeRequest request;
    request.subjects = subjectEntries(sys, db);
    for (Tkmsz &s : request.subjects)
        s.chosen = true;
    request.gradeName = QStringLiteral("初一");
    request.gradeNumber = QStringLiteral("1");
    request.systemDatabase = Tdm::systemDatabasePath();
    request.examName = GetActiveName();
    request.connectionString = dm.gradeConnectionString();
    request.date = QDate(2026, 11, 10);
    const GradeMergeResult merged = mergeGrade(db, request);
    EXPECT_EQ(merged.rows, 5);

    // What the README promises: the totals, and the ranks in grade and class.
    EXPECT_EQ(rows(db, QStringLiteral("select kh, kgf, zgf, zcj, bjmc, njmc from cj0 order by kh")),
              (QStringList{u"0101001|20|25|45|1|1"_s, u"0101002|19|22|41|2|3"_s, u"0101003|18|18|36|3|4"_s,
                           u"0102001|16|27|43|1|2"_s, u"0102002|0|0|0|2|5"_s}));
    EXPECT_EQ(rows(db, QStringLiteral("select kh, xm, zcj from zcj order by kh")),
              (QStringList{u"0101001|王小明|45"_s, u"0101002|李华|41"_s, u"0101003|张伟|36"_s,
                           u"0102001|刘芳|43"_s, u"0102002|陈静|0"_s}));
    EXPECT_EQ(boxes.texts, QStringList{});
    EXPECT_TRUE(reader.settle());
    EXPECT_EQ(reader.cardsFed(), 12);
    EXPECT_EQ(reader.cardsLeft(), scoreCards);
}

} // namespace
