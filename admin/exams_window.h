#pragma once

#include "admin/exams.h"

#include <QDialog>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStatusBar;

// Deletes the exam name from store, its folder moved to the trash under a progress dialog titled
// "正在删除数据..." over parent, as the desktop's own file operation shows it; says "删除数据失败!"
// and returns false when the folder could not be deleted.
bool deleteExamShowingProgress(ExamStore &store, const QString &name, QWidget *parent);

// "考试管理": lists the exams and creates, activates, renames and deletes them.
class TFormKSGL : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormKSGL)
public:
    explicit TFormKSGL(QWidget *owner = nullptr);

    ExamStore &store() { return m_store; }

    // Rebuilds the list from ksgl.
    void Drawlistview();
    void SetActiveName(const QString &name);
    // Deletes the exam with its folder and merge-register rows; false when the folder could not
    // be deleted (after saying so).
    bool DeleteKSname(const QString &name, bool redraw);
    // Renames an exam and its folder; false (after any message) when it was not renamed.
    bool SetReName(const QString &oldName, const QString &newName);
    void SetStatusBarTXT(int index);

    // The commands of the buttons and the shortcut menu.
    void newExam();          // SB_NEW, N1: the new-exam window, modally
    void activateSelected(); // A1
    void deleteSelected();   // D1: asks first
    void renameSelected();   // N7: in-place editing of the selected caption
    void listClicked();      // status line and button states
    void listDoubleClicked();
    void prepareMenu(); // enables the shortcut menu's items for the selection

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidgetItem *selected() const;
    bool selectedIsActive() const;
    void itemEdited(QListWidgetItem *item);
    void setIconMode(bool large);

    ExamStore m_store;
    QListWidget *ListView1;
    QStatusBar *StatusBar1;
    QPushButton *SB_NEW;
    QPushButton *SB_active;
    QPushButton *SB_delete;
    QPushButton *SB_rename;
    QPushButton *BitBtn1;
    QMenu *PopupMenu1;
    QAction *N1, *E1, *A1, *D1, *N7, *N5, *N6;
    bool m_drawing = false;
};
