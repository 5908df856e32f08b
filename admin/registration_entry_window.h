#pragma once

#include "admin/registration.h"

#include <QDialog>
#include <QList>

class NameGridTools;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class RecordGridModel;

// "录入报名信息卡": registers the examinees of one grade into its name table, from registration
// cards fed through the reader (first page) or by hand (second page).
class TBMLR final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBMLR)
public:
    explicit TBMLR(QWidget *parent = nullptr);
    ~TBMLR() override;

    void done(int result) override;

    // The grade number of the chosen grade ("1" for 01), empty when none is chosen.
    const QString &gradeNumber() const { return m_gradeNumber; }
    // Cards stored in the last reading run.
    int sessionCardCount() const { return m_sessionCardCount; }

private:
    class Events;

    void buildReadingPage(QWidget *page);
    void buildMaintenancePage(QWidget *page);

    void FormShow();
    void comboxinit();
    void ComboBox1Change();
    void Button1Click(); // Button1, "清除(C)..." or "全选(A)..."
    void Button2Click(); // Button2, "读卡(R)..."
    RegistrationItems items() const;
    void Tab2init();
    void pageChanged(int index);
    void ToolButton1_6Click(); // edit
    void BitBtn1Click();       // empty the table
    void gridFocusChanged(QWidget *old, QWidget *now);
    void reopenXmk();

    QString m_omrDllName;
    int m_omrSpeed = 1;
    QString m_gradeNumber;
    int m_sessionCardCount = 0;
    int m_lastPage = 0;

    QTabWidget *PageControl1;
    QComboBox *ComboBox1;
    QList<QCheckBox *> m_items; // CheckBox_xb, _mz, _zzmm, _kslb, _csny, _lxdh
    QPushButton *Button1;
    QPushButton *Button2;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    NameGridTools *m_tools; // the toolbar ToolBar1 over the grid
    QPushButton *BitBtn1;
    QTableView *DBGrid1;
    RecordGridModel *m_model;
};
