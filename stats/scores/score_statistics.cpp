/*
 * Turns the score column of a query into band counts, aggregates, fixed-pitch report lines and
 * chart bars. A row source carries SQL text and its bound values; eachScore() reads it once per
 * call, and countBands() and aggregates() each fold the scores into a plain struct. The line and
 * chart builders take those structs with a heading and touch no database, so a caller computes the
 * figures first and passes them in. Rates are taken over the heading's row count, while the
 * average is taken over the scored rows. The lines rely on blank padding and need a fixed-pitch
 * font, which listDocument() sets.
 */
#include "stats/scores/score_statistics.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/numbers.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_painter.h"

#include <QSqlQuery>

#include <cstring>
#include <string_view>

namespace scorestats {

namespace {

// Scores are summed exactly in millionths (scores carry at most three decimals).
constexpr qint64 UnitsPerScore = 1000000;

// Every indent and column gap in the reports goes through this, so a layout change is a change of
// counts.
QString blanks(qsizetype n) {
    return QString(n, u' ');
}

const QString BlankLine = blanks(58);
const QString Rule = blanks(4) + QString(51, u'=') + blanks(5);

// An absent figure prints as nothing, so its label stays in the report with an empty place behind
// it.
QString value(const std::optional<double> &v) {
    return v ? numbers::shortest(*v) : QString();
}

// " 年级:" grade "  科目:" subject, then the class label after gap blanks, or 16 blanks.
QString subjectHeading(const ReportHeading &h, int gap) {
    QString text = QStringLiteral(" 年级:") + h.grade + QStringLiteral("  科目:") + h.subject;
    const QString label = h.classLabel.trimmed();
    return text + (label.isEmpty() ? blanks(16) : blanks(gap) + QStringLiteral("班级:") + label);
}

QString countLine(const ReportHeading &h) {
    return blanks(7) + QStringLiteral("在库人数为:") + QString::number(h.rows) + blanks(10) +
           QStringLiteral("统计日期:") + report::dateText(h.date);
}

struct Band {
    QString name;
    int count;
};
QList<Band> bands(const BandCounts &c) {
    return {{QStringLiteral("优秀"), c.excellent},
            {QStringLiteral("良好"), c.good},
            {QStringLiteral("及格"), c.pass},
            {QStringLiteral("较差"), c.poor}};
}

// The count is padded to 18 characters so that the rates of the four bands start in one column.
// With rows 0 the rate is empty and only the percent sign is printed.
QString bandLine(int indent, const Band &band, int rows) {
    return blanks(indent) + band.name + QStringLiteral("人数: ") +
           QString::number(band.count).leftJustified(18) + band.name + QStringLiteral("率:") +
           bandRate(band.count, rows) + QLatin1Char('%');
}

struct Value {
    QString name;
    std::optional<double> value;
};
// The order matters beyond the report: valueBars() takes the first three entries by index, so the
// sum has to stay last.
QList<Value> valueItems(const Aggregates &a) {
    return {{QStringLiteral("最高分数"), a.highest},
            {QStringLiteral("最低分数"), a.lowest},
            {QStringLiteral("平均分数"), a.average},
            {QStringLiteral("  总分数"), a.sum}};
}

QString valueLine(const Value &v) {
    return blanks(11) + v.name + blanks(21) + value(v.value);
}

// The bars overlap in meaning, since the pass count already holds the excellent and good rows;
// their heights do not add up to the number of scores.
QList<Bar> bandBars(const BandCounts &counts) {
    QList<Bar> bars;
    for (const Band &b : bands(counts))
        bars.append({b.name + QStringLiteral("人数"), double(b.count)});
    return bars;
}

QList<Bar> valueBars(const Aggregates &a) {
    QList<Bar> bars;
    const QList<Value> items = valueItems(a);
    // Stops before the fourth item, the sum, which only the text report shows. A missing figure
    // becomes a bar of height 0, because a bar needs a number.
    for (qsizetype i = 0; i < 3; ++i)
        bars.append({items[i].name, items[i].value.value_or(0)});
    return bars;
}

// Binds a value as the Qt SQLite driver would: whole numbers as integers, numbers as reals, anything
// else as text.
void bindValue(sqlite3_stmt *statement, int at, const QVariant &v) {
    int rc = SQLITE_OK;
    // Tested before the type switch, because a typed but null QVariant would otherwise be bound as
    // 0 or as an empty text.
    if (v.isNull()) {
        rc = sqlite3_bind_null(statement, at);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(statement, at, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, at, v.toDouble());
            break;
        default: {
            const QString text = v.toString();
            // The length is given in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes
            // SQLite take its own copy, which is needed because text is destroyed at the end of
            // this block, before the statement is stepped.
            rc = sqlite3_bind_text16(statement, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// Every score of the rows that is not empty, read in one pass on the connection's own SQLite handle
// and handed to use with the statement: a number, or a text (which SQLite orders after every
// number). One pass without an aggregate function per figure takes a third of the time of the
// statement that sums each band.
template <typename Use> void eachScore(const QSqlDatabase &db, const RowSource &rows, Use use) {
    // Only the column name is quoted here; rows.from is inserted as it stands and so must already
    // be valid SQL, with one placeholder for each entry of rows.values.
    sqlitedb::Statement q(sqlitedb::handleOf(db), QStringLiteral("select ") + sql::quoteIdent(rows.column) +
                                                      QStringLiteral(" from ") + rows.from);
    // SQLite numbers its parameters from 1, the list from 0.
    for (qsizetype i = 0; i < rows.values.size(); ++i)
        bindValue(q.get(), int(i + 1), rows.values[i]);
    while (q.next()) {
        // The storage type is read before use() runs, since fetching the column as another type
        // may convert it in place and make a later type query unreliable.
        const int type = sqlite3_column_type(q.get(), 0);
        if (type != SQLITE_NULL)
            use(q, type == SQLITE_INTEGER || type == SQLITE_FLOAT);
    }
}

QString multiScope(const ReportHeading &h) {
    const QString label = h.classLabel.trimmed();
    return blanks(8) + QStringLiteral("年级:") + h.grade +
           (label.isEmpty() ? blanks(15) : QStringLiteral("   班级:") + label);
}

// Gives the five opening lines shared by the one-subject reports; the callers append their body to
// them. gap is the distance between subject and class label, and has no effect when there is no
// label.
QStringList subjectTop(const ReportHeading &h, const QString &item, const QString &shown, int gap) {
    return {BlankLine, blanks(5) + h.exam + item + shown + blanks(7), BlankLine,
            blanks(7) + subjectHeading(h, gap), Rule};
}

QStringList multiTop(const ReportHeading &h, const QString &item) {
    return {BlankLine, blanks(6) + h.exam + item + QStringLiteral("多科统计数据显示") + blanks(7), BlankLine,
            multiScope(h), Rule};
}

// The scope is trimmed because its eight leading blanks serve the report's margin; on the chart
// the indent before the exam name places the second line instead.
QString multiChartTitle(const ReportHeading &h, const QString &item, int indent) {
    return blanks(2) + item + QStringLiteral("多科统计数据显示  ") + QLatin1Char('\n') + blanks(indent) +
           h.exam + blanks(3) + multiScope(h).trimmed();
}

QString subjectChartTitle(const ReportHeading &h, const QString &item, int gap) {
    return item + QStringLiteral("统计数据显示") + blanks(2) + QLatin1Char('\n') + blanks(11) + h.exam +
           QLatin1Char(' ') + subjectHeading(h, gap);
}

} // namespace

// Only the first matching row is read. A NULL limit comes back as 0, so it differs from a missing
// row, which gives nothing.
std::optional<Cutoffs> subjectCutoffs(const QSqlDatabase &gradedb, const QString &subject) {
    QSqlQuery q =
        sql::exec(gradedb, QStringLiteral("select YUXU, LIHA, JIGE from FSX where KMMC = ?"), {subject});
    if (!q.next())
        return std::nullopt;
    return Cutoffs{q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble()};
}

// The condition goes inside the brackets, so its placeholders are the only ones in the source and
// the query's values bind to them in their own order. The column keeps its default, zcj.
RowSource queryRows(const SubjectQuery &query) {
    QString from = QStringLiteral("(select * from ") + sql::quoteIdent(tables::score(query.kmid));
    if (!query.where.isEmpty())
        from += QStringLiteral(" where ") + query.where;
    return {from + QLatin1Char(')'), query.values};
}

// A summed full mark of 300 gives the limits 270, 240 and 180.
Cutoffs limitsOfFullMark(double fullMark) {
    return {fullMark * 0.9, fullMark * 0.8, fullMark * 0.6};
}

BandCounts countBands(const QSqlDatabase &db, const RowSource &rows, const Cutoffs &cutoffs) {
    // A text compares above every number, as in SQL: excellent (and so a pass), never good or poor.
    BandCounts counts;
    eachScore(db, rows, [&](const sqlitedb::Statement &q, bool number) {
        const double v = number ? q.real(0) : 0;
        // Each comparison adds 0 or 1, and one score may count twice. With limits 90, 80 and 60, a
        // 95 adds to excellent and pass, 85 to good and pass, 70 to pass alone and 50 to poor.
        // Every score therefore lands in exactly one of pass and poor, whose sum is the number of
        // scored rows.
        counts.excellent += !number || v >= cutoffs.excellent;
        counts.good += number && v >= cutoffs.good && v < cutoffs.excellent;
        counts.pass += !number || v >= cutoffs.pass;
        counts.poor += number && v < cutoffs.pass;
    });
    return counts;
}

// C++ division truncates towards zero, so a negative remainder is first moved to the range 0 to
// divisor - 1 and the quotient lowered to the floor. After that one rule serves both signs: 5/2
// stays 2, 7/2 goes from 3 to 4, and -5/2 becomes floor -3 with rest 1, a tie on an odd quotient,
// and ends as -2.
qint64 divideHalfEven(qint64 value, qint64 divisor) {
    qint64 quotient = value / divisor;
    qint64 rest = value % divisor;
    if (rest < 0) {
        rest += divisor;
        --quotient;
    }
    // Doubling the rest finds the tie in whole numbers, also for an odd divisor, which has no
    // exact half. The parity test compares with 0 because an odd negative quotient gives -1, not
    // 1.
    const qint64 twice = rest * 2;
    if (twice > divisor || (twice == divisor && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

QString bandRate(int count, int rows) {
    if (rows <= 0)
        return {};
    // The count is widened before multiplying, as count * 10000 leaves the range of a 32-bit int
    // above 214748. For 2 of 3 the quotient 6666.67 rounds to 6667 and prints as 66.67; for 1 of
    // 800 the tie 12.5 goes to 12 and prints as 0.12.
    return numbers::shortest(double(divideHalfEven(qint64(count) * 10000, rows)) / 100.0);
}

int wholeRate(int count, int rows) {
    // Truncates where bandRate() rounds, so 2 of 3 is 66 here and 199 of 200 stays at 99.
    return rows <= 0 ? 0 : int(qint64(count) * 100 / rows);
}

Aggregates aggregates(const QSqlDatabase &db, const RowSource &rows) {
    // As SQL's count, max, min and the sum of the scores rounded to millionths (halves away from
    // zero): a text counts, orders after every number (bytewise among texts) and adds its leading
    // number.
    int scored = 0;
    // Whole units keep the running sum free of the binary error that adding decimal fractions as
    // doubles would gather, so the ties in the final rounding are real ones.
    qint64 units = 0;
    double highest = 0, lowest = 0;
    bool anyNumber = false;
    std::string highestText, lowestText;
    bool anyText = false;
    eachScore(db, rows, [&](const sqlitedb::Statement &q, bool number) {
        ++scored;
        const double v = q.real(0) * double(UnitsPerScore);
        // The cast cuts towards zero, so half a unit is added away from zero first; this repairs a
        // product that falls just short of its whole number.
        units += qint64(v + (v < 0 ? -0.5 : 0.5));
        if (number) {
            const double score = q.real(0);
            highest = anyNumber ? std::max(highest, score) : score;
            lowest = anyNumber ? std::min(lowest, score) : score;
            anyNumber = true;
            return;
        }
        const std::string_view text = q.text(0);
        if (!anyText || text > highestText)
            highestText.assign(text);
        if (!anyText || text < lowestText)
            lowestText.assign(text);
        anyText = true;
    });
    Aggregates a;
    // Leaves every figure empty and also keeps the average below from dividing by zero.
    if (scored == 0)
        return a;
    const auto textValue = [](const std::string &t) { return QString::fromStdString(t).toDouble(); };
    a.scored = scored;
    // Since a text orders after every number, a single text decides the highest value, while the
    // lowest comes from a text only when there is no number at all.
    a.rawHighest = anyText ? textValue(highestText) : highest;
    a.rawLowest = anyNumber ? lowest : textValue(lowestText);
    a.highest = numbers::roundHalfEven(*a.rawHighest, 2);
    a.lowest = numbers::roundHalfEven(*a.rawLowest, 2);
    constexpr qint64 unitsPerHundredth = UnitsPerScore / 100;
    a.sum = double(divideHalfEven(units, unitsPerHundredth)) / 100.0;
    // One division does both the averaging and the rounding, so nothing is rounded twice. Scores
    // 80 and 80.25 sum to 160250000 units; divided by 10000 * 2 that is 8012.5, which goes to the
    // even 8012 and gives 80.12.
    a.average = double(divideHalfEven(units, unitsPerHundredth * a.scored)) / 100.0;
    return a;
}

QStringList helpLines() {
    return {QString(),
            blanks(4) + HelpTitle,
            QString(),
            blanks(4) + QStringLiteral("●从上面列表框中选择统计条件"),
            blanks(4) + QStringLiteral("●统计结果列表可以保存成文件"),
            blanks(4) + QStringLiteral("●统计结果图形可以保存成文件"),
            blanks(4) + QStringLiteral("●统计结果可以进行打印"),
            QString(),
            blanks(4) + QStringLiteral("Power By Tessarine III")};
}

QStringList subjectBandLines(const ReportHeading &h, const BandCounts &counts) {
    QStringList lines = subjectTop(h, BandsItem, QStringLiteral("统计数据显示"), 6);
    for (const Band &b : bands(counts))
        lines << BlankLine << bandLine(6, b, h.rows);
    return lines << Rule << countLine(h);
}

QStringList subjectValueLines(const ReportHeading &h, const Aggregates &values) {
    QStringList lines = subjectTop(h, ValuesItem, QStringLiteral("统计数据显示"), 5);
    for (const Value &v : valueItems(values))
        lines << BlankLine << valueLine(v);
    return lines << Rule << countLine(h);
}

QStringList subjectSummaryLines(const ReportHeading &h, const Aggregates &values, const Cutoffs &cutoffs,
                                const BandCounts &counts) {
    // The extremes are shown unrounded here and the rates as whole percentages, unlike the other
    // two reports, so the same data may read slightly differently. The row count stands in the
    // body, which is why the closing line holds only the date.
    QStringList lines = subjectTop(h, SummaryItem, QStringLiteral("数据显示"), 5);
    const auto pair = [](int indent, const QString &left, const QString &leftValue, const QString &right,
                         const QString &rightValue) {
        // The left value is padded to six characters to line up the right-hand labels; a longer
        // value is not cut and pushes its label to the right.
        return blanks(indent) + left + leftValue.leftJustified(6) + blanks(8) + right + rightValue;
    };
    const auto raw = [](const std::optional<double> &v) { return value(v); };
    lines << BlankLine
          << pair(11, QStringLiteral("人数："), QString::number(h.rows), QStringLiteral("平均分："),
                  value(values.average))
          << BlankLine
          << pair(9, QStringLiteral("最高分："), raw(values.rawHighest), QStringLiteral("最低分："),
                  raw(values.rawLowest))
          << BlankLine
          << pair(9, QStringLiteral("及格分："), numbers::shortest(cutoffs.pass), QStringLiteral("及格率："),
                  QString::number(wholeRate(counts.pass, h.rows)) + QLatin1Char('%'))
          << BlankLine
          << pair(9, QStringLiteral("优秀分："), numbers::shortest(cutoffs.excellent),
                  QStringLiteral("优秀率："),
                  QString::number(wholeRate(counts.excellent, h.rows)) + QLatin1Char('%'))
          << Rule << blanks(29) + QStringLiteral("统计日期:") + report::dateText(h.date);
    return lines;
}

ChartData subjectBandChart(const ReportHeading &h, const BandCounts &counts) {
    return {subjectChartTitle(h, BandsItem, 6), bandBars(counts)};
}

ChartData subjectValueChart(const ReportHeading &h, const Aggregates &values) {
    return {subjectChartTitle(h, ValuesItem, 5), valueBars(values)};
}

QStringList multiBandLines(const ReportHeading &h, const BandCounts &counts) {
    QStringList lines = multiTop(h, BandsItem);
    for (const Band &b : bands(counts))
        lines << BlankLine << bandLine(9, b, h.rows);
    return lines << Rule << countLine(h);
}

QStringList multiValueLines(const ReportHeading &h, const Aggregates &values) {
    QStringList lines = multiTop(h, ValuesItem);
    for (const Value &v : valueItems(values))
        lines << BlankLine << valueLine(v);
    return lines << Rule << countLine(h);
}

ChartData multiBandChart(const ReportHeading &h, const BandCounts &counts) {
    return {multiChartTitle(h, BandsItem, 7), bandBars(counts)};
}

ChartData multiValueChart(const ReportHeading &h, const Aggregates &values) {
    return {multiChartTitle(h, ValuesItem, 8), valueBars(values)};
}

} // namespace scorestats

namespace scorestats {

report::Document listDocument(const QString &name, const QStringList &lines) {
    report::Document doc;
    doc.name = name;
    doc.styles = {report::TextStyle{report::FixedPitchFamily, report::pixelsToPoints(14), false}};
    // The band width follows the printable area of the document's default page, so the page has to
    // be settled before the bands are built.
    const double width = doc.page.printableSize().width();
    for (const QString &line : lines) {
        report::Band band;
        // Band and text rectangle share the height 6, so each line fills its band and successive
        // lines follow without a gap.
        band.height = 6;
        band.text(QRectF(0, 0, width, 6), line);
        doc.lines.append(band);
    }
    return doc;
}

} // namespace scorestats
