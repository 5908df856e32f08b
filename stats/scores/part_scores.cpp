/*
 * Works out how many points each examinee earned in each part of a paper and stores them in the
 * table bf, closing with an average row. partList groups the questions of answer key A by part
 * code and attaches titles from bfsz; its result then sets both the columns and the sums in
 * buildPartTable. partPageRefusal answers beforehand whether a subject has parts at all. Most
 * database errors are turned into AppError with a message for the user.
 */
#include "stats/scores/part_scores.h"

#include "data/score_columns.h"
#include "data/sql.h"
#include "data/tables.h"
#include "platform/numbers.h"
#include "reading/scoring.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace partscores {

namespace {
const QString Bf = QStringLiteral("bf");
const QString Bfsz = QStringLiteral("bfsz");

// The fixed columns of bf before the part columns.
const QStringList FixedColumns = [] {
    using enum ScoreColumn;
    // The insert into bf is positional, so this order must match the first four entries of values
    // in buildPartTable: kh, xm, zcj, zgf.
    return scoreTitles({ExamNumber, Name, Score, Subjective});
}();

// A NULL becomes a null string, which post stores as NULL again and which the average skips, as it
// does not convert to a number.
QString text(const QVariant &v) {
    return v.isNull() ? QString() : numbers::shortest(v.toDouble());
}

// The part score of one examinee: what each of the part's questions earns with its answer code.
QString partScore(const ScoreKey &key, const TbzdaBFF &part, const QString &answers) {
    // Question numbers count from 1 and string positions from 0. With three answers and questions
    // 2, 3 and 4, positions 1 and 2 are scored and question 4 earns nothing. Rounding is done
    // once, on the sum.
    double sum = 0;
    for (int th : part.questions) {
        if (th >= 1 && th <= answers.size())
            sum += key.cell(th, answers.at(th - 1));
    }
    return numbers::shortest(roundScore(sum));
}
} // namespace

// Code 2 with questions 5, 6 and 9 and no title gives "第2部分5至9题". The first and last entries serve
// as the bounds, so questions must be ascending.
QString TbzdaBFF::columnName() const {
    if (!bftitle.isEmpty())
        return bftitle;
    return QStringLiteral("第") + bfcode + QStringLiteral("部分") + firstth() + QStringLiteral("至") +
           QString::number(questions.isEmpty() ? 0 : questions.last()) + QStringLiteral("题");
}

// The table is looked up first because selecting from a missing one would raise an error instead
// of giving the message. One non-blank code is enough to allow the page.
std::optional<QString> partPageRefusal(const QSqlDatabase &db, const QString &kmid) {
    const QString key = tables::key(kmid, u'A');
    if (!hasTable(db, key))
        return NoKeyMessage;
    QSqlQuery q = sql::exec(db, QStringLiteral("select distinct bf from ") + sql::quoteIdent(key));
    // NULL and blank codes both mean "no part".
    while (q.next()) {
        if (!q.value(0).toString().trimmed().isEmpty())
            return std::nullopt;
    }
    return NoPartsMessage;
}

void ensureTitleTable(const QSqlDatabase &db) {
    if (hasTable(db, Bfsz))
        return;
    try {
        sql::exec(db, QStringLiteral("create table bfsz (bfdm integer, bfbt varchar(20))"));
    } catch (const DbError &e) {
        throw AppError(TitleTableFailedMessage + QLatin1Char('\n') + e.message());
    }
}

// The rows arrive by question number, which keeps each part's questions ascending. The hash maps a
// trimmed code to its position in parts, so sorting has to wait until all rows are read.
QList<TbzdaBFF> partList(const QSqlDatabase &db, const QString &kmid) {
    const QString key = sql::quoteIdent(tables::key(kmid, u'A'));
    QSqlQuery q = sql::exec(db, QStringLiteral("select th, bf from ") + key + QStringLiteral(" order by th"));
    QList<TbzdaBFF> parts;
    QHash<QString, qsizetype> index;
    bool anyRow = false;
    while (q.next()) {
        // Set for rows without a code too. Only a key with no rows raises the error here; a key
        // whose codes are all blank yields an empty list.
        anyRow = true;
        const QString code = q.value(1).toString().trimmed();
        if (code.isEmpty())
            continue;
        auto it = index.find(code);
        if (it == index.end()) {
            it = index.insert(code, parts.size());
            parts.append({code, {}, {}});
        }
        parts[*it].questions.append(q.value(0).toInt());
    }
    if (!anyRow)
        throw AppError(NoPartsMessage);
    // Codes compare as numbers, so 2 comes before 10. Text that is not a number counts as 0, and
    // equal numbers such as 01 and 1 are ordered as text.
    std::sort(parts.begin(), parts.end(), [](const TbzdaBFF &a, const TbzdaBFF &b) {
        return a.bfcode.toLongLong() != b.bfcode.toLongLong() ? a.bfcode.toLongLong() < b.bfcode.toLongLong()
                                                              : a.bfcode < b.bfcode;
    });
    if (hasTable(db, Bfsz)) {
        QHash<qint64, QString> titles;
        QSqlQuery t = sql::exec(db, QStringLiteral("select bfdm, bfbt from bfsz order by bfdm"));
        while (t.next())
            titles.insert(t.value(0).toLongLong(), t.value(1).toString().trimmed());
        // Codes have to be whole numbers only once bfsz holds a row; with no titles stored, other
        // codes are accepted. A part without a title row gets an empty title and columnName falls
        // back to the generated one.
        if (!titles.isEmpty()) {
            for (TbzdaBFF &part : parts) {
                bool ok = false;
                const qint64 number = part.bfcode.toLongLong(&ok);
                if (!ok)
                    throw AppError(QStringLiteral("部分代码“%1”不是有效的整数").arg(part.bfcode));
                part.bftitle = titles.value(number);
            }
        }
    }
    return parts;
}

void buildPartTable(const QSqlDatabase &db, const SubjectQuery &query, const QList<TbzdaBFF> &parts) {
    if (parts.isEmpty())
        return;
    // Commit is the last step, after the average row is stored, so every exception on the way
    // leaves without it.
    sql::Transaction transaction(db);
    QString columns;
    for (const QString &c : FixedColumns)
        columns += sql::quoteIdent(c) + (c == FixedColumns.first() ? QStringLiteral(" varchar(18),")
                                                                   : QStringLiteral(" varchar(10),"));
    for (const TbzdaBFF &part : parts)
        columns += sql::quoteIdent(part.columnName()) + QStringLiteral(" varchar(10),");
    columns.chop(1);
    sql::exec(db, QStringLiteral("drop table if exists bf"));
    try {
        // Two parts with the same title would give two columns of one name, which the database
        // rejects; hence a message that points to the titles.
        sql::exec(db, QStringLiteral("create table bf (") + columns + QLatin1Char(')'));
    } catch (const DbError &e) {
        throw AppError(PartTableFailedMessage + QLatin1Char('\n') + e.message());
    }

    QStringList papers;
    try {
        QSqlQuery q = sql::exec(db, QStringLiteral("select distinct gsbz from ") +
                                        sql::quoteIdent(tables::score(query.kmid)));
        while (q.next())
            papers << q.value(0).toString().trimmed();
    } catch (const DbError &) {
        throw AppError(NotReadMessage);
    }

    const qsizetype width = FixedColumns.size() + parts.size();
    QSqlQuery insert = sql::prepare(db, QStringLiteral("insert into bf values (") +
                                            QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) +
                                            QLatin1Char(')'));
    // One list of numbers per column of bf. The first two, exam number and name, stay empty.
    QList<QList<double>> sums(width);
    // Rebinds every position on each call, so no value of the previous row can remain in the
    // reused statement.
    const auto post = [&](const QStringList &values, const QString &failedMessage) {
        for (qsizetype i = 0; i < width; ++i)
            insert.bindValue(int(i), values[i].isNull() ? QVariant() : QVariant(values[i]));
        try {
            sql::exec(insert);
        } catch (const DbError &e) {
            throw AppError(failedMessage + QLatin1Char('\n') + e.message());
        }
    };
    for (const QChar paper : {u'A', u'B'}) {
        const QString version = QString(paper) + QStringLiteral("卷");
        // A paper nobody sat is skipped before its key is loaded, so a missing key B does no harm
        // when all rows are paper A.
        if (!papers.contains(version))
            continue;
        ScoreKey key;
        try {
            key = CreateBZDAArray(db, query.kmid, paper);
        } catch (const AppError &) {
            throw AppError(KeyBrokenMessage);
        }
        QSqlQuery rows = sql::exec(
            db, query.sqlOn(tables::score(query.kmid), QStringLiteral("kh, xm, zcj, zgf, da, gsbz")),
            query.values);
        while (rows.next()) {
            // The query returns both papers each time, so rows of the other one are passed over
            // here and scored with their own key.
            if (rows.value(5).toString().trimmed() != version)
                continue;
            // A blank subjective score is written as 0 and counts in the average, while a NULL
            // total stays NULL and does not.
            const QString zgf = rows.value(3).toString().trimmed();
            QStringList values{rows.value(0).toString(), rows.value(1).toString(), text(rows.value(2)),
                               zgf.isEmpty() ? QStringLiteral("0") : text(rows.value(3))};
            for (const TbzdaBFF &part : parts)
                values << partScore(key, part, rows.value(4).toString());
            for (qsizetype i = 2; i < width; ++i) {
                bool ok = false;
                const double v = values[i].toDouble(&ok);
                if (ok)
                    sums[i].append(v);
            }
            post(values, PostFailedMessage);
        }
    }
    // The label takes the exam number column and the name stays NULL. Means are rounded to two
    // places: 7, 8 and 8 give 7.67.
    QStringList average(width);
    average[0] = AverageLabel;
    for (qsizetype i = 2; i < width; ++i)
        average[i] = numbers::roundedMean(sums[i], 2);
    post(average, AverageFailedMessage);
    transaction.commit();
}

} // namespace partscores
