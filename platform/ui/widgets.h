#pragma once

#include <QAnyStringView>
#include <QString>

#include <utility>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Building a window's controls in one line each. Every control gets the object name the window
// gives its member ("BitBtn1" for BitBtn1), which is how tests and other windows find it.
namespace widgets {

// A W made with the given arguments followed by its parent, named name.
template <typename W, typename... Args> W *named(QAnyStringView name, QWidget *parent, Args &&...args) {
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name.toString());
    return w;
}

// A push button that is never its dialog's automatic default: Enter does not press a button the
// user did not choose.
QPushButton *button(QAnyStringView name, const QString &caption, QWidget *parent);
QCheckBox *checkBox(QAnyStringView name, const QString &caption, QWidget *parent);
QLineEdit *edit(QAnyStringView name, QWidget *parent, const QString &text = {});
QComboBox *combo(QAnyStringView name, QWidget *parent);

// An edit or combo in a new row of form beside its caption (whose buddy it is, so the caption's
// "&" shortcut focuses it); its parent is the widget the form lays out.
QLineEdit *labelledEdit(QFormLayout *form, QAnyStringView name, const QString &caption,
                        const QString &text = {});
QComboBox *labelledCombo(QFormLayout *form, QAnyStringView name, const QString &caption);

} // namespace widgets
