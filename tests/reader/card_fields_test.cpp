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

} // namespace
