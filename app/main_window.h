#pragma once

#include "app/driver_release.h"

#include <QMainWindow>
#include <QPixmap>

#include <optional>

class QAction;
class QLabel;

// The main window: a background picture under the menu and toolbar that open every working window,
// a status bar naming the publisher, and the orderly exit. Each working window is created on demand
// with this window as owner, shown modally and deleted when it closes.
class Tmain final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tmain)
public:
    explicit Tmain(QWidget *parent = nullptr);
    ~Tmain() override;

    // Shows the picture file as background. A file that cannot be loaded is reported (error icon) and
    // the current picture stays; returns false then.
    bool loadBackground(const QString &file);
    // The background shown now, and its file (empty for the built-in picture).
    QPixmap background() const { return m_background; }
    const QString &backgroundFile() const { return m_backgroundFile; }
    // The picture shown when no background is set or it cannot be loaded.
    static QPixmap builtinBackground();

    // The menu or toolbar command by its object name ("H1", "Q1", ...), or nullptr.
    QAction *command(const QString &name) const;

    // Replaces the reader-driver holder's calls that the exit uses (tests watch them through this).
    void setReaderDriverOps(ReaderDriverOps ops) { m_driverOps = std::move(ops); }

Q_SIGNALS:
    // The program is to end now, without the exit question: after starting the reader test program
    // and after a confirmed exit. The start-up connects it to the end of the event loop.
    void endRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildMenu();
    void buildToolBar();
    void bindCaptionShortcuts();
    void openWorkingWindow(const QString &menuItem);
    void chooseBackground();
    void startTestProgram();
    void startDemoProgram(const QString &menuItem);
    void showAbout();
    void writeHandOver(const QString &section);

    QLabel *m_image = nullptr;
    QPixmap m_background;
    QString m_backgroundFile;
    std::optional<ReaderDriverOps> m_driverOps;
};
