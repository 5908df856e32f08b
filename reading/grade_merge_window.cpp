/*
 * Lets the user pick a grade, tick its subjects and start the merge into the grade's total table.
 * Choosing a grade opens its database and fills m_subjects, from which the tick list is built; the
 * merge button turns that list and the ticks into one GradeMergeRequest for mergeGrade. The grade
 * must therefore be chosen first, as the merge uses the subjects and the open grade connection it
 * left behind. A refused merge is shown as information here, while other exceptions pass to the
 * guarded wrappers around the slots.
 */
#include "reading/grade_merge_window.h"

#include "data/data_ui.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_run.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFormCJHC::TFormCJHC(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCJHC"));
    setWindowTitle(QStringLiteral("成绩合成"));

    auto *layout = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(QStringLiteral("将选定年级的所有科目合成后方可进行多科统计。"), page));

    auto *gradeBox = new QGroupBox(QStringLiteral(" 选择年级 "), page);
    auto *gradeLayout = new QHBoxLayout(gradeBox);
    gradeLayout->addWidget(new QLabel(QStringLiteral("进行合成的年级："), gradeBox));
    ComboBox1 = new QComboBox(gradeBox);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    gradeLayout->addWidget(ComboBox1, 1);
    pageLayout->addWidget(gradeBox);

    auto *subjectBox = new QGroupBox(QStringLiteral(" 选择科目 "), page);
    auto *subjectLayout = new QVBoxLayout(subjectBox);
    subjectLayout->addWidget(new QLabel(QStringLiteral("进行合成的科目："), subjectBox));
    CheckListBox1 = new QListWidget(subjectBox);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    subjectLayout->addWidget(CheckListBox1);
    pageLayout->addWidget(subjectBox, 1);

    auto *progressBox = new QGroupBox(QStringLiteral(" 合成进度 "), page);
    auto *progressLayout = new QVBoxLayout(progressBox);
    GradProgress1 = new QProgressBar(progressBox);
    GradProgress1->setObjectName(QStringLiteral("GradProgress1"));
    GradProgress1->setValue(0);
    GradProgress1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, "
                                                "y1:0, x2:1, y2:0, stop:0 yellow, stop:1 red); }"));
    progressLayout->addWidget(GradProgress1);
    pageLayout->addWidget(progressBox);
    pages->addTab(page, QStringLiteral(" 成绩合成 "));
    layout->addWidget(pages);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *BitBtn2 = widgets::button("BitBtn2", QStringLiteral("合成(&H)"), this);
    auto *BitBtn1 = widgets::button("BitBtn1", QStringLiteral("关闭(&X)"), this);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    // Its usual size where the screen allows; smaller (down to what the page needs) on a small one.
    const QSize usual = sizeHint().expandedTo(QSize(420, 420));
    setMaximumSize(usual);
    resizeToFit(this, usual);

    // The activated signal comes only from a choice by the user, so filling the box in FormShow
    // opens no grade. Picking the same grade again also emits it, which reloads the subjects and
    // ticks them all.
    connect(ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Change(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    runGuarded([this] { FormShow(); });
}

void TFormCJHC::FormShow() {
    fillGradeNames(ComboBox1);
}

void TFormCJHC::ComboBox1Change() {
    if (ComboBox1->currentText().isEmpty())
        return;
    // Emptied before the first step that can fail, so a grade that cannot be opened or found
    // leaves an empty list instead of the previous grade's subjects.
    m_subjects.clear();
    CheckListBox1->clear();
    if (!Adoinit(ComboBox1))
        return;
    Tdm &dm = Tdm::instance();
    // Reopened so that locate searches the grade rows as they are stored now.
    dm.NJZD->close();
    dm.NJZD->open();
    if (!dm.NJZD->locate(QStringLiteral("NJName"), ComboBox1->currentText()))
        return;
    m_subjects = subjectEntries(dm.sysdb(), dm.gradedb());
    // m_subjects keeps the entries without a score table too, so list rows and vector indexes can
    // differ. That is why the merge matches the ticks by name and not by row.
    for (const Tkmsz &s : std::as_const(m_subjects)) {
        if (!s.exists)
            continue;
        auto *item = new QListWidgetItem(s.name, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void TFormCJHC::BitBtn2Click() {
    Prompt &prompt = Prompt::instance();
    if (ComboBox1->currentText().isEmpty()) {
        prompt.information(QStringLiteral("请选择您要合成的年级！"));
        return;
    }
    QStringList ticked;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ticked << CheckListBox1->item(i)->text();
    }
    Tdm &dm = Tdm::instance();
    GradeMergeRequest request;
    // A copy: the loop below marks the chosen entries in the request alone, so m_subjects stays as
    // loaded and each click starts from the current ticks. Two existing entries with the same name
    // would both be chosen by one tick.
    request.subjects = m_subjects;
    for (Tkmsz &s : request.subjects)
        s.chosen = s.exists && ticked.contains(s.name);
    request.gradeName = ComboBox1->currentText();
    request.gradeNumber = GetComboNJID(ComboBox1);
    request.systemDatabase = Tdm::systemDatabasePath();
    request.examName = GetActiveName();
    request.connectionString = dm.gradeConnectionString();
    request.date = QDate::currentDate();

    BusyCursor busy;
    try {
        // Lives only inside the try block, so it is gone before a message appears. The range
        // counts every entry, chosen or not: nine entries give 2 * 9 + 5 = 23 steps.
        ProgressBarRun progress(GradProgress1);
        mergeGrade(dm.gradedb(), request, progress);
    } catch (const MergeRefused &e) {
        // The busy cursor is released before the message, here and after success, because the box
        // waits for the user.
        busy.release();
        prompt.information(e.message());
        return;
    }
    busy.release();
    // The register changed under the shared dataset.
    if (dm.BAK->isOpen())
        dm.BAK->close();
    prompt.information(QStringLiteral("成绩合成完毕！"));
}

void TFormCJHC::done(int result) {
    // Accepting and rejecting a QDialog both end in done, so the clean-up sits here. The data
    // module is touched only while it exists.
    m_subjects.clear();
    if (Tdm::exists())
        Tdm::instance().KMZD->close();
    QDialog::done(result);
}
