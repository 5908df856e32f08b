/*
 * Builds the dialog in which a reader model and a speed are picked, and saves the choice through
 * the Omrlx dataset. The constructor creates the widgets from readerModels and then calls
 * FormShow, which checks the buttons that match the stored row. BLPanel keeps the visible panel in
 * step with the checked model. Saving runs through BitBtn1Click, whether from the button or from a
 * double-click caught by eventFilter, and done closes the dataset however the dialog ends.
 */
#include "reader/omr_setting_window.h"

#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/ui/widgets.h"
#include "reader/omr_setting.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// What each model's description panel says about how the reader is connected.
QString panelText(int model) {
    switch (model) {
    case 0:
        return QStringLiteral("接口：PCI 总线\n全自动进卡\n驱动程序：libKvp12dll.so");
    case 1:
        return QStringLiteral("接口：PCI 总线\n半自动进卡\n本系统暂不支持此机型读卡");
    case 2:
        return QStringLiteral("接口：RS232 串口\n全自动进卡\n驱动程序：libscanlink.so");
    case 3:
        return QStringLiteral("接口：RS232 串口及 USB 2.0\n增强双口型\n驱动程序：libscanusb.so");
    case 4:
        return QStringLiteral("接口：USB 2.0\n双面复读型\n本系统暂不支持此机型读卡");
    default:
        return QStringLiteral("接口：USB 2.0\n单面复读型\n本系统暂不支持此机型读卡");
    }
}

} // namespace

Tomr::Tomr(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("omr"));
    setWindowTitle(QStringLiteral("机型设置"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择您所使用阅读机的硬件类型，"), this));
    auto *warning = new QLabel(QStringLiteral("注意：选择错误将不能正常工作。"), this);
    layout->addWidget(warning);

    auto *middle = new QHBoxLayout;
    auto *modelBox = new QGroupBox(QStringLiteral(" 机型选择 "), this);
    auto *modelLayout = new QVBoxLayout(modelBox);
    auto *panelArea = new QWidget(this);
    auto *panelLayout = new QGridLayout(panelArea);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    for (const ReaderModel &model : readerModels()) {
        auto *radio = new QRadioButton(model.caption, modelBox);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(model.id + 1));
        // QRadioButton has no double-click signal, so eventFilter watches for the event.
        radio->installEventFilter(this);
        // clicked comes from the user's action, not from setChecked, so code that checks a button
        // itself has to call BLPanel afterwards.
        connect(radio, &QRadioButton::clicked, this, [this] { BLPanel(); });
        modelLayout->addWidget(radio);
        m_models << radio;

        // All panels lie on the same spot; at most one is visible.
        auto *panel = new QFrame(panelArea);
        panel->setObjectName(model.panel);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        auto *memo = new QPlainTextEdit(panelText(model.id), panel);
        memo->setReadOnly(true);
        auto *inner = new QVBoxLayout(panel);
        inner->addWidget(memo);
        panel->hide();
        panelLayout->addWidget(panel, 0, 0);
        // Buttons and panels are appended in the same pass, so one index addresses a model's
        // button in m_models and its panel in m_panels.
        m_panels << panel;
    }
    middle->addWidget(modelBox);
    middle->addWidget(panelArea, 1);
    layout->addLayout(middle);

    auto *speedBox = new QGroupBox(QStringLiteral(" 读卡速度 "), this);
    auto *speedLayout = new QHBoxLayout(speedBox);
    Hspeed = new QRadioButton(QStringLiteral("高速(&High Speed)"), speedBox);
    Hspeed->setObjectName(QStringLiteral("Hspeed"));
    Mspeed = new QRadioButton(QStringLiteral("中速(&Normal Speed)"), speedBox);
    Mspeed->setObjectName(QStringLiteral("Mspeed"));
    Lspeed = new QRadioButton(QStringLiteral("低速(&Low Speed)"), speedBox);
    Lspeed->setObjectName(QStringLiteral("Lspeed"));
    // A speed is checked from the start, so one is still selected if FormShow raises before it
    // reads the row.
    Hspeed->setChecked(true);
    speedLayout->addWidget(Hspeed);
    speedLayout->addWidget(Mspeed);
    speedLayout->addWidget(Lspeed);
    layout->addWidget(speedBox);

    auto *buttons = new QHBoxLayout;
    auto *BitBtn1 = widgets::button("BitBtn1", QStringLiteral("确定"), this);
    BitBtn1->setDefault(true);
    auto *BitBtn2 = widgets::button("BitBtn2", QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Must come last, because FormShow uses the model and speed buttons created above. It runs
    // once per dialog object, not each time the dialog is shown.
    runGuarded([this] { FormShow(); });
}

void Tomr::FormShow() {
    // The P10/12 model's PCI driver was only ever offered on the old consumer systems; a stored
    // choice of it still shows checked and is kept on saving.
    m_models.at(0)->setEnabled(false);
    Dataset &omrlx = *Tdm::instance().Omrlx;
    if (!omrlx.isOpen())
        omrlx.open();
    if (omrlx.rowCount() > 0) {
        omrlx.first();
        const int model = omrlx.value(QStringLiteral("omrID")).toInt();
        // A disabled button can still be checked from code, which is how a stored model 0 appears.
        // An id outside the list, such as 6, checks no button, and BLPanel then hides all the
        // panels.
        if (model >= 0 && model < m_models.size())
            m_models.at(model)->setChecked(true);
        // The stored speed is 2 for medium and 3 for low; 1 and anything else, including an empty
        // value, selects high.
        switch (omrlx.value(QStringLiteral("speed")).toInt()) {
        case 2:
            Mspeed->setChecked(true);
            break;
        case 3:
            Lspeed->setChecked(true);
            break;
        default:
            Hspeed->setChecked(true);
            break;
        }
    }
    BLPanel();
}

void Tomr::BLPanel() {
    for (int i = 0; i < m_models.size(); ++i)
        m_panels.at(i)->setVisible(m_models.at(i)->isChecked());
}

void Tomr::BitBtn1Click() {
    // Stays 0 when no button is checked, so the first model is then saved.
    int model = 0;
    for (int i = 0; i < m_models.size(); ++i) {
        if (m_models.at(i)->isChecked())
            model = i;
    }
    // The reverse of the mapping in FormShow: low is 3, medium 2, high 1. The two must change
    // together.
    const int speed = Lspeed->isChecked() ? 3 : Mspeed->isChecked() ? 2 : 1;
    // If the save raises, accept is not reached and the dialog stays open with the choice still on
    // it.
    saveReaderSetting(*Tdm::instance().Omrlx, model, speed);
    accept();
}

bool Tomr::eventFilter(QObject *watched, QEvent *event) {
    // Double-clicking a model saves, as "确定" does.
    if (event->type() == QEvent::MouseButtonDblClick && m_models.contains(watched)) {
        auto *radio = static_cast<QRadioButton *>(watched);
        // Model 0 is disabled by FormShow, so double-clicking it must not select or save it; the
        // event goes on to the base class.
        if (radio->isEnabled()) {
            radio->setChecked(true);
            BLPanel();
            runGuarded([this] { BitBtn1Click(); });
            // The event is consumed, since the dialog may already have been closed by the save.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Both accept and reject end here, so the dataset is closed after saving and after cancelling
// alike, and the next FormShow opens it afresh. The exists test comes first so that instance is
// not called when there is no Tdm.
void Tomr::done(int result) {
    if (Tdm::exists() && Tdm::instance().Omrlx->isOpen())
        Tdm::instance().Omrlx->close();
    QDialog::done(result);
}
