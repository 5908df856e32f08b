#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class TFormdatainput;

// "导入成绩": a grade and a subject are chosen, the subject's score table is prepared and the import
// wizard brings scores produced outside the system into it; the ranks are counted after the import
// or on request.
class TFormDR final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDR)
public:
    explicit TFormDR(QWidget *parent = nullptr);

    void done(int result) override;

    const QString &KMID() const { return m_kmid; }

private:
    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxKMChange();
    void BitBtn2Click(); // the import wizard
    void BitBtn3Click(); // ranks
    void CheckATClick(); // CheckAT, "自动进行排名处理(A)"
    void clearSubject();
    bool requireChoice();

    QComboBox *ComboBoxNJ;
    QComboBox *ComboBoxKM;
    QCheckBox *CheckAT;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

    QString m_kmid;
};

// The score instance of the import wizard ("FormdataCJinput") into the score table "cj" + kmid of
// the connected grade: clear empties the table in the import's transaction, rank counts the ranks
// afterwards; *imported is set once an import is stored.
TFormdatainput *scoreImportWizard(const QString &kmid, bool clear, bool rank, bool *imported,
                                  QWidget *parent);

// The subjective-score instance of the import wizard ("FormZGFinput") into "cjzgf" + kmid of the
// connected grade.
TFormdatainput *subjectiveImportWizard(const QString &kmid, QWidget *parent);
