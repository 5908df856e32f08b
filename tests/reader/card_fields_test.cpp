#include "reader/card_fields.h"

#include "tests/reading/grade_db_fixture.h"
#include "tests/support/test_home.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

const QVector<TElement> kElements = {{GradeElement, 2}, {ClassElement, 2}, {SequenceElement, 3}};

TEST(ExamNumber, SegmentsAreFoundByName) {
    EXPECT_EQ(getyzcbf(kElements, "0312045", GradeElement), "03");
    EXPECT_EQ(getyzcbf(kElements, "0312045", ClassElement), "12");
    EXPECT_EQ(getyzcbf(kElements, "0312045", SequenceElement), "045");
    EXPECT_EQ(getyzcbf(kElements, "0312045", "学校代码"), "");
    EXPECT_EQ(getyzcbf(kElements, "031", ClassElement), "1"); // shorter number
    EXPECT_EQ(getyzcbf(kElements, "03", SequenceElement), "");
    EXPECT_EQ(examNumberLength(kElements), 7);
}

TEST(ExamNumber, ElementsOnTheCardInPositionOrder) {
    TestHome home;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "exam_number_sys");
        db.setDatabaseName(home.sysdataPath());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("update KHDY set KHPosition = 3 where ysmc = '年级代码'");
        QSqlQuery(db).exec("update KHDY set KHPosition = 0 where ysmc = '学校代码'");
        const QVector<TElement> elements = CreateElementArray(db);
        QStringList names;
        for (const TElement &e : elements)
            names.append(e.ysmc + QString::number(e.khLength));
        EXPECT_EQ(names, (QStringList{"学校代码2", "班级代码2", "顺序号3", "年级代码2"}));
        db.close();
    }
    QSqlDatabase::removeDatabase("exam_number_sys");
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ExamNumberCut,
    ::testing::Values(CutCase{"right_aligned_ends_the_field", kRecord, 7, false, "2345678"},
                      CutCase{"left_aligned_starts_the_field", kRecord, 7, true, "1234567"},
                      CutCase{"whole_field_right", kRecord, 18, false, "123456789012345678"},
                      CutCase{"whole_field_left", kRecord, 18, true, "123456789012345678"},
                      CutCase{"one_digit_right", kRecord, 1, false, "8"},
                      CutCase{"zero_length", kRecord, 0, false, ""},
                      CutCase{"zero_length_left", kRecord, 0, true, ""},
                      CutCase{"negative_length", kRecord, -3, true, ""},
                      CutCase{"longer_than_the_field", kRecord, 19, false, ""},
                      CutCase{"longer_than_the_field_left", kRecord, 19, true, ""},
                      // A record ending inside the field gives the part it holds; right-aligned
                      // numbers keep their place and so lose their last digits.
                      CutCase{"short_record_left", QStringLiteral("A12345"), 7, true, "12345"},
                      CutCase{"short_record_right", QStringLiteral("A123456789012345"), 7, false, "2345"},
                      CutCase{"empty_record", QString(), 7, false, ""}),
    [](const ::testing::TestParamInfo<CutCase> &c) { return std::string(c.param.name); });

} // namespace
