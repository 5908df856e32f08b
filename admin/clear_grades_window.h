#pragma once

#include <QDialog>

class QListWidget;
class QProgressBar;
class QPushButton;

// "清除成绩库": empties the score databases of the chosen grades of the active exam.
class TFormQCCJ : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormQCCJ)
public:
    explicit TFormQCCJ(QWidget *owner = nullptr);

    void FormShow();
    void BitBtn2Click(); // select all
    void BitBtn3Click(); // clear

private:
    QListWidget *ListBox1 = nullptr;
    QProgressBar *GradProgress1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
};
