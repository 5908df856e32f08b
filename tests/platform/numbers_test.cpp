#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ShortestCase {
    double value;
    const char *text;
};

TEST(Numbers, ShortestHasNoExponentAndNoTrailingZeros) {
    const ShortestCase cases[] = {
        {85.0, "85"},        {72.5, "72.5"},
        {0.001, "0.001"},    {-3.25, "-3.25"},
        {-0.0, "0"},         {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"}, {0.1 + 0.2, "0.30000000000000004"},
        {150.0, "150"},
    };
    for (const ShortestCase &c : cases)
        EXPECT_EQ(numbers::shortest(c.value), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(numbers::shortest(std::numeric_limits<double>::quiet_NaN()), QString());
    EXPECT_EQ(numbers::shortest(std::numeric_limits<double>::infinity()), QString());
}

struct RoundCase {
    const char *text;
    int decimals;
    const char *rounded;
};

TEST(Numbers, HalvesGoToTheEvenNeighbourOnTheDecimalText) {
    const RoundCase cases[] = {
        {"80.125", 2, "80.12"}, {"80.375", 2, "80.38"}, {"170.125", 2, "170.12"},   {"72.3456", 2, "72.35"},
        {"2.5", 0, "2"},        {"3.5", 0, "4"},        {"-2.5", 0, "-2"},          {"-0.4", 0, "0"},
        {"99.995", 2, "100"},   {"9.9951", 2, "10"},    {"80.1250001", 2, "80.13"}, {"80.1", 2, "80.1"},
        {"85", 2, "85"},        {"0.005", 2, "0"},      {"0.015", 2, "0.02"},       {".5", 0, "0"},
        {"12.50", 1, "12.5"},   {"007.25", 1, "7.2"},
    };
    for (const RoundCase &c : cases)
        EXPECT_EQ(numbers::roundHalfEvenText(QString::fromLatin1(c.text), c.decimals),
                  QString::fromLatin1(c.rounded))
            << c.text << " to " << c.decimals;
    for (const char *bad : {"", "-", "1e5", "12a", "1.2.3", "."})
        EXPECT_EQ(numbers::roundHalfEvenText(QString::fromLatin1(bad), 2), QString()) << bad;
}

TEST(Numbers, DoublesRoundOnTheirShortestTextNotTheirBinaryValue) {
    // 1.005 is stored a little below 1.005 and 0.285 a little above: both are halves as typed.
    EXPECT_EQ(numbers::roundHalfEven(1.005, 2), 1.0);
    EXPECT_EQ(numbers::roundHalfEven(1.015, 2), 1.02);
    EXPECT_EQ(numbers::roundHalfEven(0.285, 2), 0.28);
    EXPECT_EQ(numbers::roundHalfEven(170.125, 2), 170.12);
    EXPECT_EQ(numbers::roundHalfEven(80.375, 2), 80.38);
}

TEST(Numbers, MeanIsRoundedFromTheExactDecimalSum) {
    EXPECT_EQ(numbers::roundedMean({80.0, 80.25}, 2), QStringLiteral("80.12"));
    EXPECT_EQ(numbers::roundedMean({80.0, 80.75}, 2), QStringLiteral("80.38"));
    // 80.1 + 80.15 adds up to a little more than 160.25 in doubles; the exact mean is a half.
    EXPECT_EQ(numbers::roundedMean({80.1, 80.15}, 2), QStringLiteral("80.12"));
    EXPECT_EQ(numbers::roundedMean({72.3456}, 2), QStringLiteral("72.35"));
    EXPECT_EQ(numbers::roundedMean({85.0, 85.0, 85.0}, 2), QStringLiteral("85"));
    EXPECT_EQ(numbers::roundedMean({-1.0, -2.0}, 0), QStringLiteral("-2"));
    EXPECT_EQ(numbers::roundedMean({1.0, 2.0, 2.0}, 2), QStringLiteral("1.67"));
    EXPECT_EQ(numbers::roundedMean({}, 2), QString());
    // Values beyond the exact range fall back to the double mean, still rounded on its text.
    EXPECT_EQ(numbers::roundedMean({1e300, 1e300}, 2), numbers::shortest(1e300));
    EXPECT_EQ(numbers::roundedMean({0.1234567, 0.1234567}, 2), QStringLiteral("0.12"));
}

// Sums of scores as they were entered: the decimals added exactly, the double nearest to the sum.
TEST(Numbers, ExactSumAddsTheDecimalsAsEntered) {
    struct Case {
        QList<double> values;
        QString sum; // shortest text of the sum
    };
    const Case cases[] = {
        {{85.3, 90.4, 77.1}, QStringLiteral("252.8")}, // the doubles add up to 252.79999999999998
        {{120.5, 110.34, 98.5, 95.3, 111.5}, QStringLiteral("536.14")},
        {{100.1, 100.2, 100.3, 100.4, 86.3}, QStringLiteral("487.3")},
        {{0.1, 0.2}, QStringLiteral("0.3")},
        {{45.5, 12.3}, QStringLiteral("57.8")},
        {{-0.1, 0.1}, QStringLiteral("0")},
        {{-85.3, -90.4}, QStringLiteral("-175.7")},
        {{0.001, 0.002, 0.000000004}, QStringLiteral("0.003000004")},
        {{90, 80}, QStringLiteral("170")},
        {{}, QStringLiteral("0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbers::shortest(numbers::exactSum(c.values)), c.sum) << c.sum.toStdString();
    // Too many decimals, or too large: the doubles' own sum.
    EXPECT_EQ(numbers::exactSum({1e300, 1e300}), 2e300);
    EXPECT_EQ(numbers::exactSum({0.1234567891234, 1.0}), 0.1234567891234 + 1.0);
}

TEST(Numbers, PopulationStandardDeviationDividesByTheCount) {
    EXPECT_FALSE(numbers::populationStdDev({}).has_value());
    EXPECT_DOUBLE_EQ(*numbers::populationStdDev({5.0}), 0.0);
    EXPECT_DOUBLE_EQ(*numbers::populationStdDev({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
}

// Grid cells: numbers to the right; digits held as text (exam numbers), text and empty cells as the
// view puts them.
TEST(CellAlignment, NumbersRightTextAndEmptyLeftToTheView) {
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(numbers::cellAlignment(QVariant(85)).toInt(), right);
    EXPECT_EQ(numbers::cellAlignment(QVariant(qlonglong(3))).toInt(), right);
    EXPECT_EQ(numbers::cellAlignment(QVariant(72.5)).toInt(), right);
    EXPECT_FALSE(numbers::cellAlignment(QVariant(QStringLiteral("0101001"))).isValid());
    EXPECT_FALSE(numbers::cellAlignment(QVariant()).isValid());
}

} // namespace
