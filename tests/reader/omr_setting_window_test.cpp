/*
 * Checks the dialog that chooses the reader model and speed, and how the reading windows use what
 * it stored. Tests put a row into OMRLX with store(), build the dialog with open(), act on its
 * buttons and read the table back with stored(). The dialog works on the table through the
 * dm->Omrlx dataset, which is open while the dialog is and closed after saving or cancelling.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "reader/omr_setting.h"
#include "reader/omr_setting_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QStringList panels = {u"KVP"_s, u"KVQ"_s, u"KVS"_s, u"KVSU"_s, u"KVW"_s, u"KVY"_s};

class TomrTest : public ::testing::Test, protected TestWorld {
protected:
    void SetUp() override {}
    // Changes the rows that exist and adds none, so it does nothing on an empty table.
    void store(const QVariant &omrlx, const QVariant &model, const QVariant &speed) {
        sql::exec(dm->sysdb(), QStringLiteral("UPDATE OMRLX SET omrlx = ?, omrID = ?, speed = ?"),
                  {omrlx, model, speed});
    }
    struct Row {
        QString omrlx;
        int model;
        int speed;
        int rows;
    };
    Row stored() {
        QSqlQuery q = sql::exec(dm->sysdb(), QStringLiteral("SELECT omrlx, omrID, speed FROM OMRLX"));
        // An empty table comes back as -1, -1 and 0 rows. With several rows the last one gives the
        // values, and rows tells how many there were.
        Row r{{}, -1, -1, 0};
        while (q.next()) {
            r = {q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), r.rows + 1};
        }
        return r;
    }
    QRadioButton *radio(const QString &name) { return window->findChild<QRadioButton *>(name); }
    // Model ids count from 0 and the button names from 1: model(3) is RadioButton4.
    QRadioButton *model(int id) { return radio(QStringLiteral("RadioButton%1").arg(id + 1)); }
    // The panels not hidden, by name.
    QStringList shownPanels() {
        QStringList out;
        for (const QString &p : panels) {
            // isHidden() is asked because the dialog is never shown here; isVisible() would be
            // false for every panel.
            if (!window->findChild<QFrame *>(p)->isHidden())
                out << p;
        }
        return out;
    }
    // The dialog takes over the stored setting while it is built, so store() must come first.
    void open() { window = std::make_unique<Tomr>(); }
    void click(const char *button) { window->findChild<QPushButton *>(QString::fromLatin1(button))->click(); }

    ScriptedPrompt prompt;
    std::unique_ptr<Tomr> window;
};

TEST_F(TomrTest, ShowsTheStoredModelAndSpeed) {
    store(QStringLiteral("scanusb.dll"), 3, 2);
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("机型设置"));
    // Model 3 goes with the KVSU panel and speed 2 with Mspeed.
    EXPECT_TRUE(model(3)->isChecked());
    EXPECT_EQ(model(3)->text(), QStringLiteral("KV-S&U10/12       (增强双口型)"));
    EXPECT_TRUE(radio(QStringLiteral("Mspeed"))->isChecked());
    EXPECT_EQ(shownPanels(), QStringList{QStringLiteral("KVSU")});
    EXPECT_FALSE(model(0)->isEnabled());
    EXPECT_TRUE(dm->Omrlx->isOpen());
}

TEST_F(TomrTest, ChoosingAModelShowsItsPanelAndSavingStoresIt) {
    open();
    model(2)->click();
    EXPECT_EQ(shownPanels(), QStringList{QStringLiteral("KVS")});
    radio(QStringLiteral("Lspeed"))->click();
    click("BitBtn1");
    EXPECT_EQ(window->result(), QDialog::Accepted);
    const Row r = stored();
    EXPECT_EQ(r.omrlx, QStringLiteral("scanlink.dll"));
    EXPECT_EQ(r.model, 2);
    EXPECT_EQ(r.speed, 3);
    // Saving changes the existing row and adds no second one.
    EXPECT_EQ(r.rows, 1);
    EXPECT_FALSE(dm->Omrlx->isOpen()) << "closing the window closes the dataset";
}

TEST_F(TomrTest, StoredFirstModelStaysCheckedAndIsKeptOnSaving) {
    store(QStringLiteral("Kvp12dll.dll"), 0, 2);
    open();
    EXPECT_TRUE(model(0)->isChecked());
    // The first model cannot be picked by hand, but a stored one must stay checked, or saving
    // would lose it.
    EXPECT_FALSE(model(0)->isEnabled());
    EXPECT_EQ(shownPanels(), QStringList{QStringLiteral("KVP")});
    click("BitBtn1");
    EXPECT_EQ(stored().omrlx, QStringLiteral("Kvp12dll.dll"));
    EXPECT_EQ(stored().model, 0);
    EXPECT_EQ(stored().speed, 2);
}

TEST_F(TomrTest, ModelOutsideTheTableChecksNoneAndSavesTheFirst) {
    // Models run from 0 to 5 and speeds from 1 to 3, so both values are out of range. No model is
    // checked, the speed falls back to Hspeed, and saving replaces the row with model 0, its
    // driver name and speed 1.
    store(QStringLiteral("x"), 9, 7);
    open();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(model(i)->isChecked()) << i;
    EXPECT_TRUE(shownPanels().isEmpty());
    EXPECT_TRUE(radio(QStringLiteral("Hspeed"))->isChecked());
    click("BitBtn1");
    EXPECT_EQ(stored().omrlx, QStringLiteral("Kvp12dll.dll"));
    EXPECT_EQ(stored().model, 0);
    EXPECT_EQ(stored().speed, 1);
}

TEST_F(TomrTest, CancelKeepsTheSetting) {
    store(QStringLiteral("scanlink.dll"), 2, 1);
    open();
    // Another model is picked first, so the test would notice if a choice were stored before
    // saving.
    model(4)->click();
    click("BitBtn2");
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(stored().omrlx, QStringLiteral("scanlink.dll"));
    EXPECT_FALSE(dm->Omrlx->isOpen());
}

TEST_F(TomrTest, DoubleClickingAModelSaves) {
    open();
    // The double click does both steps, choosing the model and accepting the dialog, without
    // BitBtn1.
    QTest::mouseDClick(model(5), Qt::LeftButton);
    EXPECT_EQ(stored().omrlx, QStringLiteral("scany.dll"));
    EXPECT_EQ(stored().model, 5);
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(TomrTest, EmptyTableGetsItsRow) {
    // With no row to update, saving has to insert one.
    sql::exec(dm->sysdb(), QStringLiteral("DELETE FROM OMRLX"));
    open();
    model(3)->click();
    click("BitBtn1");
    const Row r = stored();
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.omrlx, QStringLiteral("scanusb.dll"));
}

TEST_F(TomrTest, ReadingWindowsTakeTheTrimmedName) {
    store(QStringLiteral("  SCANLINK.DLL "), 2, 3);
    const ReaderSetting s = readReaderSetting();
    // Only the blanks around the name go; its case is kept, and readPathFor() ignores case
    // instead.
    EXPECT_EQ(s.omrDllName, QStringLiteral("SCANLINK.DLL"));
    EXPECT_EQ(s.speed, 3);
    EXPECT_EQ(readPathFor(s.omrDllName), ReadPath::Scanlink);
    EXPECT_EQ(readPathFor(QStringLiteral("scanlink.dll")), ReadPath::Scanlink);
    // A name that matches no read path gives None, while an empty one gives NotSet, so callers can
    // tell an unsupported model from a missing choice.
    EXPECT_EQ(readPathFor(QStringLiteral("libscanlink.so")), ReadPath::None);
    EXPECT_EQ(readPathFor(QString()), ReadPath::NotSet);
}

} // namespace
