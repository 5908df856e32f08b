/*
 * Builds the printable analysis documents: a difficulty table, two examinee lists, one examinee's
 * answer sheet and an answer comparison. Each report function turns its data into bands of
 * positioned text and rules and returns a finished document, leaving pagination to the line counts
 * and heights set in it. The first three share a page header and a grid of equal-width groups,
 * while the answer sheet lays out its own five columns. The comparison differs in storing no
 * lines: it keeps a function that makes each one when asked, so that function has to own its data.
 */
#include "stats/analysis/analysis_documents.h"

#include "data/score_columns.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr double LineHeight = 5;

// A B5 portrait document whose page header holds the centred title in 14-point bold 华文中宋, and
// below it an optional line at the left and the date at the right.
report::Document titled(const QString &title, const QString &subtitle, const QDate &date) {
    // Style 0 belongs to the document from the start, so addStyle yields the numbers for the title
    // and subtitle while the date stays in style 0. The title takes 0 to 9 of the band's height
    // and the second row 10 to 16, split 70 to 30 between subtitle and date so that they can't
    // overlap.
    report::Document doc;
    doc.name = title;
    const int titleStyle = doc.addStyle({u"华文中宋"_s, 14, true});
    const int subtitleStyle = doc.addStyle({u"宋体"_s, 11, false});
    const double width = doc.page.printableSize().width();
    report::Band header;
    header.height = 17;
    header.text(QRectF(0, 0, width, 9), title, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 10, width * 0.7, 6), subtitle, subtitleStyle);
    header.text(QRectF(width * 0.7, 10, width * 0.3, 6), report::dateText(date), 0,
                Qt::AlignRight | Qt::AlignVCenter);
    doc.pageHeader.append(header);
    return doc;
}

// Lines of `grid.groupsPerLine` groups; each group's fields share its width by the given weights.
void addGroupLines(report::Document &doc, const QVector<QStringList> &groups, ReportGrid grid,
                   const QList<double> &weights, double height, bool framed) {
    // Weights are relative and need not add up to anything particular: a group 50 wide with
    // weights 3 and 2 gets fields of 30 and 20. Their sum must not be zero, nor may groupsPerLine.
    const double width = doc.page.printableSize().width();
    const double groupWidth = width / grid.groupsPerLine;
    double total = 0;
    for (double w : weights)
        total += w;
    const QList<QStringList> list(groups.begin(), groups.end());
    for (const QList<QStringList> &line : report::chunked(list, grid.groupsPerLine)) {
        report::Band band;
        band.height = height;
        // The loop runs over the groups present, so a line with fewer groups than the grid allows
        // leaves the rest of its width blank, without frames.
        for (qsizetype g = 0; g < line.size(); ++g) {
            double x = double(g) * groupWidth;
            for (qsizetype f = 0; f < weights.size(); ++f) {
                const double w = groupWidth * weights[f] / total;
                // A group with fewer strings than weights still gets a cell for each weight, which
                // keeps the frames and the later fields in place.
                band.text(QRectF(x, 0, w, height), f < line[g].size() ? line[g][f] : QString(), 0,
                          Qt::AlignCenter, framed);
                x += w;
            }
        }
        doc.lines.append(band);
    }
    // The page break comes from the grid's line count, so the band height passed in must let that
    // many lines fit beside the headers.
    doc.linesPerColumn = grid.linesPerPage;
}

// Titles of each group's fields between two rules.
report::Band groupTitles(const report::Document &doc, const QStringList &titles, ReportGrid grid,
                         const QList<double> &weights) {
    // Repeats the width arithmetic of addGroupLines, so titles stand over their fields only when
    // both get the same grid and weights. There must be at least as many weights as titles. Titles
    // are drawn for every group position, even where the data fills fewer.
    const double width = doc.page.printableSize().width();
    const double groupWidth = width / grid.groupsPerLine;
    double total = 0;
    for (double w : weights)
        total += w;
    report::Band band;
    band.height = 7;
    band.line({0, 0.5}, {width, 0.5});
    for (int g = 0; g < grid.groupsPerLine; ++g) {
        double x = g * groupWidth;
        for (qsizetype f = 0; f < titles.size(); ++f) {
            const double w = groupWidth * weights[f] / total;
            band.text(QRectF(x, 1, w, 5), titles[f], 0, Qt::AlignCenter);
            x += w;
        }
    }
    band.line({0, 6.5}, {width, 6.5});
    return band;
}

} // namespace

report::Document difficultyReport(const QString &title, const QString &subtitle, const QVector<RateRow> &rows,
                                  const QDate &date) {
    report::Document doc = titled(title, subtitle, date);
    QVector<QStringList> groups;
    // Each box is a group of one field, so the single weight gives it the group's whole width.
    for (const QString &box : difficultyGroups(rows))
        groups.append({box});
    addGroupLines(doc, groups, DifficultyGrid, {1}, LineHeight, true);
    return doc;
}

report::Document choiceListReport(const QString &title, const QVector<ListedExaminee> &examinees,
                                  const QDate &date) {
    report::Document doc = titled(title, QString(), date);
    // One list serves both the titles and the lines, which keeps them aligned; the exam number
    // takes 3/5 of a group and the name 2/5.
    const QList<double> weights{3, 2};
    doc.columnHeader.append(
        groupTitles(doc, scoreTitles({ScoreColumn::ExamNumber, ScoreColumn::Name}), ChoiceListGrid, weights));
    addGroupLines(doc, choiceGroups(examinees), ChoiceListGrid, weights, 5.5, false);
    return doc;
}

report::Document rightWrongReport(const QString &title, const QVector<ListedExaminee> &examinees, int q,
                                  const QDate &date) {
    report::Document doc = titled(title, QString(), date);
    // The weights add up to 6.5, so a group 65 wide splits into 30, 20 and 15.
    const QList<double> weights{3, 2, 1.5};
    using enum ScoreColumn;
    doc.columnHeader.append(
        groupTitles(doc, scoreTitles({ExamNumber, Name, Answers}), RightWrongGrid, weights));
    addGroupLines(doc, rightWrongGroups(examinees, q), RightWrongGrid, weights, 5.5, false);
    return doc;
}

report::Document sheetReport(const SheetHeader &header, const QString &answers, const QVector<KeyEntry> *key,
                             const QDate &date) {
    report::Document doc;
    doc.name = u"考生答卷分析"_s;
    const double width = doc.page.printableSize().width();
    const double font = report::pixelsToPoints(13);
    const int titleStyle = doc.addStyle({u"宋体"_s, 14, true});
    // Replaces the default style, so text drawn with style 0 matches the red and blue cells in
    // font and size and differs only in colour.
    doc.styles[0] = {u"宋体"_s, font, false};
    const int red = doc.addStyle({u"宋体"_s, font, false, Qt::red});
    const int blue = doc.addStyle({u"宋体"_s, font, false, Qt::blue});

    report::Band title;
    title.height = 34;
    title.text(QRectF(0, 0, width, 8), u"考生答卷分析"_s, titleStyle, Qt::AlignCenter);
    title.text(QRectF(0, 8, width, 5), u"====================================="_s, 0, Qt::AlignCenter);
    const double fifth = width / 5;
    // An empty class code leaves an empty string in the list instead of shortening it: the loop
    // below reads exactly five labels, and the two after the class keep their columns.
    const QStringList labels{u"年级："_s + header.grade, u"科目："_s + header.subject,
                             header.classCode.isEmpty() ? QString() : u"班级："_s + header.classCode,
                             u"考号："_s + header.kh, u"姓名："_s + header.xm};
    for (int i = 0; i < 5; ++i)
        title.text(QRectF(i * fifth, 14, fifth, 5), labels[i]);
    title.text(QRectF(0, 20, width * 0.7, 5), u"客观题答题情况："_s);
    title.text(QRectF(width * 0.7, 20, width * 0.3, 5), report::dateText(date), 0,
               Qt::AlignRight | Qt::AlignVCenter);
    title.line({0, 26}, {width, 26});
    for (int i = 0; i < 5; ++i)
        title.text(QRectF(i * fifth, 27, fifth, 6), u"题号 / 答案(标答)"_s, 0, Qt::AlignCenter);
    doc.pageHeader.append(title);

    // A null key means there is nothing to compare with; the document then has its header and
    // summary but no answer lines.
    if (key) {
        for (const QVector<SheetCell> &cells : sheetLines(answers, *key)) {
            report::Band line;
            line.height = 6;
            // Cell i sits under heading i. Five cells fill the width, and a sixth would start at
            // the right edge of the printable area.
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const int style = cells[i].colour == SheetColour::Red    ? red
                                  : cells[i].colour == SheetColour::Blue ? blue
                                                                         : 0;
                line.text(QRectF(double(i) * fifth, 0, fifth, 6), cells[i].text, style);
            }
            doc.lines.append(line);
        }
    }
    doc.linesPerColumn = SheetLinesPerPage;

    report::Band summary;
    summary.height = 26;
    summary.text(QRectF(0, 1, width, 5),
                 u"(注：答案中前面的为学生答案，括号内为标准答案，红色为错误答题,蓝色为部分正确答题。)"_s);
    summary.line({0, 7}, {width, 7});
    summary.text(QRectF(0, 8, width, 5), u"此学生得分情况："_s);
    const QStringList scores{u"客观分数："_s + header.kgf, u"主观分数："_s + header.zgf,
                             u"总成绩："_s + header.zcj, u"班级名次："_s + header.bjmc,
                             u"年级名次："_s + header.njmc};
    for (int i = 0; i < 5; ++i)
        summary.text(QRectF(i * fifth, 15, fifth, 5), scores[i]);
    doc.summary.append(summary);
    return doc;
}

namespace {

// The comparison's document with count lines, line n given by lineAt(n).
report::Document comparisonDocument(const QString &heading, qsizetype count,
                                    std::function<ComparisonLine(qsizetype)> lineAt, const QDate &date) {
    // Only the line count, the line height and the function are stored, so a long comparison
    // doesn't need all its bands in memory at once.
    report::Document doc;
    doc.name = u"考生答卷对照表"_s;
    const double width = doc.page.printableSize().width();
    const int titleStyle = doc.addStyle({u"宋体"_s, 16, true});
    const int bold = doc.addStyle({u"宋体"_s, 9, true});
    report::Band header;
    header.height = 22;
    header.text(QRectF(0, 0, width, 9), u"考生答卷对照表"_s, titleStyle, Qt::AlignCenter);
    header.text(QRectF(0, 9, width, 5), u"========================="_s, 0, Qt::AlignCenter);
    header.text(QRectF(0, 15, width * 0.7, 6), heading);
    header.text(QRectF(width * 0.7, 15, width * 0.3, 6), report::dateText(date), 0,
                Qt::AlignRight | Qt::AlignVCenter);
    doc.pageHeader.append(header);

    const double third = width / 3;
    report::Band columns;
    columns.height = 7;
    const QStringList titles{u"题号"_s, u"标答"_s, u"学生答案"_s};
    for (int i = 0; i < 3; ++i)
        columns.text(QRectF(i * third, 0, third, 7), titles[i], bold, Qt::AlignCenter, true);
    doc.columnHeader.append(columns);

    doc.madeLines.count = count;
    doc.madeLines.height = LineHeight;
    // The function is called after this one has returned, so everything it uses is captured by
    // value.
    doc.madeLines.make = [lineAt = std::move(lineAt), third, bold](qsizetype n) {
        const ComparisonLine l = lineAt(n);
        // A block's first line (exam number and total) has no key letters: set it apart in bold.
        const int style = l.bd.isEmpty() && !l.th.isEmpty() && !l.xd.isEmpty() ? bold : 0;
        report::Band band;
        band.height = LineHeight;
        const QStringList cells{l.th, l.bd, l.xd};
        for (int i = 0; i < 3; ++i)
            band.text(QRectF(i * third, 0, third, LineHeight), cells[i], style, Qt::AlignCenter, true);
        return band;
    };

    report::Band footer;
    footer.height = 6;
    // The footer is built once for the whole document, so the page number is a token in the text
    // and not a figure.
    footer.text(QRectF(0, 0, width, 6), u"第"_s + report::PageToken + u"页"_s, 0,
                Qt::AlignRight | Qt::AlignVCenter);
    doc.pageFooter.append(footer);
    return doc;
}

} // namespace

report::Document comparisonReport(const QString &heading, std::shared_ptr<const ComparisonBlocks> blocks,
                                  const QDate &date) {
    // The count is read before the pointer is moved into the function. Written inside the call, it
    // could be evaluated after the move, on an empty pointer. The function then shares ownership
    // and keeps the blocks alive as long as the document can ask for lines; blocks must not be
    // null.
    const qsizetype count = blocks->count();
    return comparisonDocument(
        heading, count, [blocks = std::move(blocks)](qsizetype n) { return blocks->line(n); }, date);
}

report::Document comparisonReport(const QString &heading, const QVector<ComparisonLine> &lines,
                                  const QDate &date) {
    // The function holds its own copy of the list, so the caller's may go away. An index outside
    // the list gives a default-constructed line, not an invalid access.
    return comparisonDocument(
        heading, lines.size(), [lines](qsizetype n) { return lines.value(n); }, date);
}
