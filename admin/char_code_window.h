#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "汉字转区位码": shows the GB2312 area/position codes of the typed characters, so they can be
// looked up while registration cards are filled in, and logs the look-ups beside the program.
class TFormQWM : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormQWM)
public:
    explicit TFormQWM(QWidget *owner);

    // Button1 and Enter in Edit1: shows the codes of Edit1 in Edit2 and, with CheckBox1 ticked,
    // logs them. Text that is not all Chinese characters is refused and Edit2 keeps its text.
    void lookUp();
    // Button2: appends Edit1 and Edit2 to the log. Raises AppError when the file cannot be written.
    void save();
    // Button3: hands the log file to the desktop to open.
    void openLog();

private:
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *Button1;
    QPushButton *Button2;
    QCheckBox *CheckBox1;
    QPushButton *Button3;
};
