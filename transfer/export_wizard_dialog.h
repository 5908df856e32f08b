#pragma once

#include "transfer/export_wizard.h"
#include "transfer/wizard_dialog.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTableView;

// What makes one instance of the export wizard.
struct ExportWizardSetup {
    QList<ExportField> fields;
    QTableView *grid = nullptr; // the source grid: its model and visible columns
    QString connection;         // the source query's connection, for DBF
    QString sql;                // the source query, wrapped for DBF
    QVariantList values;        // its bound values
    QString fileStem;
    // When set, one source column name per model column of the grid: the DBF table then holds the
    // grid's visible columns (once the boxes are applied), in the grid's order, under these names,
    // in place of the fields' selections.
    QStringList gridColumnNames;
    bool numbersAsText = true; // for DBF: see writeDbfExport
};

// "数据导出": writes the rows a window shows, with the ticked fields, as RTF, an Excel workbook, a
// web page or a DBF table into a chosen folder, then opens the file or says it was written.
class Tdataout final : public WizardDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tdataout)
public:
    Tdataout(ExportWizardSetup setup, QWidget *parent = nullptr);

private:
    void buildStep1();
    void buildStep2();
    void buildStep3();
    void next() override;
    void run() override;      // export
    void SpeedButton1Click(); // SpeedButton1, "..."
    ExportFormat format() const;
    // A box counts as ticked only while it is enabled.
    bool ticked(int field) const;
    // Shows or hides the columns of the enabled boxes as they are ticked.
    void applyBoxes();
    // The grid back as its window showed it: the columns of enabled boxes shown, of disabled ones
    // hidden (their window hides them).
    void restoreColumns();
    QString selection();
    bool outdbf(const QString &path);
    bool outfile(const QString &path);

    ExportWizardSetup m_setup;
    int m_replacedRows = 0; // rows of the last DBF export written with "?" for characters outside GBK
    QList<QRadioButton *> m_formats; // RadioButton1, RadioButton2, RadioButton3, RBDBF
    QList<QCheckBox *> m_fields;
    QLineEdit *Edit1;
    QCheckBox *CheckBox9;
};
