#pragma once

#include "stats/summaries/class_summary.h"

#include <QDialog>

class QComboBox;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// "班级综合报表": per class of a grade the sum and average of the totals and the average of every
// merged subject, with the class's ranks; exported and printed.
class TFormBJZH : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormBJZH)
public:
    explicit TFormBJZH(QWidget *parent = nullptr);

private:
    QWidget *buildChoicePage();
    QWidget *buildDataPage();
    void FormShow();
    void ComboBoxNJChange();
    bool PageControl1Changing();
    void PageControl1Change(int index);
    void BitBtn2Click(); // BitBtn2, "综合报表打印(P)"
    void BitBtn7Click(); // BitBtn7, "导出(O)"

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBoxNJ = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QList<SubjectRef> m_subjects;
    QList<SubjectRef> m_merged;
    bool m_hasTotal = false;
};
