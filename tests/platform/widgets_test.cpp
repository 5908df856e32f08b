// The one-line control builders: each control is named, parented and placed as asked.
#include "platform/ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each lookup goes by control type and object name from the window down, so getting back the very
// pointer the builder returned proves both the name and the parent in one check.
TEST(Widgets, ControlsCarryTheirMemberNameAndCaption) {
    QWidget window;
    QPushButton *button = widgets::button("BitBtn1", u"关闭(&X)"_s, &window);
    QCheckBox *box = widgets::checkBox(u"CheckBox1"_s, u"跟踪读卡"_s, &window);
    QLineEdit *edit = widgets::edit("Edit1", &window, u"0"_s);
    QComboBox *combo = widgets::combo("ComboBoxNJ", &window);

    EXPECT_EQ(window.findChild<QPushButton *>(u"BitBtn1"_s), button);
    EXPECT_EQ(button->text(), u"关闭(&X)"_s);
    EXPECT_EQ(window.findChild<QCheckBox *>(u"CheckBox1"_s), box);
    EXPECT_EQ(box->text(), u"跟踪读卡"_s);
    EXPECT_EQ(window.findChild<QLineEdit *>(u"Edit1"_s), edit);
    EXPECT_EQ(edit->text(), u"0"_s);
    EXPECT_EQ(window.findChild<QComboBox *>(u"ComboBoxNJ"_s), combo);
    auto *label = widgets::named<QLabel>("Label8", &window, u"说明"_s);
    EXPECT_EQ(label->parentWidget(), &window);
    EXPECT_EQ(label->text(), u"说明"_s);
    EXPECT_EQ(label->objectName(), u"Label8"_s);
}

TEST(Widgets, AButtonInADialogIsNeverTheAutomaticDefault) {
    // Outside the application's own button rules (tests build windows without them), a dialog's
    // first push button would take Enter.
    QDialog dialog;
    QPushButton *button = widgets::button("BitBtn2", u"删除(&D)"_s, &dialog);
    // Qt turns autoDefault on for a push button whose parent is a dialog, so this holds only if
    // the builder switches it off. The dialog is never shown here, which makes this check the
    // telling one.
    EXPECT_FALSE(button->autoDefault());
    EXPECT_FALSE(button->isDefault());
}

TEST(Widgets, LabelledControlsAreFormRowsUnderTheirCaption) {
    QWidget window;
    auto *form = new QFormLayout(&window);
    QComboBox *combo = widgets::labelledCombo(form, "ComboBoxKM", u"选择科目(&K)："_s);
    QLineEdit *edit = widgets::labelledEdit(form, "Edit2", u"良好分数："_s, u"0"_s);

    // The later checks index rows 0 and 1 directly, so a wrong row count has to stop the test
    // here.
    ASSERT_EQ(form->rowCount(), 2);
    const auto rowLabel = [&](int row) {
        // The cast gives null when the caption is some other kind of widget.
        return qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
    };
    ASSERT_NE(rowLabel(0), nullptr);
    EXPECT_EQ(rowLabel(0)->text(), u"选择科目(&K)："_s);
    EXPECT_EQ(rowLabel(0)->buddy(), combo) << "the caption's shortcut focuses its control";
    EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), combo);
    EXPECT_EQ(rowLabel(1)->buddy(), edit);
    EXPECT_EQ(edit->objectName(), u"Edit2"_s);
    EXPECT_EQ(edit->text(), u"0"_s);
    // The builder gets only the form, not the window; the edit ends up as the window's child
    // because the form is the window's layout.
    EXPECT_EQ(edit->parentWidget(), &window);
}

} // namespace
