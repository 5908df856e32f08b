/*
 * Pins down how one-character mark codes map to option letters and how a key's letters become
 * marks for the 31 possible combinations. The table below is the reference: both directions of the
 * conversion and the library's own table are compared with it. AnswerComboNames() supplies the
 * common order, so comboIndex() and the columns of keyRowScores() must agree with it position by
 * position. Single options are missing from the table because they are their own code.
 */
#include "reading/answer_codes.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CodeCase {
    const char *code;
    const char *letters;
};

// Every row of the code table, in table order.
const CodeCase kTable[] = {
    {"F", "BC"},   {"G", "ABC"},  {"H", "AB"},   {"I", "AD"},   {"J", "BD"},    {"K", "ABD"}, {"L", "CD"},
    {"M", "ACD"},  {"N", "BCD"},  {"O", "ABCD"}, {"P", "AC"},   {"Q", "AE"},    {"R", "BE"},  {"S", "ABE"},
    {"T", "CE"},   {"U", "ACE"},  {"V", "BCE"},  {"W", "ABCE"}, {"X", "DE"},    {"Y", "ADE"}, {"Z", "BDE"},
    {"[", "ABDE"}, {"\\", "CDE"}, {"]", "ACDE"}, {"^", "BCDE"}, {"_", "ABCDE"}, {".", "."},
};

class CodeTableRow : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTableRow, CodeToLettersAndBack) {
    const QString code = QString::fromUtf8(GetParam().code);
    const QString letters = QString::fromUtf8(GetParam().letters);
    EXPECT_EQ(ExchangeStr(code), letters);
    EXPECT_EQ(LettersToCode(letters), code);
    // The dot for a blank mark converts to itself but is no combination, so it has no index to
    // look up.
    if (code != QLatin1String(".")) {
        EXPECT_EQ(AnswerComboNames().value(comboIndex(code.front())), letters);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodes, CodeTableRow, ::testing::ValuesIn(kTable),
                         [](const ::testing::TestParamInfo<CodeCase> &testCase) {
                             // Test names may hold just letters, digits and underscores and must
                             // be unique. The row number makes them unique, and the letters are
                             // used because codes such as "[" are not allowed; the dot is spelled
                             // as "blank".
                             return "row" + std::to_string(testCase.index + 1) + "_" +
                                    std::string(testCase.param.letters[0] == '.' ? "blank"
                                                                                 : testCase.param.letters);
                         });

// The order is compared as well as the contents, because the table is worked through row by row
// when codes are replaced.
TEST(MarkCodeTable, RowsInReplacementOrder) {
    const auto &table = MarkCodeTable();
    ASSERT_EQ(table.size(), std::size(kTable));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(QString(table[i].code), QString::fromUtf8(kTable[i].code)) << i;
        EXPECT_EQ(table[i].letters, QString::fromUtf8(kTable[i].letters)) << i;
    }
}

// A combination's code is 0x40 + its option mask, except AB and AC whose plain values are the
// letters C and E.
TEST(MarkCodeTable, CodesFollowTheOptionMask) {
    for (const MarkCode &row : MarkCodeTable()) {
        if (row.code == QLatin1Char('.'))
            continue;
        int mask = 0;
        for (QChar c : row.letters)
            mask |= 1 << (c.unicode() - 'A');
        // Bit 0 is A and bit 4 is E. BC gives 2 + 4 = 6, so 0x46, which is F. AB would give 3 and
        // thus the letter C, and AC 5 and thus E, both taken by single options. They use H and P
        // instead, the places 0x48 and 0x50 of the masks for D alone and E alone, which stand free
        // because those options keep their own letters.
        const char16_t expected = mask == 3 ? u'H' : mask == 5 ? u'P' : char16_t(0x40 + mask);
        EXPECT_EQ(row.code.unicode(), expected) << row.letters.toStdString();
    }
}

// The order goes by the number of options but is not alphabetical inside a group: ADE comes before
// ABD, and BDE before BCE. Sorting the list would move marks into the wrong columns.
TEST(AnswerComboNames, ThirtyOneCombinationsInKeyColumnOrder) {
    const QStringList expected = {u"A"_s,    u"B"_s,    u"C"_s,    u"D"_s,   u"E"_s,    u"AB"_s,   u"AC"_s,
                                  u"AD"_s,   u"AE"_s,   u"BC"_s,   u"BD"_s,  u"BE"_s,   u"CD"_s,   u"CE"_s,
                                  u"DE"_s,   u"ABC"_s,  u"ACD"_s,  u"ADE"_s, u"ABD"_s,  u"ABE"_s,  u"ACE"_s,
                                  u"BCD"_s,  u"BDE"_s,  u"BCE"_s,  u"CDE"_s, u"ABCD"_s, u"ABCE"_s, u"ABDE"_s,
                                  u"ACDE"_s, u"BCDE"_s, u"ABCDE"_s};
    EXPECT_EQ(AnswerComboNames(), expected);
}

// Each of the 31 codes names exactly one combination, and every combination has a code.
TEST(ComboIndex, EveryCodeNamesOneCombinationIgnoringCase) {
    // These are the characters 0x41 to 0x5F without a gap, 26 letters and five signs. Thirty-one
    // different indexes in the set mean that no two codes share a combination.
    const QString codes = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_");
    QSet<int> seen;
    for (QChar c : codes) {
        const int i = comboIndex(c);
        ASSERT_GE(i, 0) << c.toLatin1();
        seen.insert(i);
        if (c.isLetter()) {
            EXPECT_EQ(comboIndex(c.toLower()), i) << c.toLatin1();
        }
    }
    EXPECT_EQ(seen.size(), ComboCount);
    // The signs from "{" to "~" lie 0x20 above the codes from "[" to "^", as small letters do
    // above capitals. They must not be folded onto those codes, so ignoring case is limited to
    // letters. "@" would stand for an empty mask and is no code either.
    for (const char *none : {".", ">", " ", "0", "9", "{", "|", "}", "~", "@", "`", "\xc3\xa9"})
        EXPECT_EQ(comboIndex(QString::fromUtf8(none).front()), -1) << none;
}

// A small "f" stays as it is here, although comboIndex() would accept it: this conversion depends
// on case.
TEST(ExchangeStr, SinglesAndOtherCharactersComeBackUnchanged) {
    for (const char *same : {"A", "B", "C", "D", "E", ">", " ", "1", "f", ""})
        EXPECT_EQ(ExchangeStr(QString::fromLatin1(same)), QString::fromLatin1(same)) << same;
}

// In "FF" the first F opens to BC and the second one stays. Different codes in one string are each
// replaced, so "KF" becomes ABD followed by BC. Replacement text consists of the letters A to E,
// none of which is a table code, so it is not replaced again.
TEST(ExchangeStr, ReplacesOnlyTheFirstOccurrenceOfEachCode) {
    EXPECT_EQ(ExchangeStr(QStringLiteral("FF")), QStringLiteral("BCF"));
    EXPECT_EQ(ExchangeStr(QStringLiteral("KF")), QStringLiteral("ABDBC"));
}

// The whole string has to match a table row. Letters in another order, as in "BA", or with
// something added come back unchanged.
TEST(LettersToCode, OnlyExactCaseSensitiveMatches) {
    for (const char *same : {"A", "E", "ab", "BA", "ABCDEF", ">", ""})
        EXPECT_EQ(LettersToCode(QString::fromLatin1(same)), QString::fromLatin1(same)) << same;
}

TEST(UpperCode, RaisesOnlyAsciiLetters) {
    EXPECT_EQ(upperCode(QLatin1Char('k')), QLatin1Char('K'));
    EXPECT_EQ(upperCode(QLatin1Char('K')), QLatin1Char('K'));
    EXPECT_EQ(upperCode(QLatin1Char('{')), QLatin1Char('{'));
    EXPECT_EQ(upperCode(QLatin1Char('.')), QLatin1Char('.'));
}

// A key with its full mark df and partial mark bff, and the columns expected to differ from zero.
struct RowCase {
    const char *name;
    const char *letters;
    double df, bff;
    std::map<std::string, double> nonZero; // every other column 0
    const char *kind;
};

class KeyRowRule : public ::testing::TestWithParam<RowCase> {};

// The key's own combination earns df, each smaller combination made purely of its letters earns
// bff, and one that contains a wrong option earns 0. For ABD with 3 and 1, AB gets 1 but ABC gets
// 0. Comparing all 31 columns also catches marks in places where none belong.
TEST_P(KeyRowRule, FillsTheCombinationColumns) {
    const RowCase &c = GetParam();
    const auto scores = keyRowScores(QString::fromLatin1(c.letters), c.df, c.bff);
    for (int i = 0; i < ComboCount; ++i) {
        const std::string name = AnswerComboNames()[i].toStdString();
        const auto it = c.nonZero.find(name);
        EXPECT_DOUBLE_EQ(scores[i], it == c.nonZero.end() ? 0.0 : it->second) << name;
    }
    // The kind depends on the number of letters: two or more give 多选, while a single letter, a
    // blank and an unreadable mark all count as 单选.
    EXPECT_EQ(keyKind(QString::fromLatin1(c.letters)), QString::fromUtf8(c.kind));
}

const RowCase kRows[] = {
    {"single_C", "C", 2, 1, {{"C", 2}}, "单选"},
    {"blank", ".", 2, 1, {}, "单选"},
    {"unreadable", ">", 2, 1, {}, "单选"},
    {"no_code", "1", 2, 1, {}, "单选"},
    {"ABD_partial",
     "ABD",
     3,
     1,
     {{"ABD", 3}, {"A", 1}, {"B", 1}, {"D", 1}, {"AB", 1}, {"AD", 1}, {"BD", 1}},
     "多选"},
    {"AB_partial_zero", "AB", 4, 0, {{"AB", 4}}, "多选"},
    {"DE_half", "DE", 2, 0.5, {{"DE", 2}, {"D", 0.5}, {"E", 0.5}}, "多选"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyRowRule, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The full combination is the last column, index 30. The 30 before it are all subsets of ABCDE, so
// each one earns the partial mark.
TEST(KeyRowRule, AllFiveOptionsGivesPartialMarksToEveryOtherCombination) {
    const auto scores = keyRowScores(QStringLiteral("ABCDE"), 5, 2);
    for (int i = 0; i < ComboCount - 1; ++i)
        EXPECT_DOUBLE_EQ(scores[i], 2.0) << AnswerComboNames()[i].toStdString();
    EXPECT_DOUBLE_EQ(scores[ComboCount - 1], 5.0);
}

} // namespace
