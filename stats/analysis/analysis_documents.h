#pragma once

#include "platform/report/report_layout.h"
#include "stats/analysis/analysis_reports.h"
#include "stats/analysis/answer_sheet.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <memory>

// The printed reports of the analyses, laid out for the page engine: B5 portrait, a centred title
// and the date at the top of every page, and a fixed number of detail lines a page.

// The difficulty table: five framed boxes a line, 43 lines a page.
report::Document difficultyReport(const QString &title, const QString &subtitle, const QVector<RateRow> &rows,
                                  const QDate &date);

// The examinees who gave one answer: four pairs of exam number and name a line, 37 lines a page.
report::Document choiceListReport(const QString &title, const QVector<ListedExaminee> &examinees,
                                  const QDate &date);

// The examinees who answered question q right or wrong: three groups of exam number, name and
// answer a line, 37 lines a page.
report::Document rightWrongReport(const QString &title, const QVector<ListedExaminee> &examinees, int q,
                                  const QDate &date);

// What the answer sheet shows of its examinee besides the answers.
struct SheetHeader {
    QString grade, subject, classCode, kh, xm;
    QString kgf, zgf, zcj, bjmc, njmc;
};

// One examinee's answer sheet: five questions a line, 30 lines a page, coloured as sheetCell says,
// then the examinee's scores and ranks. No key (a paper of neither version) gives no lines.
report::Document sheetReport(const SheetHeader &header, const QString &answers, const QVector<KeyEntry> *key,
                             const QDate &date);

// The comparison "考生答卷对照表": question, key and answer in three equal columns, each examinee's
// header line in bold, page numbers at the foot. Its lines are made as their pages are laid out, so
// a comparison of millions of lines opens at once and holds no more than the examinees' answers.
report::Document comparisonReport(const QString &heading, std::shared_ptr<const ComparisonBlocks> blocks,
                                  const QDate &date);
// The same for lines at hand.
report::Document comparisonReport(const QString &heading, const QVector<ComparisonLine> &lines,
                                  const QDate &date);
