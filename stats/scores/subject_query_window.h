#pragma once

#include "platform/report/report_layout.h"
#include "stats/scores/subject_lists.h"
#include "stats/scores/subject_query.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class PagedRowsModel;

// "单科成绩数据查询": the score table of one subject of one grade, restricted to classes, ordered
// and searched, with the lists, statistics and export of what it shows. The windows it opens read
// its query state (queryState()) and its rows (rows()); none of them moves its grid's current row.
class TFormCJCLS final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCJCLS)
public:
    explicit TFormCJCLS(QWidget *parent = nullptr);
    ~TFormCJCLS() override;

    // The query as last run, with the fields of the grid columns shown now, in their order.
    SubjectQuery queryState() const;
    const PagedRowsModel &rows() const { return *m_model; }
    // The title the export of the shown rows carries.
    QString ExportTitle() const;

    // Where a printed list goes: the print preview unless replaced (tests take the document).
    using ReportViewer = std::function<void(const report::Document &)>;
    void setReportViewer(ReportViewer viewer) { m_viewer = std::move(viewer); }

    void done(int result) override;

private:
    QWidget *buildChoicePage();
    QWidget *buildFindPage();
    QWidget *buildPrintPage();
    void buildGrid();
    QWidget *buildButtons();
    void connectHandlers();

    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxKMChange();
    void ComboBox2Change();
    void SpeedButton1Click(); // SpeedButton1, "显示选中的班级"
    void ComboBox1Change();
    void sortedPrintKind(QRadioButton *clicked, SubjectOrder order);
    void findModeChanged();
    void BitBtn1Click(); // BitBtn1, "查询(F)"
    void columnBoxClicked();
    void BitBtn2Click(); // BitBtn2, "数据统计(D)"
    void BitBtn3Click(); // BitBtn3, "数据导出(O)"
    void BitBtn4Click(); // BitBtn4, "打印预览(P)"
    void Button1Click(); // Button1, "排序打印(I)"
    void print(SubjectList kind);

    // True when a grade and a subject are chosen; else shows the message and gives false.
    bool choiceMade();
    // The ticked class codes in list order (the class restriction builder).
    QStringList getSQLstr() const;
    bool classListEnabled() const;
    void setClassListEnabled(bool enabled);
    // Runs the query and keeps it as the current one; raises DbError.
    void runQuery(const SubjectQuery &query);
    // Runs a find's query; when it shows nothing, the remembered query is run again and the
    // message is shown. True when the find shows rows.
    bool runFind(const SubjectQuery &find);
    void closeSubject();
    void moveTo(int row);
    QStringList visibleColumns() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    SubjectQuery m_query;
    PagedRowsModel *m_model = nullptr;
    ReportViewer m_viewer;
    int m_orderIndex = 0;

    QComboBox *ComboBoxNJ = nullptr;
    QComboBox *ComboBoxKM = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLabel *Label5 = nullptr;
    QListWidget *CListBoxBJ = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CBkgf = nullptr;
    QCheckBox *CBzgf = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QPushButton *Button1 = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QMenu *PopupMenu1 = nullptr;
};
