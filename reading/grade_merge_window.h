#pragma once

#include "reading/grade_merge.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QListWidget;
class QProgressBar;

// "成绩合成": merges the chosen subjects of a grade into the grade's total table zcj.
class TFormCJHC final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCJHC)
public:
    explicit TFormCJHC(QWidget *parent = nullptr);

    void done(int result) override;

    const QVector<Tkmsz> &subjects() const { return m_subjects; }

private:
    void FormShow();
    void ComboBox1Change();
    void BitBtn2Click(); // BitBtn2, "合成(H)"

    QComboBox *ComboBox1;
    QListWidget *CheckListBox1;
    QProgressBar *GradProgress1;
    QVector<Tkmsz> m_subjects;
};
