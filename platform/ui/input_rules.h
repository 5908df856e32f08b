#pragma once

#include <QRegularExpression>
#include <QStyledItemDelegate>

class QValidator;

// What text boxes and grid cells accept. Validators also cover pasted text.
namespace input {

QValidator *matching(const QString &pattern, QObject *parent);
// Digits only: exam numbers, counts, codes.
QValidator *digits(QObject *parent);
// Digits with at most one decimal point: scores.
QValidator *score(QObject *parent);

// A grid delegate whose cell editors accept only what the pattern allows.
class PatternDelegate final : public QStyledItemDelegate {
public:
    PatternDelegate(const QString &pattern, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    QString m_pattern;
};

inline const QString DigitsPattern = QStringLiteral("[0-9]*");
inline const QString ScorePattern = QStringLiteral("[0-9]*\\.?[0-9]*");

} // namespace input
