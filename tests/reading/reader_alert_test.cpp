// Boxes the reader raises while it feeds a card, in the marking window: the window shows the card
// before while the reader feeds the next, so a double feed, a jam, a line gone down or the link
// library's own boxes (its port search after a lost line) come while the card before is being
// shown. Each box shows over that card, every card read is stored once and shown, and the run goes
// on or ends as the box says. The runs go through the real link library against the simulated
// reader.
#include "linked_marking_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"

#include "data/sql.h"
#include "reading/marking_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString lineDown = QStringLiteral("通讯错，未联机，请检查串口线及电源线！");

struct AlertCase {
    const char *name;
    std::vector<std::string> statuses; // the reader's answers to the card requests
    bool lineLostAfterFirstCard;       // the reader falls silent once the first card's record is read
    bool tracking;                     // "跟踪读卡"
    QStringList boxes;                 // texts of the boxes, in order
    QStringList stored;                // exam numbers in the score table afterwards
};

class ReaderAlert : public ::testing::TestWithParam<AlertCase>, protected marking_fixture::LinkedWindow {
protected:
    QString box(const char *name) const { return namedChild<QLineEdit>(*window, name)->text(); }
};

using marking_fixture::deckCard;

TEST_P(ReaderAlert, TheBoxShowsOverTheCardBeforeAndNoCardIsLost) {
    const AlertCase &c = GetParam();
    reader->loadDeck({deckCard(u"0101001"_s), deckCard(u"0101002"_s)});
    reader->setStatusScript(c.statuses);
    if (c.lineLostAfterFirstCard) {
        // Once the host has taken the first card's record (the only long frame the reader sends),
        // the reader hears nothing more: the card's acknowledgement fails, and the next card
        // request searches the ports in vain while the window shows the first card.
        reader->setFrameObserver([this](const omrsim::Frame &f) {
            if (f.direction == omrsim::Direction::ReaderToHost && f.accepted() && f.data.size() > 200)
                reader->setSilent(true);
        });
    }
    chooseItem(namedChild<QComboBox>(*window, "ComboBoxNJ"), QStringLiteral("初一"));
    chooseItem(namedChild<QComboBox>(*window, "ComboBoxKM"), QStringLiteral("数学"));
    namedChild<QCheckBox>(*window, "CheckBoxGZDK")->setChecked(c.tracking);
    window->show();
    // What the window shows behind each box: the exam number and the run's card counter.
    QStringList behind;
    prompt.setOnShown(
        [&](const ScriptedPrompt::Shown &) { behind << box("EditKH") + u'|' + box("Editbcdk"); });

    namedChild<QPushButton>(*window, "BitBtn2")->click();
    ASSERT_TRUE(reader->settle());
    reader->setFrameObserver({});

    EXPECT_EQ(prompt.texts(), c.boxes);
    for (const ScriptedPrompt::Shown &shown : prompt.shown())
        EXPECT_EQ(shown.buttons, Prompt::Buttons(Prompt::Ok)) << shown.text.toStdString();
    // Every box comes over the first card, stored and shown before the reader's next answer.
    EXPECT_EQ(behind, QStringList(c.boxes.size(), u"0101001|1"_s));
    // Each card read is stored once; none after the run ended.
    EXPECT_EQ(world.rows(u"select kh from cj1 order by kh"_s), c.stored);
    EXPECT_EQ(reader->cardsFed(), c.stored.size());
    // The window shows the last card, the counters and, at the run's end, every stored row.
    EXPECT_EQ(box("EditKH"), c.stored.last());
    EXPECT_EQ(box("Editbcdk"), QString::number(c.stored.size()));
    EXPECT_EQ(box("Editdkzs"), QString::number(c.stored.size()));
    QAbstractItemModel *grid = namedChild<QTableView>(*window, "DBGrid1")->model();
    QStringList shown;
    for (int r = 0; r < grid->rowCount(); ++r)
        shown << grid->index(r, 0).data().toString();
    EXPECT_EQ(shown, c.stored);
    EXPECT_TRUE(namedChild<QPushButton>(*window, "BitBtn2")->isEnabled());
}

QStringList searchBoxes() {
    // The port search finds the first port silent and the second missing, eleven times, then gives
    // up: once for the card request, whose boxes wait until the card before is shown, and once more
    // for the acknowledgement of its "08"; then the line's box ends the run.
    QStringList search(11, QStringLiteral("打开串口2失败"));
    search << QStringLiteral("未联机!");
    return search + search + QStringList{lineDown};
}

const QStringList both{u"0101001"_s, u"0101002"_s};
const QStringList first{u"0101001"_s};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderAlert,
    ::testing::Values(
        AlertCase{
            "DoubleFeedReadsOn", {"OK", "03", "OK"}, false, true, {QStringLiteral("双张错,确定!")}, both},
        AlertCase{"DoubleFeedReadsOnWithoutTracking",
                  {"OK", "03", "OK"},
                  false,
                  false,
                  {QStringLiteral("双张错,确定!")},
                  both},
        AlertCase{"JamReadsOn", {"OK", "07", "OK"}, false, true, {QStringLiteral("卡纸同步错,确定!")}, both},
        AlertCase{"HopperEmptyEnds", {"OK", "16"}, false, true, {}, first},
        AlertCase{"LineDownEnds", {"OK", "08"}, false, true, {lineDown}, first},
        AlertCase{
            "LinkLostWhileFeedingShowsTheSearchsBoxesAfterTheCard", {}, true, true, searchBoxes(), first},
        AlertCase{"LinkLostWhileFeedingWithoutTracking", {}, true, false, searchBoxes(), first}),
    [](const auto &c) { return std::string(c.param.name); });

} // namespace
