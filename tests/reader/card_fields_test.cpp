/*
 * Checks the ways an exam number is taken apart: into named segments by a list of elements, and
 * out of a card record by length and alignment. The element list is also built from the KHDY table
 * of a test database, where position gives the order and a bad length makes the whole list fail.
 * The cuts from a record run as one parameterised test over a table of cases.
 */
#include "reader/card_fields.h"

#include "tests/support/print_to.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The segments follow one another in list order: characters 1-2 are the grade, 3-4 the class and
// 5-7 the sequence number, 7 in all.
const QVector<TElement> kElements = {{GradeElement, 2}, {ClassElement, 2}, {SequenceElement, 3}};

TEST(ExamNumber, SegmentsAreFoundByName) {
    EXPECT_EQ(getyzcbf(kElements, u"0312045"_s, GradeElement), u"03"_s);
    EXPECT_EQ(getyzcbf(kElements, u"0312045"_s, ClassElement), u"12"_s);
    EXPECT_EQ(getyzcbf(kElements, u"0312045"_s, SequenceElement), u"045"_s);
    // A name that is not in the list gives an empty string, not an error.
    EXPECT_EQ(getyzcbf(kElements, u"0312045"_s, u"学校代码"_s), u""_s);
    EXPECT_EQ(getyzcbf(kElements, u"031"_s, ClassElement), u"1"_s); // shorter number
    // The sequence segment starts after four characters, past the end of this number, so nothing
    // is left for it.
    EXPECT_EQ(getyzcbf(kElements, u"03"_s, SequenceElement), u""_s);
    EXPECT_EQ(examNumberLength(kElements), 7);
}

TEST(ExamNumber, ElementsOnTheCardInPositionOrder) {
    TestHome home;
    {
        // The inner block ends the life of every handle and query on this connection before
        // removeDatabase(), which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"exam_number_sys"_s);
        db.setDatabaseName(home.sysdataPath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(u"update KHDY set KHPosition = 3 where ysmc = '年级代码'"_s);
        // Position 0 still counts as on the card and sorts first, while the 3 set above moves the
        // grade to the end.
        QSqlQuery(db).exec(u"update KHDY set KHPosition = 0 where ysmc = '学校代码'"_s);
        const QVector<TElement> elements = CreateElementArray(db);
        QStringList names;
        for (const TElement &e : elements)
            names.append(e.ysmc + QString::number(e.khLength));
        EXPECT_EQ(names, (QStringList{u"学校代码2"_s, u"班级代码2"_s, u"顺序号3"_s, u"年级代码2"_s}));
        // A length written with blanks is read; one that is no whole number fails the list.
        QSqlQuery(db).exec(u"update KHDY set KHLength = ' 3 ' where ysmc = '学校代码'"_s);
        EXPECT_EQ(CreateElementArray(db).value(0).khLength, 3);
        QSqlQuery(db).exec(u"update KHDY set KHLength = '3.5' where ysmc = '学校代码'"_s);
        // One bad length fails the whole list; the element is not skipped, which would shift the
        // segments after it.
        EXPECT_THROW(CreateElementArray(db), ElementListError);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"exam_number_sys"_s);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CutCase {
    const char *name;
    QString record;
    int length;
    bool left;
    QString kh;
};

// A record whose exam-number field (positions 2 to 19) is "123456789012345678", between a paper
// letter and a subject code.
const QString kRecord = QStringLiteral("A123456789012345678Z001");

class ExamNumberCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ExamNumberCut, IsCutFromItsField) {
    const CutCase &c = GetParam();
    EXPECT_EQ(examNumberInRecord(c.record, c.length, c.left), c.kh);
}

// With length 7, right alignment takes positions 13 to 19 of the record and left alignment
// positions 2 to 8. A length of 0, below 0 or above 18 gives an empty number, not a shortened one.
// The short right-aligned record has 16 characters, so of positions 13 to 19 only 13 to 16 exist
// and "2345" remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExamNumberCut,
    ::testing::Values(CutCase{"right_aligned_ends_the_field", kRecord, 7, false, u"2345678"_s},
                      CutCase{"left_aligned_starts_the_field", kRecord, 7, true, u"1234567"_s},
                      CutCase{"whole_field_right", kRecord, 18, false, u"123456789012345678"_s},
                      CutCase{"whole_field_left", kRecord, 18, true, u"123456789012345678"_s},
                      CutCase{"one_digit_right", kRecord, 1, false, u"8"_s},
                      CutCase{"zero_length", kRecord, 0, false, u""_s},
                      CutCase{"zero_length_left", kRecord, 0, true, u""_s},
                      CutCase{"negative_length", kRecord, -3, true, u""_s},
                      CutCase{"longer_than_the_field", kRecord, 19, false, u""_s},
                      CutCase{"longer_than_the_field_left", kRecord, 19, true, u""_s},
                      // A record ending inside the field gives the part it holds; right-aligned
                      // numbers keep their place and so lose their last digits.
                      CutCase{"short_record_left", QStringLiteral("A12345"), 7, true, u"12345"_s},
                      CutCase{"short_record_right", QStringLiteral("A123456789012345"), 7, false, u"2345"_s},
                      CutCase{"empty_record", QString(), 7, false, u""_s}),
    [](const ::testing::TestParamInfo<CutCase> &c) { return std::string(c.param.name); });

} // namespace
