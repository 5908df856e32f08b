// A marking run killed at a random moment: every card it had counted is found stored. The intake
// runs in a child process (marking_intake_child) that reports each card when it counts it; the
// test kills it with SIGKILL after a random number of cards and reads the grade database after it.
#include "marking_child_cards.h"
#include "marking_fixture.h"

#include "data/sql.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;

// The exam numbers of the complete lines a child wrote.
QStringList reportedCards(const QByteArray &output) {
    QStringList out = QString::fromLatin1(output).split(QLatin1Char('\n'));
    out.removeLast(); // a line cut by the kill, or the empty text after the last newline
    return out;
}

TEST(MarkingKill, EveryCountedCardIsStoredWhenTheProcessIsKilled) {
    World world;
    const QString file = world.dm->gradeFile();
    constexpr int rounds = 3, cardsPerRound = 20000;
    int killedMidRun = 0;
    for (int round = 0; round < rounds; ++round) {
        const int first = round * cardsPerRound;
        const int killAfter = 5 + int(QRandomGenerator::global()->bounded(300));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(killAfter));

        QProcess child;
        child.setProgram(QStringLiteral(MARKING_CHILD));
        child.setArguments({file, QString::number(first), QString::number(cardsPerRound)});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        while (output.count('\n') < killAfter && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        const bool running = child.state() == QProcess::Running;
        child.kill(); // SIGKILL: no handler, no exit code path runs
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        if (running && child.exitStatus() == QProcess::CrashExit)
            ++killedMidRun;
        else
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

        const QStringList counted = reportedCards(output);
        ASSERT_GE(counted.size(), killAfter);
        // Every counted card, with its answers and paper.
        QSqlQuery q = sql::prepare(world.gradedb(), QStringLiteral("select da, gsbz from cj1 where kh = ?"));
        for (int i = 0; i < counted.size(); ++i) {
            const int card = first + i;
            ASSERT_EQ(counted[i], markingChildKh(card)) << "cards are counted in order";
            q.bindValue(0, counted[i]);
            sql::exec(q);
            ASSERT_TRUE(q.next()) << "card " << counted[i].toStdString() << " was counted but is not stored";
            EXPECT_EQ(q.value(0).toString(), markingChildAnswers(card));
            EXPECT_EQ(q.value(1).toString(), card % 2 ? QStringLiteral("B卷") : QStringLiteral("A卷"));
            q.finish();
        }
    }
    EXPECT_GT(killedMidRun, 0) << "no child was killed in the middle of its run";
    EXPECT_EQ(sql::scalar(world.gradedb(), u"pragma integrity_check"_s).toString(), QStringLiteral("ok"));
}

// On a full disk (a file size limit in the child) the first card that cannot be written ends the run
// with the save failure and the database's reason; every card counted before it is stored.
TEST(MarkingDiskFull, TheRunEndsAtTheFirstCardThatCannotBeWritten) {
    World world;
    const QString file = world.dm->gradeFile();
    const qint64 limit = QFileInfo(file).size() + 1024 * 1024;
    QProcess child;
    child.start(QStringLiteral(MARKING_CHILD),
                {file, QStringLiteral("0"), QStringLiteral("20000"), QString::number(limit)});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3) << "the intake ended the run";
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(errors.count(marking_text::SaveFailed), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(marking_text::SaveFailed + QLatin1Char('\n'))) << errors.toStdString();

    const QStringList counted = reportedCards(child.readAllStandardOutput());
    ASSERT_GT(counted.size(), 0);
    ASSERT_LT(counted.size(), 20000);
    EXPECT_EQ(sql::scalar(world.gradedb(), u"select count(*) from cj1"_s).toInt(), counted.size());
    EXPECT_EQ(sql::scalar(world.gradedb(), u"select max(kh) from cj1"_s).toString(), counted.last());
    EXPECT_EQ(sql::scalar(world.gradedb(), u"pragma integrity_check"_s).toString(), QStringLiteral("ok"));
}

} // namespace
