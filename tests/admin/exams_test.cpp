/*
 * Runs the exam store against a system database and folders below a test home. An exam is spread
 * over three places: its row in ksgl, a folder carrying its name, and the rows of BAK that refer
 * to it by name. The tests change an exam through the store and then read tables and folders
 * directly, to see that the three stay in step and that a refused or failed step leaves them
 * alone. The rules for names are also tested on their own, because a name becomes a folder name
 * next to the program's own folders.
 */
#include "admin/exams.h"

#include "admin_fixture.h"
#include "data/data_functions.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFileInfo>

namespace {

class Exams : public AdminWorld {
protected:
    // Works on the data module that AdminWorld sets up, so the store and the SQL helpers of the
    // fixture see the same tables.
    ExamStore store{*dm};
};

TEST_F(Exams, FirstExamGetsNumberOneAndBecomesActive) {
    // The caller supplies the number: with an empty table count() + 1 is 1. The last argument asks
    // for the exam to be made active.
    store.create(QStringLiteral("期中考试"), store.count() + 1, QDate(2026, 5, 1), QStringLiteral("李老师"),
                 true);
    const auto rows = store.reload();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_TRUE(rows[0].active);
    EXPECT_EQ(rows[0].date, QDate(2026, 5, 1));
    EXPECT_EQ(GetActiveName(), QStringLiteral("期中考试"));
}

TEST_F(Exams, ActivatingClearsEveryOtherActiveFlag) {
    addExam(1, QStringLiteral("A"), true);
    addExam(2, QStringLiteral("B"), true); // a damaged table with two active rows
    addExam(3, QStringLiteral("C"));
    // Both flags set above must go. If just one active row were reset, A or B would still appear
    // beside C in the joined names below.
    store.setActive(QStringLiteral("C"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksname) FROM ksgl WHERE TFactive <> 0")).toString(),
              QStringLiteral("C"));
    EXPECT_EQ(GetActiveName(), QStringLiteral("C"));
}

TEST_F(Exams, RenumberGivesOneToCountInOrder) {
    addExam(7, QStringLiteral("A"));
    addExam(3, QStringLiteral("B"));
    addExam(9, QStringLiteral("C"));
    // The order is that of the old numbers, not of insertion: B had 3, A had 7 and C had 9, so
    // they become 1, 2 and 3.
    store.renumber();
    const auto rows = store.reload();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("B"));
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[2].name, QStringLiteral("C"));
    EXPECT_EQ(rows[2].id, 3);
}

struct NameCase {
    const char *name;
    bool valid;
};

class ExamNames : public ::testing::TestWithParam<NameCase> {};

// The name is streamed into the failure message because these cases have no name generator and are
// merely numbered.
TEST_P(ExamNames, FolderNameRule) {
    EXPECT_EQ(exams::isValidName(QString::fromUtf8(GetParam().name)), GetParam().valid) << GetParam().name;
}

// Separators, dot names and the program's folder names are refused since they would lead to some
// other folder. Reserved names are compared whole, so "sysdata2" is allowed, and a blank is fine
// inside a name but not as all of it. The last two entries have 50 and 51 characters, either side
// of the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ExamNames,
    ::testing::Values(NameCase{"2026期末", true}, NameCase{"a b", true}, NameCase{"", false},
                      NameCase{"   ", false}, NameCase{".", false}, NameCase{"..", false},
                      NameCase{"a/b", false}, NameCase{"a\\b", false}, NameCase{"a:b", false},
                      NameCase{"a*b", false}, NameCase{"a?b", false}, NameCase{"a\"b", false},
                      NameCase{"a<b", false}, NameCase{"a>b", false}, NameCase{"a|b", false},
                      NameCase{"sysdata", false}, NameCase{"FormatFile", false}, NameCase{"Export", false},
                      NameCase{"KV_COM_test", false}, NameCase{"Program", false}, NameCase{"sysdata2", true},
                      NameCase{"a\nb", false}, NameCase{"a\tb", false}, NameCase{"a\x7f", false},
                      NameCase{"12345678901234567890123456789012345678901234567890", true},
                      NameCase{"123456789012345678901234567890123456789012345678901", false}));

// Each refusal names the rule the name breaks.
TEST(ExamMessages, EachRefusalSaysWhichRule) {
    // One character from the basic plane repeated 50 times takes 150 bytes in UTF-8, so passing
    // shows that the limit counts characters and not bytes.
    const QString fifty(50, QChar(0x8003));
    EXPECT_EQ(exams::nameProblem(fifty), std::nullopt);
    EXPECT_EQ(exams::nameProblem(fifty + QStringLiteral("x")), QStringLiteral("考试名称不能超过50个字符！"));
    // A character outside the basic plane counts once.
    EXPECT_EQ(exams::nameProblem(QString(49, QLatin1Char('a')) + QString::fromUcs4(U"\U0002A6A5")),
              std::nullopt);
    EXPECT_EQ(exams::nameProblem(QStringLiteral("  ")), QStringLiteral("请输入考试名称!"));
    EXPECT_EQ(exams::nameProblem(QStringLiteral("a|b")), exams::invalidNameMessage());
    EXPECT_EQ(exams::nameProblem(QStringLiteral("a\nb")),
              QStringLiteral("考试名称不能包含换行符或其他控制字符！"));
    EXPECT_EQ(exams::nameProblem(QStringLiteral("..")), QStringLiteral("考试名称不能是“.”或“..”！"));
    // Case is ignored in the comparison, and the message shows the folder in lower case rather
    // than as it was typed.
    EXPECT_EQ(exams::nameProblem(QStringLiteral("formatFILE")),
              QStringLiteral("考试名称不能与程序的文件夹“formatfile”同名！"));
}

TEST(ExamMessages, InvalidNameMessageListsTheCharacters) {
    EXPECT_EQ(exams::invalidNameMessage(),
              QStringLiteral("文件不能包含下列字符之一:\n    \\ / : * ? \" < > |"));
}

TEST_F(Exams, DeleteRemovesFolderRowAndBakRowsOnly) {
    addExam(1, QStringLiteral("A"));
    // B is the control: it has the same grade and the same kind of BAK row, so a deletion that
    // matched too much would show.
    addExam(2, QStringLiteral("B"));
    addGradeDatabase(QStringLiteral("A"), 1);
    addGradeDatabase(QStringLiteral("B"), 1);
    exec(QStringLiteral("INSERT INTO BAK (njmc, ksmc) VALUES ('初一','A'), ('初一','B')"));
    EXPECT_EQ(store.remove(QStringLiteral("A")), ExamStore::DeleteResult::Deleted);
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("A"))));
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("B/GRADE1/gradedata.db"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksname) FROM ksgl")).toString(),
              QStringLiteral("B"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksmc) FROM BAK")).toString(), QStringLiteral("B"));
    // The deleted folder went to the (private) trash.
    EXPECT_TRUE(QFileInfo::exists(dataHome.path() + QStringLiteral("/Trash/files/A")));
}

TEST_F(Exams, DeleteClosesTheGradeConnectionOfTheExam) {
    addExam(1, QStringLiteral("A"), true);
    exec(QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01','初一')"));
    // The exam is active and its grade is listed in NJZD, which lets Adoinit connect. Both
    // assertions stop the test here if there is no open connection for the deletion to close.
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    ASSERT_TRUE(dm->gradeConnected());
    EXPECT_EQ(store.remove(QStringLiteral("A")), ExamStore::DeleteResult::Deleted);
    // The open database lies in the folder being deleted, so the connection must not survive it.
    EXPECT_FALSE(dm->gradeConnected());
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("A"))));
}

TEST_F(Exams, FailedFolderDeletionChangesNothing) {
    addExam(1, QStringLiteral("A"));
    addGradeDatabase(QStringLiteral("A"), 1);
    exec(QStringLiteral("INSERT INTO BAK (njmc, ksmc) VALUES ('初一','A')"));
    // Stands in for a folder that cannot be deleted. The rows may go only once the folder has
    // gone; otherwise the folder would remain with no exam left in the list to delete it by.
    store.setFolderRemover([](const QString &) { return false; });
    EXPECT_EQ(store.remove(QStringLiteral("A")), ExamStore::DeleteResult::FolderFailed);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM BAK")).toInt(), 1);
}

TEST_F(Exams, DeleteNeverReachesOutsideTheExamsOwnFolder) {
    // Rows whose names could never have been created still must not lead anywhere else.
    QStringList removed;
    // Records each folder it is asked to delete and reports success without touching the disk, so
    // a wrong path does no harm and still shows up in the list.
    store.setFolderRemover([&](const QString &f) {
        removed << f;
        return true;
    });
    // Joined to the home path, ".." and "../x" lead above it, the empty name gives the home
    // itself, and the other two are folders of the program.
    for (const QString &name : {QStringLiteral("sysdata"), QStringLiteral(".."), QStringLiteral(""),
                                QStringLiteral("formatfile"), QStringLiteral("../x")}) {
        addExam(1, name);
        // The row is still removed, so a bad entry can be got rid of. That also frees number 1 for
        // the next round of the loop.
        EXPECT_EQ(store.remove(name), ExamStore::DeleteResult::Deleted);
    }
    EXPECT_TRUE(removed.isEmpty()) << removed.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.sysdataPath()));
    EXPECT_EQ(store.count(), 0);
}

TEST_F(Exams, DeletingAnExamWhoseFolderIsALinkRemovesOnlyTheLink) {
    QTemporaryDir outside;
    // If the deletion followed the link, this file would be lost.
    QFile(outside.path() + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.path(), home.path(QStringLiteral("L"))));
    addExam(1, QStringLiteral("L"));
    EXPECT_EQ(store.remove(QStringLiteral("L")), ExamStore::DeleteResult::Deleted);
    // isSymLink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(home.path(QStringLiteral("L"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
}

TEST_F(Exams, RenameMovesFolderAndKeepsBakRowsReachable) {
    addExam(1, QStringLiteral("旧"));
    addGradeDatabase(QStringLiteral("旧"), 1);
    exec(QStringLiteral("INSERT INTO BAK (njmc, ksmc) VALUES ('初一', ?)"), {QStringLiteral("旧")});
    // Folder, BAK rows and exam row must all take the new name; a BAK row left with the old one
    // would no longer belong to any exam.
    EXPECT_EQ(store.rename(QStringLiteral("旧"), QStringLiteral("新")), ExamStore::RenameResult::Renamed);
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("新/GRADE1/gradedata.db"))));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("旧"))));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM BAK WHERE ksmc = ?"), {QStringLiteral("新")}).toInt(), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM ksgl WHERE ksname = ?"), {QStringLiteral("新")}).toInt(),
        1);
}

TEST_F(Exams, RenameOutcomes) {
    addExam(1, QStringLiteral("A"));
    addExam(2, QStringLiteral("B"));
    // An unchanged name has its own outcome; looked up as a new name, A would be found in the
    // table and count as a duplicate of itself.
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("A")), ExamStore::RenameResult::Unchanged);
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("B")), ExamStore::RenameResult::Duplicate);
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("a/b")), ExamStore::RenameResult::InvalidName);
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("sysdata")),
              ExamStore::RenameResult::InvalidName);
    // A stray folder under the new name is not taken over.
    QDir().mkpath(home.path(QStringLiteral("C")));
    // A has no folder of its own in this test, yet the folder already at the target still stops
    // the rename.
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("C")), ExamStore::RenameResult::FolderFailed);
    // None of the refusals so far has changed a row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ksname) FROM ksgl")).toString(),
              QStringLiteral("A,B"));
    // Without a folder only the row changes.
    EXPECT_EQ(store.rename(QStringLiteral("A"), QStringLiteral("D")), ExamStore::RenameResult::Renamed);
    // Renaming does not create a folder where there was none to move.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("D"))));
}

TEST_F(Exams, StatusText) {
    // With no person in charge given, that part is left out of the text altogether, label
    // included.
    store.create(QStringLiteral("X"), 1, QDate(2026, 1, 2), QString(), false);
    // The expected date goes through shortDate as well, so the test does not tie itself to one
    // date format.
    EXPECT_EQ(store.statusText(QStringLiteral("X")), QStringLiteral("考试名称:X 创建日期:") +
                                                         exams::shortDate(QDate(2026, 1, 2)) +
                                                         QStringLiteral(" 状态:未激活"));
    store.create(QStringLiteral("Y"), 2, QDate(2026, 1, 2), QStringLiteral("王"), true);
    EXPECT_TRUE(store.statusText(QStringLiteral("Y")).endsWith(QStringLiteral(" 负责人:王 状态:已激活")));
    // An unknown exam gives an empty text, not an error.
    EXPECT_TRUE(store.statusText(QStringLiteral("none")).isEmpty());
}

TEST_F(Exams, CreateRefusesInvalidNames) {
    // Where rename reports a bad name through its result, create throws. The count below shows
    // that the name is refused before a row is left in the table.
    EXPECT_THROW(store.create(QStringLiteral("sysdata"), 1, QDate(2026, 1, 1), {}, true), AppError);
    EXPECT_EQ(store.count(), 0);
}

} // namespace
