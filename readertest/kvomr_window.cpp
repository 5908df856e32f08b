/*
 * Runs the test window of a card reader: calibration, live sensor values, grey values and a
 * reading test against a format file. Buttons and timers lead to handlers that pass the driver
 * transport to the calibration, sampling, grey dump or reading code, and the results go back into
 * the gauges, grids and text boxes. The transport may be null, so a handler that needs it checks
 * it first. The current format file is held as a path together with either the loaded text or the
 * loaded table, and edits to it are saved before a reading test and on closing.
 */
#include "readertest/kvomr_window.h"

#include "platform/app_error.h"
#include "platform/files/save_file.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/system_errors.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "reader/driver_transport.h"
#include "readertest/format_table.h"
#include "readertest/kv_codes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSoundEffect>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace readertest;

namespace {

const QString hintTitle = QStringLiteral("提示信息");

// "s.wav" through Qt Multimedia, created on first use so that a machine without sound output
// only meets it when the alert is switched on.
class WavAlert final : public AlertSound {
public:
    explicit WavAlert(QString path) : m_path(std::move(path)) {}
    bool play() override {
        // Looked up at each call, so false means that the file is missing now; Timer2Timer then
        // switches the alert off. True only says that playing was started.
        if (!QFileInfo::exists(m_path))
            return false;
        if (!m_effect) {
            m_effect = std::make_unique<QSoundEffect>();
            m_effect->setSource(QUrl::fromLocalFile(m_path));
        }
        m_effect->play();
        return true;
    }

private:
    QString m_path;
    std::unique_ptr<QSoundEffect> m_effect;
};

// File names are appended straight to the folders, so the separator has to be there: "C:/kv"
// becomes "C:/kv/", while "C:/" stays as it is.
QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// What sampling has to say, kept until it stopped and then shown, so that no tick runs under a
// message box.
struct DeferredNotices final : ReaderTestEvents {
    // Both kinds of message land in this one list, in the order they came, and showIn passes them
    // all on as notices.
    QStringList texts;
    void notice(const QString &text) override { texts << text; }
    void information(const QString &text) override { texts << text; }
    void showIn(ReaderTestEvents &events) const {
        for (const QString &t : texts)
            events.notice(t);
    }
};

// A titled group added to a page's layout, its explanation on top; returns the group's layout.
QVBoxLayout *explainedGroup(QVBoxLayout *pageLayout, const QString &title, const QString &text) {
    // Created without a parent; adding it to the layout hands it to the page's widget, which then
    // deletes it.
    auto *group = new QGroupBox(title);
    pageLayout->addWidget(group);
    auto *g = new QVBoxLayout(group);
    g->addWidget(new QLabel(text));
    return g;
}

// The choice between the main and the secondary sensor, the main one chosen; returns the main
// one's button.
QRadioButton *addSensorChoice(QVBoxLayout *layout, const QString &name) {
    // Radio buttons exclude each other within one parent, so a group box for each choice keeps the
    // sensor picked on one page independent of the other page. Callers ask the returned button
    // alone: when it is not checked, the secondary sensor is meant.
    auto *radio = new QGroupBox;
    radio->setObjectName(name);
    auto *r = new QHBoxLayout(radio);
    auto *mainSensor = new QRadioButton(QStringLiteral("主光电传感器(&M)"));
    mainSensor->setChecked(true);
    r->addWidget(mainSensor);
    r->addWidget(new QRadioButton(QStringLiteral("从光电传感器(&S)")));
    layout->addWidget(radio);
    return mainSensor;
}

// A grid of sensor values: no headers, not editable, narrow columns.
QTableWidget *addValueGrid(QVBoxLayout *layout, const QString &name, int rows, int columns) {
    // The cells start without items, so item() gives null until a value has been set; readers of
    // the grid must allow for that.
    auto *grid = new QTableWidget(rows, columns);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setDefaultSectionSize(26);
    layout->addWidget(grid);
    return grid;
}

} // namespace

// Carries what the reader code reports into the window: messages become prompts, card lines go to
// Memo2 and the counts to Edit2 and Edit3. The form pointer is not owned; the form creates this
// object for itself.
class TForm1::Events final : public ReaderTestEvents {
public:
    explicit Events(TForm1 *form) : m_form(form) {}
    void notice(const QString &text) override {
        Prompt::instance().message(hintTitle, text, Prompt::Icon::None, Prompt::Ok);
    }
    void information(const QString &text) override { Prompt::instance().information(text); }
    void cardLine(const QString &line) override { m_form->Memo2->appendPlainText(line); }
    void cardsCounted(int run, int total) override {
        m_form->Edit2->setText(QString::number(run));
        m_form->Edit3->setText(QString::number(total));
        // repaint() draws at once instead of waiting for the event loop, so the numbers can move
        // while a run still occupies the button's handler.
        m_form->Edit2->repaint();
        m_form->Edit3->repaint();
    }

private:
    TForm1 *m_form;
};

// The values follow the order of the struct's fields. The current folder is taken at the moment of
// the call, so a later change of directory does not move the sound file or the folder the file
// dialog opens in.
KvomrPlaces KvomrPlaces::standard() {
    return {paths::programFolder(), withSlash(QDir::currentPath()), paths::configFolder(),
            paths::executableFolder() + QStringLiteral("Tessarine")};
}

// The log and the sound build their paths from m_places, and m_reading is given pointers to the
// transport and the log. Members are initialised in the order of their declaration, so
// m_transport, m_places and m_log must stay declared ahead of those that use them.
TForm1::TForm1(std::unique_ptr<DriverTransport> transport, KvomrPlaces places, QWidget *parent)
    : QDialog(parent), m_transport(std::move(transport)), m_places(std::move(places)),
      m_log(m_places.programFolder + QStringLiteral("logfile.txt")), m_reading(m_transport.get(), &m_log),
      m_sound(std::make_unique<WavAlert>(m_places.currentFolder + QStringLiteral("s.wav"))),
      m_events(std::make_unique<Events>(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KV-OMR System Test"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    page = new QTabWidget(this);
    page->setObjectName(QStringLiteral("page"));
    auto *calibration = new QWidget;
    calibration->setObjectName(QStringLiteral("TabSheet1"));
    m_acquisitionPage = new QWidget;
    m_acquisitionPage->setObjectName(QStringLiteral("TabSheet3"));
    m_greyPage = new QWidget;
    m_greyPage->setObjectName(QStringLiteral("TabSheet4"));
    auto *reading = new QWidget;
    reading->setObjectName(QStringLiteral("TabSheet2"));
    page->addTab(calibration, QStringLiteral("参数设定"));
    page->addTab(m_acquisitionPage, QStringLiteral("通道采集"));
    page->addTab(m_greyPage, QStringLiteral("灰度测试"));
    page->addTab(reading, QStringLiteral("综合测试"));
    buildCalibrationPage(calibration);
    buildAcquisitionPage(m_acquisitionPage);
    buildGreyPage(m_greyPage);
    buildReadingPage(reading);
    auto *layout = new QVBoxLayout(this);
    // The pages scroll where the screen is too small for them.
    layout->addWidget(scrollable(page));
    page->setCurrentIndex(0);
    // A fixed border: the window keeps the size its pages need, as far as the screen allows, and
    // cannot be resized.
    setFixedSize(fittedSize(this, sizeHint()));

    // Connected only after the pages are built, since adding the first tab already changes the
    // current index. A running sampling is ended when its page is left, before the new page is
    // prepared; the caption "End" is what tells that it runs.
    connect(page, &QTabWidget::currentChanged, this, guarded([this](int index) {
                QWidget *w = page->widget(index);
                if (w != m_acquisitionPage && BitBtn1->text() == QStringLiteral("End"))
                    BitBtn1Click();
                if (w == m_acquisitionPage)
                    TabSheet3Show();
                else if (w == m_greyPage)
                    TabSheet4Show();
            }));
    // finished comes however the dialog is ended, so saving hangs on this signal and not on one
    // button.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    // Without a log file the window still opens; the user is only told.
    if (!m_log.start())
        Prompt::instance().plain(QStringLiteral("Logfile Create Error!"));
}

TForm1::~TForm1() = default;

// Takes ownership and drops the former sound. Timer2Timer calls the object directly, so it must
// not be null.
void TForm1::setAlertSound(std::unique_ptr<AlertSound> sound) {
    m_sound = std::move(sound);
}

QString TForm1::iniPath() const {
    return m_places.programFolder + QStringLiteral("inifile.ini");
}

void TForm1::buildCalibrationPage(QWidget *w) {
    auto *layout = new QVBoxLayout(w);
    auto *g =
        explainedGroup(layout, QStringLiteral("标定各路参数"),
                       QStringLiteral("标定各路的读卡参数，能够使机器在阅读卡片时进行自动跟踪读取涂点。"));
    for (int sensor = 0; sensor < 2; ++sensor) {
        auto *box =
            new QGroupBox(sensor == 0 ? QStringLiteral("主光电传感器") : QStringLiteral("从光电传感器"));
        auto *grid = new QGridLayout(box);
        grid->setSpacing(1);
        for (int i = 0; i < channels; ++i) {
            auto *bar = new QProgressBar;
            // Gauges are numbered from 1 across both sensors: the main one has 1 to channels, the
            // secondary one begins at channels + 1. The array index is one less.
            const int n = sensor * channels + i + 1;
            bar->setObjectName(QStringLiteral("Gauge%1").arg(n));
            bar->setOrientation(Qt::Vertical);
            bar->setRange(0, 15);
            bar->setValue(0);
            bar->setTextVisible(false);
            bar->setToolTip(QStringLiteral("0"));
            bar->setFixedWidth(12);
            m_gauges[n - 1] = bar;
            grid->addWidget(bar, 0, i, Qt::AlignHCenter);
            grid->addWidget(new QLabel(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))), 1, i);
        }
        g->addWidget(box);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("标定点坐标")));
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->addItems({QStringLiteral("最末行"), QStringLiteral("最首行")});
    ComboBox2->setCurrentIndex(0);
    // Three characters are just enough for either list item as well as for a number up to 999.
    ComboBox2->lineEdit()->setMaxLength(3);
    // Typed text is digits only; the two items are chosen from the list.
    ComboBox2->lineEdit()->setValidator(
        input::matching(QStringLiteral("[0-9]{0,3}|最末行|最首行"), ComboBox2));
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    row->addWidget(ComboBox2);
    auto *button1 = widgets::button("Button1", QStringLiteral("读取上次标定值"), nullptr);
    auto *button2 = widgets::button("Button2", QStringLiteral("标定各路"), nullptr);
    button2->setDefault(true);
    Button3 = widgets::button("Button3", QStringLiteral("保存"), nullptr);
    Button3->setEnabled(false);
    row->addWidget(button1);
    row->addWidget(button2);
    row->addWidget(Button3);
    g->addLayout(row);
    connect(button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));

    auto *temperature = new QGroupBox(QStringLiteral("温度设置"));
    layout->addWidget(temperature);
    auto *t = new QHBoxLayout(temperature);
    CheckBox1 = widgets::checkBox("CheckBox1", QStringLiteral("允许机器设置温度报警范围(&T)"), nullptr);
    t->addWidget(CheckBox1);
    auto *l1 = new QLabel(QStringLiteral("当前机箱内温度为"));
    auto *edit1 = new QLineEdit(QStringLiteral("30"));
    edit1->setObjectName(QStringLiteral("Edit1"));
    edit1->setValidator(input::digits(edit1));
    auto *l2 = new QLabel(QStringLiteral("报警门限"));
    auto *combo1 = new QComboBox;
    combo1->setObjectName(QStringLiteral("ComboBox1"));
    combo1->addItems({QStringLiteral("60"), QStringLiteral("65"), QStringLiteral("70"), QStringLiteral("75"),
                      QStringLiteral("80"), QStringLiteral("85")});
    combo1->setCurrentIndex(1);
    auto *button4 = widgets::button("Button4", QStringLiteral("保存"), nullptr);
    m_temperatureGroup = {l1, edit1, l2, combo1, button4};
    // Disabled to match the check box, which starts unticked; toggled only fires on a change and
    // would not set this first state.
    for (QWidget *x : std::as_const(m_temperatureGroup)) {
        t->addWidget(x);
        x->setEnabled(false);
    }
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *x : std::as_const(m_temperatureGroup))
            x->setEnabled(on);
    });
}

// Two independent timers work on this page: Timer1 fetches samples into StringGrid1, and Timer2
// looks through the grid for values that call for the alert. Timer2 follows the check box alone,
// so it also runs over the values left in the grid while sampling is stopped.
void TForm1::buildAcquisitionPage(QWidget *w) {
    auto *g = explainedGroup(new QVBoxLayout(w), QStringLiteral("传感器光电值采集"),
                             QStringLiteral("通道采集将时实采集光电传感器各路光电管的瞬间取值。"));
    m_mainSensor1 = addSensorChoice(g, QStringLiteral("RadioGroup1"));
    StringGrid1 = addValueGrid(g, QStringLiteral("StringGrid1"), 10, 40);
    auto *row = new QHBoxLayout;
    CheckBox5 = widgets::checkBox("CheckBox5", QStringLiteral("启动光电测试音效(&R)"), nullptr);
    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("Start"), nullptr);
    row->addWidget(CheckBox5);
    row->addStretch();
    row->addWidget(BitBtn1);
    g->addLayout(row);
    auto *player = new QWidget(w);
    player->setObjectName(QStringLiteral("MediaPlayer1"));
    player->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1);
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(Timer2, &QTimer::timeout, this, guarded([this] { Timer2Timer(); }));
    // Unticking the box from code passes through here too, which is how Timer2Timer stops its own
    // timer.
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer2->start();
        else
            Timer2->stop();
    });
}

void TForm1::buildGreyPage(QWidget *w) {
    auto *g = explainedGroup(new QVBoxLayout(w), QStringLiteral("传感器灰度值采集"),
                             QStringLiteral("光电传感器灰度测试。"));
    m_mainSensor2 = addSensorChoice(g, QStringLiteral("RadioGroup2"));
    // Row 0 is for the card row numbers and column 0 for the channel numbers; BitBtn2Click adds a
    // column for each card row it gets.
    StringGrid2 = addValueGrid(g, QStringLiteral("StringGrid2"), 39, 1);
    auto *bitBtn2 = widgets::button("BitBtn2", QStringLiteral("读卡采集"), nullptr);
    g->addWidget(bitBtn2, 0, Qt::AlignRight);
    connect(bitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
}

void TForm1::buildReadingPage(QWidget *w) {
    auto *g = explainedGroup(new QVBoxLayout(w), QStringLiteral("综合读卡测试"),
                             QStringLiteral("测量机器在走卡中的读取字符状况。"));
    auto *checks = new QHBoxLayout;
    CheckBox2 = widgets::checkBox("CheckBox2", QStringLiteral("读取卡片字串"), nullptr);
    CheckBox2->setChecked(true);
    CheckBox3 = widgets::checkBox("CheckBox3", QStringLiteral("自动调整界面"), nullptr);
    CheckBox3->setChecked(true);
    CheckBox4 = widgets::checkBox("CheckBox4", QStringLiteral("转换多选标记"), nullptr);
    checks->addWidget(CheckBox2);
    checks->addWidget(CheckBox3);
    checks->addWidget(CheckBox4);
    g->addLayout(checks);

    auto *panel1 = new QWidget;
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *area = new QHBoxLayout(panel1);
    area->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("<"));
    SpeedButton1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    area->addWidget(SpeedButton1);
    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    DBGrid1 = new QTableWidget(0, 1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("F")});
    // Edited rows are written back to the table when the format is saved.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Memo1 and DBGrid1 share this panel and only one is shown, depending on whether the format
    // file is text or a table. Text is the state at the start.
    DBGrid1->hide();
    p2->addWidget(Memo1);
    p2->addWidget(DBGrid1);
    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Memo2);
    // SpeedButton1Click folds the panel by setting its size to 0, which the splitter honours only
    // for a collapsible part.
    Splitter1->setCollapsible(0, true);
    Splitter1->setSizes({150, 450});
    area->addWidget(Splitter1, 1);
    g->addWidget(panel1, 1);

    auto *bottom = new QHBoxLayout;
    auto *button5 = widgets::button("Button5", QStringLiteral("调入文件"), nullptr);
    auto *button6 = widgets::button("Button6", QStringLiteral("读卡"), nullptr);
    auto number = [](const char *name) {
        auto *e = new QLineEdit(QStringLiteral("0"));
        e->setObjectName(QString::fromLatin1(name));
        e->setValidator(input::digits(e));
        e->setMaximumWidth(70);
        return e;
    };
    // The cumulative count stays editable: Button6Click takes what stands here as the number to go
    // on from.
    Edit3 = number("Edit3");
    Edit2 = number("Edit2");
    Edit4 = number("Edit4");
    Edit4->setValidator(nullptr); // holds a rate with decimals
    bottom->addWidget(button5);
    bottom->addWidget(button6);
    bottom->addWidget(new QLabel(QStringLiteral("累计读卡")));
    bottom->addWidget(Edit3);
    bottom->addWidget(new QLabel(QStringLiteral("本次读卡")));
    bottom->addWidget(Edit2);
    bottom->addWidget(new QLabel(QStringLiteral("每秒")));
    bottom->addWidget(Edit4);
    bottom->addWidget(new QLabel(QStringLiteral("张")));
    g->addLayout(bottom);
    connect(button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(button6, &QPushButton::clicked, this, guarded([this] { Button6Click(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TForm1::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, but the settings must be loaded only the first time,
    // or they would replace what the user has since opened. The flag is set before the call, so a
    // failing FormShow is not repeated either.
    if (!m_shownOnce) {
        m_shownOnce = true;
        runGuarded([this] { FormShow(); });
    }
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    // QDialog would close the window on a plain Escape. Swallowing the key here prevents that;
    // with a modifier it is passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Restores the format file and calibration point that FormClose stored last time. The path becomes
// current before the file is opened: if a table then fails to open, m_table is still empty and
// savefile returns without writing.
void TForm1::FormShow() {
    if (!TestSettings::exists(iniPath()))
        return;
    const TestSettings s = TestSettings::read(iniPath());
    m_formatFile = s.formatFile;
    // An empty stored value keeps the list's first item instead of blanking the field.
    if (!s.calibrationPoint.isEmpty())
        ComboBox2->setEditText(s.calibrationPoint);
    if (m_formatFile.isEmpty())
        return;
    const QString suffix = QFileInfo(m_formatFile).suffix();
    if (suffix == QStringLiteral("DBF") || suffix == QStringLiteral("dbf")) {
        Memo1->hide();
        DBGrid1->show();
        if (!dbftotxt(m_formatFile))
            throw AppError(QStringLiteral("打开为非格式文件！"));
        return;
    }
    DBGrid1->hide();
    Memo1->show();
    // A file that cannot be read stays the current format file, with no text to write back.
    m_text.reset();
    showText(TextFile::load(m_formatFile));
}

void TForm1::showText(const TextFile &text) {
    Memo1->setPlainText(text.text);
    m_text = text;
    // Read back from the widget and not taken from text.text, because the editor turns CR-LF into
    // plain line feeds. Comparing with the original string would report an edit that nobody made.
    m_memoText = Memo1->toPlainText();
}

// The suffix decides how the file is taken, and the path becomes current only once its content has
// been accepted. After a refused file, or one with another suffix, the earlier format file
// therefore remains current.
void TForm1::loadFormatFile(const QString &path) {
    const QString suffix = QFileInfo(path).suffix();
    const bool text = suffix == QStringLiteral("txt") || suffix == QStringLiteral("TXT");
    const bool fom = suffix == QStringLiteral("fom") || suffix == QStringLiteral("FOM");
    const bool dbf = suffix == QStringLiteral("dbf") || suffix == QStringLiteral("DBF");
    if (dbf) {
        Memo1->hide();
        DBGrid1->show();
        if (!dbftotxt(path))
            Prompt::instance().information(QStringLiteral("打开为非格式文件！"));
        return;
    }
    DBGrid1->hide();
    Memo1->show();
    if (!text && !fom)
        return;
    const TextFile file = TextFile::load(path);
    // Only txt files must prove themselves by a first line of "B/", the quotes included; a fom
    // file is taken as it is. Splitting at the line feed leaves the CR of a CR-LF file behind, so
    // it is cut off before the comparison.
    if (text) {
        QString firstLine = file.text.section(QLatin1Char('\n'), 0, 0);
        while (firstLine.endsWith(QLatin1Char('\r')))
            firstLine.chop(1);
        if (firstLine != QStringLiteral("\"B/\"")) {
            Prompt::instance().information(QStringLiteral("打开为非格式文件！"));
            return;
        }
    }
    showText(file);
    m_formatFile = path;
}

// Fills the grid from the table and returns false, with nothing changed, when it cannot be read.
// Grid row r and entry r of m_table belong together; savefile relies on this when it pairs the
// edited lines with their records.
bool TForm1::dbftotxt(const QString &path) {
    std::optional<FormatTable> table = readFormatTable(path);
    if (!table)
        return false;
    DBGrid1->setRowCount(0);
    DBGrid1->setRowCount(int(table->lines.size()));
    for (int r = 0; r < table->lines.size(); ++r)
        DBGrid1->setItem(r, 0, new QTableWidgetItem(table->lines.at(r)));
    // Moved only now, because the loop above still reads from the local table.
    m_table = std::move(table);
    m_formatFile = path;
    return true;
}

void TForm1::Button5Click() {
    const QString path = Prompt::instance().openFileName(
        {QString(), m_places.currentFolder,
         QStringLiteral("格式文件(*.TXT);;格式文件(*.dbf);;格式文件(*.fom);;All File(*.*)")});
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty())
        return;
    loadFormatFile(path);
}

namespace {
bool isTableFile(const QString &path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix == QStringLiteral("DBF") || suffix == QStringLiteral("dbf");
}
} // namespace

// Writes the user's edits back to the current format file, by way of the table or the text
// depending on the suffix. It does nothing without a file, without loaded content or without a
// change. Button6Click and FormClose call it; failures leave as exceptions.
void TForm1::savefile() {
    const QString suffix = QFileInfo(m_formatFile).suffix();
    if (m_formatFile.isEmpty())
        return;
    if (isTableFile(m_formatFile)) {
        if (!m_table)
            return;
        QStringList lines;
        for (int r = 0; r < DBGrid1->rowCount(); ++r) {
            const QTableWidgetItem *item = DBGrid1->item(r, 0);
            // A cell without an item counts as an empty line, so there is still one line for each
            // row and the later ones do not slip.
            lines << (item ? item->text() : QString());
        }
        if (lines == m_table->lines)
            return;
        writeFormatTable(m_formatFile, *m_table, lines);
        // Read again so that the next comparison is made against what the file now holds.
        m_table = readFormatTable(m_formatFile);
        return;
    }
    if (suffix != QStringLiteral("txt") && suffix != QStringLiteral("TXT") &&
        suffix != QStringLiteral("fom") && suffix != QStringLiteral("FOM"))
        return;
    // Written only when the text was edited, in the file's own encoding and line ends, so reading
    // a test never rewrites a format file.
    const QString shown = Memo1->toPlainText();
    if (!m_text || shown == m_memoText)
        return;
    const TextFile edited = m_text->withText(shown);
    // Saved before the members are updated: if this throws, m_memoText still holds the old text
    // and the next call sees the edit as unsaved.
    edited.save(m_formatFile);
    m_text = edited;
    m_memoText = shown;
}

// Gives the path to hand to the reader, or an empty one after telling the user why there is none.
// A table is read from disk and not from the grid, so savefile must have run before for edits to
// be included.
QString TForm1::uploadFile() {
    if (!isTableFile(m_formatFile))
        return m_formatFile;
    // The link library uploads text files line by line; a table is handed to it as a text copy of
    // its rows, so what reaches the reader is the format the grid shows.
    const std::optional<FormatTable> table = readFormatTable(m_formatFile);
    if (!table) {
        Prompt::instance().information(
            QStringLiteral("格式表“%1”不能打开，格式没有传给阅读机！").arg(m_formatFile));
        return {};
    }
    // Made on first need and kept as a member, since the copy must outlast this function. Later
    // uploads overwrite the same file, and the folder is removed along with the object.
    if (!m_uploadDir)
        m_uploadDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kvomr-XXXXXX"));
    const QString copy = m_uploadDir->filePath(QStringLiteral("format.txt"));
    // Filled in advance for the case that the folder is invalid: writeWhole is then never called
    // and could not set a reason.
    QString error =
        systemerrors::fromSystemText(m_uploadDir->errorString(), QStringLiteral("无法创建临时文件夹"));
    if (!m_uploadDir->isValid() || !savefile::writeWhole(copy, table->formatText(), &error)) {
        Prompt::instance().information(
            QStringLiteral("不能写入上传用的格式文件“%1”：%2。格式没有传给阅读机！").arg(copy, error));
        return {};
    }
    return copy;
}

// Saves first, because the upload takes the format from disk. The old card lines and the run count
// are cleared only after all checks have passed, so a refused start leaves the last results on
// view.
void TForm1::Button6Click() {
    savefile();
    if (CheckBox3->isChecked() && SpeedButton1->text() == QStringLiteral("<"))
        SpeedButton1Click();
    if (m_formatFile.isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择格式文件！"));
        return;
    }
    if (!m_transport) {
        Prompt::instance().plain(QStringLiteral("Dll function not found"));
        return;
    }
    const QString upload = uploadFile();
    if (upload.isEmpty())
        return;
    Memo2->clear();
    Edit2->setText(QStringLiteral("0"));
    // An empty field gives 0, so counting then begins anew.
    int total = Edit3->text().trimmed().toInt();
    const auto result =
        m_reading.run(upload, {CheckBox2->isChecked(), CheckBox4->isChecked()}, total, *m_events);
    // Without a rate in the result, the one shown before stays.
    if (result.rate)
        Edit4->setText(*result.rate);
}

// Folds or unfolds the format panel in steps of 5 pixels, repainting at each so that the movement
// is seen. The caption is the state: "<" means open. From 148 it goes 143, 138 and so on to 3 and
// then 0, where max() stops it from going negative; opening ends at 150.
void TForm1::SpeedButton1Click() {
    const bool closing = SpeedButton1->text() == QStringLiteral("<");
    int width = Splitter1->sizes().value(0, m_panelWidth);
    // At least 300, so the right part keeps a positive width even while the splitter is still very
    // narrow.
    const int total = std::max(Splitter1->width(), 300);
    while (closing ? width > 0 : width < 150) {
        width = closing ? std::max(0, width - 5) : std::min(150, width + 5);
        Splitter1->setSizes({width, total - width});
        Panel2->repaint();
    }
    m_panelWidth = width;
    SpeedButton1->setText(closing ? QStringLiteral(">") : QStringLiteral("<"));
}

void TForm1::Button2Click() {
    if (!m_transport) {
        Prompt::instance().plain(QStringLiteral("Dll function not found"));
        return;
    }
    const auto result = calibrate(*m_transport, ComboBox2->currentText(), *m_events);
    if (!result)
        return;
    for (int i = 0; i < channels; ++i) {
        const int v = result->sideA[i];
        // The bar ends at 15 while the tool tip keeps the real number: a value of 20 shows a full
        // bar and the tip "20".
        m_gauges[i]->setValue(std::clamp(v, 0, 15));
        m_gauges[i]->setToolTip(QString::number(v));
    }
    Button3->setEnabled(result->saveEnabled);
}

// Writes the headings into row 0 and lets the sampler begin again at its first row. The columns
// are shifted by two: 0 and 1 are headed 39 and 40, so channel 1 stands in column 2.
void TForm1::TabSheet3Show() {
    m_sampler.resetRow();
    auto set = [this](int column, const QString &text) {
        StringGrid1->setItem(0, column, new QTableWidgetItem(text));
    };
    set(0, QStringLiteral("39"));
    set(1, QStringLiteral("40"));
    for (int i = 1; i <= channels; ++i)
        set(i + 1, QString::number(i));
}

// Timer and caption must change together, because the tab handler goes by the caption and
// BitBtn1Click by the timer.
void TForm1::stopSampling() {
    Timer1->stop();
    BitBtn1->setText(QStringLiteral("Start"));
}

void TForm1::BitBtn1Click() {
    if (!m_transport) {
        Prompt::instance().plain(QStringLiteral("Dll function not found"));
        return;
    }
    DeferredNotices deferred;
    // Asked for starting and stopping alike. If it fails, sampling is off in either case, and the
    // messages follow only after the timer has stopped.
    if (!ChannelSampler::startStop(*m_transport, deferred)) {
        stopSampling();
        deferred.showIn(*m_events);
        return;
    }
    if (Timer1->isActive()) {
        stopSampling();
    } else {
        Timer1->start();
        BitBtn1->setText(QStringLiteral("End"));
    }
}

void TForm1::Timer1Timer() {
    if (!m_transport)
        return;
    DeferredNotices deferred;
    ChannelSampler::Tick tick;
    try {
        tick = m_sampler.tick(*m_transport, m_mainSensor1->isChecked(), deferred);
    } catch (...) {
        // Without this the timer would fire again 10 ms later and could raise the same error over
        // and over.
        stopSampling();
        throw;
    }
    // Stopped before the messages are shown, since a message box runs an event loop in which the
    // timer would go on ticking.
    if (tick.stop)
        stopSampling();
    deferred.showIn(*m_events);
    // setItem deletes the item that was in the cell, so sampling over the same rows again does not
    // pile up items.
    for (int c = 0; c < tick.cells.size(); ++c)
        StringGrid1->setItem(tick.row, c, new QTableWidgetItem(tick.cells[c]));
}

void TForm1::Timer2Timer() {
    // The search asks for column first and row second, while QTableWidget::item takes them the
    // other way round. Cells not yet filled are reported as empty text.
    const bool due = alertDue([this](int column, int row) {
        const QTableWidgetItem *item = StringGrid1->item(row, column);
        return item ? item->text() : QString();
    });
    if (due && !m_sound->play()) {
        // Without the sound file the alert stops rather than failing on every tick.
        CheckBox5->setChecked(false);
        // Comes after the box is unticked, so Timer2 no longer fires behind the open message.
        Prompt::instance().information(QStringLiteral("找不到声音文件“s.wav”"));
    }
}

void TForm1::TabSheet4Show() {
    // The labels run downwards from the highest channel, row i being marked 39 - i. BitBtn2Click
    // uses the same mirror: channel 5 goes to row 34, whose label is 39 - 34 = 5.
    for (int i = 1; i <= channels; ++i)
        StringGrid2->setItem(i, 0, new QTableWidgetItem(QString::number(39 - i)));
}

// Fetches one grey dump and lays it out with a column for each card row and a line for each
// channel of the chosen sensor. A failed dump leaves the grid as it was.
void TForm1::BitBtn2Click() {
    if (!m_transport) {
        Prompt::instance().plain(QStringLiteral("Dll function not found"));
        return;
    }
    const auto dump = greyDump(*m_transport, *m_events);
    if (!dump)
        return;
    StringGrid2->setColumnCount(dump->rows + 1);
    const bool main = m_mainSensor2->isChecked();
    // A secondary sensor count of "000" means there are no values to show for it; the row numbers
    // are still written.
    const bool show = main || dump->countB != "000";
    for (int j = 1; j <= dump->rows; ++j) {
        StringGrid2->setItem(0, j, new QTableWidgetItem(QString::number(j)));
        if (!show)
            continue;
        for (int i = 1; i <= channels; ++i)
            StringGrid2->setItem(39 - i, j, new QTableWidgetItem(dump->cell(main, j, i)));
    }
    StringGrid2->repaint();
}

void TForm1::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    // Stopped before the saving below, whose error messages would otherwise let the timers tick
    // on.
    Timer1->stop();
    Timer2->stop();
    // A failed save is shown, but it never stops the close.
    runGuarded([this] { savefile(); });
    // Each step is guarded on its own, so a format file that cannot be saved does not keep the
    // settings from being written.
    runGuarded([this] {
        QString error;
        if (!TestSettings::write(iniPath(), m_formatFile, ComboBox2->currentText(), &error))
            throw AppError(QStringLiteral("不能写入“%1”：%2").arg(iniPath(), error));
    });
    // Last on purpose: the format file and the settings have been dealt with by the time the main
    // program starts.
    runGuarded([this] {
        // The hand-over entry only says that the main program is waiting to be started again; the
        // program started is always the one beside this one, never a path read from the file.
        if (!takeHandOver(m_places.configFolder + QStringLiteral("KVtest.ini")).isEmpty())
            Prompt::instance().startProgram(m_places.mainProgram, {});
    });
}

// Opens the window even when the driver functions cannot be bound. The transport is then null, and
// the handlers that need the reader report it when they are used, while format files can still be
// opened and edited.
std::unique_ptr<TForm1> createTestWindow(KvomrPlaces places) {
    std::unique_ptr<DriverTransport> transport;
    if (auto functions = bindScanlink())
        transport = std::make_unique<LibraryTransport>(*functions);
    else
        Prompt::instance().plain(QStringLiteral("Dll function not found"));
    return std::make_unique<TForm1>(std::move(transport), std::move(places));
}
