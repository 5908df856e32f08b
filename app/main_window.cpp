/*
 * Builds the main window from two tables, one for menus and one for tool buttons, and carries out
 * the commands behind them. Each menu action gets its table name as object name; command() finds
 * it by that name, and tool buttons and Alt shortcuts trigger that same action, so a command has
 * one handler and one enabled state. An action runs either a command of the shell itself or opens
 * the working window of its name. Leaving goes through closeEvent(), which asks, releases the
 * reader driver and then emits endRequested(); starting the test program emits that signal
 * directly.
 */
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/menu_windows.h"
#include "app/shell_settings.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/system_errors.h"
#include "platform/ui/save_dialog.h"
#include "reader/driver_holder.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {
// The name does three jobs: it becomes the action's object name, selects a handler in buildMenu()
// and, if there is none, names the working window to open. An item must therefore share a menu's
// name only when it is meant to open that menu.
struct MenuItem {
    const char *name;
    const char *caption;
    bool separatorBefore = false;
};

struct MenuDef {
    const char *name;
    const char *title;
    std::initializer_list<MenuItem> items;
};

// The menu as the user sees it. Items whose name is a submenu's ("S1") open that submenu.
const MenuDef kMenus[] = {
    {"C1",
     "系统设置(&C)",
     {{"M1", "选择机型(&M)  Alt+M"}, {"H1", "基本信息(&H)  Alt+H"}, {"G1", "考试管理(&G)  Alt+G", true}}},
    {"R1", "报名信息(&R)", {{"N2", "报名信息录入(&B)"}, {"N7", "报名信息处理(&L)  Alt+L"}}},
    {"F1",
     "阅卷录入(&F)",
     {{"N3", "标答录入(&D)  Alt+D"},
      {"M2", "机读阅卷(&M)"},
      {"N9", "录入成绩登录卡(&K)"},
      {"k", "导入单科成绩库(&I)", true},
      {"H4", "成绩合成(&H)  Alt+H", true}}},
    {"D1",
     "统计处理(&D)",
     {{"K1", "分数线设置(&A)"},
      {"N4", "单科成绩处理(&S)  Alt+S", true},
      {"H2", "多科成绩处理(&M)  Alt+M"},
      {"N11", "考试结果分析(&G)", true},
      {"N16", "考生答卷分析(&F)  Alt+F"},
      {"L1", "班级综合报表(&B)", true},
      {"L2", "历次成绩比较(&L)  Alt+L"},
      {"W1", "缺考考生统计(&W)", true}}},
    {"N12",
     "数据管理(&B)",
     {{"C2", "数据库备份(&C)"},
      {"N13", "数据库恢复(&R)  Alt+R"},
      {"UAltU1", "数据库压缩(&U)  Alt+U"},
      {"C3", "清除成绩库(&D)  Alt+D", true}}},
    {"O1",
     "其它功能(&O)",
     {{"N15", "机器数卡(&J)  Alt+J"},
      {"B1", "背景设置(&B)  Alt+B"},
      {"N23", "区位码查询(&Q)"},
      {"OMR1", "测试程序(&T)  Alt+T", true},
      {"S1", "演示程序"},
      {"H3", "帮助主题(&H)"},
      {"M3", "意见反馈(&M)  Alt+M", true},
      {"Tessarine1", "关于 Tessarine(&A)", true}}},
    {"S1", "演示程序", {{"P1", "教学评估系统(&P)"}, {"N22", "信息录入系统(&I)"}}},
};

// The command field is the object name of a menu action, such as "H1", or "Q1" for exit. The
// button has no handler of its own, so a wrong name leaves it with nothing to trigger.
struct ToolButtonDef {
    const char *name;
    const char *caption;
    const char *hint;
    const char *command;
    QStyle::StandardPixmap icon;
    bool separatorAfter = false;
};

const ToolButtonDef kToolButtons[] = {
    {"ToolButton6", "基本信息", "基本信息", "H1", QStyle::SP_FileDialogDetailedView, true},
    {"ToolButton7", "报名录入", "报名录入", "N2", QStyle::SP_FileIcon, true},
    {"ToolButton10", "标答设置", "标答设置", "N3", QStyle::SP_DialogApplyButton},
    {"ToolButton11", "机读阅卷", "机读阅卷", "M2", QStyle::SP_ComputerIcon},
    {"ToolButton18", "主观分", "主观分", "N9", QStyle::SP_FileDialogContentsView, true},
    {"ToolButton12", "成绩合成", "成绩合成", "H4", QStyle::SP_BrowserReload, true},
    {"ToolButton13", "单科处理", "单科处理", "N4", QStyle::SP_FileDialogListView},
    {"ToolButton3", "多科处理", "多科处理", "H2", QStyle::SP_DirIcon, true},
    {"ToolButton15", "数据分析", "数据分析", "N11", QStyle::SP_FileDialogInfoView},
    {"ToolButton1", "历次比较", "图形比较", "L2", QStyle::SP_MediaSeekForward, true},
    {"ToolButton17", "退出系统", "退出系统", "Q1", QStyle::SP_DialogCloseButton},
};

// The tables hold plain char strings with Chinese text, so they have to be decoded as UTF-8 before
// Qt shows them.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// The help file is not part of every installation: say so rather than do nothing.
void openHelp() {
    const QString file = shell::helpFilePath();
    if (!QFileInfo(file).isFile()) {
        Prompt::instance().information(QStringLiteral("找不到帮助文件“%1”。").arg(file));
        return;
    }
    if (!Prompt::instance().openDocument(file))
        Prompt::instance().information(QStringLiteral("没有能打开帮助文件“%1”的程序。").arg(file));
}

void reportNotStarted(const QString &program) {
    Prompt::instance().information(QStringLiteral("不能启动程序“%1”：找不到它，或它不能运行。").arg(program));
}
} // namespace

Tmain::Tmain(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tessarine2.8  For windows"));
    // Lets the window itself hold the keyboard focus, so that Esc can reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setScaledContents(true);
    m_image->setAlignment(Qt::AlignCenter);
    // The picture follows the window's size, never the other way round.
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_image->setMinimumSize(1, 1);
    setCentralWidget(m_image);
    // The built-in picture is set before the stored one is tried, so a file that cannot be loaded
    // still leaves a background.
    m_background = builtinBackground();
    m_image->setPixmap(m_background);

    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar1"));
    auto *publisher = new QLabel(shell::statusBarText(), status);
    publisher->setObjectName(QStringLiteral("StatusPanel1"));
    publisher->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addPermanentWidget(publisher);

    // The menu comes first, because buildToolBar() looks up the menu's actions by name.
    buildMenu();
    buildToolBar();

    // No setting at all keeps the built-in picture silently. A setting that is present but empty
    // still goes to loadBackground(), which reports that no file was given.
    if (const std::optional<QString> picture = shell::backgroundSetting())
        loadBackground(*picture);
}

Tmain::~Tmain() = default;

void Tmain::buildMenu() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    // Commands of the shell itself; every other item opens the working window of its name.
    const QHash<QString, std::function<void()>> own = {
        {QStringLiteral("B1"), [this] { chooseBackground(); }},
        {QStringLiteral("OMR1"), [this] { startTestProgram(); }},
        {QStringLiteral("P1"), [this] { startDemoProgram(QStringLiteral("P1")); }},
        {QStringLiteral("N22"), [this] { startDemoProgram(QStringLiteral("N22")); }},
        {QStringLiteral("H3"), [] { openHelp(); }},
        {QStringLiteral("M3"), [] { Prompt::instance().openDocument(shell::feedbackAddress()); }},
        {QStringLiteral("Tessarine1"), [this] { showAbout(); }},
    };

    QHash<QString, QMenu *> menus;
    // All menus are created before any is filled, because an item can refer to a menu that stands
    // later in the table: "S1" is an item of "O1", while its own entry comes last.
    for (const MenuDef &def : kMenus) {
        auto *menu = new QMenu(text(def.title), this);
        menu->setObjectName(text(def.name));
        menus.insert(menu->objectName(), menu);
    }
    for (const MenuDef &def : kMenus) {
        QMenu *menu = menus.value(text(def.name));
        for (const MenuItem &item : def.items) {
            if (item.separatorBefore)
                menu->addSeparator();
            const QString name = text(item.name);
            // value() gives null for a name that is not a menu's, and the item then becomes an
            // ordinary action.
            if (QMenu *sub = menus.value(name)) {
                menu->addMenu(sub);
                continue;
            }
            QAction *action = menu->addAction(text(item.caption));
            action->setObjectName(name);
            if (const auto it = own.constFind(name); it != own.constEnd()) {
                connect(action, &QAction::triggered, this, guarded(*it));
            } else {
                // An item without a working window stays visible but greyed out, and its tool
                // button and shortcut follow it.
                action->setEnabled(hasWorkingWindow(name));
                connect(action, &QAction::triggered, this,
                        guarded([this, name] { openWorkingWindow(name); }));
            }
        }
        // "S1" is reached through its item in "O1", so it gets no title on the bar.
        if (qstrcmp(def.name, "S1") != 0)
            bar->addMenu(menu);
    }

    // Exit is a menu of its own that acts at once.
    QAction *exit = bar->addAction(QStringLiteral("退出系统(&Q)"));
    exit->setObjectName(QStringLiteral("Q1"));
    connect(exit, &QAction::triggered, this, guarded([this] { close(); }));

    // This has to come last: it reads every title on the bar, including the exit's Q, and needs
    // the actions to exist.
    bindCaptionShortcuts();
}

// The "Alt+X" written at the end of a caption opens that item from the main window. A letter the
// menu bar uses for a menu title keeps opening that menu (one key cannot do both), and a letter
// written in two captions opens the first of them in menu order.
void Tmain::bindCaptionShortcuts() {
    // Only a caption that ends in the shortcut matches: "选择机型(&M)  Alt+M" gives M, while
    // "分数线设置(&A)" gives nothing.
    static const QRegularExpression written(QStringLiteral("Alt\\+([A-Z])$"));
    QSet<QChar> taken;
    for (const QAction *title : menuBar()->actions()) {
        // The titles reserve C, R, F, D, B, O and Q where the platform has mnemonics. "标答录入" with
        // Alt+D therefore gets no shortcut, and Alt+M goes to "选择机型", the first item that asks for
        // it, not to "多科成绩处理".
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        if (!mnemonic.isEmpty())
            taken.insert(QChar(mnemonic[0].key()).toUpper());
    }
    for (const MenuDef &def : kMenus) {
        for (const MenuItem &item : def.items) {
            const QRegularExpressionMatch match = written.match(text(item.caption));
            QAction *action = command(text(item.name));
            if (!match.hasMatch() || !action)
                continue;
            const QChar letter = match.captured(1).at(0);
            if (taken.contains(letter))
                continue;
            taken.insert(letter);
            auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + letter), this);
            shortcut->setObjectName(QStringLiteral("shortcut") + action->objectName());
            // The shortcut triggers the action instead of calling a handler, so it does nothing
            // while the item is disabled.
            connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
        }
    }
}

void Tmain::buildToolBar() {
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, bar);

    bar->addSeparator();
    for (const ToolButtonDef &def : kToolButtons) {
        // Every command named in kToolButtons must already be an action. The assertion below
        // checks this only in builds that keep assertions, and the pointer is used right after it.
        QAction *command = this->command(text(def.command));
        Q_ASSERT(command);
        // The button carries its own caption but does exactly what its menu item does, and is
        // enabled exactly when that item is.
        QAction *action = bar->addAction(style()->standardIcon(def.icon), text(def.caption));
        action->setToolTip(text(def.hint));
        // The state is copied once here because enabledChanged reports only later changes.
        action->setEnabled(command->isEnabled());
        connect(command, &QAction::enabledChanged, action, &QAction::setEnabled);
        connect(action, &QAction::triggered, this, guarded([command] { command->trigger(); }));
        // The object name goes to the button widget, not to its action, so command() cannot
        // mistake a tool button for a menu item.
        QWidget *button = bar->widgetForAction(action);
        button->setObjectName(text(def.name));
        button->setMinimumSize(55, 35);
        if (def.separatorAfter)
            bar->addSeparator();
    }
}

QAction *Tmain::command(const QString &name) const {
    // The search goes through all descendants, which it must, since the actions belong to the
    // menus and the menu bar. The result is null if no action has the name, as for "S1", which
    // names a menu.
    return findChild<QAction *>(name);
}

QPixmap Tmain::builtinBackground() {
    QPixmap picture(1024, 768);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, picture.width(), picture.height());
    gradient.setColorAt(0.0, QColor(16, 42, 92));
    gradient.setColorAt(1.0, QColor(38, 128, 160));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 220));
    QFont font = painter.font();
    font.setPixelSize(96);
    font.setBold(true);
    painter.setFont(font);
    // Cutting 80 off the bottom centres the title in a height of 688, about 40 pixels above the
    // middle of the picture. Cutting 120 off the top puts the second line about 60 below the
    // middle, so the two do not overlap.
    painter.drawText(picture.rect().adjusted(0, 0, 0, -80), Qt::AlignCenter, QStringLiteral("Tessarine2.8"));
    font.setPixelSize(32);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(0, 120, 0, 0), Qt::AlignCenter, shell::publisherName());
    return picture;
}

// Shows the picture and remembers its path, or reports why not and returns false. The fields
// change only after a good read, so a failure keeps the current background.
bool Tmain::loadBackground(const QString &file) {
    QImage image;
    QString reason = QStringLiteral("没有指定图片文件");
    if (!file.isEmpty()) {
        QImageReader reader(file);
        // Applies the orientation stored in the file, so a photo taken with a turned camera
        // appears upright.
        reader.setAutoTransform(true);
        image = reader.read();
        reason = systemerrors::imageText(reader.error());
    }
    if (image.isNull()) {
        Prompt::instance().error(QStringLiteral("不能载入背景图片“%1”：%2").arg(file, reason));
        return false;
    }
    m_background = QPixmap::fromImage(image);
    m_backgroundFile = file;
    m_image->setPixmap(m_background);
    return true;
}

void Tmain::chooseBackground() {
    static const savedialog::Kind pictures{
        QStringLiteral("picture"),
        QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png *.gif *.ico);;所有文件 (*)"),
        {}};
    const QString file = savedialog::askOpen(QStringLiteral("打开图片"), pictures);
    // An empty name means the dialog was cancelled. Loading comes before saving, so a file that
    // cannot be read is never stored as the setting.
    if (file.isEmpty() || !loadBackground(file))
        return;
    QString error;
    // When this fails the new picture is already on show; only the setting for the next start is
    // missing, and the exception tells the user so.
    if (!shell::saveBackgroundSetting(file, &error))
        throw AppError(QStringLiteral("不能写入背景设置文件“%1”：%2").arg(shell::backgroundIniPath(), error));
}

// Stores the path of this program under the key "file" of the given section. It throws when that
// fails, so callers skip whatever follows.
void Tmain::writeHandOver(const QString &section) {
    QString error;
    if (!shell::WriteINI(section, QStringLiteral("file"), paths::executablePath(), &error))
        throw AppError(QStringLiteral("不能写入“%1”：%2")
                           .arg(shell::getsystemdir() + QStringLiteral("KVtest.ini"), error));
}

void Tmain::startTestProgram() {
    const QString program = shell::testProgramPath();
    // The entry is written only after the program has started. If writing it then throws,
    // endRequested() is not emitted and this program keeps running.
    if (!Prompt::instance().startProgram(program, {})) {
        reportNotStarted(program);
        return;
    }
    // The test program starts this program again from the hand-over entry when it closes.
    writeHandOver(QStringLiteral("KVtest"));
    Q_EMIT endRequested();
}

void Tmain::startDemoProgram(const QString &menuItem) {
    const QString program = shell::demoProgramPath(menuItem);
    if (!Prompt::instance().startProgram(program, {})) {
        reportNotStarted(program);
        return;
    }
    // Unlike the test program, a demo leaves this program running, minimised, and the section
    // written depends on the menu item chosen.
    showMinimized();
    writeHandOver(shell::demoSection(menuItem));
}

void Tmain::openWorkingWindow(const QString &menuItem) {
    // The window deletes itself when closed. Windows that size parts of themselves to their own
    // layout (the registration processing window's status bar) do so when they are created.
    if (QDialog *window = createWorkingWindow(menuItem, this))
        window->exec();
}

void Tmain::showAbout() {
    auto *about = new TFormAbout(this);
    // The dialog is on the heap and frees itself on closing, so it must not be touched once exec()
    // returns.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->exec();
}

void Tmain::closeEvent(QCloseEvent *event) {
    // Starts as false, so if the question itself fails with an exception the window stays open.
    bool confirmed = false;
    runGuarded([&confirmed] {
        confirmed = Prompt::instance().question(QStringLiteral("确定要退出系统吗？")) == Prompt::Ok;
    });
    if (!confirmed) {
        event->ignore();
        return;
    }
    // A reader setting that cannot be read is reported, but the user's confirmed exit goes on.
    runGuarded([this] {
        // Without a data module there is no reader setting to read, so nothing is released. If
        // m_driverOps is set, its calls are used in place of those of the running holder.
        if (Tdm::exists())
            releaseReaderDriverOnExit(
                Tdm::instance(), m_driverOps ? *m_driverOps : ReaderDriverOps::of(TFormCKOMR::instance()));
    });
    // This stands outside the guarded call above, so it is reached even when the release failed.
    event->accept();
    Q_EMIT endRequested();
}

void Tmain::keyPressEvent(QKeyEvent *event) {
    // Esc takes the same way as the exit command, with the question in closeEvent(). With a
    // modifier such as Shift it is passed on like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
