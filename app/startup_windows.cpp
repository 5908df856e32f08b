#include "app/startup_windows.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/main_window.h"
#include "data/tdm.h"
#include "platform/prompt.h"
#include "platform/single_instance.h"
#include "platform/ui/application_setup.h"
#include "reader/driver_holder.h"

#include <QApplication>

#include <exception>

Startup::Startup() = default;
Startup::Startup(Startup &&) noexcept = default;
Startup &Startup::operator=(Startup &&) noexcept = default;
Startup::~Startup() = default;

Startup startTessarine(const QString &lockName) {
    const QString title = QStringLiteral("Tessarine2.8 For Windows");
    Startup s;
    s.lock = std::make_unique<SingleInstance>(lockName);
    if (!s.lock->acquired()) {
        Prompt::instance().message(title, QStringLiteral("Tessarine System already running!"),
                                   Prompt::Icon::Error, Prompt::Ok);
        s.lock.reset();
        s.result = Startup::Result::AlreadyRunning;
        return s;
    }
    // The name the desktop shows for the program (not appended to window captions, as a display
    // name would be).
    QCoreApplication::setApplicationName(title);

    s.mainWindow = std::make_unique<Tmain>();
    s.dm = std::make_unique<Tdm>();
    try {
        s.dm->openSystemDatabase();
    } catch (const std::exception &) {
        Prompt::instance().error(QStringLiteral("数据库链接失败,请检查数据库文件是否丢失或已被破坏！"));
        s.dm.reset();
        s.mainWindow.reset();
        s.result = Startup::Result::DatabaseFailed;
        return s;
    }
    s.driverHolder = std::make_unique<TFormCKOMR>();
    // Without a window manager (kiosk sessions, plain X servers) "maximized" means nothing, so the
    // window starts as large as the screen's free area either way.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        s.mainWindow->setGeometry(screen->availableGeometry());
    s.mainWindow->showMaximized();
    return s;
}

int runTessarine(int argc, char **argv) {
    return runApplication(argc, argv, [] {
        Startup s = startTessarine();
        if (!s.started())
            return s.result == Startup::Result::DatabaseFailed ? 1 : 2;
        QObject::connect(s.mainWindow.get(), &Tmain::endRequested, QCoreApplication::instance(),
                         [] { QCoreApplication::exit(0); });
        return QApplication::exec();
    });
}
