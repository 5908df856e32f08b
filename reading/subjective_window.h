#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class DatasetModel;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;
class ZgfColumnModel;

// "主观分登录": subjective scores of one subject of one grade, read from score cards into the
// subject's subjective table and merged into its score table, or typed straight into the score
// table.
class TFormZGFDL final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormZGFDL)
public:
    explicit TFormZGFDL(QWidget *parent = nullptr);

    void done(int result) override;

    const QString &KMID() const { return m_kmid; }
    int KhTotal() const { return m_khTotal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildOptionsPage();
    QWidget *buildCardsPage();
    QWidget *buildTypingPage();
    void FormShow();
    void ComboBoxNJChange();
    void ComboBoxKMChange();
    void PageChanged(int index);
    void BitBtn2Click(); // read cards
    void BitBtn3Click(); // merge
    void clearSubject();
    void showCount();

    // Card page.
    void reopenCards();
    void setCardEditing(bool editing);
    void ToolButton1Click(); // ToolButton1, "保存"
    void ToolButton3Click(); // ToolButton3, "删除"
    void ToolButton7Click(); // import
    void ToolButton8Click(); // ToolButton8, "清除"

    // Typing page.
    void reopenScores();
    void setScoreEditing(bool editing);
    void showAllClicked();
    void showClassClicked();
    void SpeedButton1Click();  // SpeedButton1, "显示"
    void ToolButton1_1Click(); // ToolButton1_1, "保存"
    void ToolButton1_4Click(); // ToolButton1_4, "删除"

    QTabWidget *PageControl1;
    QComboBox *ComboBoxNJ;
    QComboBox *ComboBoxKM;
    QTableView *DBGridEhDLK;
    QTableView *DBGridEh1;
    ZgfColumnModel *m_cardModel;
    ZgfColumnModel *m_scoreModel;
    QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton7,
        *ToolButton8;
    QToolButton *ToolButton1_1, *ToolButton1_2, *ToolButton1_4, *ToolButton1_5, *ToolButton1_6;
    QLineEdit *Edit1;           // rows of the subjective table
    QLineEdit *Edit2;           // class code
    QLineEdit *Edit3;           // B value
    QRadioButton *RadioButton1; // "全部"
    QRadioButton *RadioButton2; // "班级"
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

    QString m_kmid;
    QString m_omrDllName;
    int m_speed = 1;
    int m_khTotal = 0;
    int m_page = 0;
    std::optional<QString> m_classFilter; // the class the typing page shows, none for all
};
