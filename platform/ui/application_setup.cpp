#include "platform/ui/application_setup.h"

#include "platform/dates.h"
#include "platform/report/report_painter.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/qt_prompt.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QTranslator>

namespace {

// Buttons of Qt's standard dialogs are left alone: their default button is chosen on purpose.
bool isQtStandardDialog(const QWidget *window) {
    for (const char *name :
         {"QMessageBox", "QInputDialog", "QFileDialog", "QColorDialog", "QFontDialog", "QProgressDialog",
          "QErrorMessage", "QWizard", "QPrintDialog", "QPageSetupDialog", "QPrintPreviewDialog"}) {
        if (window->inherits(name))
            return true;
    }
    return false;
}

// The push button the rules apply to, or nullptr.
QPushButton *ruledButton(QObject *object) {
    auto *button = qobject_cast<QPushButton *>(object);
    if (!button)
        return nullptr;
    const QWidget *window = button->window();
    if (!qobject_cast<const QDialog *>(window) || isQtStandardDialog(window))
        return nullptr;
    return button;
}

class DialogButtonRules final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Polish:
            // Polished before its dialog is first shown, which is when a dialog picks its first
            // auto-default button as the default. A page may be polished before it is placed in its
            // dialog (a scroll area measures it first), so any button outside Qt's own dialogs loses
            // the auto default: it has a meaning in dialogs only.
            if (auto *button = qobject_cast<QPushButton *>(watched);
                button && !isQtStandardDialog(button->window()))
                button->setAutoDefault(false);
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
                break;
            if (key->modifiers() & ~Qt::KeypadModifier)
                break;
            QPushButton *button = ruledButton(watched);
            if (!button || !button->isEnabled() || !button->isVisible())
                break;
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The grid whose cell or cell editor received a key, or nullptr.
QTableView *gridOf(QObject *receiver) {
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (auto *view = qobject_cast<QTableView *>(widget))
        return view;
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        auto *view = qobject_cast<QTableView *>(w);
        if (!view)
            continue;
        // An editor open on the current cell, not a header or a scroll bar.
        QWidget *editor = view->indexWidget(view->currentIndex());
        return editor && (editor == widget || editor->isAncestorOf(widget)) ? view : nullptr;
    }
    return nullptr;
}

class KeyboardRules final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            // Qt draws the focus mark once the window saw a key move the focus; a window is used
            // from the keyboard from the start.
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow())
                window->setAttribute(Qt::WA_KeyboardFocusChange);
        } else if (event->type() == QEvent::KeyPress && !m_leaving) {
            if (leaveGrid(watched, *static_cast<QKeyEvent *>(event)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool leaveGrid(QObject *watched, const QKeyEvent &key) {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if ((key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab) ||
            (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)))
            return false;
        QTableView *view = gridOf(watched);
        if (!view || !view->tabKeyNavigation())
            return false;
        const bool forward = key.key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        if (!(modifiers & Qt::ControlModifier) && !gridedit::tabLeavesGrid(*view, forward))
            return false;
        // The typed text goes to the model as leaving the cell would; then Qt's own focus chain
        // moves on from the grid, as it does from a control that takes no Tab of its own.
        gridedit::commitEditor(view);
        view->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        view->setTabKeyNavigation(false);
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        m_leaving = true;
        QCoreApplication::sendEvent(view, &tab);
        m_leaving = false;
        view->setTabKeyNavigation(true);
        return true;
    }

    bool m_leaving = false;
};

} // namespace

bool loadQtTranslations(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void installDialogButtonRules(QApplication &app) {
    app.installEventFilter(new DialogButtonRules(&app));
}

void installKeyboardRules(QApplication &app) {
    app.installEventFilter(new KeyboardRules(&app));
}

void prepareApplication(QApplication &app) {
    // Dates, and the calendar of a date edit, in the Chinese form whatever the machine's locale.
    QLocale::setDefault(dates::locale());
    loadQtTranslations(app);
    installDialogButtonRules(app);
    installKeyboardRules(app);
    report::installFontSubstitutions();
}

int runApplication(int &argc, char **argv, const std::function<int()> &run) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    prepareApplication(app);
    QtPrompt prompt;
    Prompt *previous = Prompt::install(&prompt);
    const int code = run();
    Prompt::install(previous);
    return code;
}
