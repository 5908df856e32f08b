#pragma once

#include "stats/summaries/class_summary.h"
#include "stats/summaries/past_exams.h"

#include <QDialog>

class BarChartView;
class PagedRowsModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableView;
class QWidget;

// "历次成绩数据比较": one grade across the exams merged for it, as a bar or line chart of one subject
// (or the total) per exam, or as the report LCzcj of every examinee's scores and ranks per exam and
// subject.
class TFormLCCJBJ : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormLCCJBJ)
public:
    explicit TFormLCCJBJ(QWidget *parent = nullptr);

private:
    QWidget *buildLeftPanel();
    QWidget *buildContentBox();
    QWidget *buildDisplay();
    void comboxinit();
    void ComboBoxNJChange();
    void setScope(ChartScope scope);
    void setReportMode(bool report);
    bool scopeChecked();
    ChartScope scope() const;
    QString scopeCode() const;
    void ComboBox2Change();
    void BitBtn2Click(); // BitBtn2, "清除显示(C)"
    void ComboBox1Change();
    void BitBtn5Click(); // BitBtn5, "开始统计(S)"
    // Shows LCzcj in the grid, a page at a time, in the order of the title last clicked.
    void openReport();
    void dbgridXS();
    void DBGridEh1TitleBtnClick(int section);
    void BitBtn3Click(); // BitBtn3, "打印图表(P)"
    void BitBtn4Click(); // BitBtn4, "保存图表(S)"

    QComboBox *ComboBoxNJ = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QListWidget *CHListKM = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QWidget *Panel4 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *JMC = nullptr;
    QCheckBox *Bmc = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    BarChartView *DBChart1 = nullptr;
    QLineSeries *Series2 = nullptr;
    QTableView *DBGridEh1 = nullptr;
    PagedRowsModel *m_model = nullptr;

    QList<SubjectRef> m_subjects;
    QString m_gradeNumber;
    QVector<ReportExam> m_exams;
    QVector<ReportSubject> m_reportSubjects;
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
