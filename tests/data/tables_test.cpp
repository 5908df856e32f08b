/*
 * Checks how table names are built from subject codes and how hasTable looks a name up. The
 * builders are tested without a database and must throw DbError for a bad code or paper. The
 * HasTable tests create real tables, views and indexes in a temporary file, and attach a second
 * file to show which database is searched.
 */
#include "data/sql.h"
#include "data/tables.h"
#include "tests/support/test_db.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(Tables, NamesAreBuiltFromCodes) {
    const QString k = QStringLiteral("12");
    EXPECT_EQ(tables::score(k), QStringLiteral("cj12"));
    EXPECT_EQ(tables::subjective(k), QStringLiteral("cjzgf12"));
    EXPECT_EQ(tables::key(k, QLatin1Char('A')), QStringLiteral("12A"));
    EXPECT_EQ(tables::key(k, QLatin1Char('B')), QStringLiteral("12B"));
    EXPECT_EQ(tables::names(QStringLiteral("1")), QStringLiteral("xmk1"));
}

TEST(Tables, EveryBuilderRefusesWhatIsNoCode) {
    // Wrapping in std::function lets one loop run them all; key takes a second argument, so a
    // lambda fixes the paper to A.
    const std::function<QString(const QString &)> builders[] = {
        tables::score, tables::subjective, tables::names,
        [](const QString &k) { return tables::key(k, QLatin1Char('A')); }};
    for (const auto &build : builders) {
        for (const QString &bad : {QString(), QStringLiteral("1 "), QStringLiteral("1;drop table x"),
                                   QStringLiteral("a"), QStringLiteral("١")}) {
            EXPECT_THROW(build(bad), DbError) << bad.toStdString();
        }
    }
}

TEST(Tables, KeyTablesExistForPapersAAndBOnly) {
    // Lower-case 'a' is refused as well: the paper letter is not converted to upper case.
    for (const QChar paper : {QLatin1Char('a'), QLatin1Char('C'), QLatin1Char('"')})
        EXPECT_THROW(tables::key(QStringLiteral("1"), paper), DbError) << paper.toLatin1();
}

class HasTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TestDb file{dir.filePath(QStringLiteral("t.db"))};
    QSqlDatabase db = file.db();
};

TEST_F(HasTable, FindsTablesViewsAndTemporaryTablesIgnoringCase) {
    sql::exec(db, QStringLiteral("CREATE TABLE ZCj(kh TEXT)"));
    sql::exec(db, QStringLiteral("CREATE VIEW v1 AS SELECT kh FROM ZCj"));
    sql::exec(db, QStringLiteral("CREATE TEMP TABLE scratch(kh TEXT)"));
    // SQLite lists indexes in the same schema table as tables and views, so a lookup by name alone
    // would find this one.
    sql::exec(db, QStringLiteral("CREATE INDEX zcj_kh ON ZCj(kh)"));
    EXPECT_TRUE(hasTable(db, tables::Total));
    EXPECT_TRUE(hasTable(db, QStringLiteral("zcj")));
    EXPECT_TRUE(hasTable(db, QStringLiteral("V1")));
    EXPECT_TRUE(hasTable(db, QStringLiteral("scratch")));
    EXPECT_FALSE(hasTable(db, QStringLiteral("zcj_kh"))) << "an index is no table";
    EXPECT_FALSE(hasTable(db, QStringLiteral("cj1")));
    // Pasted between quotes into a query, this text would make the condition true for every row.
    // It has to be compared as a plain name.
    EXPECT_FALSE(hasTable(db, QStringLiteral("zcj' or '1'='1")));
}

TEST_F(HasTable, WithASchemaLooksInThatAttachedDatabaseOnly) {
    const QString other = dir.filePath(QStringLiteral("other.db"));
    // The unnamed TestDb is destroyed at the end of this statement, before the file is attached
    // below.
    TestDb(other).exec(QStringLiteral("CREATE TABLE Xmk1(kh TEXT)"));
    sql::exec(db, QStringLiteral("CREATE TABLE cj1(kh TEXT)"));
    // The attachment needs a name to last until the end of the test; an unnamed one would be
    // detached at once.
    const sql::Attachment attached(db, other, QStringLiteral("sys"));
    EXPECT_TRUE(hasTable(db, tables::names(QStringLiteral("1")), QStringLiteral("sys")));
    EXPECT_FALSE(hasTable(db, QStringLiteral("cj1"), QStringLiteral("sys")))
        << "the main database is not looked in";
    EXPECT_TRUE(hasTable(db, QStringLiteral("cj1")));
    EXPECT_FALSE(hasTable(db, QStringLiteral("xmk1"), QStringLiteral("main")))
        << "nor the attached one for main";
}

TEST_F(HasTable, AClosedDatabaseHasNoTables) {
    sql::exec(db, QStringLiteral("CREATE TABLE cj1(kh TEXT)"));
    db.close();
    // The answer for a closed connection is false, not an exception.
    EXPECT_FALSE(hasTable(db, QStringLiteral("cj1")));
}

} // namespace
