/*
 * Checks the path from raw bar values to what a reader sees: first the rounded scale and its tick
 * labels as plain calculations, then a live chart view measured by its pixels. The fixture shows
 * four bars with the values 1, 0, 3 and 1, and the tests either measure that picture or replace
 * the data first. Screen, saved bitmap and printed page are held against the same proportions
 * through shared helpers. Geometry is read only after pending events have run, and answers for the
 * dialogs are queued before the call that asks for them.
 */
#include "platform/app_error.h"
#include "platform/report/bar_chart.h"
#include "platform/report/chart_data.h"
#include "platform/ui/save_dialog.h"
#include "tests/support/chart_pixels.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using report::ValueScale;

namespace {

struct ScaleCase {
    const char *name;
    QList<double> values;
    // In the order bottom, top, intervals, decimals: {0, 100, 5, 0} is an axis from 0 to 100 in
    // five steps of 20, labelled without decimals.
    ValueScale scale;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScaleCase; otherwise a failing case is not shown by its name.
void PrintTo(const ScaleCase &c, std::ostream *os) {
    *os << c.name;
}

class ValueScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ValueScales, RoundStepsOverTheValues) {
    const ValueScale got = report::valueScale(GetParam().values);
    const ValueScale &want = GetParam().scale;
    // Compared within a few units in the last place, as a bound like 0.3 has no exact binary form.
    EXPECT_DOUBLE_EQ(got.bottom, want.bottom);
    EXPECT_DOUBLE_EQ(got.top, want.top);
    EXPECT_EQ(got.intervals, want.intervals);
    EXPECT_EQ(got.decimals, want.decimals);
}

// With no bars, or zeros only, the axis still runs from 0 to 1, so its height is never zero.
// Otherwise the top is a whole number of round steps: 7 gives four steps of 2 up to 8, and 270
// gives three of 100 up to 300. A negative value moves the bottom down: -5 and 10 give three steps
// of 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueScales,
    ::testing::Values(ScaleCase{"NoBars", {}, {0, 1, 1, 0}}, ScaleCase{"AllZero", {0, 0, 0, 0}, {0, 1, 1, 0}},
                      // Counts step by whole numbers only.
                      ScaleCase{"BandCounts", {1, 1, 3, 1}, {0, 3, 3, 0}},
                      ScaleCase{"OneCount", {1}, {0, 1, 1, 0}}, ScaleCase{"Seven", {7}, {0, 8, 4, 0}},
                      ScaleCase{"Scores", {90, 50, 72.5}, {0, 100, 5, 0}},
                      ScaleCase{"Sums", {270, 180}, {0, 300, 3, 0}},
                      ScaleCase{"Fractions", {0.3, 0.15}, {0, 0.3, 3, 1}},
                      ScaleCase{"Negative", {-5, 10}, {-5, 10, 3, 0}}),
    [](const ::testing::TestParamInfo<ScaleCase> &scale) { return std::string(scale.param.name); });

TEST(ValueScale, TickLabelsFromBottomToTop) {
    // There is one label more than there are intervals, since both ends are labelled.
    EXPECT_EQ(report::tickLabels({0, 100, 5, 0}),
              (QList<QString>{u"0"_s, u"20"_s, u"40"_s, u"60"_s, u"80"_s, u"100"_s}));
    EXPECT_EQ(report::tickLabels({0, 0.3, 3, 1}), (QList<QString>{u"0.0"_s, u"0.1"_s, u"0.2"_s, u"0.3"_s}));
}

// The blanks before the line break and the run of blanks after it are part of the test: plain HTML
// would collapse them.
const QString Title = u"优秀、良好、及格与低分数据统计数据显示  \n           期中  年级:高一  科目:数学"_s;

const savedialog::Kind Bitmaps{u"chart"_s, u"位图(*.BMP) (*.bmp)"_s, {u"bmp"_s}};

class BarChart : public ::testing::Test {
protected:
    BarChart() : view(u"DBChart1"_s, u"Series1"_s) {
        view.resize(640, 420);
        view.show();
        view.showData(
            {Title, {{u"优秀人数"_s, 1}, {u"良好人数"_s, 0}, {u"及格人数"_s, 3}, {u"较差人数"_s, 1}}});
        // Lets the layout settle; until then plotArea() need not be the area the bars are finally
        // drawn in.
        QApplication::processEvents();
    }

    // The bars of a picture against the values {1, 0, 3, 1}: each as tall as its value, in
    // proportion to the tallest, within a pixel or two.
    static void expectBandBars(const QList<int> &heights, double pixelsPerUnit) {
        // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
        // goes on.
        ASSERT_EQ(heights.size(), 4);
        EXPECT_GT(heights[2], 20);
        EXPECT_LE(heights[1], 1) << "a count of 0 draws no bar";
        for (const int i : {0, 3})
            EXPECT_NEAR(heights[i], pixelsPerUnit, 2.5) << i;
        EXPECT_NEAR(heights[2], 3 * pixelsPerUnit, 2.5);
    }

    // The pixels of the text written just above the value axis at the place of bar (of the four),
    // in a picture of the view as shown: dark pixels where nothing but the plot's background is
    // when no value is written there.
    int textAtTheAxis(const QImage &image, int bar) const {
        const QRectF plot = view.chart()->plotArea();
        const double place = plot.width() / 4;
        // The middle 60 percent of the bar's place, from 22 to 4 pixels above the axis, so the
        // axis line is not counted. With a plot 400 wide, bar 1 is searched from 120 to 180 pixels
        // right of the plot's left edge.
        const QRect area(int(plot.left() + place * (bar + 0.2)), int(plot.bottom()) - 22, int(place * 0.6),
                         19);
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // All three channels must be dark. A bar's fill with one brighter channel does not
                // count, so a place covered by a bar can still give 0.
                if (c.red() < 110 && c.green() < 110 && c.blue() < 110)
                    ++dark;
            }
        }
        return dark;
    }

    BarChartView view;
    TestHome home; // the save dialog remembers its folder in the settings folder
    ScriptedPrompt prompt;
    QTemporaryDir dir;
};

TEST_F(BarChart, EveryBarAsTallAsItsValueOnARoundValueAxis) {
    const QImage image = view.grab().toImage();
    const QRectF plot = view.chart()->plotArea();
    EXPECT_EQ(view.valueAxis()->min(), 0);
    EXPECT_EQ(view.valueAxis()->max(), 3);
    EXPECT_EQ(view.valueAxis()->tickCount(), 4);
    EXPECT_EQ(view.categoryAxis()->categories(),
              (QStringList{u"优秀人数"_s, u"良好人数"_s, u"及格人数"_s, u"较差人数"_s}));
    // Every bar its own colour.
    const QList<QColor> colours = barColours(view);
    ASSERT_EQ(colours.size(), 4);
    // Only neighbours are compared; a colour that came back further along would pass.
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(colours[i], colours[i - 1]);
    // The axis ends at 3, so one unit is a third of the plot's height.
    expectBandBars(barHeights(image, colours), plot.height() / 3);
}

// A count of 0 has no bar to write its value on: "0" stands at the axis in the bar's place, and
// nowhere else.
TEST_F(BarChart, AZeroIsWrittenAtTheAxis) {
    const QImage image = view.grab().toImage();
    EXPECT_GT(textAtTheAxis(image, 1), 10) << "no 0 at the axis";
    for (const int bar : {0, 3})
        EXPECT_EQ(textAtTheAxis(image, bar), 0) << bar;
    ASSERT_EQ(view.zeroLabels().size(), 1);
    EXPECT_EQ(view.zeroLabels()[0]->text(), u"0"_s);

    // The lowest score of 0 among scores, and no zero once the bar has a value again.
    view.showData(
        {u"最高分、最低分、平均分"_s, {{u"最高分数"_s, 90}, {u"最低分数"_s, 0}, {u"平均分数"_s, 72.5}}});
    QApplication::processEvents();
    ASSERT_EQ(view.zeroLabels().size(), 1);
    // Category 1 at value 0 is the point on the axis in the middle of the second bar's place,
    // where the label has to be centred and to end.
    const QPointF zero = view.chart()->mapToPosition(QPointF(1, 0), view.series());
    EXPECT_NEAR(view.zeroLabels()[0]->sceneBoundingRect().center().x(), zero.x(), 1);
    EXPECT_NEAR(view.zeroLabels()[0]->sceneBoundingRect().bottom(), zero.y(), 3);
    view.showData({u"最高分、最低分、平均分"_s, {{u"最高分数"_s, 90}, {u"最低分数"_s, 50}}});
    // No events are processed in between: the label must be gone by the time showData() returns.
    EXPECT_TRUE(view.zeroLabels().isEmpty());
}

TEST_F(BarChart, TitleInTwoLinesWithItsBlanks) {
    QTextDocument shown;
    // The chart keeps its title as HTML. Reading it back through a text document turns line breaks
    // and non-breaking spaces into plain ones, so it can be compared with Title.
    shown.setHtml(view.chart()->title());
    EXPECT_EQ(shown.toPlainText(), Title);
    const QImage image = view.grab().toImage();
    const QRect above(0, 0, image.width(), int(view.chart()->plotArea().top()) - 10);
    // Two separate bands of blue rows are the two lines of the title as painted, which the text
    // comparison alone does not prove.
    EXPECT_EQ(rowBands(image, Qt::blue, above), 2);
}

TEST_F(BarChart, ANewChartReplacesTheBarsAndTheScale) {
    view.showData(
        {u"最高分、最低分、平均分"_s, {{u"最高分数"_s, 90}, {u"最低分数"_s, 50}, {u"平均分数"_s, 72.5}}});
    QApplication::processEvents();
    EXPECT_EQ(view.series()->barSets().size(), 3);
    EXPECT_EQ(view.valueAxis()->max(), 100);
    EXPECT_EQ(view.valueAxis()->tickCount(), 6);
    const QList<int> heights = barHeights(view.grab().toImage(), barColours(view));
    // The axis now ends at 100: in a plot 300 pixels high, a unit is 3 pixels and the bar of 90 is
    // 270 high.
    const double perUnit = view.chart()->plotArea().height() / 100;
    EXPECT_NEAR(heights[0], 90 * perUnit, 2.5);
    EXPECT_NEAR(heights[1], 50 * perUnit, 2.5);
    EXPECT_NEAR(heights[2], 72.5 * perUnit, 2.5);
}

TEST_F(BarChart, SavedBitmapShowsTheBars) {
    const QString file = dir.filePath(u"chart"_s);
    // Used up in this order: the file name for the save dialog, then Ok for the message that the
    // chart was saved. The name has no extension, and .bmp is expected to be added.
    prompt.answer(file).answer(Prompt::Ok);
    EXPECT_TRUE(charts::saveChart(view, u"保存统计图表"_s, u"期中"_s, Bitmaps));
    EXPECT_EQ(prompt.shown()[0].title, u"保存统计图表"_s);
    EXPECT_EQ(prompt.last().text, u"图表已保存：\n"_s + file + u".bmp"_s);
    const QImage saved(file + u".bmp"_s, "BMP");
    ASSERT_FALSE(saved.isNull());
    // The bitmap is measured by the plot height of the view, so it has to be as large as the view
    // on screen.
    expectBandBars(barHeights(saved, barColours(view)), view.chart()->plotArea().height() / 3);
    EXPECT_GT(textAtTheAxis(saved, 1), 10) << "no 0 at the axis";

    // An empty file name stands for a cancelled dialog: saveChart() returns false and no second
    // answer is needed.
    prompt.answer(QString());
    EXPECT_FALSE(charts::saveChart(view, u"保存统计图表"_s, u"期中"_s, Bitmaps));
}

TEST_F(BarChart, AFileThatCannotBeWrittenIsSaidInChinese) {
    // The folder "missing" is never created, so the file cannot be opened for writing.
    prompt.answer(dir.filePath(u"missing/chart.bmp"_s));
    try {
        charts::saveChart(view, u"保存统计图表"_s, QString(), Bitmaps);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(u"不能保存图表“"_s)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"missing/chart.bmp"_s)));
}

TEST_F(BarChart, PrintedThroughThePreviewWithItsBars) {
    const QString pdf = dir.filePath(u"chart.pdf"_s);
    EXPECT_EQ(savePreviewAsPdf([&] { charts::printChart(view, u"期中统计图"_s, nullptr); }, prompt, pdf),
              u"期中统计图"_s);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"优秀人数"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"统计数据显示"_s)) << text.toStdString();
    // The values on the bars besides the axis' ticks: 1 on two bars, 3 on one, 0 at the axis.
    EXPECT_EQ(text.count(QRegularExpression(u"\\b1\\b"_s)), 3) << text.toStdString();
    // One is the axis tick and one the value on the tallest bar. The word boundaries keep digits
    // inside longer numbers from counting.
    EXPECT_EQ(text.count(QRegularExpression(u"\\b3\\b"_s)), 2) << text.toStdString();
    EXPECT_EQ(text.count(QRegularExpression(u"\\b0\\b"_s)), 2) << text.toStdString();
    const QImage page = pdfPage(pdf, 60);
    ASSERT_FALSE(page.isNull());
    const QList<int> heights = barHeights(page, barColours(view));
    ASSERT_EQ(heights.size(), 4);
    // The page has a scale of its own, so the unit is taken from the tallest bar. Its own height
    // check is then met by definition, and the other three bars carry the test.
    expectBandBars(heights, heights[2] / 3.0);
    // Without a minimum, very small bars could agree within the 2.5 pixels allowed.
    EXPECT_GT(heights[0], 15);
}

// A bar's value is written whole, however large: a grade's sum of totals in the history comparison
// runs past a million, with its decimals.
TEST_F(BarChart, LargeValuesAreWrittenWhole) {
    view.showData({u"历次成绩"_s, {{u"期中"_s, 1234567.5}, {u"期末"_s, 500000.5}, {u"月考"_s, 252.8}}});
    const QString pdf = dir.filePath(u"sums.pdf"_s);
    savePreviewAsPdf([&] { charts::printChart(view, u"历次成绩"_s, nullptr); }, prompt, pdf);
    const QString text = pdfText(pdf);
    for (const QString &value : {u"1234567.5"_s, u"500000.5"_s, u"252.8"_s})
        EXPECT_TRUE(text.contains(value)) << value.toStdString() << " in " << text.toStdString();
    // An exponent is what number formatting with six significant digits would give: 1.23457e+06
    // for the first value.
    EXPECT_FALSE(text.contains(u"e+"_s)) << text.toStdString();
}

} // namespace
