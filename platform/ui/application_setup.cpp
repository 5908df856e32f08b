#include "platform/ui/application_setup.h"

#include "platform/dates.h"
#include "platform/report/report_painter.h"
#include "platform/ui/qt_prompt.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QStyleFactory>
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

void prepareApplication(QApplication &app) {
    // Dates, and the calendar of a date edit, in the Chinese form whatever the machine's locale.
    QLocale::setDefault(dates::locale());
    loadQtTranslations(app);
    installDialogButtonRules(app);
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
