/*
 * Turns reader codes into readable option letters by searching one fixed table, character by
 * character for a whole card string.
 */
#include "readertest/kv_codes.h"

#include <array>
#include <utility>

namespace kvcodes {

namespace {

constexpr std::array<std::pair<char, const char *>, 27> table{{
    {'F', "-BC-"},   {'G', "-ABC-"},   {'H', "-AB-"},  {'I', "-AD-"},   {'J', "-BD-"},   {'K', "-ABD-"},
    {'L', "-CD-"},   {'M', "-ACD-"},   {'N', "-BCD-"}, {'O', "-ABCD-"}, {'P', "-AC-"},   {'Q', "-AE-"},
    {'R', "-BE-"},   {'S', "-ABE-"},   {'T', "-CE-"},  {'U', "-ACE-"},  {'V', "-BCE-"},  {'W', "-ABCE-"},
    {'X', "-DE-"},   {'Y', "-ADE-"},   {'Z', "-BDE-"}, {'[', "-ABDE-"}, {'\\', "-CDE-"}, {']', "-ACDE-"},
    {'^', "-BCDE-"}, {'+', "-ABCDE-"}, {'.', "."},
}};

} // namespace

QString ExchangeStr(QChar code) {
    for (const auto &[c, shown] : table) {
        if (code == QLatin1Char(c))
            return QString::fromLatin1(shown);
    }
    return QString(code);
}

// The pieces are joined without a separator: "FA+" becomes "-BC-A-ABCDE-", the A not being in the
// table.
QString convertCardString(const QByteArray &card) {
    QString out;
    for (char c : card)
        out += ExchangeStr(QChar::fromLatin1(c));
    return out;
}

} // namespace kvcodes
