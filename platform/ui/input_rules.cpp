/*
 * Builds validators for text boxes and puts the same kind of check on grid cell editors, all
 * through matching, whose expression must fit the whole text.
 */
#include "platform/ui/input_rules.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace input {

QValidator *matching(const QString &pattern, QObject *parent) {
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

QValidator *digits(QObject *parent) {
    return matching(DigitsPattern, parent);
}

// Accepts "85.5", ".5" and empty text, but not "8.5.1".
QValidator *score(QObject *parent) {
    return matching(ScorePattern, parent);
}

PatternDelegate::PatternDelegate(const QString &pattern, QObject *parent)
    : QStyledItemDelegate(parent), m_pattern(pattern) {}

QWidget *PatternDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line edits get the validator, which is deleted with its editor; another editor, such as
    // the spin box Qt makes for a number, is returned without it.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setValidator(matching(m_pattern, line));
    return editor;
}

} // namespace input
