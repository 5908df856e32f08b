#include "platform/report/bar_chart.h"

#include "platform/app_error.h"
#include "platform/files/save_file.h"
#include "platform/prompt.h"
#include "platform/report/report_preview.h"
#include "platform/ui/save_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The report face charts are set in, on screen as on paper.
const QString ChartFamily = u"黑体"_s;

// font with the report families of ChartFamily in place of its own, its size and weight kept.
QFont inReportFace(QFont font) {
    font.setFamilies(report::installedFamilies(ChartFamily));
    return font;
}

} // namespace

QString chartTitleMarkup(const QString &title) {
    QStringList lines = title.split(u'\n');
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return u"<p style=\"white-space:pre\">"_s + lines.join(u"<br>"_s) + u"</p>"_s;
}

BarChartView::BarChartView(const QString &objectName, const QString &seriesName, QWidget *parent)
    : QChartView(new QChart, parent) {
    setObjectName(objectName);
    setRenderHint(QPainter::Antialiasing);
    QChart *chart = this->chart();
    chart->setTitleBrush(QBrush(Qt::blue));
    chart->legend()->hide();
    // Stacked, one set a bar holding its value at its own place and 0 elsewhere: each place shows
    // one bar, as wide as the place, in its set's colour, and a 0 draws neither bar nor value.
    m_series = new QStackedBarSeries(chart);
    m_series->setObjectName(seriesName);
    m_series->setLabelsVisible(true);
    m_series->setLabelsFormat(u"@value"_s);
    // Values are written to 15 significant digits, not the series' usual 6, which would write a sum
    // past a million as 1.23457e+06 and drop its decimals; 15 still hides a double's last-digit noise.
    m_series->setLabelsPrecision(15);
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->addSeries(m_series);
    m_categories = new QBarCategoryAxis(chart);
    m_values = new QValueAxis(chart);
    chart->addAxis(m_categories, Qt::AlignBottom);
    chart->addAxis(m_values, Qt::AlignLeft);
    m_series->attachAxis(m_categories);
    m_series->attachAxis(m_values);
    // Left to the desktop's default, the texts would print in whatever face fontconfig picks for
    // the locale, and some faces give the PDF's text map radicals (⾼ for 高).
    chart->setTitleFont(inReportFace(chart->titleFont()));
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_categories), static_cast<QAbstractAxis *>(m_values)}) {
        axis->setLabelsFont(inReportFace(axis->labelsFont()));
        axis->setTitleFont(inReportFace(axis->titleFont()));
    }
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeZeroLabels(); });
    // The zeros are the bars' values: hidden with the bars (a line over the same points shows its own).
    connect(m_series, &QAbstractSeries::visibleChanged, this, [this] { placeZeroLabels(); });
    showData({});
}

BarChartView::~BarChartView() = default;

void BarChartView::showData(const report::ChartData &data) {
    m_data = data;
    chart()->setTitle(chartTitleMarkup(data.title));
    m_series->clear();
    // A category is named once: a label already there (the same exam and entry chosen again)
    // gets a new place with a blank added.
    QStringList labels;
    QList<double> values;
    for (const report::Bar &bar : data.bars) {
        QString label = bar.label;
        while (labels.contains(label))
            label += u' ';
        labels.append(label);
        values.append(bar.value);
    }
    m_categories->clear();
    m_categories->append(labels);
    const QFont font = labelFont();
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto *set = new QBarSet(labels[i]);
        for (qsizetype j = 0; j < values.size(); ++j)
            set->append(i == j ? values[i] : 0.0);
        set->setLabelFont(font);
        m_series->append(set);
    }
    const report::ValueScale scale = report::valueScale(values);
    m_values->setRange(scale.bottom, scale.top);
    m_values->setTickCount(scale.intervals + 1);
    m_values->setLabelFormat(u"%."_s + QString::number(scale.decimals) + u'f');

    // A bar of 0 has no height, and the series writes no value on it: its "0" is written at the
    // axis instead.
    qDeleteAll(m_zeroLabels);
    m_zeroLabels.clear();
    m_zeroBars.clear();
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i] != 0)
            continue;
        auto *label = new QGraphicsSimpleTextItem(u"0"_s, chart());
        label->setFont(font);
        label->setBrush(m_values->labelsBrush());
        label->setZValue(100);
        m_zeroLabels.append(label);
        m_zeroBars.append(int(i));
    }
    placeZeroLabels();
}

QFont BarChartView::labelFont() const {
    return inReportFace(m_values->labelsFont());
}

void BarChartView::placeZeroLabels() {
    for (qsizetype k = 0; k < m_zeroLabels.size(); ++k) {
        QGraphicsSimpleTextItem *label = m_zeroLabels[k];
        const QPointF axis = chart()->mapToPosition(QPointF(m_zeroBars[k], 0), m_series);
        const QRectF box = label->boundingRect();
        label->setPos(axis.x() - box.width() / 2, axis.y() - box.height() - 1);
        label->setVisible(m_series->isVisible());
    }
}

report::Picture BarChartView::picture(const QString &name) {
    report::Picture picture;
    picture.name = name;
    picture.page.orientation = QPageLayout::Landscape;
    picture.paint = [this](QPainter &painter, const QRectF &area) {
        const QSize shown = size();
        if (shown.isEmpty())
            return;
        const double scale = std::min(area.width() / shown.width(), area.height() / shown.height());
        QGraphicsView::render(&painter, QRectF(area.topLeft(), QSizeF(shown) * scale), rect(),
                              Qt::KeepAspectRatio);
    };
    return picture;
}

bool BarChartView::writeBitmap(const QString &path, QString *error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!grab().toImage().save(&buffer, "BMP")) {
        if (error)
            *error = u"不能生成图表的位图"_s;
        return false;
    }
    return savefile::writeWhole(path, bytes, error);
}

namespace charts {

void printChart(BarChartView &view, const QString &name, QWidget *parent) {
    report::preview(view.picture(name), parent);
}

bool saveChart(BarChartView &view, const QString &dialogTitle, const QString &proposed,
               const savedialog::Kind &kind) {
    const auto chosen = savedialog::askSave(dialogTitle, kind, proposed);
    if (!chosen)
        return false;
    QString error;
    if (!view.writeBitmap(chosen->file, &error))
        throw AppError(u"不能保存图表“%1”：%2"_s.arg(chosen->file, error));
    Prompt::instance().information(savedialog::writtenMessage(u"图表已保存："_s, chosen->file));
    return true;
}

} // namespace charts
