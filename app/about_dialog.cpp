/*
 * Builds the whole About window in its constructor and keeps no state afterwards. The widgets are
 * made first, as children of the panel, and are then put into nested layouts: picture beside the
 * texts, the warning and a bar below them, and the button under the panel. The link and the button
 * are the two parts that react to the user, both through guarded() handlers.
 */
#include "app/about_dialog.h"

#include "app/shell_settings.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Makes a label with an object name, so that it can be found by that name; the parent owns it.
QLabel *label(const QString &name, const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
} // namespace

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About Tessarine System"));

    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("Panel1"));

    auto *picture = label(QStringLiteral("ProgramIcon"), {}, panel);
    picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *product = label(QStringLiteral("ProductName"), QStringLiteral("Tessarine "), panel);
    QFont big = product->font();
    big.setBold(true);
    // The size is scaled from the label's own font, so it follows the system setting: 10 points
    // become 22.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    product->setFont(big);

    auto *subtitle1 =
        label(QStringLiteral("Comments"), QStringLiteral("Optical mark reading and exam marking"), panel);
    auto *subtitle2 = label(QStringLiteral("Comments2"),
                            QStringLiteral("Score statistics, analyses and reports for schools"), panel);
    for (QLabel *l : {subtitle1, subtitle2}) {
        // font() gives a read-only reference, so a copy is changed and set back.
        QFont f = l->font();
        f.setItalic(true);
        l->setFont(f);
    }

    auto *version = label(QStringLiteral("Version"), QStringLiteral("版本：") + TFormAbout::version(), panel);
    auto *publisher =
        label(QStringLiteral("Company"), QStringLiteral("开发商：") + shell::publisherDepartment(), panel);

    const QString address = shell::publisherWebAddress();
    // The address is escaped both as attribute and as visible text, because a quote or an
    // ampersand in it would otherwise break the markup.
    auto *link = label(
        QStringLiteral("WebLink"),
        QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.toHtmlEscaped()), panel);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening on, QLabel would open the link itself and not emit linkActivated, and
    // the handler below would never run.
    link->setOpenExternalLinks(false);
    link->setCursor(Qt::PointingHandCursor);
    // The address is captured by value because the handler runs after the constructor has
    // returned.
    connect(link, &QLabel::linkActivated, this,
            guarded([address] { Prompt::instance().openDocument(address); }));

    auto *rights = label(QStringLiteral("Copyright"), shell::rightsNotice(), panel);

    auto *warning = new QPlainTextEdit(panel);
    warning->setObjectName(QStringLiteral("Memo1"));
    warning->setReadOnly(true);
    warning->setPlainText(QStringLiteral(
        "警告：本计算机程序受著作权法和国际条约保护。未经授权擅自复制或传播本程序或其中任何部分，"
        "将受到民事和刑事制裁，并将在法律许可的最大限度内受到起诉。\n"
        "Warning: this computer program is protected by copyright law and international treaties. "
        "Unauthorized reproduction or distribution of this program, or any portion of it, may result "
        "in civil and criminal penalties."));
    warning->setFixedHeight(90);

    auto *bar = new QProgressBar(panel);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 100);
    // The bar is simply drawn full; no code here moves it.
    bar->setValue(100);
    bar->setTextVisible(false);
    bar->setFixedHeight(10);

    auto *texts = new QVBoxLayout;
    for (QLabel *l : {product, subtitle1, subtitle2, version, publisher, link, rights})
        texts->addWidget(l);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    // The stretch of 1 gives spare width to the texts, while the picture keeps its own.
    top->addLayout(texts, 1);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(top);
    panelLayout->addWidget(warning);
    panelLayout->addWidget(bar);

    auto *ok = widgets::button("BitBtn1", QStringLiteral("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, guarded([this] { close(); }));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
