/*
 * Drives the window's handlers against a simulated reader and checks what reaches the widgets, the
 * recorded prompts and the wire. A test first loads timing marks and channel values into the
 * simulator, then builds the window, sets its widgets and calls a click or timer handler directly.
 * Values travel as one character each, 0x20 plus the value, and come back as gauge levels or hex
 * digits in a grid. Where frames are counted, settle() is called first.
 */
#include "tests/readertest/kvomr_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Channel values of a side: `rows` rows of 38 values, each row's values taken from rowValue.
std::string cardValues(int rows, const std::function<int(int row, int channel)> &value) {
    // Row by row, channel 1 first: the value of row r and channel c lands at index (r - 1) * 38 +
    // c - 1. A value of 13 becomes 0x2D.
    std::string s;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 38; ++c)
            s += static_cast<char>(0x20 + value(r, c));
    return s;
}

// Replies from the reader are skipped, so only requests count. Calling rfind with position 0 can
// match only at the start, which makes it a prefix test.
int hostFramesStartingWith(const omrsim::Simulator &reader, const std::string &prefix) {
    int n = 0;
    for (const auto &f : reader.frames())
        if (f.direction == omrsim::Direction::HostToReader && f.data.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

// The form takes ownership of the sound object, so the number of plays is kept outside it, in an
// int that the test can still read.
class FakeSound final : public AlertSound {
public:
    explicit FakeSound(int *plays, bool available) : m_plays(plays), m_available(available) {}
    bool play() override {
        ++*m_plays;
        return m_available;
    }

private:
    int *m_plays;
    bool m_available;
};

} // namespace

TEST_F(KvomrTest, CalibrationShowsTheChosenRowOfSideA) {
    auto &reader = link->reader();
    reader.setTimingMarks('A', "010");
    // Row 1 holds 3 to 12 (channel 10 gives 3, channel 19 gives 12) and the other rows hold 1, so
    // reading a wrong row would show in the gauges.
    reader.setCardValues(
        'A', cardValues(10, [](int row, int channel) { return row == 1 ? 3 + channel % 10 : 1; }));
    makeWindow();
    child<QComboBox>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("最首行"));
    form->Button2Click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    for (int c = 1; c <= 38; ++c) {
        auto *bar = child<QProgressBar>(QStringLiteral("Gauge%1").arg(c));
        EXPECT_EQ(bar->value(), 3 + c % 10) << c;
        EXPECT_EQ(bar->toolTip(), QString::number(3 + c % 10));
    }
    // A row has 38 channels, so the 39th gauge must stay at zero.
    EXPECT_EQ(child<QProgressBar>(QStringLiteral("Gauge39"))->value(), 0);
    // The lowest value in this row is 3, which still enables the button; the next test shows that
    // a single 2 does not.
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("Button3"))->isEnabled());
    reader.settle();
    // The row stands in the frame twice, as first and last row, so just this one row is requested.
    EXPECT_EQ(hostFramesStartingWith(reader, "I 2 001 01 001 38/"), 1);
}

TEST_F(KvomrTest, WeakChannelKeepsSaveDisabled) {
    auto &reader = link->reader();
    reader.setTimingMarks('A', "004");
    // Channel 15 alone is weak, which proves that one low channel outweighs 37 good ones.
    reader.setCardValues('A', cardValues(4, [](int, int channel) { return channel == 15 ? 2 : 9; }));
    makeWindow();
    form->Button2Click(); // "最末行": row 4
    EXPECT_EQ(child<QProgressBar>(QStringLiteral("Gauge15"))->value(), 2);
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("Button3"))->isEnabled());
    reader.settle();
    EXPECT_EQ(hostFramesStartingWith(reader, "I 2 004 01 004 38/"), 1);
}

TEST_F(KvomrTest, RowBeyondTheTimingMarksIsRefused) {
    link->reader().setTimingMarks('A', "038");
    makeWindow();
    // Row 40 lies past the 38 timing marks. The message gives the count without the leading zero
    // of "038".
    child<QComboBox>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("40"));
    form->Button2Click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("指定的标定点坐标超出范围！该卡的同步框为：38"));
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
}

TEST_F(KvomrTest, CardWithoutTimingMarksEndsSilently) {
    link->reader().setTimingMarks('A', "000");
    makeWindow();
    form->Button2Click();
    EXPECT_TRUE(prompt.shown().isEmpty());
    link->reader().settle();
    // With zero marks there is no row to ask for, so no read request may go out.
    EXPECT_EQ(hostFramesStartingWith(link->reader(), "I 2"), 0);
}

TEST_F(KvomrTest, GreyDumpOfSixteenRowsReadsTwoBlocksAndTheRest) {
    auto &reader = link->reader();
    reader.setTimingMarks('A', "016");
    reader.setTimingMarks('B', "000");
    // The value depends on row and channel together, so a shift by one in either shows up: row 16,
    // channel 38 gives 54 % 16 = 6.
    reader.setCardValues('A', cardValues(16, [](int row, int channel) { return (row + channel) % 16; }));
    makeWindow();
    auto *pages = child<QTabWidget>(QStringLiteral("page"));
    pages->setCurrentIndex(2);
    form->BitBtn2Click();
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    auto *grid = child<QTableWidget>(QStringLiteral("StringGrid2"));
    // Column 0 holds the channel labels, and the 16 card rows follow in columns 1 to 16.
    ASSERT_EQ(grid->columnCount(), 17);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("38"));
    EXPECT_EQ(grid->item(0, 16)->text(), QStringLiteral("16"));
    // Rows 6 and 7 lie on either side of a block border; 13 and 16 are the ends of the short last
    // block.
    for (int row : {1, 6, 7, 13, 16})
        for (int channel : {1, 20, 38})
            EXPECT_EQ(grid->item(39 - channel, row)->text(),
                      QString::number((row + channel) % 16, 16).toUpper())
                << row << "/" << channel;
    reader.settle();
    EXPECT_EQ(hostFramesStartingWith(reader, "I 2 001 01 006 38/"), 1);
    EXPECT_EQ(hostFramesStartingWith(reader, "I 2 007 01 012 38/"), 1);
    EXPECT_EQ(hostFramesStartingWith(reader, "I 2 013 01 016 38/"), 1);

    // Side B without timing marks shows no values.
    child<QWidget>(QStringLiteral("RadioGroup2"))->findChildren<QRadioButton *>().at(1)->setChecked(true);
    // Side A's items are removed first; otherwise they would still be there and hide whether side
    // B wrote anything.
    grid->clearContents();
    form->BitBtn2Click();
    EXPECT_EQ(grid->item(20, 3), nullptr);
}

TEST_F(KvomrTest, SamplingFillsRowsFromNineUpwards) {
    auto &reader = link->reader();
    std::string live;
    for (int i = 0; i < 40; ++i)
        live += static_cast<char>(0x20 + i % 16);
    reader.setLiveValues('A', live);
    makeWindow();
    child<QTabWidget>(QStringLiteral("page"))->setCurrentIndex(1);
    auto *grid = child<QTableWidget>(QStringLiteral("StringGrid1"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("39"));
    EXPECT_EQ(grid->item(0, 39)->text(), QStringLiteral("38"));
    form->BitBtn1Click();
    auto *button = child<QPushButton>(QStringLiteral("BitBtn1"));
    EXPECT_EQ(button->text(), QStringLiteral("End"));
    // Each tick called here adds one sample: the two fill rows 9 and 8, and row 7 stays empty.
    form->Timer1Timer();
    form->Timer1Timer();
    // Column 0 is channel 39, at index 38 of the live values, so it shows 6. Column 2 is channel 1
    // (index 0) and column 17 is channel 16 (index 15).
    EXPECT_EQ(grid->item(9, 0)->text(), QString::number(38 % 16, 16).toUpper());
    EXPECT_EQ(grid->item(9, 2)->text(), QStringLiteral("0"));
    EXPECT_EQ(grid->item(9, 17)->text(), QStringLiteral("F"));
    EXPECT_NE(grid->item(8, 2), nullptr);
    EXPECT_EQ(grid->item(7, 2), nullptr);
    // Leaving the page ends sampling.
    child<QTabWidget>(QStringLiteral("page"))->setCurrentIndex(0);
    EXPECT_EQ(button->text(), QStringLiteral("Start"));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(KvomrTest, AlertPlaysAndAMissingSoundSwitchesItOff) {
    makeWindow();
    int plays = 0;
    // The fake counts the play but reports failure, which must clear the check box and raise one
    // prompt.
    form->setAlertSound(std::make_unique<FakeSound>(&plays, false));
    auto *grid = child<QTableWidget>(QStringLiteral("StringGrid1"));
    grid->setItem(2, 37, new QTableWidgetItem(QStringLiteral("1")));
    // DF in row 8 under a different value in row 7 of the same column makes the alert due, with
    // the cell at row 2, column 37 filled.
    grid->setItem(8, 4, new QTableWidgetItem(QStringLiteral("DF")));
    grid->setItem(7, 4, new QTableWidgetItem(QStringLiteral("5")));
    child<QCheckBox>(QStringLiteral("CheckBox5"))->setChecked(true);
    form->Timer2Timer();
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(child<QCheckBox>(QStringLiteral("CheckBox5"))->isChecked());
    EXPECT_EQ(prompt.shown().size(), 1);
}
