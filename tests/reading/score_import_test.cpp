// Importing subjective scores into "cjzgf" + code and scores into "cj" + code: the upsert over the
// whole table, typed values (NULL for an empty cell), ranks counted after the import, and refused
// cells that end the import with nothing of it stored.
#include "tests/support/test_db.h"

#include "platform/app_error.h"
#include "reading/score_import.h"
#include "reading/score_tables.h"
#include "reading/subjective_scores.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name) {
    return QStringLiteral(TESS_FIXTURES_DIR "/spreadsheets/") + name;
}

// A sheet as the wizard reads it: the first row of names is row 1, so data rows count from 2.
SourceTable sheet(const QStringList &columns, const QList<QStringList> &rows) {
    SourceTable t;
    t.columns = columns;
    t.rows = rows;
    t.firstRowNumber = 2;
    return t;
}

// The message an import ends with, or empty when it went through.
template <typename F> QString refusal(F &&run) {
    try {
        run();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

class SubjectiveImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Createzgfcj(grade.db(), u"1"_s));
        grade.exec(u"insert into cjzgf1 (zgfkh, zgf) values ('0101001', 10), ('0101009', 7)"_s);
    }
    int import(const SourceTable &source) {
        return importSubjectiveScores(grade.db(), u"1"_s, source, {u"考号"_s, u"主观分"_s}).stored();
    }
    QStringList rows() { return grade.rows(u"select zgfkh, zgf from cjzgf1 order by zgfkh"_s); }

    TemplateGradeDb grade;
};

TEST_F(SubjectiveImport, HeldExamNumbersGetTheNewScoreOthersAreAddedBlankOnesSkipped) {
    const SourceTable source = sheet({u"考号"_s, u"主观分"_s}, {{u" 0101001 "_s, u"12.5"_s},
                                                                {u""_s, u"9"_s},
                                                                {u"0101003"_s, u"8"_s},
                                                                {u"0101003"_s, u" 9 "_s},
                                                                {u"0101004"_s, u"0"_s}});
    // 0101001 held; 0101003 added, then updated by its later row; 0101004 added; the blank one skipped.
    EXPECT_EQ(importSubjectiveScores(grade.db(), u"1"_s, source, {u"考号"_s, u"主观分"_s}),
              (ImportCounts{2, 2, 1}));
    // 0101009 is not in the sheet and keeps its score; the later row of 0101003 wins.
    EXPECT_EQ(rows(), QStringList({u"0101001|12.5"_s, u"0101003|9"_s, u"0101004|0"_s, u"0101009|7"_s}));
}

TEST_F(SubjectiveImport, ACellThatIsNoNumberEndsTheImportNamingRowAndColumnAndStoresNothing) {
    const struct {
        QString cell;
        QString message;
    } cases[] = {
        {u""_s, u"第3行（考号0101002）：主观分数（主观分列）为空，不是数字"_s},
        {u"   "_s, u"第3行（考号0101002）：主观分数（主观分列）为空，不是数字"_s},
        {u"八"_s, u"第3行（考号0101002）：主观分数（主观分列）不是数字：八"_s},
        {u"12分"_s, u"第3行（考号0101002）：主观分数（主观分列）不是数字：12分"_s},
        {u"1,5"_s, u"第3行（考号0101002）：主观分数（主观分列）不是数字：1,5"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        const SourceTable source =
            sheet({u"考号"_s, u"主观分"_s},
                  {{u"0101001"_s, u"15"_s}, {u"0101002"_s, c.cell}, {u"0101003"_s, u"6"_s}});
        EXPECT_EQ(refusal([&] { import(source); }), c.message);
        EXPECT_EQ(rows(), QStringList({u"0101001|10"_s, u"0101009|7"_s})) << "the first row is not kept";
    }
}

// The score table cj1 holding two examinees of class 01 with every column set.
class ScoreImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreatCjkTablb(grade.db(), u"1"_s));
        grade.exec(u"insert into cj1 (kh, xm, bjdm, kgf, zgf, zcj, bjmc, njmc, gsbz, da) values "
                   "('0101001', '甲', '01', 30, 20, 50, 2, 2, 'A', 'ABCD'), "
                   "('0101002', '乙', '01', 40, 20, 60, 1, 1, 'A', 'ABCA')"_s);
    }
    int import(const SourceTable &source, const QStringList &mapped, ScoreImportOptions options = {}) {
        return importScores(grade.db(), u"1"_s, source, mapped, options).stored();
    }
    QStringList rows(const QString &columns = u"kh, xm, bjdm, kgf, zcj, bjmc, njmc"_s) {
        return grade.rows(u"select "_s + columns + u" from cj1 order by kh"_s);
    }

    TemplateGradeDb grade;
};

// 考号, 姓名, 班级, 成绩 mapped; no ranks, no paper type, no answers.
const QStringList KhXmBjCj = {u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s};

TEST_F(ScoreImport, UpdateKeepsUnmappedColumnsAndAppendsNewExamNumbers) {
    const SourceTable source =
        sheet({u"KH"_s, u"CJ"_s}, {{u"0101002"_s, u"65.5"_s}, {u""_s, u"99"_s}, {u"0102001"_s, u"70"_s}});
    EXPECT_EQ(import(source, {u"KH"_s, {}, {}, u"CJ"_s}), 2);
    EXPECT_EQ(rows(), QStringList({u"0101001|甲|01|30|50|2|2"_s, u"0101002|乙|01|40|65.5|1|1"_s,
                                   u"0102001|~|~|~|70|~|~"_s}));
}

TEST_F(ScoreImport, ClearReplacesTheRowsAndAnEmptyCellStoresNull) {
    const SourceTable source = sheet({u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, u"NJMC"_s, u"LX"_s},
                                     {{u"0102001"_s, u"丙"_s, u"02"_s, u""_s, u""_s, u"B"_s},
                                      {u"0101002"_s, u""_s, u"01"_s, u"88"_s, u"3"_s, u""_s}});
    EXPECT_EQ(import(source, {u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, {}, u"NJMC"_s, u"LX"_s}, {.clear = true}),
              2);
    EXPECT_EQ(rows(u"kh, xm, bjdm, kgf, zcj, bjmc, njmc, gsbz, da"_s),
              QStringList({u"0101002|~|01|~|88|~|3|~|~"_s, u"0102001|丙|02|~|~|~|~|B|~"_s}));
    EXPECT_EQ(grade.value(u"select typeof(zcj) from cj1 where kh = '0102001'"_s).toString(), u"null"_s);
}

TEST_F(ScoreImport, RanksAreCountedAfterTheImportWhenAsked) {
    const SourceTable source = sheet({u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, u"BJMC"_s},
                                     {{u"0101001"_s, u"甲"_s, u"01"_s, u"70"_s, u"9"_s},
                                      {u"0101002"_s, u"乙"_s, u"01"_s, u"60"_s, u"9"_s},
                                      {u"0102001"_s, u"丙"_s, u"02"_s, u"60"_s, u"9"_s},
                                      {u"0102002"_s, u"丁"_s, u"02"_s, u""_s, u"9"_s}});
    const QStringList mapped = {u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, u"BJMC"_s};

    // Without ranking the imported class ranks stay as they came.
    import(source, mapped, {.clear = true});
    EXPECT_EQ(rows(u"kh, zcj, bjmc, njmc"_s), QStringList({u"0101001|70|9|~"_s, u"0101002|60|9|~"_s,
                                                           u"0102001|60|9|~"_s, u"0102002|~|9|~"_s}));

    import(source, mapped, {.clear = true, .rank = true});
    EXPECT_EQ(rows(u"kh, zcj, bjmc, njmc"_s), QStringList({u"0101001|70|1|1"_s, u"0101002|60|2|2"_s,
                                                           u"0102001|60|1|2"_s, u"0102002|~|2|4"_s}));
}

// A score sheet saved as .xls by LibreOffice whose exam numbers are =TEXT(…) and whose totals are
// =D2+E2 (tests/fixtures/spreadsheets/README.md): the import stores the totals and ranks them.
TEST_F(ScoreImport, AnXlsSheetOfFormulasStoresTheirResults) {
    const SourceTable source = readExcelSource(fixture(u"formula-scores.xls"_s));
    const ImportCounts counts =
        importScores(grade.db(), u"1"_s, source, {u"考号"_s, u"姓名"_s, u"班级"_s, u"成绩"_s},
                     {.clear = true, .rank = true});
    EXPECT_EQ(counts, (ImportCounts{4, 0, 0}));
    EXPECT_EQ(importDoneMessage(counts), u"数据导入成功！\n新增 4 行，更新 0 行，跳过 0 行（考号为空）。"_s);
    EXPECT_EQ(rows(u"kh, xm, zcj, njmc"_s),
              QStringList({u"202401010001|张三|85.5|2"_s, u"202401010002|李四|82|3"_s,
                           u"202401010003|王五|90|1"_s, u"202401010004|赵六|75|4"_s}));
}

// The same sheet as LibreOffice 7.4 saves it when it did not compute the exam numbers again: their
// text results stored as 0. The import is refused naming the cell and the table keeps its rows.
TEST_F(ScoreImport, AnExamNumberAFormulaStoredAsANumberIsRefusedNamingTheCell) {
    const QString before = rows(u"*"_s).join(u'\n');
    const SourceTable source = readExcelSource(fixture(u"text-zero.xls"_s));
    EXPECT_EQ(refusal([&] {
                  import(source, {u"考号"_s, {}, {}, u"成绩"_s}, {.clear = true, .rank = true});
              }),
              u"第2行：考号单元格 A2 是公式，文件中存的结果“0”不是文本，不能作为考号导入。请在 Excel 或 "
              u"LibreOffice "
              u"中打开工作簿，另存为 Excel 工作簿（.xlsx）后再导入"_s);
    EXPECT_EQ(rows(u"*"_s).join(u'\n'), before);
}

TEST_F(ScoreImport, ARefusedCellEndsTheImportNamingRowAndColumnAndKeepsTheTable) {
    const QString before = rows(u"*"_s).join(u'\n');
    const struct {
        QStringList row; // KH, XM, BJ, CJ, BJMC, NJMC, LX, DA
        QString message;
    } cases[] = {
        {{u"0101003"_s, u"欧阳十一个字的名字太长了"_s, u"01"_s, u"50"_s},
         u"第3行（考号0101003）：姓名（XM列）超过10个字符：欧阳十一个字的名字太长了"_s},
        {{u"0101003"_s, u"丙"_s, u"01"_s, u"五十"_s}, u"第3行（考号0101003）：成绩（CJ列）不是数字：五十"_s},
        {{u"0101003"_s, u"丙"_s, u"01"_s, u"50"_s, u"2.5"_s},
         u"第3行（考号0101003）：班级名次（BJMC列）不是整数：2.5"_s},
        {{u"0101003"_s, u"丙"_s, u"01"_s, u"50"_s, u"1"_s, u"x"_s},
         u"第3行（考号0101003）：年级名次（NJMC列）不是整数：x"_s},
        {{u"0101003"_s, u"丙"_s, u"01"_s, u"50"_s, u"1"_s, u"1"_s, u"A卷B卷C"_s},
         u"第3行（考号0101003）：试卷类型（LX列）超过4个字符：A卷B卷C"_s},
        {{QString(21, u'1'), u"丙"_s, u"01"_s, u"50"_s},
         u"第3行（考号111111111111111111111）：考号（KH列）超过20个字符：111111111111111111111"_s},
    };
    const QStringList columns = {u"KH"_s, u"XM"_s, u"BJ"_s, u"CJ"_s, u"BJMC"_s, u"NJMC"_s, u"LX"_s, u"DA"_s};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const SourceTable source = sheet(columns, {{u"0101001"_s, u"甲"_s, u"01"_s, u"99"_s}, c.row});
        for (const ScoreImportOptions options : {ScoreImportOptions{}, ScoreImportOptions{true, true}})
            EXPECT_EQ(refusal([&] { import(source, columns, options); }), c.message);
        EXPECT_EQ(rows(u"*"_s).join(u'\n'), before) << "neither the first row, the clearing nor ranks stay";
    }
    // A whole number written with a fraction of zero is a whole number.
    import(sheet(columns, {{ u"0101001"_s, u"甲"_s, u"01"_s, u"99"_s, u"3.0"_s }}), columns);
    EXPECT_EQ(rows(u"kh, bjmc"_s).first(), u"0101001|3"_s);
}

// A source whose exam numbers are all empty (the wrong column mapped, a sheet with no rows) stores
// nothing: the import is refused, and a table it was to clear first keeps its rows and ranks.
TEST_F(ScoreImport, AnImportThatStoresNoRowIsRefusedAndClearsNothing) {
    ASSERT_TRUE(Createzgfcj(grade.db(), u"1"_s));
    const QString before = rows(u"*"_s).join(u'\n');
    const struct {
        QList<QStringList> rows;
        QString message;
    } cases[] = {
        {{{u""_s, u"70"_s}, {u" "_s, u"80"_s}},
         u"没有导入任何数据：源表的2行考号都为空，已全部跳过。请检查所选的考号字段。"_s},
        {{}, u"没有导入任何数据：源表中没有数据行。"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const SourceTable source = sheet({u"KH"_s, u"CJ"_s}, c.rows);
        EXPECT_EQ(refusal([&] {
                      import(source, {u"KH"_s, {}, {}, u"CJ"_s}, {.clear = true, .rank = true});
                  }),
                  c.message);
        EXPECT_EQ(rows(u"*"_s).join(u'\n'), before);
        EXPECT_EQ(refusal([&] {
                      importSubjectiveScores(grade.db(), u"1"_s, source, {u"KH"_s, u"CJ"_s});
                  }),
                  c.message);
    }
}

TEST_F(ScoreImport, TheExamNumberAndScoreMustBeMappedAndATypedColumnMustExist) {
    const SourceTable source = sheet({u"KH"_s, u"CJ"_s}, {{u"0101001"_s, u"1"_s}});
    const QString required = u"请选择导入成绩库必须的考号与成绩字段！"_s;
    EXPECT_EQ(refusal([&] { import(source, {u"KH"_s}); }), required);
    EXPECT_EQ(refusal([&] { import(source, {{}, {}, {}, u"CJ"_s}); }), required);
    // The class box takes typing: a name the source does not have is refused before any row.
    EXPECT_EQ(refusal([&] {
                  import(source, {u"KH"_s, {}, u"班级"_s, u"CJ"_s});
              }),
              u"班级（班级列）：源数据中没有字段“班级”"_s);
    EXPECT_EQ(rows(u"kh, zcj"_s), QStringList({u"0101001|50"_s, u"0101002|60"_s}));
}

} // namespace
