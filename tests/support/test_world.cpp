/*
 * Opens the data module inside a temporary home and fills its databases with plain inserts. The
 * home member is declared before dm, so the environment variables are in place before Tdm is
 * built, and they outlast it.
 */
#include "tests/support/test_world.h"

#include "data/data_functions.h"
#include "tests/support/query_rows.h"
#include "tests/support/test_db.h"

#include <QDir>

#include <gtest/gtest.h>

TestWorld::TestWorld() : dm(std::make_unique<Tdm>()) {
    dm->openSystemDatabase();
}

TestWorld::~TestWorld() {
    // Ends the data module while the temporary folder and its variables still exist.
    dm.reset();
}

QSqlDatabase TestWorld::gradedb(const QString &grade) const {
    // The grade name counts only while no grade is connected; after that the open database is
    // returned.
    if (!dm->gradeConnected()) {
        EXPECT_EQ(Adoinit(grade), AdoinitResult::Connected) << grade.toStdString();
    }
    return dm->gradedb();
}

void TestWorld::addExam(int id, const QString &name, bool active, const QString &date) const {
    runQuery(
        sysdb(),
        QStringLiteral("insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (?, ?, ?, '', ?)"),
        {id, name, date, active ? 1 : 0});
}

void TestWorld::addGrade(const QString &code, const QString &name) const {
    runQuery(sysdb(), QStringLiteral("insert into NJZD (NJID, NJName) values (?, ?)"), {code, name});
}

void TestWorld::addSubjects(const QList<std::pair<int, QString>> &subjects) const {
    for (const auto &[code, name] : subjects)
        runQuery(sysdb(), QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (?, ?, 0)"),
                 {code, name});
}

QString TestWorld::addGradeDatabase(const QString &exam, int n) const {
    const QString folder = gradeFolder(exam, QString::number(n));
    // Creates missing parents too, and succeeds when the folder already exists.
    EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    return copyGradeTemplate(folder);
}
