#pragma once

#include "stats/scores/score_statistics.h"
#include "stats/scores/statistics_window.h"
#include "stats/scores/subject_query.h"

#include <QSqlDatabase>
#include <QStringList>

class QPushButton;
class QSqlQueryModel;
class QSqlTableModel;
class QToolButton;
class QTableView;

// "数据统计" of one subject: the three text reports and their chart over the rows the query
// window shows, the part scores of those rows and the standard scores of the whole subject.
// Everything about the subject comes from the query state it is given.
class TFormdataTJ final : public StatisticsWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormdataTJ)
public:
    // rows: the number of rows the query window shows (N of the reports); exam: the active exam's
    // name.
    TFormdataTJ(QSqlDatabase gradedb, SubjectQuery query, int rows, QString exam, QWidget *parent = nullptr);
    ~TFormdataTJ() override;

private:
    QWidget *buildPartPage();
    QWidget *buildTitlePanel(QWidget *parent);
    void Button1Click(); // Button1, "设置部分标题(B)"
    void setTitlesEditable(bool editable);

    void runReport() override;
    void runStandardScores() override;
    QString listFileName() const override;
    QString listTitle() const override;
    void BitBtn5Click(); // BitBtn5, "开始统计(S)"
    void PageControl1Change(int index);
    scorestats::ReportHeading heading() const;
    scorestats::RowSource rowSource() const;

    QSqlDatabase m_db;
    SubjectQuery m_query;
    int m_rows = 0;
    int m_prevPage = 0;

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
};
