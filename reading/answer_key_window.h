#pragma once

#include "reading/answer_key.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlTableModel;
class QTabWidget;
class QTableView;

// "标准答案录入": a subject's answer key in three steps. Page " 常规设置 " chooses grade, subject and
// card type; page " 分数设置 " saves the question split and the score of each question range; page
// " 录入答案 " shows the key of paper A or B, plainly or with every combination score (editable),
// and reads a key card.
class Tbzda final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tbzda)
public:
    explicit Tbzda(QWidget *parent = nullptr);
    ~Tbzda() override;

    // What the read button asks of the reading loop: read one key card of this card format with
    // the reader library named omrDllName and hand its record to insertdaandbff().
    struct KeyCardRead {
        QString omrDllName;
        QString formatName; // the card type's format name (WJPath)
        QString formatFile; // program folder + "formatfile/" + format name + ".txt"
    };
    using KeyCardReader = std::function<void(Tbzda &window, const KeyCardRead &read)>;
    // Replaces the reading of one key card (tests install their own); an empty reader restores
    // the reading loop over the reader the setting names.
    static void setKeyCardReader(KeyCardReader reader);

    // The record handler of a key card: writes the key of the card's paper (paper A while
    // "A、B卷答案相同" is ticked) and shows it. False when nothing was written.
    bool insertdaandbff(const QString &record);

    const QString &curKmid() const { return m_curKmid; }
    double objectiveSum() const { return m_total.value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPage1(QWidget *page);
    void buildPage2(QWidget *page);
    void buildPage3(QWidget *page);
    void fillLists();

    void gradeChanged();
    void subjectChanged();
    void cardTypeChanged();
    void subSubjectChanged();
    void saveSplit();
    void saveRange();
    void readKeyCard();
    void pageChanged(int index);
    void showKey();
    void papersEqualClicked();
    void startCalculator();

    QString subjectName() const;
    bool multiSubject() const;
    QSqlDatabase gradedb() const;

    QTabWidget *PageControl1;
    QComboBox *ComboBox1, *ComboBoxkm, *ComboBoxkp, *ComboBoxduoke, *ComboBox2;
    QLineEdit *Editdx, *Editkgzf, *Editzgzf, *Edit5, *Edit6, *Edit7, *Edit8, *Editzgf;
    QLabel *duokelable, *Labelzgf;
    QCheckBox *CheckBox2, *CheckBox1, *CBdaxt;
    QRadioButton *A, *B, *C, *D;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5;
    QTableView *DBGridEh1;
    QSqlTableModel *m_grid = nullptr;

    QString m_curKmid, m_curDxKmid, m_omrDllName, m_cardFormatName;
    bool m_cardSixDigit = false; // the card type has the six-digit subjective field
    bool m_cardHasQk = false;
    bool m_cardHasTF6 = false; // six-digit field on a multi-subject card
    ObjectiveTotal m_total;
    int m_page = 0;
};
