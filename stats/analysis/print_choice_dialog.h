#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class TFormKSJGFX;

// "打印属性设置": which count columns of the per-question grid are shown and printed, and the
// print of that grid.
class TFormPrint final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormPrint)
public:
    explicit TFormPrint(TFormKSJGFX *analysis);

private:
    // Shows the ticked count columns of the analysis window's grid and hides the others.
    void applyChoice();
    void BitBtn1Click();   // BitBtn1, "打印(P).."
    void BitBtn3Click();   // BitBtn3, "设置打印属性(S)"
    void CheckBox1Click(); // CheckBox1, "全选(A)"
    // The grid print's title line: grade, subject, the class (after separator), the date.
    QString title(const QString &classSeparator) const;

    TFormKSJGFX *m_analysis;
    std::array<QCheckBox *, 15> m_boxes{};
    QCheckBox *CheckBox1 = nullptr;
};
