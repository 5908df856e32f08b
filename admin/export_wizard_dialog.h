#pragma once

#include "admin/export_wizard.h"

#include <QDialog>
#include <QList>
#include <QVariantList>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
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
class Tdataout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tdataout)
public:
    Tdataout(ExportWizardSetup setup, QWidget *parent = nullptr);

protected:
    // Esc does not close the wizard.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildStep1();
    QWidget *buildStep2();
    QWidget *buildStep3();
    void BitBtn1Click(); // previous
    void BitBtn2Click(); // next
    void BitBtn3Click(); // export
    void SpeedButton1Click();
    ExportFormat format() const;
    bool outdbf(const QString &path);
    bool outfile(const QString &path);

    ExportWizardSetup m_setup;
    QStackedWidget *m_steps;
    QList<QRadioButton *> m_formats; // RadioButton1, RadioButton2, RadioButton3, RBDBF
    QList<QCheckBox *> m_fields;
    QLineEdit *Edit1;
    QCheckBox *CheckBox9;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
};
