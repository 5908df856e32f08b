/*
 * Keeps a subject's marking settings and its two key tables together in the grade database. The
 * setup has an order: chooseSubject makes the settings row and the tables, saveSplit fills the
 * tables with bare question rows, saveRange gives those rows their marks, and insertdaandbff turns
 * a card record into letters and combination scores computed from those marks. The checks, the box
 * rules and the record parsing work on plain values without the database, so they can run before a
 * write is tried.
 */
#include "reading/answer_key.h"

#include "data/sql.h"
#include "data/tables.h"
#include "reading/score_tables.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace {

// where becomes part of the SQL text, so it must be a fixed expression; value is bound. If several
// rows match, the one with the lowest rowid is taken.
std::optional<SubjectSettings> readSettings(const QSqlDatabase &db, const QString &where,
                                            const QString &value) {
    QSqlQuery q =
        sql::exec(db,
                  QStringLiteral("select kmmc, kmid, gswjname, dxts, kgts, kgfs, zgfs, zfs, TF, TF6, "
                                 "TFdaxt from csk where ") +
                      where + QStringLiteral(" = ? order by rowid limit 1"),
                  {value});
    if (!q.next())
        return std::nullopt;
    SubjectSettings s;
    s.kmmc = q.value(0).toString();
    s.kmid = q.value(1).toString().trimmed();
    s.gswjname = q.value(2).toString();
    s.dxts = q.value(3).toString();
    s.kgts = q.value(4).toString();
    s.kgfs = q.value(5).toString();
    s.zgfs = q.value(6).toString();
    s.zfs = q.value(7).toString();
    // A null flag converts to 0 and reads as false.
    s.TF = q.value(8).toInt() != 0;
    s.TF6 = q.value(9).toInt() != 0;
    s.TFdaxt = q.value(10).toInt() != 0;
    return s;
}

// rowid of the subject's settings row, or an invalid variant.
QVariant settingsRow(const QSqlDatabase &db, const QString &kmmc) {
    // Same ordering as readSettings, so with duplicate names a write reaches the row that a lookup
    // by name returns.
    return sql::scalar(db, QStringLiteral("select rowid from csk where kmmc = ? order by rowid limit 1"),
                       {kmmc});
}

// Blank or unparsable text counts as 0, so the checks below need only compare with zero.
double number(const QString &text) {
    return text.trimmed().toDouble();
}

QString quotedKey(const QString &kmid, QChar paper) {
    return sql::quoteIdent(tables::key(kmid, paper));
}

// Gives the shortest digits that read back as the same double: 60.5 + 40 is stored as "100.5".
QString decimalText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<SubjectSettings> findSubjectSettings(const QSqlDatabase &db, const QString &kmmc) {
    return readSettings(db, QStringLiteral("kmmc"), kmmc);
}

// Both sides are trimmed, so a code stored with padding still matches.
std::optional<SubjectSettings> findSubjectSettingsByCode(const QSqlDatabase &db, const QString &kmid) {
    return readSettings(db, QStringLiteral("trim(kmid)"), kmid.trimmed());
}

bool hasSubjectivePart(const QString &zgfs) {
    const QString t = zgfs.trimmed();
    return !t.isEmpty() && t != QLatin1String("0") && t != QLatin1String("0.0");
}

bool creatTable(const QSqlDatabase &db, const QString &table) {
    QString columns;
    // The default of 0 lets saveSplit insert bare question numbers and still get zero in each
    // combination column.
    for (const QString &name : AnswerComboNames())
        columns += name + QStringLiteral(" float default 0,");
    const QString t = sql::quoteIdent(table);
    try {
        createTableWithIndex(
            db,
            QStringLiteral("Create Table ") + t + QStringLiteral(" (th integer PRIMARY KEY not null,") +
                columns +
                QStringLiteral("DXDX VARCHAR(6),DA varchar(6),df FLOAT,bff FLOAT,dxkmid varchar(6),"
                               "bf varchar(6),zgf6 float)"),
            QStringLiteral("create unique index ") + sql::quoteIdent(table + QStringLiteral("_th")) +
                QStringLiteral(" on ") + t + QStringLiteral(" (th)"));
    } catch (const DbError &) {
        return false;
    }
    return true;
}

void chooseSubject(const QSqlDatabase &db, const QString &kmmc, const QString &kmid) {
    sql::Transaction t(db);
    const QVariant row = settingsRow(db, kmmc);
    if (row.isValid())
        sql::exec(db, QStringLiteral("update csk set kmmc = ?, kmid = ? where rowid = ?"), {kmmc, kmid, row});
    else
        sql::exec(db, QStringLiteral("insert into csk (kmmc, kmid) values (?, ?)"), {kmmc, kmid});
    // Both tables are made even when the papers share a key, because saveSplit and saveRange write
    // to both. An existing table is left alone, so choosing a subject again keeps its key.
    for (QChar paper : {QLatin1Char('A'), QLatin1Char('B')}) {
        const QString table = tables::key(kmid, paper);
        if (!hasTable(db, table) && !creatTable(db, table))
            throw AppError(KeyTablesFailed);
    }
    t.commit();
}

void saveCardType(const QSqlDatabase &db, const QString &kmmc, const QString &gswjname) {
    const QVariant row = settingsRow(db, kmmc);
    if (row.isValid())
        sql::exec(db, QStringLiteral("update csk set gswjname = ? where rowid = ?"), {gswjname, row});
}

void saveTFdaxt(const QSqlDatabase &db, const QString &kmmc, bool equal) {
    const QVariant row = settingsRow(db, kmmc);
    if (row.isValid())
        sql::exec(db, QStringLiteral("update csk set TFdaxt = ? where rowid = ?"), {equal ? 1 : 0, row});
}

// Blank boxes are tested first, since number() would turn them into 0 and give the message about
// zero instead.
QString splitRefusal(const SplitSetting &split) {
    if (split.dx.trimmed().isEmpty() || split.kgzf.trimmed().isEmpty() || split.zgzf.trimmed().isEmpty())
        return QStringLiteral("请输入完整分数设置！");
    const double kg = number(split.kgzf);
    // A subjective maximum of 0 is accepted as long as the objective one is not 0: 100 and 0 pass,
    // 0 and 100 do not.
    if (kg + number(split.zgzf) == 0 || kg == 0)
        return QStringLiteral("题数与客观分数不能为零！");
    if (split.dx.trimmed().toInt() <= 0)
        return QStringLiteral("请设置试题总数！");
    return {};
}

void saveSplit(const QSqlDatabase &db, const QString &kmmc, const QString &kmid, const SplitSetting &split) {
    const QString refusal = splitRefusal(split);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    const QString dx = split.dx.trimmed(), kg = split.kgzf.trimmed(), zg = split.zgzf.trimmed();
    try {
        sql::Transaction t(db);
        QVariant row = settingsRow(db, kmmc);
        // The rowid of a fresh row is read back, so the update below serves new and existing
        // subjects alike.
        if (!row.isValid()) {
            sql::exec(db, QStringLiteral("insert into csk (kmmc, kmid) values (?, ?)"), {kmmc, kmid});
            row = settingsRow(db, kmmc);
        }
        // The question count goes into both kgts and dxts, and zfs is the sum of the two maxima:
        // "60" and "40" give "100".
        sql::exec(
            db,
            QStringLiteral("update csk set kgts = ?, dxts = ?, kgfs = ?, zgfs = ?, zfs = ?, TF = ?, TF6 = ? "
                           "where rowid = ?"),
            {dx, dx, kg, zg, decimalText(number(kg) + number(zg)), split.TF ? 1 : 0, split.TF6 ? 1 : 0, row});
        for (QChar paper : {QLatin1Char('A'), QLatin1Char('B')}) {
            const QString table = quotedKey(kmid, paper);
            // Emptying the table also drops the letters and marks of the earlier key; ranges and
            // card have to be entered again after a new split.
            sql::exec(db, QStringLiteral("delete from ") + table);
            // The recursion counts from 1 up to the bound number: 3 gives rows 1, 2 and 3. It
            // yields 1 before it tests the limit, so the count must be at least 1, which
            // splitRefusal ensures.
            sql::exec(db,
                      QStringLiteral(
                          "with recursive n(th) as (select 1 union all select th + 1 from n where th < ?) "
                          "insert into ") +
                          table + QStringLiteral(" (th) select th from n"),
                      {dx.toInt()});
        }
        t.commit();
    } catch (const DbError &e) {
        throw AppError(KeyTableBroken + QLatin1Char('\n') + e.message());
    }
}

RangeRefusal rangeRefusal(const RangeInput &in) {
    if (in.multi && !in.subChosen)
        return {QStringLiteral("请选择科目!")};
    const double kg = number(in.kgzf), zg = number(in.zgzf);
    if (kg + zg == 0 || kg == 0)
        return {QStringLiteral("题数与客观分数不能为零！")};
    // With 50 questions, a range ending at 51 is refused. A blank question count reads as 0, so it
    // is refused here for any positive end number.
    if (in.last.trimmed().toInt() > in.dx.trimmed().toInt())
        return {QStringLiteral("题号超界,请查证！"), true};
    // The negated comparison also refuses a value that is not a number, which a plain "<= 0" would
    // let through.
    if (in.cardHasTF6 && zg > 0 && !(number(in.zgf6) > 0))
        return {QStringLiteral("请设置部分主观分数！")};
    if (in.last.trimmed().toInt() < in.first.trimmed().toInt())
        return {QStringLiteral("题号设置错误！")};
    if (!(number(in.df) > 0))
        return {QStringLiteral("每题得分不能为零！")};
    // A blank objective maximum was already refused above as zero, so this mainly catches a blank
    // subjective maximum.
    if (in.dx.trimmed().isEmpty() || in.kgzf.trimmed().isEmpty() || in.zgzf.trimmed().isEmpty())
        return {QStringLiteral("请输入完整分数设置！")};
    return {};
}

// Invalid text is replaced by zero and the function calls itself once with that valid text: "abc"
// in Edit7 becomes "0.0" and is then refused as a zero score. Count boxes accept whole numbers, so
// "12.5" there becomes "0".
LeftBox leaveScoreBox(ScoreBox box, const QString &text) {
    const bool count = box == ScoreBox::Editdx || box == ScoreBox::Edit5 || box == ScoreBox::Edit6;
    bool valid = false;
    if (count)
        text.trimmed().toInt(&valid);
    else
        text.trimmed().toDouble(&valid);
    if (!valid) {
        const QString normalised = count ? QStringLiteral("0") : QStringLiteral("0.0");
        // Returning here skips the zero check, so blank text turns into "0" silently, while a
        // typed "0" is refused below.
        if (box == ScoreBox::Editdx)
            return {normalised, {}};
        return leaveScoreBox(box, normalised);
    }
    const bool zero = count ? text.trimmed().toInt() == 0 : text.trimmed().toDouble() == 0;
    QString refusal;
    if (zero) {
        switch (box) {
        case ScoreBox::Editdx:
            refusal = QStringLiteral("试题总数不能为0！");
            break;
        case ScoreBox::Editkgzf:
            refusal = QStringLiteral("客观总分不能为0!");
            break;
        case ScoreBox::Edit5:
            refusal = QStringLiteral("起始题号不能为0!");
            break;
        case ScoreBox::Edit6:
            refusal = QStringLiteral("终止题号不能为0!");
            break;
        case ScoreBox::Edit7:
            refusal = QStringLiteral("每题得分不能为0!");
            break;
        // Zero is a valid subjective maximum and a valid partial score.
        case ScoreBox::Editzgzf:
        case ScoreBox::Edit8:
            break;
        }
    }
    return {text, refusal};
}

// The sum lives in memory across calls: questions 1 to 20 at 2 points give 40, then 21 to 30 at 3
// points give 70. A range that begins at 1 drops what was added before.
double ObjectiveTotal::add(int first, int last, double df) {
    if (first == 1)
        m_sum = 0;
    for (int q = first; q <= last; ++q)
        m_sum += df;
    // Only the returned value is rounded. Three times 0.1 adds up to slightly more than 0.3 in
    // binary; without rounding, a total that meets the maximum exactly could compare as above it.
    return std::round(m_sum * 1000.0) / 1000.0;
}

void saveRange(const QSqlDatabase &db, const QString &kmid, const RangeSetting &range) {
    // A value not given is bound as null and so clears what an earlier range stored for these
    // questions.
    auto orNull = [](const auto &value) { return value ? QVariant(*value) : QVariant(); };
    try {
        sql::Transaction t(db);
        for (QChar paper : {QLatin1Char('A'), QLatin1Char('B')}) {
            // Both ends of the range are included. The combination columns stay as they are;
            // insertdaandbff computes them from df and bff.
            sql::exec(db,
                      QStringLiteral("update ") + quotedKey(kmid, paper) +
                          QStringLiteral(
                              " set df = ?, bff = ?, dxkmid = ?, bf = ?, zgf6 = ? where th between ? and ?"),
                      {range.df, range.bff, orNull(range.dxkmid), orNull(range.bf), orNull(range.zgf6),
                       range.first, range.last});
        }
        t.commit();
    } catch (const DbError &e) {
        throw AppError(KeyRangeFailed + QLatin1Char('\n') + e.message());
    }
}

// The wider field moves the start from 23 to 26, and an absence slot adds one more: with both, the
// answers begin at index 27.
int keyCardAnswerStart(const KeyCardLayout &layout) {
    return (layout.sixDigit ? 26 : 23) + (layout.hasQk ? 1 : 0);
}

QVector<KeyRow> parseKeyCard(const QString &record, const KeyCardLayout &layout,
                             const QVector<KeyRowSetting> &settings) {
    const QString answers = record.mid(keyCardAnswerStart(layout));
    QVector<KeyRow> rows;
    rows.reserve(settings.size());
    for (qsizetype i = 0; i < settings.size(); ++i) {
        const KeyRowSetting &s = settings[i];
        KeyRow row;
        row.th = s.th;
        // The code is raised to upper case first because ExchangeStr is case-sensitive: "h"
        // becomes "H" and then "AB". With df 2 and bff 1, that row scores 2 for AB, 1 for A and
        // for B, and 0 elsewhere.
        row.da = i < answers.size() ? ExchangeStr(QString(upperCode(answers[i]))) : QStringLiteral(".");
        row.DXDX = keyKind(row.da);
        row.scores = keyRowScores(row.da, s.df, s.bff);
        rows.append(row);
    }
    return rows;
}

// A shared key wins over the record's own paper letter. An empty record without a shared key gives
// nothing.
std::optional<QChar> keyCardPaper(const QString &record, bool papersEqual) {
    if (papersEqual)
        return QLatin1Char('A');
    if (record.startsWith(QLatin1Char('A')) || record.startsWith(QLatin1Char('B')))
        return record.front();
    return std::nullopt;
}

KeyCardResult insertdaandbff(const QSqlDatabase &db, const QString &kmid, const QString &record,
                             const KeyCardLayout &layout, bool papersEqual) {
    KeyCardResult result;
    const std::optional<QChar> paper = keyCardPaper(record, papersEqual);
    if (!paper) {
        result.status = KeyCardResult::BadPaper;
        result.message = KeyCardBadPaper;
        return result;
    }
    result.paper = *paper;
    try {
        const QString table = quotedKey(kmid, *paper);
        sql::Transaction t(db);
        QVector<KeyRowSetting> settings;
        QSqlQuery read = sql::exec(db, QStringLiteral("select th, df, bff from ") + table +
                                           QStringLiteral(" order by th"));
        // Rows are collected in question order, because parseKeyCard pairs codes with rows by
        // position. The query is finished before the same table is updated.
        while (read.next())
            settings.append({read.value(0).toInt(), read.value(1).toDouble(), read.value(2).toDouble()});
        read.finish();
        // Leaves without a commit; nothing has been written yet.
        if (settings.isEmpty()) {
            result.status = KeyCardResult::EmptyKey;
            result.message = KeyNotSetUp;
            return result;
        }
        // The placeholders run da, DXDX, the 31 combinations in AnswerComboNames order, then th.
        // The bindings below must keep this order: positions 0 and 1, 2 to 32, and 33.
        QString assignments = QStringLiteral("da = ?, DXDX = ?");
        for (const QString &name : AnswerComboNames())
            assignments += QStringLiteral(", ") + sql::quoteIdent(name) + QStringLiteral(" = ?");
        QSqlQuery update = sql::prepare(db, QStringLiteral("update ") + table + QStringLiteral(" set ") +
                                                assignments + QStringLiteral(" where th = ?"));
        for (const KeyRow &row : parseKeyCard(record, layout, settings)) {
            int at = 0;
            update.bindValue(at++, row.da);
            update.bindValue(at++, row.DXDX);
            for (double score : row.scores)
                update.bindValue(at++, score);
            update.bindValue(at, row.th);
            sql::exec(update);
        }
        t.commit();
    } catch (const DbError &) {
        // A database error becomes a status here, not an exception as in saveSplit and saveRange.
        result.status = KeyCardResult::WriteFailed;
        result.message = KeyUpdateFailed;
    }
    return result;
}
