#include "platform/dates.h"
#include "platform/report/report_layout.h"

#include <QDateEdit>
#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Run under LC_ALL=C.UTF-8, where the machine's short date reads "17 Dec 2026".
TEST(Dates, ChineseShortFormWhateverTheMachinesLocale) {
    EXPECT_EQ(dates::shortDate(QDate(2026, 12, 17)), u"2026/12/17"_s);
    EXPECT_EQ(dates::shortDate(QDate(2026, 1, 2)), u"2026/1/2"_s);
    EXPECT_EQ(report::dateText(QDate(2026, 12, 17)), u"2026/12/17"_s);
}

// As the default locale it writes dates the Chinese way and numbers as before (no separators).
TEST(Dates, TheProgramsDefaultLocale) {
    const QLocale machine;
    QLocale::setDefault(dates::locale());
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat), u"2026/12/17"_s);
    EXPECT_EQ(QLocale().toString(1234567), u"1234567"_s);
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), u"1234.5"_s);
    QDateEdit edit(QDate(2026, 12, 17));
    edit.setDisplayFormat(dates::shortPattern());
    EXPECT_EQ(edit.text(), u"2026/12/17"_s);
    QLocale::setDefault(machine);
}

} // namespace
