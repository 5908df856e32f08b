#pragma once

#include "data/paged_rows_model.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/standard_scores.h"

#include <QDialog>
#include <QStringList>
#include <QVariantList>

class FixedDecimalsModel;
class ProgressDialogRun;
class BarChartView;
class QStackedBarSeries;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlDatabase;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// What the statistics of one subject and of several subjects share: the report page (item list,
// "开始统计(&S)", the text list with its help text), the chart page, the standard-score page with its
// grid in a two-level header, and the buttons that save and print the list or the chart. The
// windows add their reports, their standard-score runs and any further pages.
class StatisticsWindow : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatisticsWindow)
public:
    ~StatisticsWindow() override;

    BarChartView *chartView() const { return DBChart1; }
    QStackedBarSeries *series() const;

protected:
    // exam: the active exam's name; classLabel: the class codes in force (blank-separated), which
    // head the grid prints.
    StatisticsWindow(QString exam, QString classLabel, QWidget *parent);

    // The report page (tab 0, with the given items, in a group of that title where one is given)
    // and the chart page (tab 1); the window adds its other pages after them.
    void buildReportAndChart(const QStringList &items, const QString &groupTitle = {});
    // The buttons below the pages: save, print, close.
    QWidget *buildButtons();
    // The standard-score page: the grid DBGridEh2 over the standard-score rows, "开始统计(&S)",
    // "导出(&O)" (proposing exportName) and "打印报表(&P)" (titled printTitle).
    // titleFont, when given, is the printed page title's font family.
    QWidget *buildStandardPage(const QString &exportName, const QString &printTitle, bool landscape,
                               const QString &titleFont = {});

    // "开始统计(&S)" of the report page and of the standard-score page.
    virtual void runReport() = 0;
    virtual void runStandardScores() = 0;
    // The proposed file name of the saved list and the title of the printed list.
    virtual QString listFileName() const = 0;
    virtual QString listTitle() const = 0;

    void showLines(const QStringList &lines);
    void showChart(const scorestats::ChartData &shown);
    // After a report: the list or chart can be saved and printed.
    void enableOutput();

    // Asks whether to go on past a class without spread, with the run's progress dialog closed.
    static zscores::ZeroClassQuestion askZeroClass(ProgressDialogRun &progress);
    // Whether a standard-score run ended so that its rows are shown; says why when it did not.
    static bool showsRows(zscores::Outcome outcome);
    // Shows the rows of the query (bound values in order) in the standard-score grid, every row
    // fetched, titled in order ("group|title" for two-level titles), the given columns with four
    // decimals.
    void showStandardRows(const QSqlDatabase &db, const PagedQuery &query, const QStringList &titles,
                          const QList<int> &fourDecimals = {});

    // The grid export and print of a page's grid: the export proposes name; the print has the page
    // title, the class label and date as its title line, and the page number at the foot.
    void exportGrid(QTableView &grid, const QString &name);
    void printGrid(QTableView &grid, const QString &pageTitle, bool landscape, const QString &titleFont = {});

    QString m_exam;
    QString m_classLabel;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    BarChartView *DBChart1 = nullptr;
    QTableView *DBGridEh2 = nullptr;
    PagedRowsModel *m_standardRows = nullptr;
    FixedDecimalsModel *m_standardShown = nullptr;
    QPushButton *BitBtn8 = nullptr;
    QPushButton *BitBtn9 = nullptr;
    QPushButton *BitBtn10 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;

private:
    void BitBtn2Click(); // BitBtn2, "保存统计列表"
    void BitBtn3Click(); // BitBtn3, "打印列表"
    QString chartName() const;
    void captionsFor(int page);
};
