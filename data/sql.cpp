#include "data/sql.h"

#include <QSqlError>

namespace sql {

QString quoteIdent(const QString &name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isCode(const QString &code) {
    if (code.isEmpty())
        return false;
    for (QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString codeTable(const QString &prefix, const QString &code, const QString &suffix) {
    if (!isCode(code))
        throw DbError(QStringLiteral("无效的代码: ") + code);
    return prefix + code + suffix;
}

QString likeEscape(const QString &typed) {
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed) {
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
        const QString text = m_db.lastError().text();
        m_db.rollback();
        m_open = false;
        throw DbError(text);
    }
    m_open = false;
}

Attachment::Attachment(QSqlDatabase db, const QString &path, const QString &alias)
    : m_db(std::move(db)), m_alias(alias) {
    exec(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(alias), {path});
}

Attachment::~Attachment() {
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("DETACH DATABASE ") + quoteIdent(m_alias));
}

} // namespace sql
