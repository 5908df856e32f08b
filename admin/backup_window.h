/*
 * Declares the dialog with one tab for each command; its constructor builds the widgets, and each
 * action button leads to one handler.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

// "数据备份、还原与压缩": backs up, restores and compacts the system database or a grade database of
// the active exam, one page each.
class TFormBF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormBF)
public:
    // These are tab indexes and must match the order of the buildPage calls in the constructor.
    enum PageIndex { BackupPage = 0, RestorePage = 1, CompactPage = 2 };

    // A page outside 0 to 2 is clamped to the nearest tab.
    explicit TFormBF(QWidget *owner = nullptr, int page = BackupPage);

    void FormShow();
    void BitBtn2Click(); // backup
    void BitBtn3Click(); // restore
    void BitBtn4Click(); // compaction

private:
    void buildPage(const QString &name, const QString &caption, const QString &group, QRadioButton *&system,
                   QRadioButton *&grade, QComboBox *&list, const QString &listName, QPushButton *&action,
                   const QString &actionName, const QString &actionCaption);

    QTabWidget *PageControl1 = nullptr;
    // Odd numbers choose the system database, even ones a grade: 1 and 2 for backup, 3 and 4 for
    // restore, 5 and 6 for compaction.
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QRadioButton *RadioButton6 = nullptr;
    QComboBox *ComboBoxNJ = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *CBys = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
};
