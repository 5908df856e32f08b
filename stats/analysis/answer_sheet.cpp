/*
 * Sets examinees' answers against the key of their paper, once as coloured cells for a single
 * sheet and once as the lines of a comparison over a whole list, and builds the SQL that fetches
 * that list. Both views take their letters through answerLetters and sheetKeyLetters, so a
 * question without key shows the same in each. comparisonRefusal belongs before ComparisonBlocks,
 * which gives an examinee whose key is empty a header line and nothing more.
 */
#include "stats/analysis/answer_sheet.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/numbers.h"

#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

SheetKeyLoad loadSheetKeys(const QSqlDatabase &db, const QString &kmid) {
    SheetKeyLoad load;
    try {
        load.keys.a = loadKey(db, kmid, u'A');
    } catch (const DbError &) {
        load.failed = true;
        return load;
    }
    if (load.keys.a.isEmpty())
        return load;
    try {
        load.keys.b = loadKey(db, kmid, u'B');
    } catch (const DbError &) {
        load.failed = true;
    }
    return load;
}

// The result points into keys, so it holds only while that object lives and is not reassigned. The
// version has to match in full here, whereas ComparisonBlocks::keyOf looks at the first letter
// alone.
const QVector<KeyEntry> *sheetKey(const SheetKeys &keys, const QString &gsbz) {
    if (gsbz == u"A卷"_s)
        return &keys.a;
    if (gsbz == u"B卷"_s)
        return &keys.b;
    return nullptr;
}

QString sheetLabel(int th, const QString &letters, const QString &key) {
    return QString::number(th).rightJustified(3, u' ') + u"  "_s + letters + u"( "_s + key + u" )"_s;
}

QString sheetKeyLetters(const QString &da) {
    return da == NoKeyAnswer ? u"."_s : da;
}

SheetCell sheetCell(const QString &answers, const KeyEntry &entry) {
    const QString letters = answerLetters(answers, entry.th);
    const QString key = sheetKeyLetters(entry.da);
    SheetCell cell{sheetLabel(entry.th, letters, key), SheetColour::Black};
    if (letters != key) {
        // The empty answer needs its own test because all_of is true for an empty range. With key
        // AB the answer A is blue, while AC and an empty answer are red.
        const bool partly =
            key.size() > 1 && !letters.isEmpty() &&
            std::all_of(letters.begin(), letters.end(), [&](QChar c) { return key.contains(c); });
        cell.colour = partly ? SheetColour::Blue : SheetColour::Red;
    }
    return cell;
}

QVector<QVector<SheetCell>> sheetLines(const QString &answers, const QVector<KeyEntry> &key) {
    QVector<QVector<SheetCell>> lines;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Lines break by position in the key, not by question number, so gaps in the numbering
        // leave no holes: 12 entries give lines of 5, 5 and 2.
        if (i % SheetCellsPerLine == 0)
            lines.append(QVector<SheetCell>());
        lines.last().append(sheetCell(answers, key[i]));
    }
    return lines;
}

std::optional<QString> comparisonRefusal(const QVector<ComparisonSource> &examinees, const SheetKeys &keys) {
    bool paperA = false;
    bool paperB = false;
    for (const ComparisonSource &e : examinees) {
        paperA = paperA || e.gsbz.startsWith(u'A');
        paperB = paperB || e.gsbz.startsWith(u'B');
    }
    if (paperA && keys.a.isEmpty())
        return ComparisonNoKeyA;
    if (paperB && keys.b.isEmpty())
        return ComparisonNoKeyB;
    return std::nullopt;
}

ComparisonBlocks::ComparisonBlocks(QVector<ComparisonSource> examinees, SheetKeys keys)
    : m_examinees(std::move(examinees)), m_keys(std::move(keys)) {
    m_starts.reserve(m_examinees.size());
    for (const ComparisonSource &e : std::as_const(m_examinees)) {
        // A block starts where the count stands before its own lines are added, so the starts
        // strictly increase and line() can search them. With 3 entries in key A and 2 in key B,
        // examinees of paper A, of neither and of paper B start at 0, 4 and 5, and the count ends
        // at 8.
        m_starts.append(m_count);
        const QVector<KeyEntry> *key = keyOf(e);
        m_count += 1 + (key ? key->size() : 0);
    }
}

const QVector<KeyEntry> *ComparisonBlocks::keyOf(const ComparisonSource &examinee) const {
    return examinee.gsbz.startsWith(u'A') ? &m_keys.a : examinee.gsbz.startsWith(u'B') ? &m_keys.b : nullptr;
}

ComparisonLine ComparisonBlocks::line(qsizetype n) const {
    if (n < 0 || n >= m_count)
        return {};
    // The examinee whose block holds line n: the last one starting at or before it.
    const qsizetype e = std::upper_bound(m_starts.begin(), m_starts.end(), n) - m_starts.begin() - 1;
    const ComparisonSource &examinee = m_examinees[e];
    const qsizetype k = n - m_starts[e];
    if (k == 0) {
        const QString total = examinee.zcj.isNull() || !examinee.zcj.isValid()
                                  ? QString()
                                  : numbers::shortest(examinee.zcj.toDouble());
        return {examinee.kh, QString(), total};
    }
    // An examinee without a key has a block of one line, so k above 0 means that keyOf is not null
    // and k - 1 is in range.
    const KeyEntry &entry = keyOf(examinee)->at(k - 1);
    return {QString::number(entry.th), sheetKeyLetters(entry.da), answerLetters(examinee.da, entry.th)};
}

QVector<ComparisonLine> comparisonLines(const QVector<ComparisonSource> &examinees, const SheetKeys &keys) {
    const ComparisonBlocks blocks(examinees, keys);
    QVector<ComparisonLine> lines;
    lines.reserve(blocks.count());
    for (qsizetype n = 0; n < blocks.count(); ++n)
        lines.append(blocks.line(n));
    return lines;
}

QString comparisonHeading(const QString &grade, const QString &classCode, const QString &subject) {
    return grade + (classCode.isEmpty() ? u"  "_s : u"  班级: "_s + classCode) + u"  "_s + subject;
}

ExamineeQuery examineeListQuery(const QString &kmid, const AnalysisFilter &filter, ExamineeOrder order) {
    ExamineeQuery query;
    query.sql = u"select * from "_s + sql::quoteIdent(tables::score(kmid));
    // Each condition is added together with its value, which keeps the values in the order of the
    // ? placeholders.
    QStringList conditions;
    if (!filter.classCode.isEmpty()) {
        conditions << u"bjdm = ?"_s;
        query.values << filter.classCode;
    }
    if (!filter.khPattern.isEmpty()) {
        conditions << u"kh GLOB ?"_s;
        query.values << khGlobPattern(filter.khPattern);
    }
    if (!conditions.isEmpty())
        query.sql += u" where "_s + conditions.join(u" and "_s);
    switch (order) {
    case ExamineeOrder::ByKh:
        query.sql += u" ORDER BY kh"_s;
        break;
    case ExamineeOrder::ByGradeRank:
        // kh settles ties, so examinees of equal rank come in a fixed order.
        query.sql += u" ORDER BY njmc, kh"_s;
        break;
    case ExamineeOrder::ByClassRank:
        query.sql += u" ORDER BY bjmc, kh"_s;
        break;
    }
    return query;
}

QStringList classCodes(const QSqlDatabase &db, const QString &scoreTable) {
    QSqlQuery query = sql::exec(db, u"select DISTINCT bjdm from "_s + sql::quoteIdent(scoreTable));
    QStringList codes;
    while (query.next()) {
        const QString code = query.value(0).toString();
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

void refreshNames(const QSqlDatabase &db, const QString &sysdataPath, const QString &kmid,
                  const QString &gradeNumber) {
    const QString table = sql::quoteIdent(tables::score(kmid));
    const QString names = u"sysnames."_s + sql::quoteIdent(tables::names(gradeNumber));
    sql::Attachment attachment(db, sysdataPath, u"sysnames"_s);
    // Declared after the attachment, the transaction is destroyed before it, also when an
    // exception leaves the function.
    sql::Transaction transaction(db);
    // The WHERE limits the update to exam numbers found in the name table. Without it the subquery
    // would yield NULL for the others and wipe their xm.
    sql::exec(db, u"UPDATE "_s + table + u" SET xm = (SELECT n.ksname FROM "_s + names +
                      u" AS n WHERE n.kh = "_s + table + u".kh) WHERE kh IN (SELECT kh FROM "_s + names +
                      u")"_s);
    transaction.commit();
}
