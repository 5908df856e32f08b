#pragma once

#include "admin/format_file.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

// "答题卡类型定义": shows one card type's format file, lets the user edit it or import another
// file in its place, and saves it under the card type's file name.
class TFormEditFormatFile : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormEditFormatFile)
public:
    // file: the card type's format file (inside "formatfile"); loaded when it exists.
    TFormEditFormatFile(QWidget *owner, const QString &typeId, const QString &typeName, const QString &file);

    void startEditing(); // SpeedButton1
    void save();         // SpeedButton2; raises AppError when the file cannot be written
    void importFile();   // BitBtn1
    void leave();        // Close_BitBtn: asks when there is something unsaved

    // Esc and the close box leave as "退出(&Q)" does, asking before unsaved edits are dropped.
    void reject() override;

private:
    void setEditing(bool editing);
    void loadOwnFile();

    QString m_file;
    formatfile::Text m_text;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label6;
    QPlainTextEdit *Memo1;
    QStatusBar *StatusBar1;
    QPushButton *SpeedButton1;
    QPushButton *BitBtn1;
    QPushButton *SpeedButton2;
    QPushButton *Close_BitBtn;
    QLineEdit *EditSL;
    QLineEdit *EditWS;
};
