#pragma once

#include <QString>

#include <memory>

class SingleInstance;
class TFormCKOMR;
class Tdm;
class Tmain;

// The name of the lock that lets only one copy of the main program run.
inline const QString kInstanceLockName = QStringLiteral("irgendwaseinmaliges");

// What the start-up made. Members are destroyed in reverse order, so the lock outlives the rest.
struct Startup {
    enum class Result { Started, AlreadyRunning, DatabaseFailed };

    Result result = Result::Started;
    std::unique_ptr<SingleInstance> lock;
    std::unique_ptr<Tmain> mainWindow;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TFormCKOMR> driverHolder;

    Startup();
    Startup(Startup &&) noexcept;
    Startup &operator=(Startup &&) noexcept;
    ~Startup();

    bool started() const { return result == Result::Started; }
};

// Everything the program does before its event loop, in an existing QApplication with a prompt
// installed: takes the single-instance lock (refusing a second copy with a message), names the
// application, creates the main window, the data module (which opens the system database; a failure
// is reported and nothing is shown) and the reader-driver holder, and shows the main window maximized.
Startup startTessarine(const QString &lockName = kInstanceLockName);

// The main program: the application object (Fusion style, Qt's Chinese translations, the dialogs'
// keyboard rules), the real prompt, start-up and event loop.
// Returns the program's exit code: 0 after a normal end, 1 when the system database failed,
// 2 when another copy runs.
int runTessarine(int argc, char **argv);
