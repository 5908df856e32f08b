#pragma once

#include <QDialog>

class ExamStore;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// "新建考试": collects the name, date and person of a new exam and creates it.
class TFormNEW : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormNEW)
public:
    TFormNEW(ExamStore &store, QWidget *owner);

    // Button1: creates the exam from the fields; the window closes when it was created.
    void create();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ExamStore &m_store;
    QLineEdit *Edit1;
    QDateEdit *DateTimePicker1;
    QLineEdit *Edit2;
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;
};
