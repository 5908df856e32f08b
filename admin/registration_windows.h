#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;
class RecordGridModel;

// What the two registration windows ("录入报名信息卡" and "报名信息处理") share for typing into the
// name table by hand: the toolbar "保存", "刷新", "增加", "删除", "取消", "编辑" (ToolButton1_1 ..
// ToolButton1_6) with the "清空" button after it, and the commands behind the buttons that work the
// same in both. Only "编辑" is enabled until editing starts; a row being typed is saved, or refused
// and kept, before the grid is left.
class NameGridTools final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NameGridTools)
public:
    // What each window does its own way.
    struct Hooks {
        std::function<void()> reload;  // the rows again after a save
        std::function<void()> refresh; // "刷新"
        std::function<void()> edit;    // "编辑": starts editing (setEditing(true)) when it may
        std::function<void()> clear;   // "清空"
    };

    NameGridTools(QTableView *grid, RecordGridModel *model, Hooks hooks, QObject *parent);

    // The toolbar, a child of parent; the "清空" button is named clearButtonName.
    QToolBar *buildToolBar(QWidget *parent, const QString &clearButtonName);

    // Whether the grid takes typing (the save button is enabled).
    bool editing() const;
    void setEditing(bool editing);
    // Saves the typed row; says why and keeps it when it is refused (false). Ends editing.
    bool save();
    // A row still being typed is saved (or refused, and then stays) before a tool works on the rows.
    bool settleTypedRow();
    // Before the window closes: false, with the window to stay open, when the typed row is refused.
    bool mayClose();

private:
    void add();
    void remove();
    void cancel();

    QTableView *m_grid;
    RecordGridModel *m_model;
    Hooks m_hooks;
    QList<QToolButton *> m_tools; // ToolButton1_1 .. ToolButton1_6
};
