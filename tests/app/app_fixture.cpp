/*
 * Creates the main window on the first window() call and returns the same one afterwards; settings
 * and pictures it reads at creation must be written before that call.
 */
#include "app_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

Tmain &ShellTest::window() {
    if (!main) {
        main = std::make_unique<Tmain>();
        // Attached before show(), so a request emitted while showing is counted too.
        ended = std::make_unique<QSignalSpy>(main.get(), &Tmain::endRequested);
        main->show();
    }
    return *main;
}

QString ShellTest::writePicture(const QString &relative, QSize size) const {
    const QString path = home.path(relative);
    // QImage::save creates no missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

void ShellTest::writeBackgroundIni(const QByteArray &content) const {
    QFile f(home.config() + QStringLiteral("background.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
