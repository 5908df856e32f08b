#include "stats/scores/subject_lists.h"

#include "data/score_columns.h"
#include "data/sql.h"
#include "data/tables.h"
#include "platform/numbers.h"
#include "platform/report/report_painter.h"
#include "stats/scores/subject_query.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <numeric>

#include <array>

namespace {

using report::Band;
using report::Document;

constexpr double DetailHeight = 5.5;
constexpr double BoxedRowHeight = 6;

const QString ScoreHeading = scoreColumn(ScoreColumn::Score).title;
const QString NumberHeading = scoreColumn(ScoreColumn::ExamNumber).title;
const QString NameHeading = scoreColumn(ScoreColumn::Name).title;

QString classPart(const SubjectListTitles &titles) {
    return titles.classLabel.trimmed().isEmpty() ? QString()
                                                 : titles.classLabel.trimmed() + QStringLiteral("班");
}

QString gradeAndSubject(const SubjectListTitles &titles) {
    return titles.gradeName + u' ' + titles.subjectName;
}

const QString &rankOf(const SubjectListRow &row, int order) {
    return order == 2 ? row.bjmc : row.njmc;
}

// The work of a list on a run: every value measured and every row laid out is a unit; every
// Step units the run hears the count and may stop the work, which then ends with Stopped.
class Ticker {
public:
    Ticker(LongRun &run, qsizetype units) : m_run(run) { m_run.setRange(0, int(units / Step)); }

    void tick() {
        if (++m_done % Step == 0 && !m_run.advance(int(m_done / Step)))
            throw Stopped{};
    }

    struct Stopped {};

private:
    static constexpr qsizetype Step = 2000;
    LongRun &m_run;
    qsizetype m_done = 0;
};

// A field of a group: its heading, its width in millimetres, and how it reads a row.
struct GroupField {
    QString heading;
    double width;
    QString (*value)(const SubjectListRow &, int order);
};

// The width of the widest value of each field over rows, set in style. A text that comes again
// (scores, ranks, class codes) is measured once: measuring shapes the text, which is most of the
// time a long list takes to lay out.
QList<double> widestValues(const QList<GroupField> &fields, const QList<SubjectListRow> &rows, int order,
                           const report::TextStyle &style, Ticker &ticker) {
    const report::TextMeasure value(style);
    QList<double> out;
    for (const GroupField &field : fields) {
        double widest = 0;
        QSet<QString> measured;
        for (const SubjectListRow &row : rows) {
            QString text = field.value(row, order);
            if (!measured.contains(text)) {
                widest = std::max(widest, value.width(text));
                measured.insert(std::move(text));
            }
            ticker.tick();
        }
        out.append(widest);
    }
    return out;
}

// The width each field needs to show its heading (in headStyle) and its widest value whole, text set
// at `scale` times its size.
QList<double> neededWidths(const QList<GroupField> &fields, const QList<double> &widest,
                           const report::TextStyle &headStyle, double scale) {
    const report::TextMeasure head(headStyle);
    QList<double> needed;
    for (qsizetype i = 0; i < fields.size(); ++i)
        needed.append(std::max(head.width(fields[i].heading), widest.value(i)) * report::MeasureSlack *
                          scale +
                      report::CellRoom);
    return needed;
}

// Turns the page to landscape when the fields do not fit width(doc) even in the smallest font.
template <typename Width>
void turnWhenTooNarrow(Document &doc, const QList<GroupField> &fields, const QList<double> &widest,
                       const report::TextStyle &headStyle, Width width) {
    const double scale = report::MinimumPointSize / doc.styles[0].pointSize;
    const QList<double> needed = neededWidths(fields, widest, headStyle, scale);
    if (std::accumulate(needed.cbegin(), needed.cend(), 0.0) > width(doc))
        doc.page.orientation = QPageLayout::Landscape;
}

// Fields laid out across a width.
struct Fitted {
    QList<GroupField> fields;
    // Every heading and value shows whole on one line in its cell at its own size: the painter need
    // not measure them again.
    bool whole = false;
};

// The fields with widths that fill width and show their headings (in headStyle) and their widest
// values whole; the set widths are the proportions kept where there is room.
Fitted fitted(QList<GroupField> fields, const QList<double> &widest, const report::TextStyle &headStyle,
              double width) {
    const QList<double> needed = neededWidths(fields, widest, headStyle, 1);
    QList<double> preferred;
    for (const GroupField &field : fields)
        preferred.append(field.width);
    const QList<double> widths = report::fitWidths(needed, preferred, width);
    bool whole = true;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        fields[i].width = widths[i];
        whole &= widths[i] >= needed[i];
    }
    return {fields, whole};
}

// Marks the texts of band as showing whole at their size when the layout made them so.
Band &markWhole(Band &band, bool whole) {
    for (report::Item &item : band.items)
        item.whole = whole;
    return band;
}

// The exam-number and score lists: page header with the title and the date, a heading for every
// group between two rules, and lines of `fields.size()`-field groups, 37 lines a page.
Document sortedList(const QList<SubjectListRow> &rows, const SubjectListTitles &titles, int groups,
                    const QList<GroupField> &setFields, LongRun &run) {
    // Each value measured once, each row laid out once.
    Ticker ticker(run, rows.size() * (setFields.size() + 1));
    Document doc;
    doc.name = sortedListTitle(titles);
    const int titleStyle = doc.addStyle({QStringLiteral("华文中宋"), 14, true});
    const QList<double> widest = widestValues(setFields, rows, titles.order, doc.styles[0], ticker);
    turnWhenTooNarrow(doc, setFields, widest, doc.styles[0],
                      [groups](const Document &d) { return d.page.printableSize().width() / groups; });
    const double width = doc.page.printableSize().width();
    const double groupWidth = width / groups;
    const Fitted fit = fitted(setFields, widest, doc.styles[0], groupWidth);

    Band header;
    header.height = 16;
    header.text(QRectF(0, 0, width, 9), doc.name, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 9, width, 5), report::dateText(titles.date), 0, Qt::AlignRight | Qt::AlignVCenter);
    doc.pageHeader.append(header);

    Band columnHeader;
    columnHeader.height = 7;
    for (int g = 0; g < groups; ++g) {
        const double left = g * groupWidth;
        double x = left;
        for (const GroupField &field : fit.fields) {
            columnHeader.text(QRectF(x, 0.5, field.width, 6), field.heading, 0, Qt::AlignCenter);
            x += field.width;
        }
        columnHeader.line({left + 1, 0.5}, {left + groupWidth - 1, 0.5});
        columnHeader.line({left + 1, 6.5}, {left + groupWidth - 1, 6.5});
    }
    doc.columnHeader.append(markWhole(columnHeader, fit.whole));

    doc.lines.reserve((rows.size() + groups - 1) / groups);
    for (qsizetype first = 0; first < rows.size(); first += groups) {
        Band band;
        band.height = DetailHeight;
        band.items.reserve(groups * fit.fields.size());
        for (qsizetype g = 0; g < groups && first + g < rows.size(); ++g) {
            double x = double(g) * groupWidth;
            for (const GroupField &field : fit.fields) {
                band.text(QRectF(x, 0, field.width, DetailHeight), field.value(rows[first + g], titles.order),
                          0, Qt::AlignCenter);
                x += field.width;
            }
            ticker.tick();
        }
        doc.lines.append(std::move(markWhole(band, fit.whole)));
    }
    doc.linesPerColumn = SortedListLinesPerPage;
    return doc;
}

QString numberOf(const SubjectListRow &row, int) {
    return row.kh;
}
QString nameOf(const SubjectListRow &row, int) {
    return row.xm;
}
QString classOf(const SubjectListRow &row, int) {
    return row.bjdm;
}
QString scoreOf(const SubjectListRow &row, int) {
    return row.zcj;
}
QString classRankOf(const SubjectListRow &row, int) {
    return row.bjmc;
}
QString gradeRankOf(const SubjectListRow &row, int) {
    return row.njmc;
}
QString orderRankOf(const SubjectListRow &row, int order) {
    return rankOf(row, order);
}

// Boxed heading and boxed detail lines of fields from x = `left`, for tables.
Band boxedLine(const QList<GroupField> &fields, double height, int style, const SubjectListRow *row,
               int order) {
    Band band;
    band.height = height;
    double x = 0;
    for (const GroupField &field : fields) {
        band.text(QRectF(x, 0, field.width, height), row ? field.value(*row, order) : field.heading, style,
                  Qt::AlignCenter, true);
        x += field.width;
    }
    return band;
}

Band pageFooter(double width) {
    Band footer;
    footer.height = 6;
    footer.text(QRectF(0, 1, width, 5), QStringLiteral("第") + report::PageToken + QStringLiteral("页"), 0,
                Qt::AlignCenter);
    return footer;
}

// The boxed table of the rows under its column header, the summary line below the last row and the
// page footer: the end of every boxed list. widest: the widest value of each field (widestValues).
void addBoxedRows(Document &doc, const QList<GroupField> &setFields, const QList<double> &widest,
                  const QList<SubjectListRow> &rows, int order, int boldStyle, Ticker &ticker) {
    const double width = doc.page.printableSize().width();
    const Fitted fit =
        fitted(setFields, widest, doc.styles[boldStyle], doc.columns > 1 ? doc.columnWidth() : width);
    Band columnHeader = boxedLine(fit.fields, 7, boldStyle, nullptr, order);
    doc.columnHeader.append(markWhole(columnHeader, fit.whole));
    doc.lines.reserve(rows.size());
    for (const SubjectListRow &row : rows) {
        Band line = boxedLine(fit.fields, BoxedRowHeight, 0, &row, order);
        doc.lines.append(std::move(markWhole(line, fit.whole)));
        ticker.tick();
    }

    Band summary;
    summary.height = 9;
    summary.line({0, 1}, {width, 1});
    summary.text(QRectF(0, 2, width, 6), summaryLine(rows), boldStyle);
    doc.summary.append(summary);
    doc.pageFooter.append(pageFooter(width));
}

// "单列打印": title, a rule of "=", subtitle and date; boxed header and rows; summary band.
Document scoreTable(const QList<SubjectListRow> &rows, const SubjectListTitles &titles, LongRun &run) {
    Document doc;
    doc.name = titles.examName + QStringLiteral("成绩表");
    const int titleStyle = doc.addStyle({QStringLiteral("宋体"), report::pixelsToPoints(19), true});
    const int boldStyle = doc.addStyle({QStringLiteral("宋体"), 9, true});
    const double width = doc.page.printableSize().width();
    QString subtitle = gradeAndSubject(titles);
    if (!classPart(titles).isEmpty())
        subtitle += u' ' + classPart(titles);

    Band header;
    header.height = 22;
    header.text(QRectF(0, 0, width, 9), doc.name, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 9, width, 5), QString(48, u'='), 0, Qt::AlignCenter);
    header.text(QRectF(0, 15, width, 5), subtitle);
    header.text(QRectF(0, 15, width, 5), report::dateText(titles.date), 0, Qt::AlignRight | Qt::AlignVCenter);
    doc.pageHeader.append(header);

    const QList<GroupField> fields = {{NumberHeading, 36, numberOf},
                                      {NameHeading, 30, nameOf},
                                      {QStringLiteral("班级"), 20, classOf},
                                      {ScoreHeading, 22, scoreOf},
                                      {QStringLiteral("班级名次"), 27, classRankOf},
                                      {QStringLiteral("年级名次"), 27, gradeRankOf}};
    // Each value measured once, each row laid out once.
    Ticker ticker(run, rows.size() * (fields.size() + 1));
    const QList<double> widest = widestValues(fields, rows, titles.order, doc.styles[0], ticker);
    addBoxedRows(doc, fields, widest, rows, titles.order, boldStyle, ticker);
    return doc;
}

// "双列打印" and "三列打印": rows run down the first column of a page, then the next.
Document columnList(const QList<SubjectListRow> &rows, const SubjectListTitles &titles, int columns,
                    LongRun &run) {
    Document doc;
    doc.name = titles.examName + QStringLiteral("成绩表");
    doc.columns = columns;
    const int titleStyle = doc.addStyle({QStringLiteral("楷体_GB2312"), 16, true});
    const int ruleStyle = doc.addStyle({QStringLiteral("楷体_GB2312"), 9, false});
    const int boldStyle = doc.addStyle({QStringLiteral("宋体"), 9, true});
    const QString rankHeading = titles.order == 2 ? QStringLiteral("班级名次") : QStringLiteral("年级名次");
    auto fieldsFor = [&](double columnWidth) -> QList<GroupField> {
        if (columns == 2)
            return {{NumberHeading, 28, numberOf},
                    {NameHeading, 20, nameOf},
                    {ScoreHeading, 14, scoreOf},
                    {rankHeading, columnWidth - 62, orderRankOf}};
        return {{NumberHeading, columnWidth * 0.42, numberOf},
                {NameHeading, columnWidth * 0.32, nameOf},
                {ScoreHeading, columnWidth * 0.26, scoreOf}};
    };
    // Each value measured once (for the orientation and the widths alike), each row laid out once.
    const QList<GroupField> portraitFields = fieldsFor(doc.columnWidth());
    Ticker ticker(run, rows.size() * (portraitFields.size() + 1));
    const QList<double> widest = widestValues(portraitFields, rows, titles.order, doc.styles[0], ticker);
    turnWhenTooNarrow(doc, portraitFields, widest, doc.styles[boldStyle],
                      [](const Document &d) { return d.columnWidth(); });
    const double width = doc.page.printableSize().width();

    // The line under the title: grade and subject, then the class label with "班" when there is one.
    const QString klass = classPart(titles);
    QString line = gradeAndSubject(titles);
    if (!klass.isEmpty())
        line += u' ' + klass;

    Band header;
    header.height = 23;
    header.text(QRectF(0, 0, width, 10), doc.name, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 10, width, 5), QString(60, u'='), ruleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 16, width, 5), line);
    header.text(QRectF(0, 16, width, 5), report::dateText(titles.date), 0, Qt::AlignRight | Qt::AlignVCenter);
    doc.pageHeader.append(header);

    const QList<GroupField> fields = fieldsFor(doc.columnWidth());
    addBoxedRows(doc, fields, widest, rows, titles.order, boldStyle, ticker);
    return doc;
}

QString textOf(const QVariant &value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numbers::shortest(value.toDouble());
    default:
        return value.toString();
    }
}

} // namespace

QString sortedListTitle(const SubjectListTitles &titles) {
    QString title = titles.examName + gradeAndSubject(titles);
    if (!classPart(titles).isEmpty())
        title += u' ' + classPart(titles);
    return title + QStringLiteral("成绩数据");
}

QString scoreListRankHeading(int order) {
    switch (order) {
    case 1:
        return QStringLiteral("年级名次");
    case 2:
        return QStringLiteral("班级名次");
    default:
        return QStringLiteral("名次");
    }
}

QString summaryLine(const QList<SubjectListRow> &rows) {
    QList<double> scores;
    scores.reserve(rows.size());
    for (const SubjectListRow &row : rows) {
        bool ok = false;
        const double score = row.zcj.trimmed().toDouble(&ok);
        if (ok)
            scores.append(score);
    }
    QString highest;
    QString lowest;
    if (!scores.isEmpty()) {
        const auto [low, high] = std::minmax_element(scores.cbegin(), scores.cend());
        highest = numbers::shortest(*high);
        lowest = numbers::shortest(*low);
    }
    return QStringLiteral("最高分数:") + highest + QStringLiteral("   最低分数:") + lowest +
           QStringLiteral("   平均分数:") + numbers::roundedMean(scores, 2);
}

report::Document subjectListReport(SubjectList kind, const QList<SubjectListRow> &rows,
                                   const SubjectListTitles &titles) {
    LongRun quiet;
    return *subjectListReport(kind, rows, titles, quiet);
}

std::optional<report::Document> subjectListReport(SubjectList kind, const QList<SubjectListRow> &rows,
                                                  const SubjectListTitles &titles, LongRun &run) {
    try {
        switch (kind) {
        case SubjectList::ExamNumbers:
            return sortedList(rows, titles, 4, {{NumberHeading, 24.5, numberOf}, {ScoreHeading, 16, scoreOf}},
                              run);
        case SubjectList::Scores:
            return sortedList(rows, titles, 3,
                              {{NumberHeading, 26, numberOf},
                               {ScoreHeading, 14, scoreOf},
                               {scoreListRankHeading(titles.order), 14, orderRankOf}},
                              run);
        case SubjectList::Table:
            return scoreTable(rows, titles, run);
        case SubjectList::TwoColumns:
            return columnList(rows, titles, 2, run);
        case SubjectList::ThreeColumns:
            return columnList(rows, titles, 3, run);
        }
    } catch (const Ticker::Stopped &) {
        return std::nullopt;
    }
    return report::Document{};
}

report::GridPrintOptions subjectGridPrintOptions(const SubjectListTitles &titles, const QString &summary) {
    report::GridPrintOptions options;
    options.pageTitle = titles.examName + gradeAndSubject(titles) + QStringLiteral("成绩数据");
    const QString date = report::dateText(titles.date);
    options.title = titles.classLabel.trimmed().isEmpty()
                        ? date
                        : QStringLiteral("班级:") + titles.classLabel.trimmed() + u' ' + date;
    options.textAfter = summary;
    return options;
}

namespace {

// The rows of query (see subjectListRows), asking run between rows whether to stop: nothing then.
std::optional<QList<SubjectListRow>> readRows(QSqlQuery &query, LongRun &run) {
    const QSqlRecord record = query.record();
    const std::array<int, 6> at = {
        record.indexOf(QStringLiteral("kh")),   record.indexOf(QStringLiteral("xm")),
        record.indexOf(QStringLiteral("bjdm")), record.indexOf(QStringLiteral("zcj")),
        record.indexOf(QStringLiteral("bjmc")), record.indexOf(QStringLiteral("njmc"))};
    auto field = [&](std::size_t i) { return at[i] < 0 ? QString() : textOf(query.value(at[i])); };
    QList<SubjectListRow> rows;
    while (query.next()) {
        rows.append({field(0), field(1), field(2), field(3), field(4), field(5)});
        if (rows.size() % 2000 == 0 && run.cancelRequested())
            return std::nullopt;
    }
    return rows;
}

} // namespace

QList<SubjectListRow> subjectListRows(QSqlQuery &query) {
    LongRun quiet;
    return *readRows(query, quiet);
}

std::optional<QList<SubjectListRow>> subjectListRows(const QSqlDatabase &grade, const SubjectQuery &query,
                                                     LongRun &run) {
    QSqlQuery rows = sql::exec(
        grade, query.sqlOn(tables::score(query.kmid), QStringLiteral("kh, xm, bjdm, zcj, bjmc, njmc")),
        query.values);
    return readRows(rows, run);
}

SubjectListTitles subjectListTitles(const SubjectQuery &query, const QString &examName) {
    return {examName,
            query.grade,
            query.subject,
            query.classLabel(),
            static_cast<int>(query.order),
            QDate::currentDate()};
}
