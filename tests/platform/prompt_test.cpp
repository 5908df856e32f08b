#include "platform/programs.h"
#include "platform/ui/qt_prompt.h"
#include "tests/support/environment_scope.h"
#include "tests/support/print_to.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/when_modal.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action on the message box as soon as it is shown. A box that never comes or is not closed
// by action is closed after a generous delay, so a failing test ends instead of hanging.
class OnMessageBox final {
public:
    explicit OnMessageBox(std::function<void(QMessageBox *)> action) {
        m_poll.setInterval(0);
        QObject::connect(&m_poll, &QTimer::timeout, [this, action] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_poll.stop();
                found = true;
                action(box);
            }
        });
        m_poll.start();
        m_rescue.setSingleShot(true);
        QObject::connect(&m_rescue, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_rescue.start(20000);
    }
    bool found = false;

private:
    QTimer m_poll;
    QTimer m_rescue;
};

// Presses Return in the box; returns the button the box showed as its default.
QMessageBox::StandardButton pressReturn(QMessageBox *box) {
    QPushButton *shown = box->defaultButton();
    const QMessageBox::StandardButton button = shown ? box->standardButton(shown) : QMessageBox::NoButton;
    QTest::keyClick(box, Qt::Key_Return);
    return button;
}

struct DefaultCase {
    const char *label;
    Prompt::Buttons buttons;
    Prompt::Button defaultButton;
    QMessageBox::StandardButton expectedDefault;
    Prompt::Button enterAnswers;
};

void PrintTo(const DefaultCase &c, std::ostream *os) {
    *os << c.label;
}

class QtPromptDefault : public ::testing::TestWithParam<DefaultCase> {};

// The real box: the default button has the focus and is the one Enter presses.
TEST_P(QtPromptDefault, EnterPressesTheDefaultButton) {
    const DefaultCase &c = GetParam();
    QtPrompt prompt;
    QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
    OnMessageBox onBox([&](QMessageBox *box) { shownDefault = pressReturn(box); });
    const Prompt::Button answer = prompt.message(QStringLiteral("提示信息"), QStringLiteral("确定吗？"),
                                                 Prompt::Icon::Question, c.buttons, c.defaultButton);
    EXPECT_TRUE(onBox.found);
    EXPECT_EQ(shownDefault, c.expectedDefault);
    EXPECT_EQ(answer, c.enterAnswers);
    // The scripted prompt's Return answers as the real box does.
    EXPECT_EQ(ScriptedPrompt::returnButton(c.buttons, c.defaultButton), c.enterAnswers);
}

// A destructive question in the real box: Return answers the refusing button, so nothing is done.
TEST(QtPromptDefault, ReturnAtADestructiveQuestionRefuses) {
    for (const Prompt::Buttons buttons :
         {Prompt::Buttons(Prompt::Ok | Prompt::Cancel), Prompt::Buttons(Prompt::Yes | Prompt::No)}) {
        QtPrompt prompt;
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        OnMessageBox onBox([&](QMessageBox *box) { shownDefault = pressReturn(box); });
        EXPECT_FALSE(prompt.confirmDestructive(QStringLiteral("清除吗？"), buttons));
        EXPECT_TRUE(onBox.found);
        EXPECT_EQ(shownDefault, buttons.testFlag(Prompt::No) ? QMessageBox::No : QMessageBox::Cancel);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, QtPromptDefault,
    ::testing::Values(DefaultCase{"YesNoWithNo", Prompt::Yes | Prompt::No, Prompt::No, QMessageBox::No,
                                  Prompt::No},
                      DefaultCase{"YesNoCancelWithNo", Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::No,
                                  QMessageBox::No, Prompt::No},
                      DefaultCase{"OkCancelWithCancel", Prompt::Ok | Prompt::Cancel, Prompt::Cancel,
                                  QMessageBox::Cancel, Prompt::Cancel},
                      // No default asked for: none is set, and Enter takes the accepting button.
                      DefaultCase{"OkCancelLeftToTheBox", Prompt::Ok | Prompt::Cancel, Prompt::NoButton,
                                  QMessageBox::NoButton, Prompt::Ok}),
    [](const auto &testCase) { return std::string(testCase.param.label); });

TEST(QtPromptDefault, EscapeStillAnswersNoOrCancel) {
    QtPrompt prompt;
    OnMessageBox onBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(prompt.question(QStringLiteral("删除？"), Prompt::Yes | Prompt::No, Prompt::defaultTitle(),
                              Prompt::No),
              Prompt::No);
}

// Qt's own file dialog, run under C.UTF-8 as the tests are: its "修改日期" column shows the
// program's Chinese dates, and the save dialog proposes the name it was given.
TEST(QtPromptFileDialog, DatesAreChineseAndTheProposedNameIsOffered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("old.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4)), QFileDevice::FileModificationTime));
    file.close();

    QString shownDate;
    QString proposed;
    whenModal([&](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        ASSERT_NE(dialog, nullptr);
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (list && name) {
            proposed = name->text();
            // The folder is read in the background: wait for its file to be listed.
            const bool listed = QTest::qWaitFor([&] {
                const QAbstractItemModel *model = list->model();
                for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
                    if (model->index(r, 0, list->rootIndex()).data().toString() ==
                        QStringLiteral("old.txt")) {
                        shownDate = model->index(r, 3, list->rootIndex()).data().toString();
                        return true;
                    }
                }
                return false;
            });
            EXPECT_TRUE(listed) << "the folder's file is not listed";
        }
        dialog->reject();
    });

    QtPrompt prompt;
    const Prompt::SaveChoice choice =
        prompt.saveFileChoice({QStringLiteral("另存为"), dir.filePath(QStringLiteral("成绩.txt")),
                               QStringLiteral("文本文件(*.txt)")});
    EXPECT_TRUE(choice.file.isEmpty()) << "cancelled";
    EXPECT_EQ(proposed, QStringLiteral("成绩.txt"));
    EXPECT_EQ(shownDate, QStringLiteral("2025/1/2 03:04"));
}

// A save dialog asked to show a filter entry opens on it, and accepting gives that entry back: the
// file dialog that comes back after Cancel at the replace question keeps the file type chosen.
TEST(QtPromptFileDialog, OpensOnTheFilterEntryAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString shownFilter;
    whenModal([&](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        ASSERT_NE(dialog, nullptr);
        shownFilter = dialog->selectedNameFilter();
        QMetaObject::invokeMethod(dialog, "accept"); // QFileDialog::accept is protected
    });

    QtPrompt prompt;
    const Prompt::SaveChoice choice =
        prompt.saveFileChoice({QStringLiteral("另存为"), dir.filePath(QStringLiteral("成绩.csv")),
                               QStringLiteral("文本文件(*.txt);;CSV文件(*.csv)"), 1});
    EXPECT_EQ(shownFilter, QStringLiteral("CSV文件(*.csv)"));
    EXPECT_EQ(choice.filterEntry, 1);
    EXPECT_EQ(QFileInfo(choice.file).fileName(), QStringLiteral("成绩.csv"));
}

TEST(ScriptedPromptSelf, RecordsTheDefaultButton) {
    ScriptedPrompt prompt;
    prompt.answer(Prompt::Yes).answer(Prompt::Ok);
    Prompt::instance().question(QStringLiteral("a"), Prompt::Yes | Prompt::No, Prompt::defaultTitle(),
                                Prompt::No);
    Prompt::instance().question(QStringLiteral("b"));
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].defaultButton, Prompt::No);
    EXPECT_EQ(prompt.shown()[1].defaultButton, Prompt::NoButton);
}

// The calculator is looked up on PATH, in order of preference.
class Calculator : public ::testing::Test {
protected:
    QTemporaryDir bin;
    EnvironmentScope path{"PATH", bin.path().toLocal8Bit()};
    ScriptedPrompt prompt;

    QString install(const QString &name) {
        const QString file = bin.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
};

TEST_F(Calculator, StartsTheFirstInstalledOneByItsFullPath) {
    install(QStringLiteral("xcalc"));
    const QString kcalc = install(QStringLiteral("kcalc"));
    install(QStringLiteral("galculator"));
    EXPECT_EQ(programs::findCalculator(), kcalc);
    prompt.answer(true);
    EXPECT_TRUE(Prompt::instance().startCalculator());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, QStringLiteral("program"));
    EXPECT_EQ(prompt.last().text, kcalc);
}

TEST_F(Calculator, NoneInstalledIsSaid) {
    QFile plain(bin.filePath(QStringLiteral("gnome-calculator"))); // present but not executable
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(programs::findCalculator().isEmpty());
    EXPECT_FALSE(Prompt::instance().startCalculator());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, QStringLiteral("message"));
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.last().text.startsWith(QStringLiteral("找不到计算器程序")));
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("gnome-calculator")));
}

TEST_F(Calculator, OneThatDoesNotStartIsSaid) {
    const QString xcalc = install(QStringLiteral("xcalc"));
    prompt.answer(false);
    EXPECT_FALSE(Prompt::instance().startCalculator());
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().text, QStringLiteral("不能启动计算器程序“%1”。").arg(xcalc));
}

} // namespace
