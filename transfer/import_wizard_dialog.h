#pragma once

#include "transfer/import_wizard.h"
#include "transfer/wizard_dialog.h"

#include <QList>

#include <optional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QToolButton;

// "数据导入": reads an Excel sheet or a DBF table, lets the user map its columns onto the instance's
// target boxes (double-click or drag from the column list; double-click on a box empties it) and
// stores the rows.
class TFormdatainput final : public WizardDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormdatainput)
public:
    TFormdatainput(ImportWizardSetup setup, QWidget *parent = nullptr);

private:
    class TargetBox;

    void buildStep1();
    void buildStep2();
    void buildStep3();
    void next() override;
    void run() override; // import
    // Held off while "下一步" reads: the wizard must outlive its read.
    void closeEvent(QCloseEvent *event) override;
    void SpeedButton1Click(); // SpeedButton1, "打开Excel文件(O)" or "打开DBF表(O)"
    void ListBox1DblClick();  // a double click in the field list ListBox1, "选择需要导入的字段："
    bool excel() const;

    ImportWizardSetup m_setup;
    QString m_path;
    std::optional<SourceTable> m_source; // a DBF table read when opened, a sheet at "下一步"
    bool m_sourceOpened = false;
    // "下一步" reads a workbook: the window's events run meanwhile, before the progress dialog
    // shows and blocks the wizard, so the wizard neither closes nor takes its buttons then.
    bool m_reading = false;

    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QToolButton *SpeedButton1;
    QLabel *m_openedFile; // the name of the file opened, beside the button that opens it
    QLineEdit *Edit1;
    QListWidget *ListBox1;
    QList<TargetBox *> m_boxes;
};
