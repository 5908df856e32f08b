#pragma once

#include "data/data_functions.h"
#include "reader/card_fields.h"
#include "reader/omr_setting.h"
#include "reading/marking_intake.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QFrame;
class QKeyEvent;
class StoppableReaderEvents;
class ScoreGridModel;

// "机读阅卷": choose grade and subject, read answer cards into the subject's score table, score and
// rank it, and delete stored rows.
class TFormyj final : public QDialog, private MarkingEvents {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormyj)
public:
    explicit TFormyj(QWidget *parent = nullptr);
    ~TFormyj() override;

    void done(int result) override;

    // The subject chosen and accepted for marking, if any.
    const std::optional<MarkingSubject> &subject() const { return m_subject; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildOptionsPage(QWidget *page);
    void buildGridPage(QWidget *page);
    void buildDeletePanel(QWidget *page);
    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxKMChange();
    void BitBtn2Click();      // BitBtn2, "读卡(R).."
    void BitBtn3Click();      // BitBtn3, "判分(P).."
    void SpeedButton1Click(); // SpeedButton1, "执行删除(E)"
    void pageChanging(int index);
    QString pageRefusal() const;
    MarkingOptions options() const;
    void openGrid();
    void showTableRows();
    void deleteCurrentRow();
    // Shows what the window holds back of the cards stored in a run (the exam number, the
    // counters, the grid's new rows, the grid scrolled to its last row with tracking on); with
    // paint, paints it now: the grid with tracking on, the boxes alone without.
    void showHeldBack(bool paint);
    // Moves the grid's current cell one row down, keeping its column.
    void moveToNextGridRow();

    // MarkingEvents: the intake's boxes and question go through the prompt seam.
    void message(const QString &title, const QString &text, Icon icon) override;
    Answer askOverwrite(const QString &text) override;
    void examNumberRead(const QString &kh) override;
    void rowStored(qint64 rowid, qint64 replacedRowid) override;
    void cardStored(int sessionCards, int tableRows) override;
    bool showsWhileFeeding() const override { return !m_heldBack.isEmpty(); }
    void cardRequested() override;

    QTabWidget *PageControl1;
    QComboBox *ComboBoxNJ, *ComboBoxKM;
    QCheckBox *Checkjcsz, *Checkjcbj, *Checkjcsxh, *CheckBox1, *CheckBoxGZDK, *Checkpdnj, *checkpdkm, *CBqk,
        *CheckXMK;
    QLineEdit *EditSZ, *EditBJ, *editBEGIN, *EditEND;
    QFrame *positionPanel;
    QList<QCheckBox *> m_positionBoxes; // bsSkinCheckRadioBox1 .. 15
    QList<QLineEdit *> m_positionEdits; // suiEdit1 .. 15
    QTableView *DBGrid1;
    ScoreGridModel *m_model = nullptr;
    QLineEdit *EditKH, *Editbcdk, *Editdkzs;
    QPushButton *BitBtn2, *BitBtn3, *Button1;
    QLabel *Label8;
    QFrame *P;
    QRadioButton *R1, *R2, *R3, *R4;
    QLineEdit *E1, *E2, *E3;

    QVector<TElement> m_elements;
    ReaderSetting m_reader;
    std::optional<GradeRef> m_grade; // the chosen grade
    std::optional<MarkingSubject> m_subject;
    int m_page = 0;
    StoppableReaderEvents *m_run = nullptr; // the run in progress
    QString m_gridTable;                    // the score table the grid shows
    bool m_gridBehind = false;              // cards were stored in this run that the grid has not taken
    // What a run's cards change on screen, held back from the card's storing until the reader feeds
    // the next card, so that the window paints in the reader's time rather than between cards.
    struct HeldBack {
        std::optional<QString> examNumber;
        int sessionCards = -1;
        int tableRows = -1;
        QList<qint64> newRows; // rowids the grid is to append
        bool isEmpty() const { return !examNumber && sessionCards < 0 && newRows.isEmpty(); }
    };
    HeldBack m_heldBack;
    // Since the held-back cards were last shown; invalid before a run's first card.
    QElapsedTimer m_shown;
};
