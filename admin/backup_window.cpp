/*
 * Runs the three tabs of the backup dialog and hands the real work to the functions in the backup
 * namespace. Each command button follows the same path: the tab's radio button and grade list
 * become a Choice, prepare turns it into a Target or a refusal, the user answers the questions,
 * and the matching backup function runs under a busy cursor. AppError raised by that function ends
 * in a message box here. The grade lists are filled once by the constructor, from the NJZD dataset
 * of the data module.
 */
#include "admin/backup_window.h"

#include "admin/backup.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Backups and the files restored from share one remembered folder.
const savedialog::Kind BackupFiles{u"backup"_s, u"DB文件 (*.db);;所有文件 (*)"_s, {u"db"_s, QString()}};

// Expects target.refusal to be set, because it is dereferenced without a test; the handlers check
// it first.
void showRefusal(const backup::Target &target) {
    if (target.plainRefusal)
        Prompt::instance().plain(*target.refusal);
    else
        Prompt::instance().information(*target.refusal);
}

} // namespace

TFormBF::TFormBF(QWidget *owner, int page) : QDialog(owner) {
    setObjectName(u"FormBF"_s);
    setWindowTitle(u"数据备份、还原与压缩"_s);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    // Each call fills the member pointers passed to it, so RadioButton1 to RadioButton6 are null
    // until the three calls are done. The order of the calls fixes the tab indexes.
    buildPage(u"TabSheet1"_s, u"  数据库备份  "_s, u" 选择需要备份的数据库 "_s, RadioButton1, RadioButton2,
              ComboBoxNJ, u"ComboBoxNJ"_s, BitBtn2, u"BitBtn2"_s, u"备份(&S)"_s);
    buildPage(u"TabSheet2"_s, u"  数据库恢复  "_s, u" 选择需要还原的数据库 "_s, RadioButton3, RadioButton4,
              ComboBox1, u"ComboBox1"_s, BitBtn3, u"BitBtn3"_s, u"恢复(&R)"_s);
    buildPage(u"TabSheet3"_s, u"  数据库压缩  "_s, u" 选择需要压缩的数据库 "_s, RadioButton5, RadioButton6,
              CBys, u"CBys"_s, BitBtn4, u"BitBtn4"_s, u"压缩(&C)"_s);
    // Clamped to the existing tabs: -1 opens backup, 5 opens compaction.
    PageControl1->setCurrentIndex(qBound(0, page, 2));
    RadioButton1->setObjectName(u"RadioButton1"_s);
    RadioButton2->setObjectName(u"RadioButton2"_s);
    RadioButton3->setObjectName(u"RadioButton3"_s);
    RadioButton4->setObjectName(u"RadioButton4"_s);
    RadioButton5->setObjectName(u"RadioButton5"_s);
    RadioButton6->setObjectName(u"RadioButton6"_s);

    BitBtn1 = widgets::button("BitBtn1", u"关闭(&X)"_s, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    resize(420, 260);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));

    // Comes last because FormShow writes to the three combo boxes that buildPage creates.
    runGuarded([this] { FormShow(); });
}

// The pointer references are outputs: the caller's members receive the new widgets. PageControl1
// must exist already, since the page is added to it and gets its owner that way.
void TFormBF::buildPage(const QString &name, const QString &caption, const QString &group,
                        QRadioButton *&system, QRadioButton *&grade, QComboBox *&list,
                        const QString &listName, QPushButton *&action, const QString &actionName,
                        const QString &actionCaption) {
    auto *page = new QWidget;
    page->setObjectName(name);
    PageControl1->addTab(page, caption);
    auto *box = new QGroupBox(group, page);
    // Both radio buttons have the group box as parent, which makes them exclusive. A handler
    // therefore needs to test only the system button.
    system = new QRadioButton(u"Tessarine System DataBase"_s, box);
    grade = new QRadioButton(u"年级数据库"_s, box);
    list = new QComboBox(box);
    list->setObjectName(listName);
    list->setEditable(false);
    // Set before the toggled connection below is made. A new combo box is enabled, so the list
    // agrees with the checked button from the start.
    grade->setChecked(true);
    auto *gradeRow = new QHBoxLayout;
    gradeRow->addWidget(grade);
    gradeRow->addWidget(list, 1);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(system);
    boxLayout->addLayout(gradeRow);

    action = widgets::button(actionName, actionCaption, page);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(action);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addLayout(row);
    layout->addStretch();

    // Choosing the system database leaves the grade list nothing to say.
    QComboBox *combo = list;
    connect(grade, &QRadioButton::toggled, combo, &QComboBox::setEnabled);
}

// Puts the trimmed grade names into all three lists. NJZD is the data module's own dataset, not a
// copy, so its reopening and row changes are seen by its other users.
void TFormBF::FormShow() {
    Dataset &njzd = *Tdm::instance().NJZD;
    njzd.close();
    njzd.open();
    for (QComboBox *list : {ComboBoxNJ, ComboBox1, CBys}) {
        list->clear();
        for (int r = 0; r < njzd.rowCount(); ++r) {
            njzd.setCurrentRow(r);
            list->addItem(njzd.text(u"NJName"_s).trimmed());
        }
        // With no grades the index is -1 and the current text is empty, which prepare answers with
        // the page's request to choose a grade.
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    }
}

void TFormBF::BitBtn2Click() {
    // The list's text is passed even when the system database is chosen; prepare tests the system
    // flag first and then ignores the grade.
    const backup::Choice choice{RadioButton1->isChecked(), ComboBoxNJ->currentText()};
    Tdm &dm = Tdm::instance();
    const backup::Target target = backup::prepare(dm, backup::Page::Backup, choice);
    if (target.refusal) {
        showRefusal(target);
        return;
    }
    // A grade named 高一 is proposed as 高一Backup.db. Cancelling writes nothing, though prepare has
    // already closed the grade connection.
    const auto chosen = savedialog::askSave(u"数据库备份"_s, BackupFiles, backup::proposedBackupName(choice));
    if (!chosen)
        return;
    const QString file = chosen->file;
    try {
        // Lives only inside the try block, so it is destroyed before a message box appears, on
        // success and on failure.
        const BusyCursor busy;
        backup::backupTo(dm, target, file);
    } catch (const AppError &e) {
        Prompt::instance().warning(backup::backupFailed(e.message()));
        return;
    }
    Prompt::instance().information(savedialog::writtenMessage(backup::backupDone(), file));
}

void TFormBF::BitBtn3Click() {
    const backup::Choice choice{RadioButton3->isChecked(), ComboBox1->currentText()};
    Tdm &dm = Tdm::instance();
    const backup::Target target = backup::prepare(dm, backup::Page::Restore, choice);
    if (target.refusal) {
        showRefusal(target);
        return;
    }
    // Asked before the file is picked; up to the call of restore the target's database file is
    // untouched.
    if (!Prompt::instance().confirmDestructive(backup::restoreQuestion(), Prompt::Yes | Prompt::No))
        return;
    const QString file = savedialog::askOpen(u"数据库恢复"_s, BackupFiles);
    if (file.isEmpty())
        return;
    QString saved;
    try {
        const BusyCursor busy;
        saved = backup::restore(dm, target, file);
    } catch (const AppError &e) {
        // Shown as it stands, because restore has already put its own wording around the reason.
        Prompt::instance().warning(e.message());
        return;
    }
    Prompt::instance().information(backup::restoreDone(saved));
}

void TFormBF::BitBtn4Click() {
    const backup::Choice choice{RadioButton5->isChecked(), CBys->currentText()};
    Tdm &dm = Tdm::instance();
    const backup::Target target = backup::prepare(dm, backup::Page::Compact, choice);
    if (target.refusal) {
        showRefusal(target);
        return;
    }
    // This question is accepted with Ok, unlike the Yes and No of the restore page.
    if (Prompt::instance().question(backup::compactQuestion()) != Prompt::Ok)
        return;
    try {
        const BusyCursor busy;
        backup::compact(dm, target);
    } catch (const AppError &e) {
        // By now compact has reopened the system connection if that was the target, so the program
        // can go on after this message.
        Prompt::instance().information(backup::compactFailed(e.message()));
        return;
    }
    Prompt::instance().information(backup::compactDone());
}
