#pragma once

#include "platform/report/chart_data.h"
#include "platform/report/report_painter.h"

#include <QChartView>
#include <QFont>
#include <QList>
#include <QString>

class QBarCategoryAxis;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;
class QValueAxis;

// The one bar chart of the program, with its printing and saving. Every bar has a colour of its
// own, its label under it on the category axis and its value on it (a value of 0, which has no bar,
// is written at the axis); the value axis at the left is scaled to the values in round steps. The
// title keeps its lines and every blank. Its texts are set in the report fonts, on screen as on
// paper, whatever the desktop's default font.
class BarChartView final : public QChartView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarChartView)
public:
    // An empty chart named objectName, its bar series named seriesName.
    BarChartView(const QString &objectName, const QString &seriesName, QWidget *parent = nullptr);
    ~BarChartView() override;

    // Shows data in place of what was shown. Further series attached to the axes (a line over the
    // same points) stay; their points are the caller's.
    void showData(const report::ChartData &data);
    const report::ChartData &data() const { return m_data; }

    QStackedBarSeries *series() const { return m_series; }
    QBarCategoryAxis *categoryAxis() const { return m_categories; }
    QValueAxis *valueAxis() const { return m_values; }
    // The font of the values written on the bars, for further series that write their own.
    QFont labelFont() const;
    // The values written at the axis in place of a bar, one for each bar of value 0.
    QList<QGraphicsSimpleTextItem *> zeroLabels() const { return m_zeroLabels; }

    // The chart as shown, scaled onto one landscape page with its proportions kept.
    report::Picture picture(const QString &name);
    // The chart as shown, as a bitmap (BMP) written to path whole or not at all.
    bool writeBitmap(const QString &path, QString *error = nullptr);

private:
    // Puts each value of 0 just above the point of its bar's place where the value axis is 0.
    void placeZeroLabels();

    report::ChartData m_data;
    QList<QGraphicsSimpleTextItem *> m_zeroLabels;
    QList<int> m_zeroBars; // the places of m_zeroLabels' bars
    QStackedBarSeries *m_series = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
};

// The title as the chart shows it: rich text whose lines and blanks are kept.
QString chartTitleMarkup(const QString &title);

namespace savedialog {
struct Kind;
}

namespace charts {

// The chart in the page engine's print preview, from which the user prints it or saves it as PDF;
// name is the print job's title and proposes the PDF's name.
void printChart(BarChartView &view, const QString &name, QWidget *parent);

// Asks for a bitmap file through savedialog::askSave (dialog title, the kind of file, proposed
// name: the folder last used for charts, ".bmp" added before the question whether to replace a file)
// and writes the chart there; a message names the file written. False when the user cancelled;
// raises AppError when the file cannot be written.
bool saveChart(BarChartView &view, const QString &dialogTitle, const QString &proposed,
               const savedialog::Kind &kind);

} // namespace charts
