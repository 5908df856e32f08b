#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class Tdataout;

// Driving the export wizard that a score window opens modally.
namespace export_fixture {

// Clicks button and runs drive on the export wizard it opens, then closes the wizard when it is
// still open. Fails the test when no wizard comes up.
void onExportWizard(QAbstractButton *button, const std::function<void(Tdataout &)> &drive);

// Chooses the format ("RadioButton1" ... "RBDBF"), goes to the fields, lets boxes set them, goes on
// to the last step, unticks "打开文件(&O)" and clicks "数据输出".
void exportWith(Tdataout &wizard, const char *format, const std::function<void(Tdataout &)> &boxes = {});

// Ticks (or unticks) the named boxes of the wizard, enabled or not.
void setBoxes(Tdataout &wizard, const QStringList &names, bool ticked);

// The field names of a DBF table as shapelib reads them.
QStringList dbfFieldNames(const QString &path);

} // namespace export_fixture
