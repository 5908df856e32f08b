#pragma once

#include <QDialog>

class QGroupBox;
class QKeyEvent;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The frame the data wizards share: a coloured side panel, the steps one above the other, and the
// buttons "上一步" (BitBtn1), "下一步" (BitBtn2), the wizard's own action (BitBtn3) and "取消"
// (BitBtn4). "上一步" is enabled past the first step, "下一步" before the last, the action on the
// last only. Esc does not close a wizard.
class WizardDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WizardDialog)
protected:
    WizardDialog(const QString &objectName, const QString &title, const QString &actionCaption,
                 QWidget *parent);

    // A new step page named panelName, appended after the steps already there; widgets go into the
    // returned layout, whose parent widget is the page.
    QVBoxLayout *addStep(const QString &panelName);
    // A group box titled title added to the step's layout.
    static QGroupBox *addGroup(QVBoxLayout *step, const QString &title);

    int step() const;
    // Shows step index and sets the three buttons for it.
    void showStep(int index);

    // "下一步" on the current step: the wizard checks what it needs and moves on with showStep.
    virtual void next() = 0;
    // The wizard's action on the last step.
    virtual void run() = 0;

    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

private:
    void previous();

    QStackedWidget *m_steps;
};
