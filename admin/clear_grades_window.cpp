/*
 * Lets the operator mark grades of the active exam and empty their score databases. The
 * constructor builds the dialog and fills the list with the grade names of NJZD; the clear
 * button's handler collects the marked names, asks for confirmation and hands them to
 * clearing::clearGrades. That call runs inside the handler, so the outcome is known when it
 * returns and is reported once the window is usable again.
 */
#include "admin/clear_grades_window.h"

#include "admin/clear_grades.h"
#include "data/data_functions.h"
#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_parts.h"
#include "platform/ui/window_run.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using widgets::button;

TFormQCCJ::TFormQCCJ(QWidget *owner) : QDialog(owner) {
    setObjectName(u"FormQCCJ"_s);
    setWindowTitle(u"清除成绩库"_s);

    auto *banner = new QLabel(u"清除成绩库"_s, this);
    banner->setObjectName(u"Image1"_s);
    banner->setAlignment(Qt::AlignCenter);
    QFont font = banner->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    banner->setFont(font);

    auto *pages = new QTabWidget(this);
    auto *page = new QWidget;
    page->setObjectName(u"TabSheet1"_s);
    pages->addTab(page, u"   清除成绩库   "_s);
    auto *group = new QGroupBox(u" 选择要清除的年级 "_s, page);
    ListBox1 = new QListWidget(group);
    ListBox1->setObjectName(u"ListBox1"_s);
    ListBox1->setSelectionMode(QAbstractItemView::MultiSelection);
    BitBtn2 = button(u"BitBtn2"_s, u"全选(&A)"_s, group);
    BitBtn3 = button(u"BitBtn3"_s, u"清除(&C)"_s, group);
    auto *groupButtons = new QVBoxLayout;
    groupButtons->addWidget(BitBtn2);
    groupButtons->addWidget(BitBtn3);
    groupButtons->addStretch();
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(ListBox1, 1);
    groupLayout->addLayout(groupButtons);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(group);

    GradProgress1 = new QProgressBar(this);
    GradProgress1->setObjectName(u"GradProgress1"_s);
    GradProgress1->setTextVisible(false);
    GradProgress1->hide();
    BitBtn1 = button(u"BitBtn1"_s, u"关闭(&X)"_s, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(pages, 1);
    layout->addWidget(GradProgress1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    resize(400, 360);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));

    // The list is filled here, once per window object, and not at each showing: a window kept and
    // shown again would still hold the earlier grades and selection.
    runGuarded([this] { FormShow(); });
    // The grades are chosen first: the list has the focus when the window opens.
    ListBox1->setFocus();
}

// Emptying the list first lets this run again without doubling the grades. The item texts are the
// NJName values themselves, and BitBtn3Click passes them on as the names of the grades to clear.
void TFormQCCJ::FormShow() {
    ListBox1->clear();
    ListBox1->addItems(datasetTexts(*Tdm::instance().NJZD, u"NJName"_s));
    // With no rows in NJZD there is no item 0 and item(0) would be null.
    if (ListBox1->count() > 0)
        ListBox1->item(0)->setSelected(true);
}

void TFormQCCJ::BitBtn2Click() {
    ListBox1->selectAll();
}

void TFormQCCJ::BitBtn3Click() {
    if (GetActiveName().trimmed().isEmpty()) {
        Prompt::instance().information(noActiveExamMessage());
        return;
    }
    // Names are gathered by row, not in the order they were clicked: marking row 3 and then row 1
    // clears row 1 first.
    QStringList grades;
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i)->isSelected())
            grades << ListBox1->item(i)->text();
    }
    if (!Prompt::instance().confirmDestructive(clearing::question(grades)))
        return;

    // Declared outside the block below so that it outlives the guard object there.
    clearing::Result result = clearing::Result::Cleared;
    {
        // The window is held while the work runs; the bar shows it and hides again after.
        struct Running {
            TFormQCCJ *window;
            QProgressBar *bar;
            // Being a destructor, this also runs when clearGrades throws, so a failed statement
            // cannot leave the window disabled.
            ~Running() {
                bar->hide();
                window->setEnabled(true);
            }
        } running{this, GradProgress1};
        GradProgress1->setValue(0);
        GradProgress1->show();
        setEnabled(false);
        // Declared after running and therefore destroyed before it: the progress object is
        // finished with the bar before the bar is hidden.
        ProgressBarRun progress(GradProgress1);
        result = clearing::clearGrades(Tdm::instance(), grades, progress);
    }
    if (result == clearing::Result::NoActiveExam) {
        Prompt::instance().information(noActiveExamMessage());
        return;
    }
    Prompt::instance().information(clearing::doneMessage());
}
