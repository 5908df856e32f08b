#pragma once

#include "stats/multi_subject.h"
#include "stats/score_statistics.h"

#include <QDialog>
#include <QSqlDatabase>

class QBarSeries;
class QChartView;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// "数据统计" of several subjects: bands of the total against the summed full marks, the values
// report, their chart, and the standard scores of the total and of every ticked subject. Reads the
// multi-subject table's state and changes nothing of it.
class TFormdataTJM final : public QDialog {
    Q_OBJECT
public:
    TFormdataTJM(QSqlDatabase gradedb, multisubject::State state, int rows, QString exam,
                 QWidget *parent = nullptr);
    ~TFormdataTJM() override;

    QBarSeries *series() const { return Series1; }

private:
    QWidget *buildReportPage();
    QWidget *buildStandardPage();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn8Click();
    void showChart(const scorestats::ChartData &shown);
    scorestats::ReportHeading heading() const;

    QSqlDatabase m_db;
    multisubject::State m_state;
    int m_rows = 0;
    QString m_exam;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QChartView *DBChart1 = nullptr;
    QBarSeries *Series1 = nullptr;
    QTableView *DBGridEh2 = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QPushButton *BitBtn8 = nullptr;
    QPushButton *BitBtn9 = nullptr;
    QPushButton *BitBtn10 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
};
