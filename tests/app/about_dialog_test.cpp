#include "app/about_dialog.h"
#include "app/shell_settings.h"
#include "tests/support/scripted_prompt.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
TEST(About, ShowsProductVersionPublisherAndNotice) {
    ScriptedPrompt prompt;
    TFormAbout about;
    about.show();
    EXPECT_EQ(about.objectName(), "FormAbout");
    EXPECT_EQ(about.windowTitle(), "About Tessarine System");
    EXPECT_EQ(about.minimumSize(), about.maximumSize()); // fixed size

    auto *product = about.findChild<QLabel *>("ProductName");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->text(), "Tessarine ");
    EXPECT_TRUE(product->font().bold());
    for (const char *name : {"Comments", "Comments2"}) {
        auto *line = about.findChild<QLabel *>(name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_TRUE(line->font().italic()) << name;
        EXPECT_FALSE(line->text().isEmpty()) << name;
    }
    EXPECT_EQ(about.findChild<QLabel *>("Version")->text(), "版本：1.0.2004.2.8");
    EXPECT_EQ(about.findChild<QLabel *>("Company")->text(), "开发商：" + shell::publisherDepartment());

    auto *memo = about.findChild<QPlainTextEdit *>("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_FALSE(memo->toPlainText().isEmpty());
    auto *bar = about.findChild<QProgressBar *>("ProgressBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(About, LinkOpensThePublisherWebAddress) {
    ScriptedPrompt prompt;
    TFormAbout about;
    auto *link = about.findChild<QLabel *>("WebLink");
    ASSERT_NE(link, nullptr);
    prompt.answer(false); // not opened: nothing more is said
    Q_EMIT link->linkActivated(shell::publisherWebAddress());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, "document");
    EXPECT_EQ(prompt.last().text, shell::publisherWebAddress());
    EXPECT_TRUE(shell::publisherWebAddress().startsWith("https://"));
}

TEST(About, OkButtonCloses) {
    ScriptedPrompt prompt;
    TFormAbout about;
    about.show();
    auto *ok = about.findChild<QPushButton *>("BitBtn1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "确定");
    ok->click();
    EXPECT_FALSE(about.isVisible());
}
} // namespace
