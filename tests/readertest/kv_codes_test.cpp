/*
 * Checks the code conversion, command building and display helpers by calling them directly with
 * fixed inputs, with no window or simulated reader. The conversions turn card characters and
 * channel bytes into shown text, the command builders produce the exact bytes for the reader, and
 * the remaining helpers derive a rate, a row or an alert decision.
 */
#include "readertest/kv_codes.h"
#include "readertest/reader_diagnostics.h"

#include <gtest/gtest.h>

TEST(KvCodes, TableDiffersFromMarkingTableOnlyInFraming) {
    // Codes that stand for several marks appear as letters between hyphens, while single letters,
    // digits and the other signs listed pass unchanged.
    const struct {
        char code;
        const char *shown;
    } cases[] = {{'F', "-BC-"},   {'O', "-ABCD-"},  {'X', "-DE-"}, {'\\', "-CDE-"},
                 {'^', "-BCDE-"}, {'+', "-ABCDE-"}, {'.', "."},    {'A', "A"},
                 {'E', "E"},      {'7', "7"},       {'_', "_"}};
    for (const auto &c : cases)
        EXPECT_EQ(kvcodes::ExchangeStr(QLatin1Char(c.code)), QString::fromLatin1(c.shown)) << c.code;
}

TEST(KvCodes, CardStringIsConvertedCharacterByCharacter) {
    // H becomes -AB- and + becomes -ABCDE-. Neighbouring groups keep both of their hyphens, hence
    // the double one in the middle.
    EXPECT_EQ(kvcodes::convertCardString("AH+."), QStringLiteral("A-AB--ABCDE-."));
}

TEST(ReaderCommands, AreFramedAsTheReaderExpects) {
    EXPECT_EQ(readertest::areaCommand(1, 6), QByteArray("I 2 001 01 006 38/"));
    // The last row may also be given as ready three-digit text, as the timing marks are.
    EXPECT_EQ(readertest::areaCommand(37, QByteArray("038")), QByteArray("I 2 037 01 038 38/"));
    EXPECT_EQ(readertest::valuesCommand('A', 38).size(), 46);
    EXPECT_TRUE(readertest::valuesCommand('B', 38).startsWith("r B 001 "));
    EXPECT_EQ(readertest::fetchCommand().size(), 259);
    // Path separators turn into backslashes, which leaves the closing slash as the only one in the
    // command.
    EXPECT_EQ(readertest::uploadCommand(QStringLiteral("/tmp/f/a.txt")), QByteArray("S \\tmp\\f\\a.txt/"));
}

TEST(ReaderCommands, ChannelValuesShowInUpperCaseHex) {
    EXPECT_EQ(readertest::hexValue('!'), QStringLiteral("1"));
    EXPECT_EQ(readertest::hexValue('/'), QStringLiteral("F"));
    EXPECT_EQ(readertest::hexValue(' '), QStringLiteral("0"));
    // The byte must be taken as unsigned: 0xFF - 0x20 = 0xDF, whereas a signed char would start
    // from -1.
    EXPECT_EQ(readertest::hexValue(char(0xFF)), QStringLiteral("DF"));
}

TEST(ReaderCommands, RateCountsWholeSecondsAndRoundsToTwoDecimals) {
    const QDate d(2026, 1, 1);
    // 40 in 20 seconds, across a change of hour, gives 2 with no trailing decimals.
    EXPECT_EQ(readertest::readingRate(40, QDateTime(d, QTime(10, 59, 50)), QDateTime(d, QTime(11, 0, 10))),
              QStringLiteral("2"));
    // 900 ms is zero whole seconds, so there is no rate to divide out and no value is returned.
    EXPECT_FALSE(
        readertest::readingRate(5, QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 0, 900))));
    EXPECT_EQ(readertest::readingRate(10, QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 3))),
              QStringLiteral("3.33"));
}

TEST(ReaderCommands, CalibrationRowFromThePointBox) {
    EXPECT_EQ(readertest::calibrationRow(QStringLiteral("最末行"), "038"), 38);
    EXPECT_EQ(readertest::calibrationRow(QStringLiteral("最首行"), "038"), 1);
    // Surrounding spaces and leading zeros are accepted; an empty box yields no row.
    EXPECT_EQ(readertest::calibrationRow(QStringLiteral(" 005 "), "038"), 5);
    EXPECT_FALSE(readertest::calibrationRow(QString(), "038"));
}

TEST(ReaderCommands, AlertSoundsWhenAChannelLeavesFF) {
    QMap<QPair<int, int>, QString> cells;
    // Keys are column, then row. A missing cell reads as an empty string, and the lambda sees
    // later changes because it captures the map by reference.
    auto cell = [&](int c, int r) { return cells.value({c, r}); };
    EXPECT_FALSE(readertest::alertDue(cell));
    cells[{37, 2}] = QStringLiteral("3");
    cells[{5, 8}] = QStringLiteral("DF");
    cells[{5, 7}] = QStringLiteral("DF");
    // Rows 7 and 8 both hold DF, so nothing has changed yet; the alert becomes due once row 7
    // differs.
    EXPECT_FALSE(readertest::alertDue(cell));
    cells[{5, 7}] = QStringLiteral("5");
    EXPECT_TRUE(readertest::alertDue(cell));
    cells.remove({5, 8});
    cells[{38, 8}] = QStringLiteral("DF"); // channel 37 never sounds
    EXPECT_FALSE(readertest::alertDue(cell));
}
