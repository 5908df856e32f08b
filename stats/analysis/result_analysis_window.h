#pragma once

#include "platform/report/report_layout.h"
#include "stats/analysis/result_analysis.h"

#include <QDialog>
#include <QPageLayout>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class DatasetModel;

// "考试结果分析": the score bands per class and the per-question table of one subject (or the
// merged total) of a grade, with the drill-down lists and the difficulty report.
class TFormKSJGFX final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormKSJGFX)
public:
    explicit TFormKSJGFX(QWidget *parent = nullptr);
    void done(int result) override;

    // Shows a laid-out report; the print preview unless replaced (tests read the documents).
    using ReportViewer = std::function<void(const report::Document &)>;
    void setReportViewer(ReportViewer viewer) { m_viewer = std::move(viewer); }
    void showReport(const report::Document &document) { m_viewer(document); }

    // What the column-choice dialog and the reports read.
    QTableView *rateGrid() const { return DBGridEh2; }
    AnalysisNames names() const;
    QString StatClassCode;
    QString KhLikePattern; // as typed, "*" for one character
    int CurQuestionNo = 0;
    QChar CurPaperLetter;
    QString CurStdAnswer;
    // The page layout the per-question grid prints on (set by the column-choice dialog).
    QPageLayout rateLayout;

private:
    QWidget *buildUnitPage();
    QWidget *buildBandPage();
    QWidget *buildRatePage();
    void FormShow();
    void ComboBoxnjChange();
    void ComboBoxkmChange();
    void unitChanged();
    bool PageControl1Changing();
    void PageControl1Change(int page);
    void enterBandPage();
    void enterRatePage();
    void DBGridEh2CellClick(const QModelIndex &index);
    void DBGridEh2DblClick(const QModelIndex &index);
    void DBGridEh2TitleBtnClick(int section);
    void BitBtn3Click(); // BitBtn3, "打印报表(P)"
    void exportGrid(QTableView *grid, const QString &proposed);
    void BitBtn6Click(); // BitBtn6, "难度系数(H)"
    void rightWrongClick(bool right);
    AnalysisFilter filter() const { return {StatClassCode, KhLikePattern}; }
    QString rateField(int column) const;

    QTabWidget *PageControl1 = nullptr;
    QRadioButton *RadioNJ = nullptr;
    QRadioButton *RadioBJ = nullptr;
    QCheckBox *CBkhbf = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *EDkhbf = nullptr;
    QComboBox *ComboBoxnj = nullptr;
    QComboBox *ComboBoxkm = nullptr;
    QComboBox *ComboBoxbj = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QTableView *DBGridEh2 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QPushButton *BitBtn8 = nullptr;
    DatasetModel *m_bandModel = nullptr;
    DatasetModel *m_rateModel = nullptr;
    QString m_kmid;
    QString ScoreTableName;
    int m_page = 0;
    int m_rateSort = 0; // 0 by ID, 1 ascending, -1 descending
    ReportViewer m_viewer;
};
