#pragma once

#include <QDialog>
#include <QList>

class NameGridTools;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class RecordGridModel;

// "报名信息处理": looks after the name table of one grade once it is filled: finds examinees by exam
// number, pattern, range or name, prints the list, edits rows by hand and opens the bulk character
// edit and the export and import wizards, which all work on the rows this window shows.
class Tbmcl final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tbmcl)
public:
    explicit Tbmcl(QWidget *parent = nullptr);
    ~Tbmcl() override;

    void done(int result) override;

    // The grade number of the chosen grade ("1" for 01), empty when none is chosen.
    const QString &gradeNumber() const { return m_gradeNumber; }
    QString gradeName() const;
    QTableView *grid() const { return DBGridEh1; }

protected:
    // Esc does not close this window: a search box or the grid may be in use.

private:
    void buildSearchBox(QWidget *box);
    void buildButtons(class QBoxLayout *layout);

    void comboxinit();
    void ComboBox1Change();
    void chooseMode(int mode);
    void BitBtn1Click(); // search
    void searchByName();
    void searchByExamNumber();
    void searchByRange();
    // Opens a search result; an empty one puts the previous query back and says so.
    void openResult(const QString &sql, const QVariantList &values);
    void Button1Click();       // print
    void ToolButton1_2Click(); // refresh
    void ToolButton1_6Click(); // edit
    void BitBtn4Click();       // empty the table
    bool requireGrade();
    void Button3Click(); // bulk edit
    void BitBtn2Click(); // import
    void BitBtn3Click(); // export
    void showRowCount();
    void reopenXmk();

    QString m_gradeNumber;

    QComboBox *ComboBox1;
    QList<QRadioButton *> m_modes; // RadioButton1 .. RadioButton3
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QPushButton *BitBtn1;
    QTableView *DBGridEh1;
    RecordGridModel *m_model;
    NameGridTools *m_tools; // the toolbar ToolBar1 over the grid
    QLabel *m_rowCount;     // panel 0 of StatusBar1
};
