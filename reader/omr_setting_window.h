#pragma once

#include <QDialog>
#include <QList>

class QFrame;
class QRadioButton;

// "机型设置": the reader model and reading speed, stored in the one-row table OMRLX.
class Tomr final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tomr)
public:
    explicit Tomr(QWidget *parent = nullptr);

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void BLPanel();
    void BitBtn1Click(); // BitBtn1, "确定"

    QList<QRadioButton *> m_models; // RadioButton1 .. RadioButton6
    QList<QFrame *> m_panels;       // KVP, KVQ, KVS, KVSU, KVW, KVY
    QRadioButton *Hspeed;
    QRadioButton *Mspeed;
    QRadioButton *Lspeed;
};
