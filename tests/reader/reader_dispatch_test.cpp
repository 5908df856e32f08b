/*
 * Runs whole reading sessions through readCards(), from the stored model name to the records given
 * to the handler, over fake kvp12 and scanusb drivers. The model name picks the path, the holder
 * binds the driver, the format file is uploaded, and sheets are requested until the hopper is
 * empty or an error ends the run. Tests script the drivers' answers first and afterwards compare
 * the drivers' logs, the messages, the records and the pauses. An empty result means that no run
 * was started.
 */
#include "reader_fixture.h"

#include "reader/driver_holder.h"
#include "reader/reader_dispatch.h"
#include "tests/support/test_home.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Seven digits filled up with 249 ones to 256 characters; the different last digits tell the two
// cards apart.
const QByteArray rec1 = cardRecord("0101001", 256);
const QByteArray rec2 = cardRecord("0101002", 256);

class ReadButtonTest : public ::testing::Test {
protected:
    std::optional<ReadingOutcome> read(const QString &omrlx, CardWindow window = CardWindow::Marking,
                                       int speed = 2) {
        // The pauses are recorded, not slept, so a test can count them without waiting.
        return readCards({window, omrlx, speed, QStringLiteral("sx")}, handler, events, pauses.sleep());
    }
    // The upload command carries the full path with backslashes, so the expected text is converted
    // the same way.
    QString formatPathOnTheWire() const {
        QString path = home.path(QStringLiteral("formatfile/sx.txt"));
        return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    TestHome home;
    EnvironmentScope libdir{"TESSARINE_LIBDIR", FakeDriver::folder().toUtf8()};
    FakeDriver kvp12{FakeDriver::folder(), QStringLiteral("libKvp12dll.so")};
    FakeDriver scanusb{FakeDriver::folder(), QStringLiteral("libscanusb.so")};
    // readCards() binds its drivers in this holder, which lets the tests ask it what was bound.
    TFormCKOMR holder;
    RecordingEvents events;
    RecordedPauses pauses;
    RecordingHandler handler;
};

TEST_F(ReadButtonTest, NoModelSetAsksForOne) {
    // A name of blanks only counts as no model at all.
    EXPECT_FALSE(read(QStringLiteral("  ")));
    ASSERT_EQ(events.messages.size(), 1);
    EXPECT_EQ(events.messages[0], (ReaderMessage{ReaderMessage::Icon::Information, QStringLiteral("提示信息"),
                                                 QStringLiteral("请先选择阅读机类型，再进行读卡")}));
}

TEST_F(ReadButtonTest, ModelWithoutReadPathDoesNothing) {
    // These names have no read path, and the run ends without a message. The library's own file
    // name is among them: the choice goes by the model name, not by the file that is loaded.
    for (const char *name : {"scanq.dll", "scanw.dll", "scany.dll", "libKvp12dll.so"})
        EXPECT_FALSE(read(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(events.messages.isEmpty());
    EXPECT_FALSE(holder.kvp12Bound());
}

TEST_F(ReadButtonTest, MissingDriversAreReportedAndNothingIsRead) {
    QTemporaryDir empty;
    EnvironmentScope elsewhere("TESSARINE_LIBDIR", empty.path().toUtf8());
    // Each model reports its missing driver in its own words, and none of the three starts a run.
    EXPECT_FALSE(read(QStringLiteral("Kvp12dll.dll")));
    EXPECT_FALSE(read(QStringLiteral("scanusb.dll")));
    EXPECT_FALSE(read(QStringLiteral("scanlink.dll")));
    EXPECT_EQ(events.texts(), (QStringList{QStringLiteral("The device drive function error"),
                                           QStringLiteral("Dll function not found"),
                                           QStringLiteral("The device drive function error")}));
    for (const ReaderMessage &m : events.messages)
        EXPECT_EQ(m.icon, ReaderMessage::Icon::None);
}

TEST_F(ReadButtonTest, Kvp12MarkingRunOverTheDriver) {
    home.writeFile(QStringLiteral("formatfile/sx.txt"), "\"B/\"\n");
    // One entry answers one sheet request: a card, a double sheet, a second card. After the last
    // entry the driver answers 16, which ends the run as an empty hopper.
    kvp12.script({QStringLiteral("OK ") + QString::fromLatin1(rec1), QStringLiteral("03"),
                  QStringLiteral("OK ") + QString::fromLatin1(rec2)});
    const auto outcome = read(QStringLiteral(" kvp12dll.DLL "));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, ReadingOutcome::End::HopperEmpty);
    EXPECT_TRUE(holder.kvp12Bound());

    // The fetch command is as long as the record it asks for: 3 + 252 + 1 = 256 characters.
    const QString fetch = QStringLiteral("send 001") + QString(252, QLatin1Char(' ')) + QStringLiteral("/");
    const QString get1 = QStringLiteral("get ") + QString::fromLatin1(rec1);
    const QString get2 = QStringLiteral("get ") + QString::fromLatin1(rec2);
    // The order matters here: the copy of the format file must exist when it is uploaded, and the
    // upload's reply is read before the first request. Each request ends with "-/", also after the
    // double sheet and the empty hopper, and only an OK is followed by a fetch.
    EXPECT_EQ(kvp12.log(), (QStringList{u"send S sx.txt/"_s, u"upload sx.txt exists"_s, u"get S sx.txt/"_s,
                                        // first card
                                        u"send / "_s, u"get OK"_s, fetch, get1, u"send -/"_s,
                                        // double sheet
                                        u"send / "_s, u"get 03"_s, u"send -/"_s,
                                        // second card
                                        u"send / "_s, u"get OK"_s, fetch, get2, u"send -/"_s,
                                        // empty hopper
                                        u"send / "_s, u"get 16"_s, u"send -/"_s}));
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("双张错,确定!")});
    // The handler gets the first 251 of the 256 characters; the double sheet adds no record.
    EXPECT_EQ(handler.records,
              (QStringList{QString::fromLatin1(rec1.left(251)), QString::fromLatin1(rec2.left(251))}));
    // The copy beside the program is gone after the empty hopper.
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("sx.txt"))));
    // One pause for each of the four sheet requests, including those that brought no card.
    EXPECT_EQ(pauses.pauses, (QList<int>{100, 100, 100, 100}));
}

TEST_F(ReadButtonTest, Kvp12CopyStaysWhenTheRunEndsOnAnError) {
    home.writeFile(QStringLiteral("formatfile/sx.txt"), "\"B/\"\n");
    // The run ends on this answer, and unlike after an empty hopper the copy is left in place.
    kvp12.script({QStringLiteral("08")});
    read(QStringLiteral("Kvp12dll.dll"));
    EXPECT_TRUE(QFile::exists(home.path(QStringLiteral("sx.txt"))));
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("通讯错，未联机，请检查串口线及电源线！")});
}

TEST_F(ReadButtonTest, ScanusbRefusingInitialisationReadsNothing) {
    // The INIT entry answers USBINIT. The card behind it would be read if the run went on, so an
    // empty record list proves that it stopped.
    scanusb.script({QStringLiteral("INIT ER"), QStringLiteral("OK 0101001")});
    const auto outcome = read(QStringLiteral("scanusb.dll"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, ReadingOutcome::End::UsbInitFailed);
    EXPECT_EQ(scanusb.log(), (QStringList{u"send USBINIT"_s, u"get ER"_s}));
    EXPECT_EQ(events.texts(), QStringList{QStringLiteral("USB 设备初始化失败！")});
    EXPECT_TRUE(handler.records.isEmpty());
}

TEST_F(ReadButtonTest, ScanusbUploadsTheFullPathAndReadsItsCards) {
    home.writeFile(QStringLiteral("formatfile/sx.txt"), "\"B/\"\n");
    scanusb.script({QStringLiteral("OK ") + QString::fromLatin1(rec1)});
    const auto outcome = read(QStringLiteral("SCANUSB.DLL"), CardWindow::SubjectiveScore, 3);
    ASSERT_TRUE(outcome);
    const QStringList log = scanusb.log();
    // The entries up to log[4] are used below, so a shorter log has to end the test here.
    ASSERT_GE(log.size(), 5);
    EXPECT_EQ(log.mid(0, 4),
              (QStringList{u"send USBINIT"_s, u"get OK"_s, u"send S "_s + formatPathOnTheWire() + u"/"_s,
                           u"upload "_s + formatPathOnTheWire() + u" exists"_s}));
    EXPECT_EQ(log[4], QStringLiteral("send / ")) << "the upload's reply is not read";
    // All 256 characters reach the handler in this window, not the 251 of the marking run.
    EXPECT_EQ(handler.records, QStringList{QString::fromLatin1(rec1)});
    // Two requests, one for the card and one that finds the hopper empty.
    EXPECT_EQ(pauses.pauses, (QList<int>{150, 150}));
}

TEST_F(ReadButtonTest, DriverBoundOnceServesLaterRuns) {
    // With no cards scripted, each run meets the empty hopper at once, and that end shows no
    // message.
    scanusb.script({});
    read(QStringLiteral("scanusb.dll"));
    EXPECT_TRUE(holder.scanusbBound());
    {
        // Even when the library could no longer be found, the bound driver is used.
        QTemporaryDir empty;
        EnvironmentScope elsewhere("TESSARINE_LIBDIR", empty.path().toUtf8());
        EXPECT_TRUE(read(QStringLiteral("scanusb.dll")));
    }
    EXPECT_TRUE(events.messages.isEmpty());
}

} // namespace
