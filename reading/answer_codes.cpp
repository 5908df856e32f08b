/*
 * Converts between the one-character codes for multiple-choice marks and the option letters they
 * stand for, and spreads a key's scores over the answer combinations. MarkCodeTable is the single
 * source for both directions and for the lookup index behind comboIndex. Combination numbers are
 * positions in AnswerComboNames, so the index and the score array depend on the order of that
 * list. Subset tests are done on bit masks of the letters A to E.
 */
#include "reading/answer_codes.h"

#include "data/tdm.h"

namespace {

// Bit of an option letter A..E, 0 for anything else.
int optionBit(QChar c) {
    const char16_t u = c.unicode();
    // A is 1, B 2, C 4, D 8 and E 16, so "ABD" has the mask 11.
    return (u >= u'A' && u <= u'E') ? 1 << (u - u'A') : 0;
}

int lettersMask(const QString &letters, bool *other = nullptr) {
    int mask = 0;
    bool foreign = false;
    for (QChar c : letters) {
        const int bit = optionBit(c);
        if (bit == 0)
            foreign = true;
        // Order and repeats vanish in the mask: "BA" and "ABA" both give 3.
        mask |= bit;
    }
    if (other)
        *other = foreign;
    return mask;
}

// comboIndex for every ASCII character, built once from the two tables.
struct CodeIndex {
    std::array<int, 128> index;
    CodeIndex() {
        // -1 marks characters that name no combination; comboIndex also returns it for anything
        // outside ASCII.
        index.fill(-1);
        const QStringList &names = AnswerComboNames();
        auto put = [&](QChar code, const QString &letters) {
            const int i = int(names.indexOf(letters));
            index[code.unicode()] = i;
            if (code >= QLatin1Char('A') && code <= QLatin1Char('Z'))
                index[code.toLower().unicode()] = i;
        };
        for (char c = 'A'; c <= 'E'; ++c)
            put(QLatin1Char(c), QString(QLatin1Char(c)));
        for (const MarkCode &row : MarkCodeTable()) {
            // "." stands for itself and is no combination, so its entry stays -1.
            if (row.code != QLatin1Char('.'))
                put(row.code, row.letters);
        }
    }
};

} // namespace

const std::array<MarkCode, 27> &MarkCodeTable() {
    static const std::array<MarkCode, 27> table = {{
        {QLatin1Char('F'), QStringLiteral("BC")},   {QLatin1Char('G'), QStringLiteral("ABC")},
        {QLatin1Char('H'), QStringLiteral("AB")},   {QLatin1Char('I'), QStringLiteral("AD")},
        {QLatin1Char('J'), QStringLiteral("BD")},   {QLatin1Char('K'), QStringLiteral("ABD")},
        {QLatin1Char('L'), QStringLiteral("CD")},   {QLatin1Char('M'), QStringLiteral("ACD")},
        {QLatin1Char('N'), QStringLiteral("BCD")},  {QLatin1Char('O'), QStringLiteral("ABCD")},
        {QLatin1Char('P'), QStringLiteral("AC")},   {QLatin1Char('Q'), QStringLiteral("AE")},
        {QLatin1Char('R'), QStringLiteral("BE")},   {QLatin1Char('S'), QStringLiteral("ABE")},
        {QLatin1Char('T'), QStringLiteral("CE")},   {QLatin1Char('U'), QStringLiteral("ACE")},
        {QLatin1Char('V'), QStringLiteral("BCE")},  {QLatin1Char('W'), QStringLiteral("ABCE")},
        {QLatin1Char('X'), QStringLiteral("DE")},   {QLatin1Char('Y'), QStringLiteral("ADE")},
        {QLatin1Char('Z'), QStringLiteral("BDE")},  {QLatin1Char('['), QStringLiteral("ABDE")},
        {QLatin1Char('\\'), QStringLiteral("CDE")}, {QLatin1Char(']'), QStringLiteral("ACDE")},
        {QLatin1Char('^'), QStringLiteral("BCDE")}, {QLatin1Char('_'), QStringLiteral("ABCDE")},
        {QLatin1Char('.'), QStringLiteral(".")},
    }};
    return table;
}

const QStringList &AnswerComboNames() {
    return Tdm::AnswerComboNames();
}

QString ExchangeStr(const QString &text) {
    QString out = text;
    for (const MarkCode &row : MarkCodeTable()) {
        // Each code is expanded once, at its first occurrence: "FAF" becomes "BCAF". The inserted
        // letters A to E are no codes themselves, so later rows cannot expand them again.
        const qsizetype at = out.indexOf(row.code);
        if (at >= 0)
            out.replace(at, 1, row.letters);
    }
    return out;
}

QString LettersToCode(const QString &letters) {
    for (const MarkCode &row : MarkCodeTable()) {
        // The match is exact, so the letters must be in table order: "AB" gives "H", while "BA"
        // and single letters come back unchanged.
        if (row.letters == letters)
            return QString(row.code);
    }
    return letters;
}

QChar upperCode(QChar code) {
    return (code >= QLatin1Char('a') && code <= QLatin1Char('z')) ? QChar(code.unicode() - 0x20) : code;
}

int comboIndex(QChar code) {
    static const CodeIndex table;
    const char16_t u = code.unicode();
    return u < 128 ? table.index[u] : -1;
}

QString keyKind(const QString &letters) {
    return letters.size() < 2 ? QStringLiteral("单选") : QStringLiteral("多选");
}

std::array<double, ComboCount> keyRowScores(const QString &letters, double df, double bff) {
    std::array<double, ComboCount> scores{};
    const QStringList &names = AnswerComboNames();
    if (letters.size() < 2) {
        // A single-letter key scores only its own combination; bff is not used, and a key missing
        // from the list leaves all scores at 0.
        const qsizetype exact = names.indexOf(letters);
        if (exact >= 0)
            scores[exact] = df;
        return scores;
    }
    bool foreign = false;
    const int key = lettersMask(letters, &foreign);
    for (int i = 0; i < ComboCount; ++i) {
        // For key "ABD" (11), "AB" (3) has no bit outside the key and gets bff, while "AC" (5) has
        // C outside it and stays 0. A key with a foreign character gives no combination df, so its
        // matching letters get bff as well.
        const int combo = lettersMask(names[i]);
        if (combo == key && !foreign)
            scores[i] = df;
        else if ((combo & ~key) == 0)
            scores[i] = bff;
    }
    return scores;
}
