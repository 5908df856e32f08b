// The backup, restore and compaction window over the program's own databases: what each command
// asks, what it writes, and that the program keeps working on its databases afterwards.
#include "admin/backup.h"
#include "admin/backup_window.h"

#include "admin_fixture.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/test_home.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, so two unreadable files would compare equal. The
// before and after comparisons below mean something because the first read is of an existing
// database.
QByteArray bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exam 期末 active, grades 高一 (with its database) and 高二 (never opened).
class BackupWindow : public AdminWorld {
protected:
    // The single csk row put into the database of 高一 is a marker: gradeCsk() counts it later to
    // show that a backup, restore or compaction carried the contents over.
    BackupWindow() {
        addExam(1, u"期末"_s, true);
        exec(u"insert into NJZD (NJID, NJName) values ('01', '高一'), ('02', '高二')"_s);
        gradeFile = addGradeDatabase(u"期末"_s, 1);
        gradeExec(u"insert into csk (kmid) values (7)"_s);
    }

    void gradeExec(const QString &sqlText) const {
        const QSqlDatabase db = openDatabaseFile(u"grade-test"_s, gradeFile);
        sql::exec(db, sqlText);
        QSqlDatabase::database(u"grade-test"_s, false).close();
        QSqlDatabase::removeDatabase(u"grade-test"_s);
    }
    // Opens the given file under its own connection name, apart from the program's connections, so
    // the count reflects what is on disk. It works on live files and on backup copies alike.
    int gradeCsk(const QString &file) const {
        // The inner block ends the life of the handle before removeDatabase runs, since Qt warns
        // about a connection that is still in use when it is removed.
        int n = -1;
        {
            const QSqlDatabase db = openDatabaseFile(u"grade-count"_s, file);
            n = sql::scalar(db, u"select count(*) from csk"_s).toInt();
            // close() is not a const method, so the connection is fetched again by name. The false
            // argument keeps Qt from reopening it on that lookup.
            QSqlDatabase::database(u"grade-count"_s, false).close();
        }
        QSqlDatabase::removeDatabase(u"grade-count"_s);
        return n;
    }
    // Each call replaces the window held by the fixture, so a reference or child pointer taken
    // from an earlier call dangles afterwards. A test must call this before child(), which goes
    // through m_window without a null check.
    TFormBF &window(int page) {
        m_window = std::make_unique<TFormBF>(nullptr, page);
        return *m_window;
    }
    // Finds a widget by type and object name at any depth, so controls on tabs that are not
    // current are found too. Yields null when nothing matches both.
    template <typename T> T *child(const char *name) {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    QString backupFolder() const { return out.path(); }

    QString gradeFile;
    QTemporaryDir out;

private:
    std::unique_ptr<TFormBF> m_window;
};

TEST_F(BackupWindow, OpensOnItsPageWithTheGradesChosenAndTheGradeDatabaseChosen) {
    for (int page : {TFormBF::BackupPage, TFormBF::RestorePage, TFormBF::CompactPage}) {
        TFormBF &w = window(page);
        EXPECT_EQ(w.windowTitle(), u"数据备份、还原与压缩"_s);
        EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), page);
    }
    // The radio button that chooses a grade database, paired with the grade list of the same tab.
    // The window left from the loop above serves for all three pairs, because the lookup also
    // reaches hidden tabs.
    const std::pair<const char *, const char *> pages[] = {
        {"RadioButton2", "ComboBoxNJ"}, {"RadioButton4", "ComboBox1"}, {"RadioButton6", "CBys"}};
    for (const auto &[gradeButton, listName] : pages) {
        SCOPED_TRACE(listName);
        QComboBox *list = child<QComboBox>(listName);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentText(), u"高一"_s);
        EXPECT_TRUE(child<QRadioButton>(gradeButton)->isChecked());
        EXPECT_TRUE(list->isEnabled());
    }
    // Choosing the system database greys out the grade list, and choosing a grade database enables
    // it again.
    child<QRadioButton>("RadioButton1")->click();
    EXPECT_FALSE(child<QComboBox>("ComboBoxNJ")->isEnabled());
    child<QRadioButton>("RadioButton2")->click();
    EXPECT_TRUE(child<QComboBox>("ComboBoxNJ")->isEnabled());
}

// What ends a command before any dialog.
TEST_F(BackupWindow, RefusalsComeBeforeAnyDialog) {
    // One call of backup::prepare and the refusal it must give. An empty grade stands for no
    // selection, activeExam is written to the exam table first, and plain is the expected value of
    // plainRefusal.
    struct Case {
        const char *name;
        backup::Page page;
        QString grade;
        bool activeExam;
        QString message;
        bool plain;
    };
    const Case cases[] = {
        {"backup without grade", backup::Page::Backup, QString(), true, u"请选择要备份的年级！"_s, false},
        {"restore without grade", backup::Page::Restore, QString(), true, u"请选择要恢复的年级！"_s, false},
        {"compact without grade", backup::Page::Compact, QString(), true, u"请选择要进行压缩的年级！"_s,
         false},
        {"no active exam", backup::Page::Backup, u"高一"_s, false, noActiveExamMessage(), false},
        {"backup of a grade never opened", backup::Page::Backup, u"高二"_s, true, u"无此年级数据！"_s, false},
        {"compact of a grade never opened", backup::Page::Compact, u"高二"_s, true, u"无此年级数据！"_s,
         false},
        {"restore of an unknown grade", backup::Page::Restore, u"高三"_s, true,
         u" sysdata error ! NJID not fount!"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set on every pass, so the case without an active exam does not leak into
        // those after it. KSGL is closed so that prepare does not work from rows read before the
        // update.
        exec(u"update ksgl set TFactive = ?"_s, {c.activeExam ? 1 : 0});
        dm->KSGL->close();
        // The first member of the braced choice selects the system database when true; false means
        // the grade named by the second member.
        const backup::Target t = backup::prepare(*dm, c.page, {false, c.grade});
        ASSERT_TRUE(t.refusal.has_value());
        EXPECT_EQ(*t.refusal, c.message);
        EXPECT_EQ(t.plainRefusal, c.plain);
    }
    // The refused cases for 高二 must not leave a GRADE2 folder behind, which would make a grade
    // that was never opened look as if it had data.
    EXPECT_FALSE(QFileInfo::exists(home.path(u"期末/GRADE2"_s))) << "no folder is created";

    exec(u"update ksgl set TFactive = 1"_s);
    dm->KSGL->close();
    window(TFormBF::BackupPage);
    // Index 1 is 高二, the grade without a database. The same refusal must now come through the
    // window as its one and only prompt, so no answer is scripted.
    child<QComboBox>("ComboBoxNJ")->setCurrentIndex(1);
    child<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(prompt.texts(), QStringList{u"无此年级数据！"_s});
    EXPECT_EQ(prompt.shown().size(), 1) << "no save dialog";
}

TEST_F(BackupWindow, BackupOfAGradeWritesTheProposedFile) {
    window(TFormBF::BackupPage);
    const QString target = backupFolder() + u"/高一Backup.db"_s;
    // Answers are queued before the click, because the command runs its dialogs inside click() and
    // has finished when that returns.
    prompt.answer(target);
    child<QPushButton>("BitBtn2")->click();
    ASSERT_GE(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, u"save"_s);
    ASSERT_EQ(prompt.shown()[0].arguments.size(), 1);
    // Only the end of the proposed path is compared, since the starting folder depends on the
    // environment while the file name follows from the grade.
    EXPECT_TRUE(prompt.shown()[0].arguments[0].endsWith(u"/高一Backup.db"_s));
    EXPECT_EQ(prompt.last().text, u"数据备份完毕！\n"_s + target);
    // Opening the copy and finding the marker row shows that a usable database was written, not
    // just a file of the right name. The program itself must not be left connected to the grade.
    EXPECT_EQ(gradeCsk(target), 1);
    EXPECT_FALSE(dm->gradeConnected());
}

// The system database is copied while the program has it open; the copy holds what it holds.
TEST_F(BackupWindow, BackupOfTheSystemDatabaseWhileOpen) {
    window(TFormBF::BackupPage);
    child<QRadioButton>("RadioButton1")->click();
    // The answer has no extension on purpose: the command must write sys.db and name that path in
    // its final message.
    prompt.answer(backupFolder() + u"/sys"_s);
    child<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(prompt.shown()[0].arguments.size(), 1);
    EXPECT_TRUE(prompt.shown()[0].arguments[0].endsWith(u"/TessarineSysDataBackup.db"_s));
    const QString copy = backupFolder() + u"/sys.db"_s;
    EXPECT_EQ(prompt.last().text, u"数据备份完毕！\n"_s + copy) << "the name gets its extension";
    // candidateProblem gives no value when the file is acceptable as a system database, so this
    // applies the program's own check to the copy. The two lines after it show that the live
    // connection still answers.
    EXPECT_FALSE(dbfile::candidateProblem(copy, dbfile::Kind::System).has_value());
    EXPECT_TRUE(dm->sysdb().isOpen());
    EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 2);
}

TEST_F(BackupWindow, ACopyThatFailsIsReportedNotCelebrated) {
    window(TFormBF::BackupPage);
    // The folder "missing" does not exist, so the copy cannot be created, and the command must end
    // with a warning that starts with the failure text.
    prompt.answer(backupFolder() + u"/missing/高一Backup.db"_s);
    child<QPushButton>("BitBtn2")->click();
    EXPECT_FALSE(prompt.texts().contains(u"数据备份完毕！"_s));
    EXPECT_TRUE(prompt.last().text.startsWith(u"数据备份失败！"_s)) << prompt.last().text.toStdString();
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Warning);

    // Nor does a backup over the live database itself replace it under its connection.
    child<QRadioButton>("RadioButton1")->click();
    // The snapshot is taken right before the attempt, so the byte comparison after it proves the
    // live file was not touched even though the replace question was answered with Ok.
    const QByteArray live = bytes(home.sysdataPath());
    prompt.answer(home.sysdataPath()).answer(Prompt::Ok); // replace it: yes
    child<QPushButton>("BitBtn2")->click();
    EXPECT_TRUE(prompt.last().text.startsWith(u"数据备份失败！"_s));
    EXPECT_EQ(bytes(home.sysdataPath()), live);
}

// The backup dialog starts where the last backup went, in this run and the next, and asks before
// replacing a file; restore opens there too.
TEST_F(BackupWindow, TheLastBackupFolderIsRememberedAndAReplaceIsAsked) {
    window(TFormBF::BackupPage);
    const QString target = backupFolder() + u"/高一Backup.db"_s;
    prompt.answer(target);
    child<QPushButton>("BitBtn2")->click();
    ASSERT_TRUE(QFile::exists(target));
    prompt.clear();
    // Three answers for three dialogs: a name without extension, Cancel at the replace question,
    // then an empty path that closes the save dialog. Cancel therefore leads back to choosing a
    // file and does not end the command.
    prompt.answer(backupFolder() + u"/高一Backup"_s).answer(Prompt::Cancel).answer(QString());
    child<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_EQ(prompt.shown()[0].arguments, QStringList{backupFolder() + u"/高一Backup.db"_s});
    // The question names the file with .db although the answer had none, so the extension is added
    // before the check for an existing file. Otherwise the replacement would go unasked.
    EXPECT_EQ(prompt.shown()[1].text, target + u" 已经存在,是否覆盖？"_s);
    EXPECT_EQ(prompt.shown()[1].defaultButton, Prompt::Cancel);

    // A new window object is built here, so the remembered folder cannot live in the window that
    // made the backup.
    window(TFormBF::RestorePage);
    prompt.clear();
    prompt.answer(Prompt::Yes).answer(QString());
    child<QPushButton>("BitBtn3")->click();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[1].kind, u"open"_s);
    // Restore proposes the folder alone, with a trailing slash and no file name, since the user
    // has to pick which backup to put back.
    EXPECT_EQ(prompt.shown()[1].arguments, QStringList{backupFolder() + u"/"_s});
}

TEST_F(BackupWindow, AnsweringNoToTheRestoreQuestionChangesNothing) {
    window(TFormBF::RestorePage);
    const QByteArray before = bytes(gradeFile);
    // No file answer is queued, because No must end the command before the open dialog; the count
    // of one prompt checks that.
    prompt.answer(Prompt::No);
    child<QPushButton>("BitBtn3")->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, u"恢复数据将把现在的数据覆盖，是否继续？"_s);
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
    EXPECT_EQ(bytes(gradeFile), before);
}

// Return on "恢复" and Return at its question: the question defaults to No, nothing is restored.
TEST_F(BackupWindow, ReturnThroughTheRestoreChangesNothing) {
    TFormBF &w = window(TFormBF::RestorePage);
    const QByteArray before = bytes(gradeFile);
    prompt.setReturnAll(true);
    w.show();
    w.activateWindow();
    // Keyboard focus goes to a widget only in an active window, so the test waits for activation
    // before it sets focus and sends the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *restore = child<QPushButton>("BitBtn3");
    restore->setFocus();
    QTest::keyClick(restore, Qt::Key_Return);
    ASSERT_EQ(prompt.shown().size(), 1) << "Return pressed the focused button";
    EXPECT_EQ(prompt.last().text, backup::restoreQuestion());
    EXPECT_EQ(prompt.last().defaultButton, Prompt::No);
    EXPECT_EQ(bytes(gradeFile), before);
    // The folder still holds just the database, so no temporary or saved copy was begun before the
    // question was answered.
    EXPECT_EQ(QDir(QFileInfo(gradeFile).absolutePath()).entryList(QDir::Files),
              QStringList{u"gradedata.db"_s});
}

TEST_F(BackupWindow, RestoreOfAGradeWhoseFolderWasDeletedRecreatesIt) {
    const QString backupFile = backupFolder() + u"/高一Backup.db"_s;
    // The backup is a plain file copy here, taken before the grade folder is removed with
    // everything in it. Restore then has neither a folder nor an old database to start from.
    ASSERT_TRUE(QFile::copy(gradeFile, backupFile));
    ASSERT_TRUE(QDir(QFileInfo(gradeFile).absolutePath()).removeRecursively());
    window(TFormBF::RestorePage);
    prompt.answer(Prompt::Yes).answer(backupFile);
    child<QPushButton>("BitBtn3")->click();
    // The whole text is compared: nothing was replaced, so the message must not go on to name a
    // saved database.
    EXPECT_EQ(prompt.last().text, u"数据恢复完毕！"_s);
    EXPECT_EQ(gradeCsk(home.path(u"期末/GRADE1/gradedata.db"_s)), 1);
    EXPECT_EQ(QDir(home.path(u"期末/GRADE1"_s)).entryList(QDir::Files), QStringList{u"gradedata.db"_s});
    // The grade opens as before.
    EXPECT_EQ(Adoinit(u"高一"_s), AdoinitResult::Connected);
}

// A system backup put back brings back its rows, keeps the replaced database, and leaves the
// program working on the restored one.
TEST_F(BackupWindow, RestoreOfTheSystemDatabaseBringsBackItsRowsAndKeepsTheReplacedOne) {
    const QString backupFile = backupFolder() + u"/sys.db"_s;
    // Calling prepare and backupTo directly makes the backup without dialogs, which leaves the
    // prompt script to the restore under test.
    backup::backupTo(*dm, backup::prepare(*dm, backup::Page::Backup, {true, {}}), backupFile);
    // The live database is changed in both directions after the backup, one grade fewer and one
    // subject more. A true restore must undo both, giving 2 grades and 0 subjects; merging rows
    // would leave the subject.
    exec(u"delete from NJZD where NJName = '高二'"_s);
    exec(u"insert into KMZD (KMID, KMName) values (0, '语文')"_s);

    window(TFormBF::RestorePage);
    child<QRadioButton>("RadioButton3")->click();
    prompt.answer(Prompt::Yes).answer(backupFile);
    child<QPushButton>("BitBtn3")->click();
    EXPECT_TRUE(prompt.last().text.startsWith(u"数据恢复完毕！\n被替换的数据库已保存为："_s))
        << prompt.last().text.toStdString();

    ASSERT_TRUE(dm->sysdb().isOpen());
    EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 2);
    EXPECT_EQ(scalar(u"select count(*) from KMZD"_s).toInt(), 0);
    EXPECT_EQ(GetActiveName(), u"期末"_s);

    // The replaced database is looked up by pattern because the middle of its name varies. Exactly
    // one must exist, and its single KMZD row, added after the backup, identifies it as the
    // replaced one.
    const QStringList saved =
        QDir(home.path(u"sysdata"_s)).entryList({u"sysdata-恢复前-*.db"_s}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const QSqlDatabase old = openDatabaseFile(u"saved"_s, home.path(u"sysdata/"_s) + saved.first());
    EXPECT_EQ(sql::scalar(old, u"select count(*) from KMZD"_s).toInt(), 1);
    QSqlDatabase::database(u"saved"_s, false).close();
    QSqlDatabase::removeDatabase(u"saved"_s);
}

// Refused files: the live database is unchanged and still in use.
TEST_F(BackupWindow, RestoreRefusesWhatIsNoSystemDatabase) {
    // Three unsuitable files are prepared: text that is no database, a valid grade database of the
    // wrong kind, and a real system backup cut to half its size. The last still begins like a
    // proper database, so looking at the start of the file is not enough to refuse it.
    QFile text(backupFolder() + u"/notes.db"_s);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();
    const QString cut = backupFolder() + u"/cut.db"_s;
    backup::backupTo(*dm, backup::prepare(*dm, backup::Page::Backup, {true, {}}), cut);
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));

    const QByteArray live = bytes(home.sysdataPath());
    window(TFormBF::RestorePage);
    child<QRadioButton>("RadioButton3")->click();
    for (const QString &file : {text.fileName(), gradeFile, cut}) {
        SCOPED_TRACE(file.toStdString());
        // Clearing the prompt drops what the previous file left, so last() and the queued answers
        // belong to this pass.
        prompt.clear();
        prompt.answer(Prompt::Yes).answer(file);
        child<QPushButton>("BitBtn3")->click();
        EXPECT_TRUE(prompt.last().text.startsWith(u"数据没有恢复"_s)) << prompt.last().text.toStdString();
        EXPECT_EQ(prompt.last().icon, Prompt::Icon::Warning);
        EXPECT_EQ(bytes(home.sysdataPath()), live);
        ASSERT_TRUE(dm->sysdb().isOpen());
        EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 2);
    }
    // Hidden entries are listed as well, so a temporary file with a leading dot would also show
    // up. The two names are the databases that were in the folder from the start.
    EXPECT_EQ(QDir(home.path(u"sysdata"_s)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"gradedata.db"_s, u"sysdata.db"_s}));
}

// A grade database copied as a pair while the program wrote it, as SQLite leaves it: 2,000 scores in
// the file and 500 more, committed in five transactions, only in its "-wal" (the copy is taken while
// the writer holds the database, so nothing is checkpointed). Returns the copy.
QString copiedPair(const QString &folder) {
    const QString live = folder + u"/live.db"_s;
    EXPECT_TRUE(QFile::copy(TestHome::shippedGradedata(), live));
    // QFile::copy carries over the permissions of its source, so the owner is given write access
    // in case the shipped file is read-only.
    QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
    const QString copy = folder + u"/高一Backup.db"_s;
    {
        const QSqlDatabase db = openDatabaseFile(u"pair-writer"_s, live);
        useGradeJournal(db);
        // Automatic checkpoints would move committed rows from the log into the main file at a
        // moment of SQLite's choosing. Switched off, they leave the split between the two files to
        // the explicit checkpoint below.
        sql::exec(db, u"PRAGMA wal_autocheckpoint=0"_s);
        sql::exec(db, u"create table cj1 (kh varchar(20) primary key not null, xm varchar(10), zcj float)"_s);
        // The counter is shared by all calls of insert, so keys never repeat: the first call
        // writes 1 to 2000 and the next 2001 to 2100.
        int next = 1;
        auto insert = [&](int rows) {
            sql::Transaction t(db);
            QSqlQuery q = sql::prepare(db, u"insert into cj1 (kh, xm, zcj) values (?, ?, ?)"_s);
            for (const int end = next + rows; next < end; ++next) {
                // The number is padded to six digits, so 1 becomes 2024000001. Scores run from 60
                // to 99: number 39 gets 99 and number 40 gets 60.
                q.addBindValue(u"2024%1"_s.arg(next, 6, 10, QChar(u'0')));
                q.addBindValue(u"考生%1"_s.arg(next));
                q.addBindValue(60 + next % 40);
                sql::exec(q);
            }
            t.commit();
        };
        insert(2000);
        // Moves the first 2000 rows into the main file and cuts the log to zero length, so that
        // the log holds just the five commits that follow.
        sql::exec(db, u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
        for (int commit = 0; commit < 5; ++commit)
            insert(100);
        EXPECT_GT(QFileInfo(live + u"-wal"_s).size(), 0);
        // Both files are copied while the connection is open. Closing the last connection would
        // checkpoint the log into the database and delete it, leaving no pair to test.
        EXPECT_TRUE(QFile::copy(live, copy));
        EXPECT_TRUE(QFile::copy(live + u"-wal"_s, copy + u"-wal"_s));
        QSqlDatabase::database(u"pair-writer"_s, false).close();
    }
    QSqlDatabase::removeDatabase(u"pair-writer"_s);
    return copy;
}

// A pair whose log was cut or damaged on the way holds committed rows that SQLite would drop without
// a word: the restore refuses it and the live database stays as it was. The whole pair restores
// every committed row.
TEST_F(BackupWindow, RestoreOfADatabaseWithItsLogTakesAllOfItOrRefusesIt) {
    const QString copy = copiedPair(backupFolder());
    const QByteArray log = bytes(copy + u"-wal"_s);
    // The log starts with a 32-byte header that stores the page size as a big-endian number at
    // offset 8. Each frame is a 24-byte header and one page. With 4096-byte pages a frame takes
    // 4120 bytes, so a log of 41232 bytes holds (41232 - 32) / 4120 = 10 frames.
    const qint64 pageSize = qFromBigEndian<quint32>(log.constData() + 8);
    const qint64 frameSize = 24 + pageSize;
    const qint64 frames = (log.size() - 32) / frameSize;
    // Five commits write at least one frame each, so a smaller count means the log was not built
    // as intended and the damage below would miss its place.
    ASSERT_GE(frames, 5);
    // The cases cover a torn last frame, a bad frame checksum, a damaged header and a header
    // without frames. The whole pair comes last because it replaces the grade database whose
    // marker row the refused cases count.
    const struct {
        const char *name;
        std::function<void(QByteArray &)> damage; // none: the pair as copied
        QString says;                             // the reason given
    } cases[] = {
        {"cut to 50 %", [](QByteArray &b) { b.truncate(b.size() * 50 / 100); }, u"最后一帧不完整"_s},
        {"cut to 90 %", [](QByteArray &b) { b.truncate(b.size() * 90 / 100); }, u"最后一帧不完整"_s},
        {"cut to 99 %", [](QByteArray &b) { b.truncate(b.size() * 99 / 100); }, u"最后一帧不完整"_s},
        {"two bytes changed in a middle frame",
         [&](QByteArray &b) {
             // Skips the log header, half of the frames and one frame header, then goes to the
             // middle of the page. With 10 frames of 4120 bytes that is 32 + 5 * 4120 + 24 + 2048
             // = 22704, inside the sixth frame. The message counts frames from 1, hence frames / 2
             // + 1.
             const qint64 at = 32 + frames / 2 * frameSize + 24 + pageSize / 2;
             // XOR with a non-zero value changes the byte whatever it held, so the checksum is
             // sure to be tested against altered data.
             b[at] = char(b[at] ^ 0x5A);
             b[at + 1] = char(b[at + 1] ^ 0x5A);
         },
         u"第%1帧已损坏（校验和不符）"_s.arg(frames / 2 + 1)},
        {"salt changed", [](QByteArray &b) { b[19] = char(b[19] ^ 0x01); }, u"文件头已损坏"_s},
        {"only the header", [](QByteArray &b) { b.truncate(32); }, u"只有文件头，没有数据帧"_s},
        {"whole", nullptr, QString()},
    };
    window(TFormBF::RestorePage);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the log as first copied, so damage does not add up from one case
        // to the next.
        QByteArray damaged = log;
        if (c.damage)
            c.damage(damaged);
        {
            // The block closes the file, and so flushes it, before the restore reads it. Truncate
            // matters because a cut log is shorter than the one it overwrites.
            QFile f(copy + u"-wal"_s);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damaged);
        }
        const QByteArray live = bytes(gradeFile);
        prompt.clear();
        prompt.answer(Prompt::Yes).answer(copy);
        child<QPushButton>("BitBtn3")->click();
        const QString shown = prompt.last().text;
        if (!c.damage) {
            EXPECT_TRUE(shown.startsWith(u"数据恢复完毕！"_s)) << shown.toStdString();
            {
                const QSqlDatabase db = openDatabaseFile(u"restored"_s, gradeFile);
                // 2000 rows from the main file plus 5 * 100 from the log. A restore that took the
                // database file alone would give 2000.
                EXPECT_EQ(sql::scalar(db, u"select count(*) from cj1"_s).toInt(), 2500);
                QSqlDatabase::database(u"restored"_s, false).close();
            }
            QSqlDatabase::removeDatabase(u"restored"_s);
            continue;
        }
        EXPECT_TRUE(shown.startsWith(u"数据没有恢复，现在的数据库未改动。\n"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"日志文件“%1-wal”不完整"_s.arg(copy))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
        EXPECT_EQ(prompt.last().icon, Prompt::Icon::Warning);
        EXPECT_EQ(bytes(gradeFile), live);
        // A refused restore must leave no temporary file, saved copy or log beside the grade
        // database.
        EXPECT_EQ(QDir(QFileInfo(gradeFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u"gradedata.db"_s});
        EXPECT_EQ(gradeCsk(gradeFile), 1);
    }
}

TEST_F(BackupWindow, CompactingTheSystemDatabaseAndCancellingLeavesItInUse) {
    window(TFormBF::CompactPage);
    child<QRadioButton>("RadioButton5")->click();
    // Cancel must end the command at its question, with the system database still open and
    // readable.
    prompt.answer(Prompt::Cancel);
    child<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(prompt.last().text, u"您确定要压缩数据库吗？"_s);
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
    ASSERT_TRUE(dm->sysdb().isOpen());
    EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 2);
}

TEST_F(BackupWindow, CompactionSucceedsDespiteAStaleTemporaryFile) {
    // A leftover file under the name compaction uses for its temporary database, with contents
    // that are no database. Compaction must replace it and must not stop at it or try to open it.
    const QString temp = home.path(u"sysdata/Temp.db"_s);
    QFile stale(temp);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("left by a compaction that was cut short");
    stale.close();
    window(TFormBF::CompactPage);
    child<QRadioButton>("RadioButton5")->click();
    prompt.answer(Prompt::Ok);
    child<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(prompt.last().text, u"数据库压缩成功!"_s);
    // The temporary name is free again after success, so neither the stale file nor a new one
    // stays behind.
    EXPECT_FALSE(QFileInfo::exists(temp));
    ASSERT_TRUE(dm->sysdb().isOpen());
    EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 2);

    // A grade database in use by the program is closed for it and keeps its rows.
    ASSERT_EQ(Adoinit(u"高一"_s), AdoinitResult::Connected);
    // The same window now compacts the grade that was just connected. The connection is left
    // closed afterwards, so code that needs the grade has to connect again.
    child<QRadioButton>("RadioButton6")->click();
    prompt.answer(Prompt::Ok);
    child<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(prompt.last().text, u"数据库压缩成功!"_s);
    EXPECT_FALSE(dm->gradeConnected());
    EXPECT_EQ(gradeCsk(gradeFile), 1);
}

} // namespace
