#pragma once

#include "platform/report/report_layout.h"
#include "platform/report/report_preview.h"
#include "stats/analysis/analysis_documents.h"
#include "stats/analysis/answer_sheet.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableView;
class DatasetModel;

// "考生答卷分析": one examinee's answers beside the key of the examinee's paper, and the comparison
// of every listed examinee's answers with the key.
class TFormDJFX final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDJFX)
public:
    explicit TFormDJFX(QWidget *parent = nullptr);
    ~TFormDJFX() override;
    void done(int result) override;

    // Shows the comparison report; the print preview unless replaced (tests read the document).
    using ReportViewer = std::function<void(const report::Document &)>;
    void setReportViewer(ReportViewer viewer) { m_viewer = std::move(viewer); }
    // Chooses the printer the sheet prints on; the print dialog unless replaced.
    void setPrinterChoice(report::PrinterChoice choose) { m_choosePrinter = std::move(choose); }

    // The sheet shown in the preview panel (empty before one is opened).
    const report::Document &sheet() const { return m_sheet; }

private:
    void buildControls();
    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxkmChange();
    void ComboBoxbjChange();
    void ComboBox1Change();
    void requery(const AnalysisFilter &filter);
    void Button1Click(); // Button1, "查询(F)"
    void lookupbfkh(const QString &pattern);
    void DBGridEh1DblClick(); // a double click in the grid DBGridEh1
    void Button2Click();      // Button2, "答题对照(A)"
    void BitBtn2Click();      // BitBtn2, "打印(P)"
    void ScrollBar1Change(int position);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QComboBox *ComboBoxNJ = nullptr;
    QComboBox *ComboBoxkm = nullptr;
    QComboBox *ComboBoxbj = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QPrintPreviewWidget *QRPreview1 = nullptr;
    DatasetModel *m_model = nullptr;
    QString m_kmid;
    QString m_gradeNumber;
    SheetKeys m_keys;
    report::Document m_sheet;
    ReportViewer m_viewer;
    report::PrinterChoice m_choosePrinter = report::askPrinter;
};
