#pragma once

#include "reader/card_counting.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "机器数卡": counts sheets with the reader up to a wanted number, optionally also up to a grand
// total. The counts stay in the boxes while the window is open and carry over between starts.
class TFormJQSK final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormJQSK)
public:
    explicit TFormJQSK(QWidget *parent = nullptr);

    // Replaces the pause between sheets, for tests.
    void setSleep(CardCounter::Sleep sleep) { m_sleep = std::move(sleep); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void CheckBox1Click(); // CheckBox1, "所需总数："
    void BitBtn1Click();   // BitBtn1, "开始读卡(S)"
    CountingBoxes boxes() const;
    void showBoxes(const CountingBoxes &boxes);

    QString m_omrDllName; // OmrDllName
    int m_omrSpeed = 1;   // OmrSpeed
    CardCounter::Sleep m_sleep;

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QCheckBox *CheckBox1;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
};
