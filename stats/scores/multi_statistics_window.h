#pragma once

#include "stats/scores/multi_subject.h"
#include "stats/scores/score_statistics.h"
#include "stats/scores/statistics_window.h"

#include <QSqlDatabase>

// "数据统计" of several subjects: bands of the total against the summed full marks, the values
// report, their chart, and the standard scores of the total and of every ticked subject. Reads the
// multi-subject table's state and changes nothing of it.
class TFormdataTJM final : public StatisticsWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormdataTJM)
public:
    TFormdataTJM(QSqlDatabase gradedb, multisubject::State state, int rows, QString exam,
                 QWidget *parent = nullptr);
    ~TFormdataTJM() override;

private:
    void runReport() override;
    void runStandardScores() override;
    QString listFileName() const override;
    QString listTitle() const override;
    scorestats::ReportHeading heading() const;

    QSqlDatabase m_db;
    multisubject::State m_state;
    int m_rows = 0;
};
