#pragma once

#include "platform/long_run.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

class QWidget;

// Holds a window while a StoppableRun works on the GUI thread, for the lifetime of this object:
// the held widgets (whatever starts other work) are disabled, and Esc or closing the window asks
// the run whether to stop instead of closing. When the user agreed to stop from the close button,
// the window closes once this object is gone, that is after the work has ended. The window's own
// close buttons call QWidget::close(), so they ask too while a run works.
class WindowRun final : public QObject {
public:
    WindowRun(QWidget *window, StoppableRun &run, QList<QWidget *> held);
    ~WindowRun() override;
    Q_DISABLE_COPY_MOVE(WindowRun)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    StoppableRun &m_run;
    QList<QPointer<QWidget>> m_held;
};

// A LongRun shown on a progress bar (and, when given, a label for the text) that the window
// already has. The bar is repainted at every step; input waits for the work to end.
class ProgressBarRun final : public LongRun {
public:
    explicit ProgressBarRun(QProgressBar *bar, QLabel *label = nullptr);

    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void setText(const QString &text) override;
    void show(const RunMessage &message) override;

private:
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_label;
};

// A LongRun shown as a window-modal progress dialog ("ProgressDialog") over its parent, with a
// Cancel button ("CancelButton") that ends the work at its next step; Esc in the dialog does the
// same. The button is no default, so Enter does not cancel. The dialog shows only once the work has
// run for ShowAfterMs, so quick work flashes no window. Boxes go through the prompt seam, with the
// dialog closed.
class ProgressDialogRun final : public LongRun {
public:
    static constexpr int ShowAfterMs = 500;
    // The wait before the dialog shows, ShowAfterMs unless a test sets another (0: at the work's
    // first step); returns the wait it replaces.
    static int setShowAfter(int ms);

    ProgressDialogRun(QWidget *parent, const QString &title, const QString &text);
    ~ProgressDialogRun() override;
    Q_DISABLE_COPY_MOVE(ProgressDialogRun)

    // Runs ask (a question through the prompt seam) with the dialog closed, so the question never
    // opens over it; the dialog comes back only when the work goes on for ShowAfterMs after the
    // answer. Returns ask's answer.
    bool askClosed(const std::function<bool()> &ask);

    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void setText(const QString &text) override;
    void show(const RunMessage &message) override;
    // Handles pending input, then answers whether Cancel was pressed.
    bool cancelRequested() override;

    QProgressDialog *dialog() const { return m_dialog; }

private:
    // Shows the dialog once the work has run long enough.
    void showWhenDue();

    QPointer<QProgressDialog> m_dialog; // owned; its parent may delete it first
    QElapsedTimer m_running;            // since the work started, or since the last question
    // Turns away the window's input until the dialog shows (then its modality does).
    std::unique_ptr<QObject> m_inputHold;
};
