/*
 * Maps menu item object names to functions that construct the matching dialog, so callers need
 * none of the dialog headers. Both public functions read the one table held in factories():
 * hasWorkingWindow() asks whether a name is present, while createWorkingWindow() looks it up, runs
 * the stored function with the owner and marks the result for deletion on close. Supporting
 * another window takes an include and a table line; the two functions stay as they are.
 */
#include "app/menu_windows.h"

#include "admin/backup_window.h"
#include "admin/basic_info_window.h"
#include "admin/char_code_window.h"
#include "admin/clear_grades_window.h"
#include "admin/exams_window.h"
#include "admin/registration_entry_window.h"
#include "admin/registration_processing_window.h"
#include "reader/card_counting_window.h"
#include "reader/omr_setting_window.h"
#include "reading/answer_key_window.h"
#include "reading/grade_merge_window.h"
#include "reading/marking_window.h"
#include "reading/score_import_window.h"
#include "reading/subjective_window.h"
#include "stats/analysis/answer_sheet_window.h"
#include "stats/analysis/result_analysis_window.h"
#include "stats/cutoff_lines_window.h"
#include "stats/scores/multi_subject_window.h"
#include "stats/scores/subject_query_window.h"
#include "stats/summaries/absentees_window.h"
#include "stats/summaries/class_summary_window.h"
#include "stats/summaries/past_exams_window.h"

#include <QDialog>
#include <QHash>

#include <functional>

namespace {
using Factory = std::function<QDialog *(QWidget *)>;

// Menu item object name to the window it opens. Each window's issue adds its line here.
const QHash<QString, Factory> &factories() {
    // Built once, on the first call, and shared afterwards. It holds functions rather than
    // dialogs, so filling it constructs no window and each lookup can yield a fresh one. Names
    // match exactly, including case: "k" is found, "K" is not. Keep each name unique, since a
    // later line with the same key would replace the earlier one. C2, N13 and UAltU1 open the same
    // class and differ just in the page passed.
    static const QHash<QString, Factory> table = {
        {QStringLiteral("M1"), [](QWidget *owner) -> QDialog * { return new Tomr(owner); }},
        {QStringLiteral("M2"), [](QWidget *owner) -> QDialog * { return new TFormyj(owner); }},
        {QStringLiteral("G1"), [](QWidget *owner) -> QDialog * { return new TFormKSGL(owner); }},
        {QStringLiteral("H1"), [](QWidget *owner) -> QDialog * { return new Tjbxx(owner); }},
        {QStringLiteral("N2"), [](QWidget *owner) -> QDialog * { return new TBMLR(owner); }},
        {QStringLiteral("N7"), [](QWidget *owner) -> QDialog * { return new Tbmcl(owner); }},
        {QStringLiteral("N3"), [](QWidget *owner) -> QDialog * { return new Tbzda(owner); }},
        {QStringLiteral("N23"), [](QWidget *owner) -> QDialog * { return new TFormQWM(owner); }},
        {QStringLiteral("N9"), [](QWidget *owner) -> QDialog * { return new TFormZGFDL(owner); }},
        {QStringLiteral("k"), [](QWidget *owner) -> QDialog * { return new TFormDR(owner); }},
        {QStringLiteral("H4"), [](QWidget *owner) -> QDialog * { return new TFormCJHC(owner); }},
        {QStringLiteral("K1"), [](QWidget *owner) -> QDialog * { return new TFormFSX(owner); }},
        {QStringLiteral("L1"), [](QWidget *owner) -> QDialog * { return new TFormBJZH(owner); }},
        {QStringLiteral("L2"), [](QWidget *owner) -> QDialog * { return new TFormLCCJBJ(owner); }},
        {QStringLiteral("W1"), [](QWidget *owner) -> QDialog * { return new TFormQKWJ(owner); }},
        {QStringLiteral("H2"), [](QWidget *owner) -> QDialog * { return new TFormDKCLM(owner); }},
        {QStringLiteral("N4"), [](QWidget *owner) -> QDialog * { return new TFormCJCLS(owner); }},
        {QStringLiteral("N11"), [](QWidget *owner) -> QDialog * { return new TFormKSJGFX(owner); }},
        {QStringLiteral("N16"), [](QWidget *owner) -> QDialog * { return new TFormDJFX(owner); }},
        {QStringLiteral("N15"), [](QWidget *owner) -> QDialog * { return new TFormJQSK(owner); }},
        {QStringLiteral("C2"),
         [](QWidget *owner) -> QDialog * { return new TFormBF(owner, TFormBF::BackupPage); }},
        {QStringLiteral("N13"),
         [](QWidget *owner) -> QDialog * { return new TFormBF(owner, TFormBF::RestorePage); }},
        {QStringLiteral("UAltU1"),
         [](QWidget *owner) -> QDialog * { return new TFormBF(owner, TFormBF::CompactPage); }},
        {QStringLiteral("C3"), [](QWidget *owner) -> QDialog * { return new TFormQCCJ(owner); }},
    };
    return table;
}
} // namespace

QDialog *createWorkingWindow(const QString &menuItem, QWidget *owner) {
    // This iterator may be compared with constEnd() from a second call because factories() returns
    // a reference to one hash; a copy per call would break that.
    const auto it = factories().constFind(menuItem);
    if (it == factories().constEnd())
        return nullptr;
    QDialog *dialog = (*it)(owner);
    // Qt deletes the dialog once it has closed, so the caller must neither delete it afterwards
    // nor go on using the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

bool hasWorkingWindow(const QString &menuItem) {
    return factories().contains(menuItem);
}
