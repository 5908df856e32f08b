#pragma once

#include "admin/import_wizard.h"
#include "admin/wizard_dialog.h"

#include <QList>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QRadioButton;
class QToolButton;

// What makes one instance of the import wizard: its target boxes, which of them must be mapped,
// and what it does with the rows.
struct ImportWizardSetup {
    QList<ImportTarget> targets; // in fill order
    int required = 0;            // the first `required` boxes must be mapped
    QString requiredMessage;     // shown when one of them is empty
    // Stores the source rows; mapped[i] is the source column of targets[i] or empty. Raises
    // AppError when a row is refused (nothing of the import is then stored).
    std::function<void(const SourceTable &source, const QStringList &mapped)> import;
    QString failureMessage;   // shown above the refusal's reason
    QString title;            // the welcome line; empty for the registration instance's
    QStringList hints;        // lines of an "操作提示：" group beside the boxes; empty for none
    QStringList typedBoxes;   // boxes that also take a typed column name
    QStringList alsoRequired; // boxes after the first `required` that must be mapped too
};

// "数据导入": reads an Excel sheet or a DBF table, lets the user map its columns onto the instance's
// target boxes (double-click or drag from the column list; double-click on a box empties it) and
// stores the rows.
class TFormdatainput final : public WizardDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormdatainput)
public:
    TFormdatainput(ImportWizardSetup setup, QWidget *parent = nullptr);

    // The registration instance: the name table of grade number n.
    static ImportWizardSetup namesSetup(const QString &gradeNumber);

private:
    class TargetBox;

    void buildStep1();
    void buildStep2();
    void buildStep3();
    void next() override;
    void run() override; // import
    void SpeedButton1Click();
    void ListBox1DblClick();
    bool excel() const;

    ImportWizardSetup m_setup;
    QString m_path;
    std::optional<SourceTable> m_source; // a DBF table read when opened, a sheet at "下一步"
    bool m_sourceOpened = false;

    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QToolButton *SpeedButton1;
    QLineEdit *Edit1;
    QListWidget *ListBox1;
    QList<TargetBox *> m_boxes;
};
