#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>

// The answer codes a card delivers, one character per question:
//   "A" to "E"   one option marked;
//   0x40 + mask  a combination of two or more options (mask A 1, B 2, C 4, D 8, E 16), except that
//                AB is "H" and AC is "P" because their plain values are the letters C and E;
//   "_"          all five options;  "." nothing marked;  ">" unreadable.
// Scoring matches codes without regard to letter case (ASCII a-z only); any other character is no
// code and earns nothing.

// One row of the code table: a combination code and its option letters.
struct MarkCode {
    QChar code;
    QString letters;
};

// The 27 combination codes and their letters, in the order ExchangeStr replaces them. "A" to "E"
// are not in it: they stand for themselves.
const std::array<MarkCode, 27> &MarkCodeTable();

// The 31 answer combinations, in the order of the combination columns of an answer key.
const QStringList &AnswerComboNames();

// Number of answer combinations (and combination columns of a key row).
inline constexpr int ComboCount = 31;

// Codes to letters: for each row of MarkCodeTable in table order, the first occurrence of the
// row's code is replaced by its letters. Given one code: a table code gives its letters, "."
// stays ".", and "A" to "E" or any other character come back unchanged. Case-sensitive.
QString ExchangeStr(const QString &text);

// Letters back to their code by exact, case-sensitive match of the whole letter string against the
// table; text that matches no row comes back unchanged ("A" stays "A").
QString LettersToCode(const QString &letters);

// The code with ASCII lower-case letters raised to upper case; every other character unchanged.
QChar upperCode(QChar code);

// Index in AnswerComboNames of the combination a code stands for, ignoring letter case; -1 for
// ".", ">" and every character that is no code.
int comboIndex(QChar code);

// "单选" when the key letters hold at most one character, else "多选".
QString keyKind(const QString &letters);

// Scores of the 31 combination columns of a key row whose key letters are letters, with full mark
// df and partial mark bff. Fewer than two characters: the combination named exactly by the letters
// gets df, all others 0 (so "." and ">" give 0 everywhere). Two or more: the combination equal to
// the letters gets df, every combination all of whose letters occur in the key gets bff, any
// combination holding a letter outside the key 0.
std::array<double, ComboCount> keyRowScores(const QString &letters, double df, double bff);
