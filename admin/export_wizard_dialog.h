#pragma once

#include "admin/export_wizard.h"
#include "admin/wizard_dialog.h"

#include <QList>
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
    void run() override; // export
    void SpeedButton1Click();
    ExportFormat format() const;
    bool outdbf(const QString &path);
    bool outfile(const QString &path);

    ExportWizardSetup m_setup;
    QList<QRadioButton *> m_formats; // RadioButton1, RadioButton2, RadioButton3, RBDBF
    QList<QCheckBox *> m_fields;
    QLineEdit *Edit1;
    QCheckBox *CheckBox9;
};
