/*
 * Makes controls through the named template, which passes the constructor arguments first and the
 * parent last, as Qt's widget constructors expect. The labelled variants build on the plain ones
 * and add the result to a form.
 */
#include "platform/ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace widgets {

QPushButton *button(QAnyStringView name, const QString &caption, QWidget *parent) {
    auto *b = named<QPushButton>(name, parent, caption);
    // Push buttons inside a QDialog are auto-default unless told otherwise.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(QAnyStringView name, const QString &caption, QWidget *parent) {
    return named<QCheckBox>(name, parent, caption);
}

QLineEdit *edit(QAnyStringView name, QWidget *parent, const QString &text) {
    return named<QLineEdit>(name, parent, text);
}

QComboBox *combo(QAnyStringView name, QWidget *parent) {
    return named<QComboBox>(name, parent);
}

QLineEdit *labelledEdit(QFormLayout *form, QAnyStringView name, const QString &caption, const QString &text) {
    // form->parentWidget() is null until the form is installed on a widget, so install it first to
    // give the field its parent at once.
    QLineEdit *field = edit(name, form->parentWidget(), text);
    form->addRow(caption, field);
    return field;
}

QComboBox *labelledCombo(QFormLayout *form, QAnyStringView name, const QString &caption) {
    QComboBox *field = combo(name, form->parentWidget());
    form->addRow(caption, field);
    return field;
}

} // namespace widgets
