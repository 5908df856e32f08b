#pragma once

#include "stats/score_statistics.h"
#include "stats/subject_query.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QBarSeries;
class QChart;
class QChartView;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QSqlTableModel;
class QToolButton;
class QTabWidget;
class QTableView;

// "数据统计" of one subject: the three text reports and their chart over the rows the query
// window shows, the part scores of those rows and the standard scores of the whole subject.
// Everything about the subject comes from the query state it is given.
class TFormdataTJ final : public QDialog {
    Q_OBJECT
public:
    // rows: the number of rows the query window shows (N of the reports); exam: the active exam's
    // name.
    TFormdataTJ(QSqlDatabase gradedb, SubjectQuery query, int rows, QString exam, QWidget *parent = nullptr);
    ~TFormdataTJ() override;

    QChartView *chartView() const { return DBChart1; }
    QBarSeries *series() const { return Series1; }

private:
    QWidget *buildReportPage();
    QWidget *buildPartPage();
    QWidget *buildTitlePanel(QWidget *parent);
    void Button1Click();
    void setTitlesEditable(bool editable);
    QWidget *buildStandardPage();
    QWidget *buildButtons();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn8Click();
    void PageControl1Change(int index);
    void exportGrid(QTableView *grid, const QString &what);
    void printGrid(QTableView *grid, const QString &what);
    void showChart(const scorestats::ChartData &shown);
    void showLines(const QStringList &lines);
    scorestats::ReportHeading heading() const;
    scorestats::RowSource rowSource() const;

    QSqlDatabase m_db;
    SubjectQuery m_query;
    int m_rows = 0;
    QString m_exam;
    int m_prevPage = 0;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QChartView *DBChart1 = nullptr;
    QBarSeries *Series1 = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QSqlQueryModel *m_partModel = nullptr;
    QPushButton *Button1 = nullptr;
    QWidget *Panel1 = nullptr;
    QTableView *DBGridEh3 = nullptr;
    QSqlTableModel *m_titles = nullptr;
    QList<QToolButton *> m_titleButtons; // 保存, 刷新, 增加, 删除, 取消
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QTableView *DBGridEh2 = nullptr;
    QSqlQueryModel *m_standardModel = nullptr;
    QPushButton *BitBtn8 = nullptr;
    QPushButton *BitBtn9 = nullptr;
    QPushButton *BitBtn10 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
};
