/*
 * Checks the SQL helpers: quoting names, building table names from codes, escaping LIKE text,
 * transactions, attached files and the wording of errors. The plain tests need no database, while
 * the SqlDb tests each get a new file in their own temporary folder, holding one table t.
 * Statements run through sql::exec, which reports a failure as DbError, and sql::scalar reads back
 * the single value a test compares.
 */
#include "data/sql.h"
#include "tests/support/test_db.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Sql, QuoteIdentDoublesInnerQuotes) {
    EXPECT_EQ(sql::quoteIdent(QStringLiteral("cj0")), QStringLiteral("\"cj0\""));
    EXPECT_EQ(sql::quoteIdent(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST(Sql, CodeTablesAcceptDigitsOnly) {
    EXPECT_EQ(sql::codeTable(QStringLiteral("cj"), QStringLiteral("0")), QStringLiteral("cj0"));
    EXPECT_EQ(sql::codeTable(QString(), QStringLiteral("12"), QStringLiteral("A")), QStringLiteral("12A"));
    // The last entry is the Arabic-Indic digit one. QChar::isDigit accepts it, so the check has to
    // allow ASCII digits alone.
    for (const QString &bad : {QString(), QStringLiteral("1 "), QStringLiteral("-1"), QStringLiteral("1;x"),
                               QStringLiteral("١")}) {
        EXPECT_THROW(sql::codeTable(QStringLiteral("cj"), bad), DbError) << bad.toStdString();
    }
}

class SqlDb : public ::testing::Test {
protected:
    void SetUp() override { sql::exec(db, QStringLiteral("CREATE TABLE t(v TEXT)")); }
    // The order of these three matters: file needs the path from dir, and db needs file. They are
    // destroyed in reverse, so the folder goes last.
    QTemporaryDir dir;
    TestDb file{dir.filePath(QStringLiteral("t.db"))};
    QSqlDatabase db = file.db();
};

TEST_F(SqlDb, LikeEscapeMatchesTheTypedTextLiterally) {
    sql::exec(db, QStringLiteral("INSERT INTO t VALUES ('50%'), ('500'), ('a_b'), ('axb'), ('c\\d')"));
    // The typed text is escaped first and the wildcard added after, so only the final % is one:
    // "50%" becomes 50\%%, which matches '50%' but not '500'.
    const auto count = [&](const QString &typed) {
        return sql::scalar(db, QStringLiteral("SELECT count(*) FROM t WHERE v LIKE ? ESCAPE '\\'"),
                           {sql::likeEscape(typed) + QLatin1Char('%')})
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("50%")), 1);
    EXPECT_EQ(count(QStringLiteral("a_")), 1);
    // The backslash is the escape character itself and must be doubled. Left single, c\% would
    // look for the exact text "c%" and find nothing.
    EXPECT_EQ(count(QStringLiteral("c\\")), 1);
}

TEST_F(SqlDb, TransactionRollsBackUnlessCommitted) {
    {
        // Nothing calls commit() in this block, so it is the destructor at its end that has to
        // undo the insert.
        sql::Transaction t(db);
        sql::exec(db, QStringLiteral("INSERT INTO t VALUES ('lost')"));
    }
    EXPECT_EQ(sql::scalar(db, QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    {
        sql::Transaction t(db);
        sql::exec(db, QStringLiteral("INSERT INTO t VALUES ('kept')"));
        t.commit();
    }
    EXPECT_EQ(sql::scalar(db, QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
}

TEST_F(SqlDb, FailedStatementCarriesTheDatabaseText) {
    try {
        sql::exec(db, QStringLiteral("SELECT * FROM missing"));
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing")));
    }
}

// What the user reads of the database's refusals: Chinese, naming the table or column.
TEST_F(SqlDb, RefusalsReadInChinese) {
    // The index and the row 'a' are there for the duplicate value case below. Each listed
    // statement is meant to fail, so t stays the same from case to case.
    sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX t_v ON t(v)"));
    sql::exec(db, QStringLiteral("INSERT INTO t VALUES ('a')"));
    const struct {
        const char *statement;
        const char *shown;
    } cases[] = {
        {"SELECT * FROM missing", "数据表“missing”不存在"},
        {"SELECT nope FROM t", "字段“nope”不存在"},
        {"CREATE TABLE t(v TEXT)", "数据表“t”已存在"},
        {"CREATE TABLE u(a, a)", "字段名“a”重复"},
        {"INSERT INTO t (w) VALUES (1)", "数据表“t”没有字段“w”"},
        {"INSERT INTO t VALUES ('a')", "字段“t.v”的值重复"},
        {"SELEC 1", "数据库语句在“SELEC”附近有错误"},
    };
    for (const auto &c : cases) {
        try {
            sql::exec(db, QString::fromUtf8(c.statement));
            ADD_FAILURE() << c.statement;
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.shown)) << c.statement;
        }
    }
}

TEST(Sql, UserTextOfOtherReasons) {
    // Known reasons are replaced as a whole, including what the driver adds, such as "Unable to
    // fetch row". A path in front is kept, text already in Chinese passes unchanged, and an
    // unknown reason is shown after the general phrase.
    const struct {
        const char *given;
        const char *shown;
    } cases[] = {
        {"database is locked Unable to fetch row", "数据库正被其他程序使用，请稍后再试"},
        {"attempt to write a readonly database Unable to execute statement", "数据库文件是只读的，不能写入"},
        {"/d/g.db: file is not a database", "/d/g.db: 文件不是数据库"},
        {"database or disk is full", "磁盘已满"},
        {"Unable to begin transaction", "数据库操作失败"},
        {"数据库未连接: sys", "数据库未连接: sys"},
        {"something new", "数据库操作失败：something new"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sql::userText(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

TEST_F(SqlDb, AttachmentReachesAnotherFileForItsLifetime) {
    const QString other = dir.filePath(QStringLiteral("other.db"));
    {
        sql::Attachment a(db, other, QStringLiteral("o"));
        sql::exec(db, QStringLiteral("CREATE TABLE o.x(v TEXT)"));
        sql::exec(db, QStringLiteral("INSERT INTO o.x SELECT 'from t'"));
    }
    // The block above has ended and its Attachment with it, so the name o is unknown again.
    // Attaching the same file once more shows that the row was stored in it.
    EXPECT_THROW(sql::exec(db, QStringLiteral("SELECT * FROM o.x")), DbError);
    sql::Attachment again(db, other, QStringLiteral("o"));
    EXPECT_EQ(sql::scalar(db, QStringLiteral("SELECT v FROM o.x")).toString(), QStringLiteral("from t"));
}

} // namespace
