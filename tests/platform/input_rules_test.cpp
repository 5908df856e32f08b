/*
 * Tries the digit and score validators on one table of typed texts, then checks that an editor
 * made by the pattern delegate carries a validator that refuses a letter. The tests ask only
 * whether a text is Acceptable, so Intermediate and Invalid both count as a refusal.
 */
#include "platform/ui/input_rules.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct InputCase {
    const char *text;
    bool digits;
    bool score;
};

TEST(InputRules, DigitsAndScoresAcceptOnlyWhatTheyShould) {
    QObject owner;
    QValidator *digits = input::digits(&owner);
    QValidator *score = input::score(&owner);
    const InputCase cases[] = {
        {"", true, true},        {"0123", true, true}, {"12.5", false, true}, {".5", false, true},
        {"1.2.3", false, false}, {"1a", false, false}, {"-3", false, false},  {"1 2", false, false},
    };
    for (const InputCase &c : cases) {
        // validate takes the text and position by non-const reference, so each case needs named
        // variables of its own.
        QString text = QString::fromLatin1(c.text);
        int pos = 0;
        EXPECT_EQ(digits->validate(text, pos) == QValidator::Acceptable, c.digits) << c.text;
        EXPECT_EQ(score->validate(text, pos) == QValidator::Acceptable, c.score) << c.text;
    }
}

TEST(InputRules, GridCellEditorsGetThePattern) {
    QWidget parent;
    QStandardItemModel model(1, 1);
    input::PatternDelegate delegate(input::DigitsPattern, nullptr);
    // Declared after parent, the editor is destroyed first and leaves the parent's child list, so
    // it is not deleted twice.
    std::unique_ptr<QWidget> editor(
        delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->validator(), nullptr);
    QString pasted = QStringLiteral("12x");
    int pos = 0;
    EXPECT_NE(line->validator()->validate(pasted, pos), QValidator::Acceptable);
}

} // namespace
