/*
 * Checks the rules behind the basic data of the system database: the order of exam number
 * elements, grade, subject and card type codes, and the checks on rows being edited. Most tests
 * set up rows with SQL, call a function on sysdb() and read the tables back. An ElementOrder is
 * loaded first, changed in memory and written by save(), so its moves do not reach the database
 * before that. Codes are renumbered after a deletion, which is why the tests also ask whether
 * stored data would end up under another code.
 */
#include "admin/basic_info.h"
#include "reader/card_fields.h"
#include "reader/reader_session.h"

#include "admin_fixture.h"
#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/ini_file.h"
#include "tests/support/full_device.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

using namespace basicinfo;

namespace {

// Adds short ways to fill the element and grade tables. The helpers write straight to the tables,
// past the row checks, so a test can also set up states that an edit would refuse.
class BasicInfo : public AdminWorld {
protected:
    QStringList names(const QList<Element> &list) {
        QStringList out;
        for (const Element &e : list)
            out << e.name;
        return out;
    }
    // Without a position the column is null, which puts the element in the undefined list when the
    // order is loaded.
    void addElement(int id, const QString &name, int length, const QVariant &position = {}) {
        exec(QStringLiteral("INSERT INTO KHDY (khID, ysmc, KHLength, KHPosition) VALUES (?,?,?,?)"),
             {id, name, length, position});
    }
    // Grades get consecutive two-digit codes and matching names: 1 gives 01 and G1, 11 gives 11
    // and G11. A test can thus tell by the name which grade a code belonged to before renumbering.
    void addGrades(int count) {
        sql::Transaction t(sysdb());
        for (int i = 1; i <= count; ++i)
            exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES (?,?)"),
                 {padCode(i, 2), QStringLiteral("G") + QString::number(i)});
        t.commit();
    }
    QString codes() { return gradeCodes(sysdb()).join(QLatin1Char(',')); }
};

TEST_F(BasicInfo, OrderListsFromTheShippedElements) {
    ElementOrder order;
    order.load(sysdb());
    EXPECT_EQ(names(order.definedList()), (QStringList{u"年级代码"_s, u"班级代码"_s, u"顺序号"_s}));
    EXPECT_EQ(names(order.undefinedList()), (QStringList{u"学校代码"_s, u"考场号"_s}));
    // The total is the sum of the defined lengths, 2 + 2 + 3. Undefined elements do not count.
    EXPECT_EQ(order.total(), 7);
    EXPECT_TRUE(order.check().isEmpty());
}

TEST_F(BasicInfo, MovesWrapAroundAndKeepSelection) {
    ElementOrder order;
    order.load(sysdb());
    // A move returns the new index of the moved element, so that the selection can follow it, or
    // -1 when the index is out of range, as for 5 below.
    EXPECT_EQ(order.moveUp(0), 2); // the first moves to the end
    EXPECT_EQ(names(order.definedList()), (QStringList{u"班级代码"_s, u"顺序号"_s, u"年级代码"_s}));
    EXPECT_EQ(order.moveDown(2), 0); // the last moves to the top
    EXPECT_EQ(names(order.definedList()), (QStringList{u"年级代码"_s, u"班级代码"_s, u"顺序号"_s}));
    // Leaves 班级代码 at the head of the list, which is why undefine(0) further down drops that
    // element and not 年级代码.
    EXPECT_EQ(order.moveDown(0), 1);
    EXPECT_EQ(order.moveUp(5), -1);
    EXPECT_TRUE(order.define(0));
    EXPECT_EQ(order.total(), 9);
    EXPECT_TRUE(order.undefine(0));
    EXPECT_EQ(names(order.undefinedList()).last(), QStringLiteral("班级代码"));
    // The undefined list has two entries at this point, so index 7 is refused with false.
    EXPECT_FALSE(order.define(7));
}

TEST_F(BasicInfo, EighteenDigitsAreAcceptedNineteenRefused) {
    addElement(6, QStringLiteral("区号"), 9); // 7 + 2 + 2 + 9 = 20 when all are placed
    ElementOrder order;
    order.load(sysdb());
    // define(0) takes the head of the undefined list and appends it to the defined one, so
    // repeating the same index places the elements one after another.
    order.define(0); // 学校代码: 9
    order.define(0); // 考场号: 11
    EXPECT_TRUE(order.check().isEmpty());
    order.define(0); // 区号: 20
    EXPECT_EQ(order.check(), QStringLiteral("系统最大支持到18位考号，请重新设定!"));
    // save() applies the same limit as check() and throws before it changes anything: the three
    // positions stored at the start are still there.
    EXPECT_THROW(order.save(sysdb()), AppError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KHDY WHERE KHPosition IS NOT NULL")).toInt(), 3);
    // 20 - 2 = 18, exactly the limit, which is allowed.
    order.undefine(0); // drop 年级代码 (2): 18
    EXPECT_EQ(order.total(), 18);
    EXPECT_TRUE(order.check().isEmpty());
    order.save(sysdb());
    // Positions count from 0. The saved order is 班级代码, 顺序号, 学校代码, 考场号, 区号, so the last one gets 4,
    // and the dropped element goes back to null.
    EXPECT_EQ(scalar(QStringLiteral("SELECT KHPosition FROM KHDY WHERE ysmc = '区号'")).toInt(), 4);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT KHPosition FROM KHDY WHERE ysmc = '年级代码'")).isNull());
}

TEST_F(BasicInfo, EmptyOrderIsRefused) {
    ElementOrder order;
    order.load(sysdb());
    // Undefining the head until nothing is left gives an empty order, which has its own message
    // separate from the length limit.
    while (!order.definedList().isEmpty())
        order.undefine(0);
    EXPECT_EQ(order.check(), QStringLiteral("请定义考号顺序！"));
}

TEST_F(BasicInfo, ReconcileKeepsMovesAcrossRenumbering) {
    addElement(9, QStringLiteral("座位号"), 2);
    ElementOrder order;
    order.load(sysdb());
    order.moveUp(0); // 班级代码, 顺序号, 年级代码
    order.define(2); // 座位号 joins the defined list
    // The table changes under an order with unsaved moves: one element goes, one gets longer, and
    // renumbering gives 座位号 the id 5 instead of 9. The order therefore cannot rely on the ids it
    // loaded.
    exec(QStringLiteral("DELETE FROM KHDY WHERE ysmc = '考场号'"));
    exec(QStringLiteral("UPDATE KHDY SET KHLength = 4 WHERE ysmc = '顺序号'"));
    renumberElements(sysdb());
    // Keeps the unsaved sequence, drops the deleted element and takes over the new length: 2 + 4 +
    // 2 + 2 = 10.
    order.reconcile(sysdb());
    EXPECT_EQ(names(order.definedList()),
              (QStringList{u"班级代码"_s, u"顺序号"_s, u"年级代码"_s, u"座位号"_s}));
    EXPECT_EQ(names(order.undefinedList()), (QStringList{u"学校代码"_s}));
    EXPECT_EQ(order.total(), 10);
    EXPECT_EQ(scalar(QStringLiteral("SELECT khID FROM KHDY WHERE ysmc = '座位号'")).toInt(), 5);
}

TEST_F(BasicInfo, PositionIni) {
    EXPECT_FALSE(examNumberLeftAligned()); // no file: right-aligned
    writePositionLeft(true);
    EXPECT_EQ(IniFile::read(home.path(QStringLiteral("Position.ini")), QStringLiteral("Location"),
                            QStringLiteral("key")),
              QStringLiteral("LEFT"));
    EXPECT_TRUE(examNumberLeftAligned());
    writePositionLeft(false);
    EXPECT_FALSE(examNumberLeftAligned());
    // A value that is neither setting falls back to right-aligned, just as a missing file does.
    home.writeFile(QStringLiteral("Position.ini"), "[Location]\nkey=middle\n");
    EXPECT_FALSE(examNumberLeftAligned());
}

TEST_F(BasicInfo, PositionIniOnAFullDeviceIsReportedAndKeptWhole) {
    writePositionLeft(true);
    QFile f(home.path(QStringLiteral("Position.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The lambda returns true unless writePositionLeft throws, so the reported failure has to come
    // from the exception. The old file must survive byte for byte, and the setting still reads as
    // left.
    EXPECT_EQ(saveOnFullDevice([] {
                  writePositionLeft(false); // raises when the file cannot be written
                  return true;
              }),
              FullDeviceOutcome::ReportedFailure);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(examNumberLeftAligned());
}

TEST(GradeCodes, NewCodeRespectsTheWidth) {
    // The first argument is the highest number in use and the second the code width. The result is
    // the next number padded to the width, or nothing when it needs more digits: 99 + 1 does not
    // fit in 2.
    EXPECT_EQ(newGradeCode(0, 2), std::optional<QString>(QStringLiteral("01")));
    EXPECT_EQ(newGradeCode(98, 2), std::optional<QString>(QStringLiteral("99")));
    EXPECT_EQ(newGradeCode(99, 2), std::nullopt);
    EXPECT_EQ(newGradeCode(8, 1), std::optional<QString>(QStringLiteral("9")));
    EXPECT_EQ(newGradeCode(9, 1), std::nullopt);
    EXPECT_EQ(newGradeCode(0, 0), std::nullopt);
    // Padding does not cut: a number longer than the width comes back whole.
    EXPECT_EQ(padCode(123, 2), QStringLiteral("123"));
}

TEST_F(BasicInfo, DeletingTheSecondOfThreeGradesWithoutDataRenumbers) {
    addGrades(3);
    // The data check is passed in as a function, so the same deletion rule serves grades here and
    // subjects further down.
    auto noData = [this](const QString &c) { return gradeHasData(sysdb(), c); };
    EXPECT_FALSE(deletionMovesData(gradeCodes(sysdb()), 1, noData));
    exec(QStringLiteral("DELETE FROM NJZD WHERE NJID = '02'"));
    // Codes 01 and 03 close up to 01 and 02, so G3 now answers to 02.
    renumberGrades(sysdb());
    EXPECT_EQ(codes(), QStringLiteral("01,02"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NJName FROM NJZD WHERE NJID = '02'")).toString(),
              QStringLiteral("G3"));
}

TEST_F(BasicInfo, DeletingAGradeBeforeGradesWithDataIsRefused) {
    addGrades(3);
    addExam(1, QStringLiteral("E"), true);
    auto hasData = [this](const QString &c) { return gradeHasData(sysdb(), c); };
    addGradeDatabase(QStringLiteral("E"), 3);
    // Grade 03 has a database. Deleting 02 would turn 03 into 02 and part it from its data, while
    // deleting 03 itself renumbers no other grade.
    EXPECT_TRUE(deletionMovesData(gradeCodes(sysdb()), 1, hasData));
    EXPECT_FALSE(deletionMovesData(gradeCodes(sysdb()), 2, hasData)); // the last may go
    QDir(home.path(QStringLiteral("E"))).removeRecursively();
    EXPECT_FALSE(deletionMovesData(gradeCodes(sysdb()), 0, hasData));
    // The table alone counts as data, even without rows.
    exec(QStringLiteral("CREATE TABLE xmk2 (kh TEXT)")); // registered examinees of grade 02
    EXPECT_TRUE(deletionMovesData(gradeCodes(sysdb()), 0, hasData));
    // The deleted grade's own data counts too when a grade follows it: 03 would become 02 and take
    // over the examinees registered for the old 02.
    EXPECT_TRUE(deletionMovesData(gradeCodes(sysdb()), 1, hasData));
}

TEST_F(BasicInfo, SubjectDataIsFoundInAnyExamsGradeDatabases) {
    addExam(1, QStringLiteral("E"));
    const QString file = addGradeDatabase(QStringLiteral("E"), 1);
    // A grade database without a table for the subject does not count as data for it.
    EXPECT_FALSE(subjectHasData(sysdb(), QStringLiteral("1")));
    {
        QSqlDatabase g = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("g"));
        g.setDatabaseName(file);
        ASSERT_TRUE(g.open());
        // The table name starts with the subject code, here 1, and that ties it to the subject.
        // Subject 0 stays without data.
        sql::exec(g, QStringLiteral("CREATE TABLE \"1A\" (th INTEGER)"));
        g.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("g"));
    EXPECT_TRUE(subjectHasData(sysdb(), QStringLiteral("1")));
    EXPECT_FALSE(subjectHasData(sysdb(), QStringLiteral("0")));
    const QStringList subjects = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    auto hasData = [this](const QString &c) { return subjectHasData(sysdb(), c); };
    // Deleting subject 0 would move subject 1 away from its table. Subject 2 is the last and has
    // no successor to move.
    EXPECT_TRUE(deletionMovesData(subjects, 0, hasData));
    EXPECT_FALSE(deletionMovesData(subjects, 2, hasData));
}

TEST_F(BasicInfo, ShorterGradeCodeLengthPadsOrCutsWhenNoNumberChanges) {
    addGrades(9);
    // With nine grades, cutting 01 to 1 keeps every number the same, so the shorter width is
    // accepted. Width 3 then pads 1 to 001.
    exec(QStringLiteral("UPDATE KHDY SET KHLength = 1 WHERE ysmc = '年级代码'"));
    adjustGradeCodes(sysdb());
    EXPECT_EQ(codes(), QStringLiteral("1,2,3,4,5,6,7,8,9"));
    exec(QStringLiteral("UPDATE KHDY SET KHLength = 3 WHERE ysmc = '年级代码'"));
    adjustGradeCodes(sysdb());
    EXPECT_EQ(gradeCodes(sysdb()).first(), QStringLiteral("001"));
}

TEST_F(BasicInfo, ShorterGradeCodeLengthThatMovesAGradeIsRefused) {
    addGrades(11);
    exec(QStringLiteral("UPDATE KHDY SET KHLength = 1 WHERE ysmc = '年级代码'"));
    // Cutting 10 to one digit would give 0 and 11 would give 1, a code already taken. The call
    // throws and leaves all codes as they were.
    EXPECT_THROW(adjustGradeCodes(sysdb()), AppError);
    EXPECT_EQ(gradeCodes(sysdb()).last(), QStringLiteral("11")); // unchanged
    EXPECT_TRUE(gradeWidthProblem({QStringLiteral("10")}, 2).isEmpty());
    EXPECT_FALSE(gradeWidthProblem({QStringLiteral("10")}, 1).isEmpty()); // 10 would become 0
    // A width of 0 leaves no room for a code, so it is a problem as soon as one grade exists, but
    // not for an empty list.
    EXPECT_FALSE(gradeWidthProblem({QStringLiteral("1")}, 0).isEmpty());
    EXPECT_TRUE(gradeWidthProblem({}, 0).isEmpty());
}

TEST_F(BasicInfo, RenumberSubjectsAndCardTypes) {
    // Codes 0, 5, 2 become 0, 1, 2 in the order the rows were inserted. Sorting by the old code
    // would have given 英语 1 and 数学 2.
    exec(QStringLiteral(
        "INSERT INTO KMZD (KMID, KMName, TFKM) VALUES (0,'语文',0),(5,'数学',0),(2,'英语',0)"));
    renumberSubjects(sysdb());
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(KMID || KMName) FROM KMZD")).toString(),
              QStringLiteral("0语文,1数学,2英语"));
    // Card types are numbered from 1 and follow their old ids, so A with 2 comes before B with 4.
    exec(QStringLiteral("INSERT INTO GSWJ (WJID, WJName, WJPath) VALUES (4,'B','b'),(2,'A','a')"));
    renumberCardTypes(sysdb());
    // The inner query sorts the rows before group_concat joins them, so the result does not depend
    // on how they are stored.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT group_concat(WJID || WJName) FROM (SELECT * FROM GSWJ ORDER BY WJID)"))
            .toString(),
        QStringLiteral("1A,2B"));
    // A null or blank highest code means there are no subjects yet, and numbering starts at 0.
    EXPECT_EQ(nextSubjectCode(QVariant()), 0);
    EXPECT_EQ(nextSubjectCode(QStringLiteral(" ")), 0);
    EXPECT_EQ(nextSubjectCode(4), 5);
}

// A file name as typed and whether isPlainFileName must accept it.
struct FileNameCase {
    const char *text;
    bool plain;
};
class PlainFileNames : public ::testing::TestWithParam<FileNameCase> {};
TEST_P(PlainFileNames, Rule) {
    EXPECT_EQ(isPlainFileName(QString::fromUtf8(GetParam().text)), GetParam().plain) << GetParam().text;
}
// Spaces inside a name are fine, but a blank name, the parent folder and either kind of slash are
// refused, because the name has to stay within its own folder.
INSTANTIATE_TEST_SUITE_P(Table, PlainFileNames,
                         ::testing::Values(FileNameCase{"card1", true}, FileNameCase{"答题卡 A", true},
                                           FileNameCase{"", false}, FileNameCase{" ", false},
                                           FileNameCase{"../sysdata/sysdata", false},
                                           FileNameCase{"..", false}, FileNameCase{"a/b", false},
                                           FileNameCase{"a\\b", false}, FileNameCase{"/etc/passwd", false}));

TEST_F(BasicInfo, RowChecksWithTheWindowsMessages) {
    Dataset &njzd = *dm->NJZD;
    njzd.open();
    // The checks read the row while it is being edited. It is filled field by field to meet each
    // refusal in turn, and cancel() then discards it, so nothing is stored.
    njzd.append();
    njzd.setValue(QStringLiteral("NJID"), QStringLiteral("01"));
    EXPECT_EQ(checkGradeRow(njzd), QStringLiteral("字段值不可以为空"));
    njzd.setValue(QStringLiteral("NJName"), QStringLiteral("初一"));
    EXPECT_TRUE(checkGradeRow(njzd).isEmpty());
    njzd.cancel();

    Dataset &khdy = *dm->KHDY;
    // This dataset is given its statement before it is opened, unlike the grade and card type
    // datasets in this test.
    khdy.setSql(QStringLiteral("select * from KHDY"));
    khdy.open();
    khdy.append();
    khdy.setValue(QStringLiteral("khID"), 6);
    EXPECT_EQ(checkElementRow(khdy), QStringLiteral("前三个字段值不可以为空"));
    khdy.setValue(QStringLiteral("ysmc"), QStringLiteral("座位号"));
    // A length that is not a number is refused even though the field is filled.
    khdy.setValue(QStringLiteral("KHLength"), QStringLiteral("x"));
    EXPECT_FALSE(checkElementRow(khdy).isEmpty());
    khdy.setValue(QStringLiteral("KHLength"), 2);
    EXPECT_TRUE(checkElementRow(khdy).isEmpty());
    khdy.cancel();

    Dataset &gswj = *dm->GSWJ;
    gswj.open();
    gswj.append();
    gswj.setValue(QStringLiteral("WJName"), QStringLiteral("A"));
    EXPECT_EQ(checkCardTypeRow(gswj), QStringLiteral("字段值不可以为空"));
    gswj.setValue(QStringLiteral("WJPath"), QStringLiteral("../x"));
    EXPECT_EQ(checkCardTypeRow(gswj), badFileNameMessage());
    gswj.setValue(QStringLiteral("WJPath"), QStringLiteral("x"));
    EXPECT_TRUE(checkCardTypeRow(gswj).isEmpty());
    // A name whose format file path is longer than the reader's upload command takes.
    const int room = ReaderSession::MaxUploadPathBytes - int(ReaderSession::uploadPath(QString()).size());
    // The limit is in bytes for the whole upload path, so the room is what the path with an empty
    // name leaves over. One x is one byte: with a limit of 100 and 30 bytes of path, 70 letters
    // pass and 71 are refused.
    gswj.setValue(QStringLiteral("WJPath"), QString(room, QLatin1Char('x')));
    EXPECT_TRUE(checkCardTypeRow(gswj).isEmpty());
    const QString tooLong(room + 1, QLatin1Char('x'));
    gswj.setValue(QStringLiteral("WJPath"), tooLong);
    EXPECT_EQ(checkCardTypeRow(gswj), formatPathTooLongMessage(tooLong));
}

TEST_F(BasicInfo, GradeLengthEditThatWouldMoveGradesIsRefusedAtPost) {
    addGrades(11);
    Dataset &khdy = *dm->KHDY;
    khdy.setSql(QStringLiteral("select * from KHDY"));
    khdy.open();
    ASSERT_TRUE(khdy.locate(QStringLiteral("ysmc"), QStringLiteral("年级代码")));
    // The check runs on the edited value before it is posted, while the grades are still stored
    // with two digits. Width 1 would change grades 10 and 11, whereas width 3 only adds zeros.
    khdy.setValue(QStringLiteral("KHLength"), 1);
    EXPECT_FALSE(checkElementRow(khdy).isEmpty());
    khdy.setValue(QStringLiteral("KHLength"), 3);
    EXPECT_TRUE(checkElementRow(khdy).isEmpty());
    khdy.setValue(QStringLiteral("ysmc"), QStringLiteral("年级")); // renaming it away leaves width 0
    EXPECT_FALSE(checkElementRow(khdy).isEmpty());
}

} // namespace
