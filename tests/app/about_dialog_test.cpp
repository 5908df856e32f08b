/*
 * Builds the About window afresh in each test and inspects it through child widgets looked up by
 * object name, so renaming a widget in the dialog breaks these lookups. A ScriptedPrompt is
 * created before the dialog and therefore outlives it; the first two tests read from it what the
 * window asked to show or open.
 */
#include "app/about_dialog.h"
#include "app/shell_settings.h"
#include "tests/support/scripted_prompt.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
TEST(About, ShowsProductVersionPublisherAndNotice) {
    ScriptedPrompt prompt;
    TFormAbout about;
    about.show();
    EXPECT_EQ(about.objectName(), u"FormAbout"_s);
    EXPECT_EQ(about.windowTitle(), u"About Tessarine System"_s);
    EXPECT_EQ(about.minimumSize(), about.maximumSize()); // fixed size

    auto *product = about.findChild<QLabel *>(u"ProductName"_s);
    ASSERT_NE(product, nullptr);
    // The comparison is exact, so the trailing space is part of the expected text.
    EXPECT_EQ(product->text(), u"Tessarine "_s);
    EXPECT_TRUE(product->font().bold());
    for (const char *name : {"Comments", "Comments2"}) {
        auto *line = about.findChild<QLabel *>(QLatin1StringView(name));
        ASSERT_NE(line, nullptr) << name;
        EXPECT_TRUE(line->font().italic()) << name;
        EXPECT_FALSE(line->text().isEmpty()) << name;
    }
    // The version is spelled out here and must change together with the dialog's text, while the
    // publisher line follows shell::publisherDepartment().
    EXPECT_EQ(about.findChild<QLabel *>(u"Version"_s)->text(), u"版本：1.0.2004.2.8"_s);
    EXPECT_EQ(about.findChild<QLabel *>(u"Company"_s)->text(), u"开发商："_s + shell::publisherDepartment());

    auto *memo = about.findChild<QPlainTextEdit *>(u"Memo1"_s);
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_FALSE(memo->toPlainText().isEmpty());
    auto *bar = about.findChild<QProgressBar *>(u"ProgressBar1"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(About, LinkOpensThePublisherWebAddress) {
    ScriptedPrompt prompt;
    TFormAbout about;
    auto *link = about.findChild<QLabel *>(u"WebLink"_s);
    ASSERT_NE(link, nullptr);
    // The answer has to be set before the signal is emitted, because the request is already
    // recorded when the emit returns.
    prompt.answer(false); // not opened: nothing more is said
    Q_EMIT link->linkActivated(shell::publisherWebAddress());
    // Exactly one entry: a further message after the refusal would make it two. ASSERT also keeps
    // last() from running on an empty list.
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, u"document"_s);
    EXPECT_EQ(prompt.last().text, shell::publisherWebAddress());
    EXPECT_TRUE(shell::publisherWebAddress().startsWith(u"https://"_s));
}

TEST(About, OkButtonCloses) {
    ScriptedPrompt prompt;
    TFormAbout about;
    about.show();
    auto *ok = about.findChild<QPushButton *>(u"BitBtn1"_s);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), u"确定"_s);
    ok->click();
    EXPECT_FALSE(about.isVisible());
}
} // namespace
