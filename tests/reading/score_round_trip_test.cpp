// A subject's scores written by the export wizard as a workbook and as a DBF table, and read back
// by the score import into other subjects: the same totals and the same ranks.
#include "subjective_fixture.h"

#include "platform/files/grid_export.h"
#include "reading/ranks.h"
#include "reading/score_import.h"
#include "reading/score_tables.h"
#include "tests/support/named_child.h"
#include "transfer/export_wizard_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <gtest/gtest.h>

using subjective_fixture::WindowWorld;
using namespace Qt::StringLiterals;

namespace {

// The order matters: titles pair with these names by position, and the import maps the first four,
// leaving the two ranks out. Splitting needs exactly a comma and a space between names.
const QString Columns = u"kh, xm, bjdm, zcj, bjmc, njmc"_s;

// The parameter is the object name of the wizard's format button. SetUp fills and ranks subject 1,
// exportScores drives the wizard and returns the file's path, and the test imports that file into
// subject 2 and compares the two tables through scores and total.
class ScoreRoundTrip : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const QSqlDatabase db = world.grade();
        ASSERT_TRUE(CreatCjkTablb(db, u"1"_s));
        // Totals are kgf plus zgf, as 40 + 32.5 = 72.5. The rows hold a tie at 72.5, fractions, a
        // real 0 and an absentee's null, which must stay distinct from that 0.
        world.gradeRows(u"insert into cj1 (kh, xm, bjdm, kgf, zgf, zcj, qk) values "
                        "('0101001', '欧阳修', '01', 40, 32.5, 72.5, null), "
                        "('0101002', '李四', '01', 50, 16.67, 66.67, null), "
                        "('0101003', '王五', '01', 60, 12.5, 72.5, null), "
                        "('0102001', '赵六', '02', 70, 18.25, 88.25, null), "
                        "('0102002', '钱七', '02', null, null, null, '缺考'), "
                        "('0102003', '孙八', '02', 0, 0, 0, null)"_s);
        // Must precede the export, since bjmc and njmc are among the exported columns.
        rankScoreTable(db, u"1"_s);
    }

    // Writes the rows of cj1 through the export wizard in the format of the radio button.
    QString exportScores(const char *format) {
        const QSqlDatabase db = world.grade();
        const QString select = u"select "_s + Columns + u" from cj1 order by kh"_s;
        QSqlQueryModel model;
        model.setQuery(select, db);
        const QStringList titles = {u"考号"_s, u"姓名"_s, u"班级"_s, u"成绩"_s, u"班级名次"_s, u"年级名次"_s};
        const QStringList columns = Columns.split(u", "_s);
        ExportWizardSetup setup;
        for (int c = 0; c < titles.size(); ++c) {
            // Headers can be set only for columns the model has, so the query has to run first.
            model.setHeaderData(c, Qt::Horizontal, titles[c]);
            // For c = 0 this gives CheckBox1, column 0 and the expression "kh as 考号".
            setup.fields << ExportField{u"CheckBox%1"_s.arg(c + 1), titles[c], c,
                                        columns[c] + u" as "_s + titles[c], true};
        }
        // The view does not own its model; declared after it, the view is destroyed first.
        QTableView grid;
        grid.setModel(&model);
        setup.grid = &grid;
        setup.connection = db.connectionName();
        setup.sql = select;
        setup.fileStem = u"一年级数学成绩"_s;
        Tdataout wizard(setup);
        namedChild<QRadioButton>(wizard, format)->click();
        namedChild<QPushButton>(wizard, "BitBtn2")->click();
        namedChild<QPushButton>(wizard, "BitBtn2")->click();
        namedChild<QCheckBox>(wizard, "CheckBox9")->setChecked(false);
        namedChild<QPushButton>(wizard, "BitBtn3")->click();
        const QString path = gridexport::exportFolder() + u"一年级数学成绩."_s +
                             (QString::fromLatin1(format) == u"RBDBF"_s ? u"dbf"_s : u"xlsx"_s);
        // The whole list is compared, so an extra prompt fails too. A fatal assertion cannot be
        // used in a function that returns a value.
        EXPECT_EQ(world.prompt.texts(), QStringList{u"数据导出成功！\n"_s + path});
        return path;
    }

    QStringList scores(const QString &kmid) {
        return world.gradeRows(u"select "_s + Columns + u" from cj"_s + kmid + u" order by kh"_s);
    }
    // SQL sum skips nulls: subject 1 gives 72.5 + 66.67 + 72.5 + 88.25 + 0 = 299.92.
    double total(const QString &kmid) {
        return world.gradeRows(u"select sum(zcj) from cj"_s + kmid).value(0).toDouble();
    }

    WindowWorld world;
};

TEST_P(ScoreRoundTrip, ImportedBackIntoAnotherSubjectGivesTheSameTotalsAndRanks) {
    const QString path = exportScores(GetParam());
    const bool dbfFile = path.endsWith(u".dbf"_s);
    const SourceTable source = dbfFile ? readDbfSource(path) : readExcelSource(path);
    // Fatal, because the mapping below indexes into these columns.
    ASSERT_EQ(source.columns.size(), 6);

    const QSqlDatabase db = world.grade();
    ASSERT_TRUE(CreatCjkTablb(db, u"2"_s));
    // Stale rows in the target are cleared by the import.
    world.gradeRows(u"insert into cj2 (kh, zcj) values ('0109009', 100)"_s);
    // Ranks are not imported: they are counted again over the imported totals.
    const QStringList mapped = {source.columns[0], source.columns[1], source.columns[2], source.columns[3]};
    // A surviving 100 would outrank the best total, 88.25, and push every grade rank down.
    EXPECT_EQ(importScores(db, u"2"_s, source, mapped, {.clear = true, .rank = true}),
              (ImportCounts{6, 0, 0}));

    EXPECT_EQ(scores(u"2"_s), scores(u"1"_s));
    EXPECT_DOUBLE_EQ(total(u"2"_s), total(u"1"_s));
    // The sum cannot tell null from 0, so the nulls are counted separately.
    EXPECT_EQ(world.gradeRows(u"select count(*) from cj2 where zcj is null"_s), QStringList{u"1"_s})
        << "the absentee's empty total stays empty";
}

INSTANTIATE_TEST_SUITE_P(Formats, ScoreRoundTrip, ::testing::Values("RadioButton2", "RBDBF"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             // Compared as std::string, since == on two char pointers would
                             // compare addresses.
                             return std::string(p.param) == "RBDBF" ? std::string("Dbf")
                                                                    : std::string("Xlsx");
                         });

} // namespace
