#include "data/sql.h"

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
    for (const QString &bad : {QString(), QStringLiteral("1 "), QStringLiteral("-1"), QStringLiteral("1;x"),
                               QStringLiteral("١")}) {
        EXPECT_THROW(sql::codeTable(QStringLiteral("cj"), bad), DbError) << bad.toStdString();
    }
}

class SqlDb : public ::testing::Test {
protected:
    void SetUp() override {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sqltest"));
        db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
        ASSERT_TRUE(db.open());
        sql::exec(db, QStringLiteral("CREATE TABLE t(v TEXT)"));
    }
    void TearDown() override {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("sqltest"));
    }
    QTemporaryDir dir;
    QSqlDatabase db;
};

TEST_F(SqlDb, LikeEscapeMatchesTheTypedTextLiterally) {
    sql::exec(db, QStringLiteral("INSERT INTO t VALUES ('50%'), ('500'), ('a_b'), ('axb'), ('c\\d')"));
    const auto count = [&](const QString &typed) {
        return sql::scalar(db, QStringLiteral("SELECT count(*) FROM t WHERE v LIKE ? ESCAPE '\\'"),
                           {sql::likeEscape(typed) + QLatin1Char('%')})
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("50%")), 1);
    EXPECT_EQ(count(QStringLiteral("a_")), 1);
    EXPECT_EQ(count(QStringLiteral("c\\")), 1);
}

TEST_F(SqlDb, TransactionRollsBackUnlessCommitted) {
    {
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

TEST_F(SqlDb, AttachmentReachesAnotherFileForItsLifetime) {
    const QString other = dir.filePath(QStringLiteral("other.db"));
    {
        sql::Attachment a(db, other, QStringLiteral("o"));
        sql::exec(db, QStringLiteral("CREATE TABLE o.x(v TEXT)"));
        sql::exec(db, QStringLiteral("INSERT INTO o.x SELECT 'from t'"));
    }
    EXPECT_THROW(sql::exec(db, QStringLiteral("SELECT * FROM o.x")), DbError);
    sql::Attachment again(db, other, QStringLiteral("o"));
    EXPECT_EQ(sql::scalar(db, QStringLiteral("SELECT v FROM o.x")).toString(), QStringLiteral("from t"));
}

} // namespace
