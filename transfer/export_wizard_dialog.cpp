/*
 * Leads the user through format, fields and folder, then writes the file in run(). The radio
 * buttons and check boxes hold the choices; format(), ticked() and applyBoxes() read them back by
 * position, so the widget lists must stay in step with the order they were built in. DBF output
 * goes through a query built by selection(), the other formats through the source grid itself,
 * whose columns are hidden for the duration of the write and then set again. Both ways report
 * success as a bool, and run() remembers the folder, tells the user and closes only after true.
 */
#include "transfer/export_wizard_dialog.h"

#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/outfile.h"
#include "platform/ui/save_dialog.h"
#include "platform/ui/widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// m_setup is filled before the body runs, which buildStep2 needs for its fields. The pages are
// built in the order in which next() numbers them, from 0.
Tdataout::Tdataout(ExportWizardSetup setup, QWidget *parent)
    : WizardDialog(u"dataout"_s, u"数据导出"_s, u"数据输出"_s, parent), m_setup(std::move(setup)) {
    buildStep1();
    buildStep2();
    buildStep3();
}

void Tdataout::buildStep1() {
    QVBoxLayout *layout = addStep(u"Panel3"_s);
    QWidget *Panel3 = layout->parentWidget();
    layout->addWidget(widgets::named<QLabel>(u"Label1", Panel3, u"欢迎使用Tessarine数据输出向导"_s));
    auto *g = new QVBoxLayout(addGroup(layout, u"第一步：请选择输出格式"_s));
    const QList<std::pair<QString, QString>> formats = {{u"RadioButton1"_s, u"Word文档文件"_s},
                                                        {u"RadioButton2"_s, u"Excel电子表格"_s},
                                                        {u"RadioButton3"_s, u"Web页格式"_s},
                                                        {u"RBDBF"_s, u"DBF 格式"_s}};
    // The order here is a contract with format(), which tests the buttons by index: 1 is Xlsx, 2
    // is Htm, 3 is Dbf. A new entry put in between would shift the formats.
    for (const auto &[name, caption] : formats) {
        auto *radio = widgets::named<QRadioButton>(name, g->parentWidget(), caption);
        g->addWidget(radio);
        m_formats << radio;
    }
    m_formats[0]->setChecked(true);
    layout->addWidget(new QLabel(u"请按“下一步”继续。"_s, Panel3));
    layout->addStretch();
}

void Tdataout::buildStep2() {
    QVBoxLayout *layout = addStep(u"Panel4"_s);
    auto *g = new QGridLayout(addGroup(layout, u"第二步：请选择输出的字段"_s));
    for (const ExportField &f : std::as_const(m_setup.fields)) {
        QCheckBox *box = widgets::checkBox(f.box, f.caption, g->parentWidget());
        box->setChecked(f.ticked);
        box->setEnabled(f.enabled);
        // The size before appending is the index of this box, so boxes fill two columns row by
        // row: the sixth, index 5, goes to row 2, column 1. Each box gets the same index in
        // m_fields as its field has in m_setup.fields.
        g->addWidget(box, int(m_fields.size()) / 2, int(m_fields.size()) % 2);
        m_fields << box;
    }
    layout->addStretch();
}

void Tdataout::buildStep3() {
    QVBoxLayout *layout = addStep(u"Panel5"_s);
    QGroupBox *group = addGroup(layout, u"第三步：开始输出"_s);
    auto *g = new QGridLayout(group);
    auto *RadioButton4 = widgets::named<QRadioButton>(u"RadioButton4", group, u"全部输出"_s);
    RadioButton4->setEnabled(false);
    auto *RadioButton5 = widgets::named<QRadioButton>(u"RadioButton5", group, u"查询结果"_s);
    RadioButton5->setChecked(true);
    g->addWidget(RadioButton4, 0, 0);
    g->addWidget(RadioButton5, 0, 1);
    // row runs on below the radio buttons: the four notes take rows 1 to 4, the folder line row 5
    // and the check box row 6.
    int row = 1;
    for (const QString &note : {u"注意事项："_s, u"如果是数据输出到Word或者Excel格式,在打开导出"_s,
                                u"文件前请确定您系统中是否装有电子表格和文字处理"_s,
                                u"软件(如 LibreOffice),如果有系统会打开保存的文件！"_s})
        g->addWidget(new QLabel(note, group), row++, 0, 1, 3);
    g->addWidget(new QLabel(u"目录："_s, group), row, 0);
    Edit1 = widgets::edit(u"Edit1", group);
    Edit1->setReadOnly(true);
    g->addWidget(Edit1, row, 1);
    auto *SpeedButton1 = widgets::named<QToolButton>(u"SpeedButton1", group);
    SpeedButton1->setText(u"..."_s);
    g->addWidget(SpeedButton1, row++, 2);
    CheckBox9 = widgets::checkBox(u"CheckBox9", u"打开文件(&O)"_s, group);
    CheckBox9->setChecked(true);
    g->addWidget(CheckBox9, row, 0, 1, 3);
    layout->addStretch();
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
}

ExportFormat Tdataout::format() const {
    if (m_formats[1]->isChecked())
        return ExportFormat::Xlsx;
    if (m_formats[2]->isChecked())
        return ExportFormat::Htm;
    if (m_formats[3]->isChecked())
        return ExportFormat::Dbf;
    // Button 0 needs no test: it is what remains when none of the others is checked.
    return ExportFormat::Rtf;
}

void Tdataout::next() {
    if (step() == 0) {
        showStep(1);
    } else if (step() == 1) {
        // The folder last used for exports, the first time the program's export folder.
        Edit1->setText(savedialog::startFolder(exportKind()));
        showStep(2);
    }
}

void Tdataout::SpeedButton1Click() {
    QString folder = Prompt::instance().existingDirectory(u"Tessarine Data Backup"_s, Edit1->text());
    // An empty answer leaves the present folder in place. Otherwise the slash is added because
    // exportFilePath joins folder and file name without one: "/home/out" must become "/home/out/".
    if (!folder.isEmpty()) {
        if (!folder.endsWith(u'/'))
            folder += u'/';
        Edit1->setText(folder);
    }
    BitBtn3->setFocus();
}

// Used for the DBF field list only, where a disabled box leaves its field out even if it is
// checked; applyBoxes treats disabled boxes in its own way.
bool Tdataout::ticked(int field) const {
    return m_fields[field]->isEnabled() && m_fields[field]->isChecked();
}

// Changes the live grid, so each call is paired with restoreColumns(). Should two enabled boxes
// govern the same column, the later field decides.
void Tdataout::applyBoxes() {
    for (int i = 0; i < m_setup.fields.size(); ++i) {
        if (!m_fields[i]->isEnabled())
            continue;
        for (int section : m_setup.fields[i].governed())
            m_setup.grid->setColumnHidden(section, !m_fields[i]->isChecked());
    }
}

void Tdataout::restoreColumns() {
    for (int i = 0; i < m_setup.fields.size(); ++i) {
        for (int section : m_setup.fields[i].governed())
            m_setup.grid->setColumnHidden(section, !m_fields[i]->isEnabled());
    }
}

// There are two ways to the DBF query. Without grid column names, the fields' own selections are
// joined. With them, the grid's visible columns are the output, so columns that have no box are
// exported too. Either way an empty result means there is nothing to export, which outdbf checks
// for.
QString Tdataout::selection() {
    if (m_setup.gridColumnNames.isEmpty()) {
        QList<bool> tickedFields;
        for (int i = 0; i < m_fields.size(); ++i)
            tickedFields << ticked(i);
        return dbfSelection(m_setup.fields, tickedFields, m_setup.sql);
    }
    // The boxes must be applied before the visible columns are read; the names are collected
    // before restoreColumns() changes the hidden state again.
    applyBoxes();
    QStringList names;
    for (int section : gridedit::visibleColumns(*m_setup.grid))
        names << m_setup.gridColumnNames.value(section);
    restoreColumns();
    return dbfColumnSelection(names, m_setup.sql);
}

bool Tdataout::outdbf(const QString &path) {
    // Checked ahead of the overwrite question, so the user isn't asked about replacing a file when
    // no field is chosen.
    const QString chosen = selection();
    if (chosen.isEmpty()) {
        Prompt::instance().information(u"请选择导出的字段!"_s);
        return false;
    }
    const QFileInfo file(path);
    if (file.exists()) {
        if (!Prompt::instance().confirmDestructive(path + u" 已经存在,是否覆盖？"_s))
            return false;
        if (!file.isWritable()) {
            Prompt::instance().information(u"原文件删除失败，请确定此文件是否写保护！"_s);
            return false;
        }
    }
    try {
        // The false keeps Qt from opening the connection here if it is closed. The returned count
        // is kept for the closing message in run().
        m_replacedRows = writeDbfExport(QSqlDatabase::database(m_setup.connection, false), chosen,
                                        m_setup.values, path, m_setup.numbersAsText);
    } catch (const AppError &e) {
        Prompt::instance().error(u"DBF文件不能写入：%1"_s.arg(e.message()));
        return false;
    }
    return true;
}

// Serves the formats other than DBF: run() sends Dbf to outdbf, so gridFormat isn't asked for it
// here.
bool Tdataout::outfile(const QString &path) {
    if (QFileInfo::exists(path) &&
        Prompt::instance().question(savedialog::replaceQuestion(path), Prompt::Ok | Prompt::Cancel,
                                    Prompt::defaultTitle(), Prompt::Cancel) != Prompt::Ok)
        return false;
    // Ticked fields are written, unticked ones not; columns without a box (or with a disabled one)
    // as the grid shows them.
    applyBoxes();
    // The guard sets the columns again on every way out of the function, including an exception
    // other than AppError. It is created after the overwrite question, so a refusal leaves the
    // grid untouched.
    const auto restore = qScopeGuard([this] { restoreColumns(); });
    const QList<int> columns = gridedit::visibleColumns(*m_setup.grid);
    bool written = true;
    try {
        gridexport::write(*m_setup.grid->model(), columns, gridFormat(format()), path);
    } catch (const AppError &e) {
        Prompt::instance().error(e.message());
        written = false;
    }
    return written;
}

void Tdataout::run() {
    QString folder = Edit1->text();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QDir().mkpath(folder);
    const QString path = exportFilePath(folder, m_setup.fileStem, format());
    // Only outdbf sets this count. Without the reset, a count from an earlier DBF write could turn
    // up in the message for another format.
    m_replacedRows = 0;
    // False covers both a refusal by the user and a failed write, which have been dealt with by
    // then. The dialog stays open, so another folder, format or set of fields can be tried.
    if (!(format() == ExportFormat::Dbf ? outdbf(path) : outfile(path)))
        return;
    savedialog::rememberFolder(exportKind(), path);
    const QString replaced = replacedCharactersNote(m_replacedRows);
    QString done = savedialog::writtenMessage(u"数据导出成功！"_s, path);
    if (!replaced.isEmpty())
        done += u'\n' + replaced;
    if (CheckBox9->isChecked()) {
        // Shown before the file is opened, since a successful opening is followed by no further
        // message and the note on replaced characters would be lost.
        if (!replaced.isEmpty())
            Prompt::instance().information(replaced);
        // The file is written either way: a desktop without a program for it gets the path and a
        // word on what to install, not an error.
        if (!Prompt::instance().openDocument(path))
            Prompt::instance().information(done + u'\n' + savedialog::noProgramToOpen());
    } else {
        Prompt::instance().information(done);
    }
    close();
}
