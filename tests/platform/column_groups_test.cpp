/*
 * Follows column titles of the form "group|title" from splitting them, through the two-row table
 * header, to the printed page and the exported files. The fixture chains a model, a proxy that
 * fixes the decimals of one column and a table view with the grouping header, so the tests see
 * titles and values as a user's grid gives them. A group spans neighbouring columns only, and
 * hiding, moving or renaming columns changes the runs. Print and exports take their cells through
 * the proxy, which is why fixed decimals turn up in them.
 */
#include "platform/column_groups.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/report/grid_print.h"
#include "platform/report/group_header_view.h"
#include "platform/report/report_preview.h"
#include "platform/ui/fixed_decimals_model.h"

#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using columngroups::Span;

namespace {

TEST(ColumnGroups, TitlesSplitAtTheFirstBar) {
    // Without a bar, or with nothing before it, the group is empty. Later bars stay in the title,
    // so the third case keeps 年级|标准分 whole.
    const QList<std::tuple<QString, QString, QString>> cases{
        {u"总成绩|成绩"_s, u"总成绩"_s, u"成绩"_s},
        {u"考号"_s, QString(), u"考号"_s},
        {u"语文|年级|标准分"_s, u"语文"_s, u"年级|标准分"_s},
        {u"|成绩"_s, QString(), u"成绩"_s},
    };
    for (const auto &[text, group, title] : cases) {
        const columngroups::Title parts = columngroups::split(text);
        EXPECT_EQ(parts.group, group) << text.toStdString();
        EXPECT_EQ(parts.title, title) << text.toStdString();
    }
}

TEST(ColumnGroups, RunsOfNeighboursWithOneGroup) {
    const QString total = u"总成绩"_s, maths = u"数学"_s;
    // A span holds the group, its first column and its number of columns: {total, 1, 3} covers
    // columns 1 to 3. Columns with an empty group get no span.
    const QList<std::pair<QStringList, QList<Span>>> cases{
        {{}, {}},
        {{QString(), QString()}, {}},
        {{QString(), total, total, total, maths, maths}, {Span{total, 1, 3}, Span{maths, 4, 2}}},
        // The same group again after another column is a run of its own.
        {{total, QString(), total}, {Span{total, 0, 1}, Span{total, 2, 1}}},
        {{total, maths, total}, {Span{total, 0, 1}, Span{maths, 1, 1}, Span{total, 2, 1}}},
    };
    for (const auto &[groups, spans] : cases)
        EXPECT_EQ(columngroups::spans(groups), spans) << groups.join(u',').toStdString();
}

// A grid of the standard-score kind: three plain columns, the total's group, a subject's group.
class GroupedGrid : public ::testing::Test {
protected:
    GroupedGrid() : model(2, 7) {
        const QStringList titles{
            u"考号"_s,      u"姓名"_s,           u"班级"_s, u"总成绩|成绩"_s, u"总成绩|年级标准分"_s,
            u"数学|成绩"_s, u"数学|年级标准分"_s};
        for (int c = 0; c < titles.size(); ++c)
            model.setHeaderData(c, Qt::Horizontal, titles[c]);
        // The missing score in the second row is an empty variant, not 0, and has to stay empty in
        // the display and in the exports.
        const QList<QVariantList> rows{{u"001"_s, u"张三"_s, u"01"_s, 80.0, 1.0, 90.0, 0.65625},
                                       {u"002"_s, u"李四"_s, u"01"_s, 60.0, -1.0, QVariant(), -0.5}};
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                model.setData(model.index(r, c), rows[r][c]);
        shown.setSourceModel(&model);
        // Only column 4 gets four decimals. Column 6 has the same title under another group and
        // keeps 0.65625, which shows that the setting goes by column and not by title.
        shown.setDecimals(4, 4);
        header = GroupHeaderView::install(&view);
        view.setModel(&shown);
        view.resize(900, 300);
        view.show();
    }

    // Members are destroyed in reverse order, so the view goes before the proxy it shows, and the
    // proxy before its source model.
    QStandardItemModel model;
    FixedDecimalsModel shown;
    QTableView view;
    GroupHeaderView *header = nullptr;
};

TEST_F(GroupedGrid, HeaderShowsGroupsOverTheirRunsInTwoRows) {
    EXPECT_EQ(header->titleOf(3), u"成绩"_s);
    EXPECT_EQ(header->groupOf(3), u"总成绩"_s);
    EXPECT_EQ(header->groupOf(0), QString());
    EXPECT_TRUE(header->twoRows());
    // A column without a group is a run of its own, even beside other plain columns.
    EXPECT_EQ(header->groupRun(0), std::make_pair(0, 0));
    EXPECT_EQ(header->groupRun(4), std::make_pair(3, 4));
    EXPECT_EQ(header->groupRun(5), std::make_pair(5, 6));

    // An ordinary header with one title serves as the measure of one row's height, so the test
    // does not depend on the font or style. The comparisons below leave two pixels of slack.
    QHeaderView plain(Qt::Horizontal);
    QStandardItemModel oneRow(1, 1);
    oneRow.setHeaderData(0, Qt::Horizontal, u"成绩"_s);
    plain.setModel(&oneRow);
    EXPECT_GE(header->sizeHint().height(), 2 * plain.sizeHint().height() - 2);
    // The height the view really gives the header is checked too, not only the one the header asks
    // for.
    EXPECT_GE(view.horizontalHeader()->height(), 2 * plain.sizeHint().height() - 2);

    // A hidden column neither shows nor breaks a run; a moved one ends it.
    view.setColumnHidden(4, true);
    EXPECT_EQ(header->groupRun(3), std::make_pair(3, 3));
    // Shown again before the move, so that the next runs are broken by the order alone.
    view.setColumnHidden(4, false);
    header->moveSection(5, 4); // 数学|成绩 between the total's two columns
    // The columns now stand in the order 3, 5, 4, 6, so the two groups alternate and each run is a
    // single column.
    EXPECT_EQ(header->groupRun(3), std::make_pair(3, 3));
    EXPECT_EQ(header->groupRun(4), std::make_pair(5, 5));
    // Makes the header paint itself with a section moved; what it paints is not compared.
    EXPECT_FALSE(view.grab().isNull());

    // Titles without groups give a header of one row.
    for (int c = 0; c < model.columnCount(); ++c)
        model.setHeaderData(c, Qt::Horizontal, u"列%1"_s.arg(c));
    // The titles were changed in the source model after the header was set up, so it has to work
    // out its rows anew.
    EXPECT_FALSE(header->twoRows());
    EXPECT_LT(header->sizeHint().height(), 2 * plain.sizeHint().height() - 2);
}

TEST_F(GroupedGrid, FixedDecimalsShowOnlyInTheDisplay) {
    const QList<std::tuple<int, int, QVariant>> cases{
        {0, 4, u"1.0000"_s}, {1, 4, u"-1.0000"_s}, {0, 3, 80.0}, {0, 6, 0.65625}};
    for (const auto &[row, column, expected] : cases)
        EXPECT_EQ(shown.data(shown.index(row, column)), expected) << row << "," << column;
    // The edit role still gives the number, not the text with four decimals.
    EXPECT_EQ(shown.data(shown.index(0, 4), Qt::EditRole), QVariant(1.0));
    // This cell showed -1.0000 before; emptied in the source, it must not turn into 0.0000.
    model.setData(model.index(1, 4), QVariant());
    EXPECT_TRUE(shown.data(shown.index(1, 4)).isNull()) << "an empty score stays empty";
}

// The print has the groups in an upper row over their runs and each plain title over both rows.
TEST_F(GroupedGrid, PrintHasTheTwoHeaderRows) {
    const QList<report::GridColumn> columns = report::visibleColumns(view);
    ASSERT_EQ(columns.size(), 7);
    EXPECT_EQ(columns[3].title, u"成绩"_s);
    EXPECT_EQ(columns[3].group, u"总成绩"_s);
    EXPECT_EQ(columns[0].group, QString());

    const report::Document doc = report::gridPrint(shown, columns, {});
    ASSERT_EQ(doc.columnHeader.size(), 1);
    const report::Band &band = doc.columnHeader[0];
    QHash<QString, QRectF> cells;
    // The titles 成绩 and 年级标准分 occur twice and the later cell replaces the earlier one, so the hash
    // holds the cells under 数学 for them. That is why the number of cells is checked on the band
    // itself.
    for (const report::Item &item : band.items)
        cells.insert(item.text, item.rect);
    ASSERT_EQ(band.items.size(), 9); // two groups and seven titles
    const QRectF total = cells.value(u"总成绩"_s);
    EXPECT_DOUBLE_EQ(total.top(), 0);
    // A group takes the upper half of the header band and its titles the lower half.
    EXPECT_NEAR(total.height() * 2, band.height, 1e-9);
    EXPECT_NEAR(total.left(), cells.value(u"班级"_s).right(), 1e-9);
    EXPECT_NEAR(total.right(), cells.value(u"数学"_s).left(), 1e-9) << "spans both of its columns";
    // The last group ends at the right edge of the printable area: the columns together fill the
    // page's width.
    EXPECT_NEAR(cells.value(u"数学"_s).right(), doc.page.printableSize().width(), 1e-9);
    EXPECT_NEAR(cells.value(u"考号"_s).height(), band.height, 1e-9) << "a plain title takes both rows";
    EXPECT_NEAR(cells.value(u"成绩"_s).top(), total.bottom(), 1e-9);
    // The printed cell is the displayed text, with its four decimals.
    EXPECT_EQ(doc.lines[1].items[4].text, u"-1.0000"_s);

    // A plain header prints as before: one row of titles as the model names them.
    QTableView plain;
    // This view keeps its standard header, so nothing splits the titles at the bar and no cells
    // are added for groups.
    plain.setModel(&shown);
    const QList<report::GridColumn> flat = report::visibleColumns(plain);
    EXPECT_EQ(flat[3].title, u"总成绩|成绩"_s);
    EXPECT_EQ(report::gridPrint(shown, flat, {}).columnHeader[0].items.size(), 7);
}

// The text of a UTF-8 file without its byte-order mark.
QString fileText(const QString &path) {
    QFile f(path);
    // A file that cannot be opened gives an empty text, which then fails the comparison in the
    // test.
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

TEST_F(GroupedGrid, ExportsCarryTheGroups) {
    QTemporaryDir dir;
    // Columns 1 and 2 are left out, so the exports must form the header from the chosen columns:
    // one plain title, then two groups of two.
    const QList<int> columns{0, 3, 4, 5, 6};
    const QString csv = dir.filePath(u"g.csv"_s);
    gridexport::write(shown, columns, gridexport::Format::Csv, csv, true);
    // CSV cannot merge cells, so the group is repeated over each of its columns and left empty
    // over the plain one. The first three lines are the two header rows and the first record.
    EXPECT_EQ(fileText(csv).split(u"\r\n"_s).mid(0, 3),
              (QStringList{u",总成绩,总成绩,数学,数学"_s, u"考号,成绩,年级标准分,成绩,年级标准分"_s,
                           u"001,80,1.0000,90,0.65625"_s}));

    const QString xlsx = dir.filePath(u"g.xlsx"_s);
    gridexport::write(shown, columns, gridexport::Format::Xlsx, xlsx, true);
    const spreadsheet::Table sheet = spreadsheet::readXlsx(xlsx);
    ASSERT_EQ(sheet.size(), 4);
    EXPECT_EQ(sheet[0], (QStringList{QString(), u"总成绩"_s, u"总成绩"_s, u"数学"_s, u"数学"_s}));
    EXPECT_EQ(sheet[1], (QStringList{u"考号"_s, u"成绩"_s, u"年级标准分"_s, u"成绩"_s, u"年级标准分"_s}));
    EXPECT_EQ(sheet[3], (QStringList{u"002"_s, u"60"_s, u"-1"_s, QString(), u"-0.5"_s}))
        << "a score shown with four decimals is a number in the workbook";

    const QString htm = dir.filePath(u"g.htm"_s);
    gridexport::write(shown, columns, gridexport::Format::Html, htm, true);
    // The plain title spans both rows, so the second row has cells only for the four grouped
    // columns.
    EXPECT_TRUE(fileText(htm).contains(
        u"<tr><th rowspan=\"2\">考号</th><th colspan=\"2\">总成绩</th><th colspan=\"2\">数学</th></tr>\r\n"
        u"<tr><th>成绩</th><th>年级标准分</th><th>成绩</th><th>年级标准分</th></tr>"_s));
    EXPECT_TRUE(fileText(htm).contains(u"<td align=\"right\">-1.0000</td>"_s));

    const QString rtf = dir.filePath(u"g.rtf"_s);
    gridexport::write(shown, columns, gridexport::Format::Rtf, rtf, true);
    const QString doc = fileText(rtf);
    // In RTF, \clmgf starts a horizontal merge and \clmrg continues it: once each for the two
    // groups of two columns. The vertical pair \clvmgf and \clvmrg occurs once, for 考号 over both
    // rows.
    EXPECT_EQ(doc.count(u"\\clmgf"_s), 2);
    EXPECT_EQ(doc.count(u"\\clmrg"_s), 2);
    EXPECT_EQ(doc.count(u"\\clvmgf"_s), 1);
    EXPECT_EQ(doc.count(u"\\clvmrg"_s), 1);
    // Two header rows and two records.
    EXPECT_EQ(doc.count(u"\\row"_s), 2 + 2);

    // Without grouped titles the names stay whole, in one header row.
    gridexport::write(shown, columns, gridexport::Format::Csv, csv);
    // The same file is written again without the last argument, so the new content must replace
    // the grouped one.
    EXPECT_TRUE(fileText(csv).startsWith(u"考号,总成绩|成绩,"_s));
}

} // namespace
