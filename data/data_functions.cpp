#include "data/data_functions.h"

#include "data/exam_name.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

QString noActiveExamMessage() {
    return QStringLiteral("请先在考试管理中创建考试名称或激活某次考试!");
}

QString gradeFolder(const QString &examName, const QString &gradeNumber) {
    return paths::programFolder() + examName + QStringLiteral("/GRADE") + gradeNumber;
}

QString gradeDatabaseIn(const QString &gradeFolder) {
    return gradeFolder + QStringLiteral("/gradedata.db");
}

QString gradeDatabasePath(const QString &examName, const QString &gradeNumber) {
    return gradeDatabaseIn(gradeFolder(examName, gradeNumber));
}

AdoinitResult Adoinit(const QString &gradeName) {
    Tdm &dm = Tdm::instance();
    const QString exam = GetActiveName();
    if (exam.trimmed().isEmpty())
        return AdoinitResult::NoActiveExam;

    dm.disconnectGradeDatabase();
    // The name becomes a path: one that is no plain folder of its own ("..", "a/b", "sysdata") must
    // not lead anywhere, whatever the table holds. The length limit of new names is not applied: an
    // exam made before it stays usable.
    if (const auto problem = examname::folderProblem(exam))
        throw AppError(QStringLiteral("考试名称“%1”不能使用：%2").arg(exam, *problem));
    dm.NJZD->close();
    dm.NJZD->open();
    QString n;
    if (const std::optional<GradeRef> grade = findGrade(gradeName)) {
        n = grade->numberText();
        const QString folder = gradeFolder(exam, n);
        const QString file = gradeDatabaseIn(folder);
        const QFileInfo info(file);
        if (QFileInfo(folder).isDir()) {
            // The grade was opened before, so its database held data: never replace it silently by
            // an empty copy of the template.
            if (!info.exists() && !info.isSymLink())
                throw AppError(QStringLiteral("年级库“%1”不存在，而年级文件夹已存在：数据可能已丢失，"
                                              "请从备份恢复该年级库。")
                                   .arg(file));
            if (info.isFile() && info.size() == 0)
                throw AppError(
                    QStringLiteral("年级库“%1”是空文件（0字节）：数据可能已丢失，请从备份恢复该年级库。")
                        .arg(file));
        } else {
            if (!QDir().mkpath(folder))
                throw AppError(QStringLiteral("不能创建年级文件夹！"));
            if (!QFile::copy(Tdm::gradeTemplatePath(), file)) {
                // Nothing of the new grade stays, so the next choice of the grade tries again
                // rather than finding a folder without its database.
                QFile::remove(file);
                QDir().rmdir(folder);
                throw AppError(QStringLiteral("不能创建年级库！"));
            }
            // A copy of a read-only shipped template must still be writable by its owner.
            QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    // A name that names no grade leads to the path without a grade number, which fails to open.
    dm.connectGradeDatabase(gradeDatabasePath(exam, n));
    return AdoinitResult::Connected;
}

bool TableExists(const QString &name) {
    return hasTable(Tdm::instance().gradedb(), name);
}

bool SysTableExists(const QString &name) {
    return hasTable(Tdm::instance().sysdb(), name);
}

std::optional<GradeRef> findGrade(const QString &gradeName) {
    Tdm &dm = Tdm::instance();
    if (!dm.NJZD->isOpen())
        dm.NJZD->open();
    // Names compare trimmed, as the grade lists show them.
    const QString wanted = gradeName.trimmed();
    int row = 0;
    for (; row < dm.NJZD->rowCount(); ++row) {
        dm.NJZD->setCurrentRow(row);
        if (dm.NJZD->text(QStringLiteral("NJName")).trimmed() == wanted)
            break;
    }
    if (row == dm.NJZD->rowCount())
        return std::nullopt;
    GradeRef grade;
    grade.name = gradeName;
    grade.code = dm.NJZD->text(QStringLiteral("NJID")).trimmed();
    grade.number = grade.code.toInt();
    return grade;
}

QList<SubjectRef> subjectList(const QSqlDatabase &sysdb) {
    QList<SubjectRef> out;
    QSqlQuery q = sql::exec(sysdb, QStringLiteral("select KMID, KMName, TFKM from KMZD order by rowid"));
    while (q.next())
        out.append(
            {q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toInt() != 0});
    return out;
}

std::optional<SubjectRef> findSubject(const QSqlDatabase &sysdb, const QString &name) {
    // The list is a handful of rows; reading it whole keeps one rule of trimming for both forms.
    return findSubject(subjectList(sysdb), name);
}

std::optional<SubjectRef> findSubject(const QList<SubjectRef> &subjects, const QString &name) {
    const QString wanted = name.trimmed();
    for (const SubjectRef &s : subjects) {
        if (s.name == wanted)
            return s;
    }
    return std::nullopt;
}

QString GetComboNJID(const QString &gradeName) {
    const std::optional<GradeRef> grade = findGrade(gradeName);
    return grade ? grade->numberText() : QString();
}

bool CreateXMKTable(const QString &n) {
    if (!sql::isCode(n))
        return false;
    const QString table = tables::names(n);
    if (SysTableExists(table))
        return true;
    const QSqlDatabase db = Tdm::instance().sysdb();
    try {
        sql::exec(db, QStringLiteral("Create Table ") + table +
                          QStringLiteral("(kh varchar(20) primary key not null,ksname varchar(20),BZ "
                                         "varchar(50),xb varchar(4),mz varchar(10),zzmm varchar(10),kslb "
                                         "varchar(6),csny varchar(16),lxdh varchar(20))"));
        sql::exec(db, QStringLiteral("Create unique index ") + table + QStringLiteral("_kh on ") + table +
                          QStringLiteral(" (kh)"));
    } catch (const DbError &) {
        return false;
    }
    return true;
}

QString GetActiveKSName() {
    Tdm &dm = Tdm::instance();
    if (!dm.KSGL->isOpen()) {
        dm.KSGL->setSql(QStringLiteral("select * from ksgl order by ksID"));
        dm.KSGL->open();
    }
    for (int r = 0; r < dm.KSGL->rowCount(); ++r) {
        dm.KSGL->setCurrentRow(r);
        if (dm.KSGL->value(QStringLiteral("TFactive")).toInt() != 0)
            return dm.KSGL->text(QStringLiteral("ksname"));
    }
    return {};
}
