#pragma once

#include "admin/basic_info.h"

#include <QDialog>

class Dataset;
class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolBar;
class RecordGridModel;

// "基本信息": the exam-number elements and their order on the card, the answer-card types, the
// grades and the subjects, each page a grid with a toolbar (save, refresh, add, delete, cancel,
// edit). While it is open the four datasets check each row before it is posted.
class Tjbxx : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tjbxx)
public:
    enum Page { Elements = 0, CardTypes = 1, Grades = 2, Subjects = 3 };
    enum Button { Save = 0, Refresh, Add, Delete, Cancel, Edit };

    explicit Tjbxx(QWidget *owner = nullptr);
    ~Tjbxx() override;

    // Toolbar commands of a page.
    void editPage(Page page);
    bool savePage(Page page); // false when a row could not be posted (it stays pending)
    void refreshPage(Page page);
    void addRow(Page page);
    void deleteRow(Page page);
    void cancelPage(Page page);

    // The order lists.
    void defineSelected();   // SpeedButton1
    void undefineSelected(); // SpeedButton2
    void moveSelectedUp();   // SpeedButton3
    void moveSelectedDown(); // SpeedButton4
    void saveOrder();        // BitBtn3
    int KhTotal() const { return m_order.total(); }

    // BitBtn1: the format-file editor of the current card type.
    void openFormatEditor();

    QString CurFormatId, CurFormatName, CurFormatFile;

    QAction *toolButton(Page page, Button button) const { return m_pages[page].buttons[button]; }
    QTableView *grid(Page page) const { return m_pages[page].grid; }
    RecordGridModel *model(Page page) const { return m_pages[page].model; }

protected:
    void reject() override;

private:
    struct PageParts {
        Dataset *dataset = nullptr;
        QString sql;
        RecordGridModel *model = nullptr;
        QTableView *grid = nullptr;
        QToolBar *bar = nullptr;
        QList<QAction *> buttons;
        QString unsavedQuestion;
    };

    void setUpDatasets();
    QWidget *buildElementPage();
    QWidget *buildOrderBox(QWidget *page);
    QWidget *buildCardTypePage();
    QWidget *buildGradePage();
    QWidget *buildSubjectPage();
    void connectHandlers();
    QWidget *buildPage(Page page, const QString &gridName, const QString &barName, int firstButton);
    void openDatasets();
    bool postPending(Page page);
    void setEditing(Page page, bool editing);
    void leaveEditing();
    bool settlePendingPages(); // asks for each page in editing; false when a save failed
    void pageChanged(int index);
    void refreshLists();
    void recomputeTotal();
    int gridRow(Page page) const;
    QSqlDatabase sysdb() const;

    PageParts m_pages[4];
    basicinfo::ElementOrder m_order;
    QTabWidget *m_tabs;
    int m_currentPage = 0;
    QListWidget *ListBox1;
    QListWidget *ListBox2;
    QPushButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
    QLineEdit *Edit1;
    QRadioButton *RBL;
    QRadioButton *RBR;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6;
};
