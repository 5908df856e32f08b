/*
 * Wraps Qt's SQL calls so that failures become exceptions: the helpers here pass the driver's text
 * to DbError, whose constructor turns it into the user's words through userText. Statements run
 * through prepare and exec, with values bound rather than written into the SQL; names, which
 * cannot be bound, go through quoteIdent or codeTable. Transaction and Attachment undo their work
 * in their destructors, so an exception on the way leaves neither open.
 */
#include "data/sql.h"

#include <QRegularExpression>
#include <QSqlError>

#include <utility>

DbError::DbError(const QString &databaseText) : AppError(sql::userText(databaseText)) {}

namespace sql {

namespace {

// SQLite's reasons and what the user reads for them; \1 and \2 are the names in the reason.
const std::pair<const char *, const char *> Reasons[] = {
    {R"re(no such table: ([^\s]+))re", "数据表“\\1”不存在"},
    {R"re(no such column: ([^\s]+))re", "字段“\\1”不存在"},
    {R"re(table "?([^\s"]+)"? already exists)re", "数据表“\\1”已存在"},
    {R"re(duplicate column name: ([^\s]+))re", "字段名“\\1”重复"},
    {R"re(table ([^\s]+) has no column named ([^\s]+))re", "数据表“\\1”没有字段“\\2”"},
    {R"re(UNIQUE constraint failed: ([^\s]+))re", "字段“\\1”的值重复"},
    {R"re(NOT NULL constraint failed: ([^\s]+))re", "字段“\\1”不能为空"},
    {R"re(no such function: ([^\s]+))re", "数据库不认识函数“\\1”"},
    {R"re(near "([^"]*)": syntax error)re", "数据库语句在“\\1”附近有错误"},
    {R"re(incomplete input)re", "数据库语句不完整"},
    {R"re(database (table )?is locked)re", "数据库正被其他程序使用，请稍后再试"},
    {R"re(attempt to write a readonly database)re", "数据库文件是只读的，不能写入"},
    {R"re(disk I/O error)re", "读写数据库文件时出错"},
    {R"re(database or disk is full)re", "磁盘已满"},
    {R"re(file is not a database)re", "文件不是数据库"},
    {R"re(database disk image is malformed)re", "数据库文件已损坏"},
    {R"re(unable to open database file)re", "不能打开数据库文件"},
    {R"re(out of memory)re", "内存不足"},
    {R"re(interrupted)re", "操作被中断"},
    {R"re(no SQLite connection)re", "不是SQLite数据库连接"},
    {R"re(Parameter count mismatch)re", "语句的参数个数不符"},
    {R"re(Driver not loaded)re", "数据库驱动程序未加载"},
    // Qt's words around the reason say nothing more.
    {R"re(Unable to (execute|fetch|begin|commit|rollback|bind|prepare)[A-Za-z ]*)re", ""},
    {R"re(Error (opening|closing) database)re", ""},
};

// One ideograph is enough. Chinese punctuation lies outside this range and does not count.
bool hasChinese(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

} // namespace

QString userText(const QString &databaseText) {
    QString text = databaseText;
    // Each pattern is replaced wherever it occurs, and the text around it stays. "no such table:
    // cj3 Unable to execute statement" first becomes 数据表“cj3”不存在 plus the driver's words, which a
    // later entry removes; the space left over is trimmed below.
    for (const auto &[pattern, words] : Reasons)
        text.replace(QRegularExpression(QString::fromLatin1(pattern)), QString::fromUtf8(words));
    text = text.replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" ")).trimmed();
    // Reached when the text was empty or held nothing but the driver's own words.
    if (text.isEmpty())
        return QStringLiteral("数据库操作失败");
    return hasChinese(text) ? text : QStringLiteral("数据库操作失败：") + text;
}

QString quoteIdent(const QString &name) {
    QString quoted = name;
    // Doubling keeps a quote inside the name from ending the identifier early: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isCode(const QString &code) {
    if (code.isEmpty())
        return false;
    for (QChar c : code) {
        // Compares with the ASCII digits because QChar::isDigit would also accept digits of other
        // scripts, such as full-width ones.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString codeTable(const QString &prefix, const QString &code, const QString &suffix) {
    // The result goes into SQL as a bare name, so this check is what keeps other text out of the
    // statement.
    if (!isCode(code))
        throw DbError(QStringLiteral("无效的代码: ") + code);
    return prefix + code + suffix;
}

QString likeEscape(const QString &typed) {
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed) {
        // The backslash is escaped too, or a typed one would act on the character after it. 5%_a
        // becomes 5\%\_a.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QSqlQuery prepare(const QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    return q;
}

void exec(QSqlQuery &query) {
    if (!query.exec())
        throw DbError(query.lastError().text());
}

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = prepare(db, sql);
    // Values are bound by position, so their order must be that of the placeholders.
    for (const QVariant &v : values)
        q.addBindValue(v);
    exec(q);
    return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = exec(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)) {
    // When this throws, the destructor does not run, and there is no transaction to roll back.
    if (!m_db.transaction())
        throw DbError(m_db.lastError().text());
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open)
        m_db.rollback();
}

void Transaction::commit() {
    if (!m_db.commit()) {
        // The reason is read before the rollback, which may replace the connection's last error. A
        // failed commit can leave SQLite's transaction open, so it is rolled back here, and m_open
        // is cleared to keep the destructor from doing so again.
        const QString text = m_db.lastError().text();
        m_db.rollback();
        m_open = false;
        throw DbError(text);
    }
    m_open = false;
}

Attachment::Attachment(QSqlDatabase db, const QString &path, const QString &alias)
    : m_db(std::move(db)), m_alias(alias) {
    // The path is bound as a value, so quotes in a file name need no care. If attaching fails the
    // constructor throws and no detach is tried.
    exec(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(alias), {path});
}

Attachment::~Attachment() {
    // Uses a plain query instead of sql::exec, which could throw out of the destructor. SQLite
    // refuses to detach a database still in use, so queries reading it must be finished before
    // this object goes.
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("DETACH DATABASE ") + quoteIdent(m_alias));
}

} // namespace sql
