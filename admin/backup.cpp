#include "admin/backup.h"

#include "data/data_functions.h"
#include "data/exam_name.h"
#include "data/tdm.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

QString noGradeMessage(Page page) {
    switch (page) {
    case Page::Backup:
        return u"请选择要备份的年级！"_s;
    case Page::Restore:
        return u"请选择要恢复的年级！"_s;
    case Page::Compact:
        break;
    }
    return u"请选择要进行压缩的年级！"_s;
}

Target refused(const QString &text, bool plain = false) {
    Target t;
    t.refusal = text;
    t.plainRefusal = plain;
    return t;
}

bool sameFile(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Closes the connection that holds the target's database, with the datasets on it.
void closeHolder(Tdm &dm, const Target &target) {
    if (target.kind == dbfile::Kind::System)
        dm.closeSystemDatabase();
    else
        dm.disconnectGradeDatabase();
}

// The system connection is the program's lifeline: it is open again after every command. A grade
// connection stays closed; the next window that needs a grade opens it.
void reopen(Tdm &dm, const Target &target) {
    if (target.kind == dbfile::Kind::System)
        dm.openSystemDatabase();
}

} // namespace

QString backupDone() {
    return u"数据备份完毕！"_s;
}

QString backupFailed(const QString &reason) {
    return u"数据备份失败！\n"_s + reason;
}

QString restoreQuestion() {
    return u"恢复数据将把现在的数据覆盖，是否继续？"_s;
}

QString restoreDone(const QString &savedCopy) {
    if (savedCopy.isEmpty())
        return u"数据恢复完毕！"_s;
    return u"数据恢复完毕！\n被替换的数据库已保存为：%1"_s.arg(savedCopy);
}

QString restoreRefused(const QString &reason) {
    return u"数据没有恢复，现在的数据库未改动。\n"_s + reason;
}

QString compactQuestion() {
    return u"您确定要压缩数据库吗？"_s;
}

QString compactDone() {
    return u"数据库压缩成功!"_s;
}

QString compactFailed(const QString &reason) {
    return u"不能正确压缩数据库!\n"_s + reason;
}

QString proposedBackupName(const Choice &choice) {
    return choice.system ? u"TessarineSysDataBackup.db"_s : choice.grade + u"Backup.db"_s;
}

Target prepare(Tdm &dm, Page page, const Choice &choice) {
    if (choice.system) {
        Target t;
        t.kind = dbfile::Kind::System;
        t.file = Tdm::systemDatabasePath();
        return t;
    }
    if (choice.grade.trimmed().isEmpty())
        return refused(noGradeMessage(page));
    const QString exam = GetActiveName();
    if (exam.trimmed().isEmpty())
        return refused(noActiveExamMessage());
    // The exam's name becomes a path: one that is no plain folder name leads nowhere.
    if (const auto problem = examname::folderProblem(exam))
        return refused(u"考试名称“%1”不能使用：%2"_s.arg(exam, *problem));
    dm.disconnectGradeDatabase();
    dm.NJZD->close();
    dm.NJZD->open();
    const std::optional<GradeRef> grade = findGrade(choice.grade);
    if (!grade) {
        if (page == Page::Restore)
            return refused(u" sysdata error ! NJID not fount!"_s, true);
        return refused(u"无此年级数据！"_s);
    }
    Target t;
    t.kind = dbfile::Kind::Grade;
    t.gradeName = choice.grade;
    t.file = gradeDatabasePath(exam, grade->numberText());
    if (page != Page::Restore && !QFileInfo(t.file).isFile())
        return refused(u"无此年级数据！"_s);
    return t;
}

void backupTo(Tdm &dm, const Target &target, const QString &file) {
    // A copy renamed over the live database would leave its open connection on the old file.
    if (sameFile(file, target.file))
        throw AppError(u"不能备份到数据库文件本身：%1"_s.arg(file));
    if (target.kind == dbfile::Kind::System)
        dbfile::copyTo(dm.sysdb(), file);
    else
        dbfile::copyFileTo(target.file, file);
}

QString restore(Tdm &dm, const Target &target, const QString &chosen) {
    // A file that is missing fails before anything is touched; its contents are checked by the
    // replacement, on its private copy.
    if (!QFileInfo(chosen).isFile())
        throw AppError(restoreRefused(u"文件“%1”不存在。"_s.arg(chosen)));
    // A grade folder without its database reads as lost data later, so a folder made here goes
    // again when the restore fails.
    const QString folder = QFileInfo(target.file).absolutePath();
    const bool madeFolder = target.kind == dbfile::Kind::Grade && !QFileInfo(folder).isDir();
    if (madeFolder && !QDir().mkpath(folder))
        throw AppError(u"不能创建年级文件夹！"_s);
    closeHolder(dm, target);
    QString saved;
    try {
        saved = dbfile::replaceWith(target.file, chosen, target.kind);
    } catch (const AppError &e) {
        if (madeFolder)
            QDir().rmdir(folder);
        reopen(dm, target);
        throw AppError(restoreRefused(e.message()));
    }
    try {
        reopen(dm, target);
    } catch (const AppError &e) {
        // The restored file was checked, so this is not expected; but the program must go on with
        // the database it had rather than none.
        if (!saved.isEmpty() && std::rename(QFile::encodeName(saved).constData(),
                                            QFile::encodeName(target.file).constData()) == 0)
            reopen(dm, target);
        throw AppError(restoreRefused(e.message()));
    }
    return saved;
}

void compact(Tdm &dm, const Target &target) {
    closeHolder(dm, target);
    try {
        dbfile::compact(target.file);
    } catch (const AppError &) {
        reopen(dm, target);
        throw;
    }
    reopen(dm, target);
}

} // namespace backup
