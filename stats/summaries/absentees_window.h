#pragma once

#include "stats/summaries/absentees.h"

#include <QDialog>

class QComboBox;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// "缺考考生统计": the examinees of a grade marked absent, for one subject or all and one class or all.
class TFormQKWJ : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormQKWJ)
public:
    explicit TFormQKWJ(QWidget *parent = nullptr);

private:
    QWidget *buildChoicePage();
    QWidget *buildResultPage();
    void FormShow();
    void ComboBoxnjChange();
    void ComboBoxkmChange();
    bool PageControl1Changing();
    void PageControl1Change(int index);
    void BitBtn2Click(); // BitBtn2, "导出(O)"
    void BitBtn3Click(); // BitBtn3, "打印(P)"

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBoxnj = nullptr;
    QComboBox *ComboBoxkm = nullptr;
    QComboBox *ComboBoxbj = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QList<SubjectRef> m_subjects;
    QString m_gradeNumber;
};
