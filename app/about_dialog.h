#pragma once

#include <QDialog>

// The About window: product name, version, publisher, a link to the publisher's web site and a
// legal notice. Fixed size, centred on its owner; "确定" closes it.
class TFormAbout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormAbout)
public:
    explicit TFormAbout(QWidget *parent = nullptr);

    static QString version() { return QStringLiteral("1.0.2004.2.8"); }
};
