#pragma once

#include "stats/scores/multi_subject.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class PagedRowsModel;
class QTabWidget;
class QTableView;

// "多科成绩处理": every examinee's total over the ticked subjects of a grade, filtered and
// ordered. A subset of the subjects is built into zcj2 first, with a progress bar. The statistics
// window and the export wizard opened from here read state().
class TFormDKCLM final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDKCLM)
public:
    explicit TFormDKCLM(QWidget *parent = nullptr);
    ~TFormDKCLM() override;

    const multisubject::State &state() const { return m_state; }
    int rowCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildOptionsPage();
    QWidget *buildTablePage();
    void FormShow();
    void ComboBoxNJChange();
    void filterChanged();
    void PageControl1Change(int index);
    std::optional<QString> tabRefusal() const;
    multisubject::Filter filter() const;
    QList<SubjectRef> tickedSubjects() const;
    void showTable();
    void XS();
    // Whether the grid shows the subjects' grade-rank (class-rank) columns.
    bool gradeRanksShown() const;
    bool classRanksShown() const;
    void BitBtn5Click(); // BitBtn5, "数据导出(O)"
    void BitBtn3Click(); // BitBtn3, "数据统计(T)"
    void BitBtn4Click(); // BitBtn4, "打印数据(P)"

    QList<SubjectRef> m_subjects; // listed, in list order
    multisubject::State m_state;
    QString m_gradeNumber;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBoxNJ = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QRadioButton *RBbf = nullptr;
    QListWidget *CListBoxBJ = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *BFbegin = nullptr;
    QLineEdit *BFend = nullptr;
    QLineEdit *BFtext = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QRadioButton *RadioButton6 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QCheckBox *CBjmc = nullptr;
    QCheckBox *CBbmc = nullptr;
    QTableView *DBGridEh1 = nullptr;
    PagedRowsModel *m_model = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QProgressBar *GradProgress1 = nullptr;
};
