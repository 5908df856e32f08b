#pragma once

#include "admin/bulk_edit.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "修改字符处理": changes one column of every row the registration processing window shows, in one
// of four ways, in one pass.
class TFormzfxg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormzfxg)
public:
    explicit TFormzfxg(QWidget *parent = nullptr);

    // The grade name shown in Edit1, set by the opener.
    void setGradeName(const QString &name);

protected:
    // Esc does not close this dialog.

private:
    void chooseMode(int mode);
    void Button1Click(); // Button1, "执行修改(S)"
    // The edit the boxes describe, or a message saying what is missing.
    std::optional<BulkEdit> gather();

    QLineEdit *Edit1;
    QComboBox *CBzd;
    QList<QRadioButton *> m_modes; // in mode order: RadioButton1, RadioButton2, RadioButton3, RadioButton4
    QList<QList<QLineEdit *>> m_boxes; // each mode's boxes, in the order Enter moves through them
    QPushButton *Button1;
    QProgressBar *ProgressBar1;
};
