/*
 * Drives a modal export wizard from inside a test. The click that opens the wizard does not return
 * while the wizard is up, so onExportWizard starts a zero timer beforehand and the caller's steps
 * run from the wizard's own event loop. exportWith and setBoxes are the steps to pass in, and
 * dbfFieldNames reads the result afterwards.
 */
#include "tests/stats/export_fixture.h"

#include "platform/files/dbf_file.h"
#include "tests/support/named_child.h"
#include "transfer/export_wizard_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace export_fixture {

void onExportWizard(QAbstractButton *button, const std::function<void(Tdataout &)> &drive) {
    bool seen = false;
    // A timer of this call only: when no wizard comes up it never fires in a later test.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *wizard = qobject_cast<Tdataout *>(QApplication::activeModalWidget());
        if (!wizard) {
            ADD_FAILURE() << "the modal window is no export wizard";
            return;
        }
        seen = true;
        drive(*wizard);
        // Left open, the wizard would keep button->click() from returning and the test would hang.
        if (wizard->isVisible())
            wizard->close();
    });
    timer.start(0);
    button->click();
    EXPECT_TRUE(seen) << "no export wizard came up";
}

void exportWith(Tdataout &wizard, const char *format, const std::function<void(Tdataout &)> &boxes) {
    namedChild<QRadioButton>(wizard, format)->click();
    namedChild<QPushButton>(wizard, "BitBtn2")->click();
    // The boxes are set between the two clicks of BitBtn2, when the field step is up.
    if (boxes)
        boxes(wizard);
    namedChild<QPushButton>(wizard, "BitBtn2")->click();
    namedChild<QCheckBox>(wizard, "CheckBox9")->setChecked(false);
    namedChild<QPushButton>(wizard, "BitBtn3")->click();
}

void setBoxes(Tdataout &wizard, const QStringList &names, bool ticked) {
    for (const QString &name : names)
        namedChild<QCheckBox>(wizard, name)->setChecked(ticked);
}

QStringList dbfFieldNames(const QString &path) {
    QStringList names;
    for (const dbf::Field &f : dbf::read(path).fields)
        names << f.name;
    return names;
}

} // namespace export_fixture
