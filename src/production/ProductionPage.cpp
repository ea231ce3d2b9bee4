/*
 * Builds the production page from top to bottom: a serial group with a 17-character field, its
 * write button and two options, then a tab control with the GPRS, Tarvo 1 and Tarvo 2 option
 * pages, then a large "Do it!" button. Controls come from the ui builders, each with an object
 * name equal to its member name. Clicks are wired through ctx.onClick, and Write Serial is handed
 * on to the server settings page with this page's button as the sender. The serial field's text
 * colour is used as a flag through serialIsRed and setSerialRed.
 */
#include "production/ProductionPage.h"

#include "config/ServerSettingsPage.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ct {

namespace {
// Box to the right of its caption.
QCheckBox *rightBox(QCheckBox *c)
{
    // Right-to-left direction draws the box to the right of its caption; the rest of the page
    // keeps its own direction.
    c->setLayoutDirection(Qt::RightToLeft);
    return c;
}
} // namespace

ProductionPage::ProductionPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("ProductiontabPage"));

    ProductionSerialNumbergroupBox = ui::groupBox(this, "ProductionSerialNumbergroupBox", QStringLiteral("Serial Number"));
    // 17 is the length ProductionSerial::parse accepts: two series characters and 15 digits. The
    // validator stops typing beyond that, but text set by code is kept whole.
    ProductionSerialNumbertextBox = ui::lineEdit(ProductionSerialNumbergroupBox, "ProductionSerialNumbertextBox", 17);
    ProductionWriteSerialcheckBox = rightBox(ui::checkBox(ProductionSerialNumbergroupBox, "ProductionWriteSerialcheckBox",
                                                          QStringLiteral("Write Serial Numbers to file"), true));
    ProductionWriteSerial_btn = ui::button(ProductionSerialNumbergroupBox, "ProductionWriteSerial_btn",
                                           QStringLiteral("Write Serial"));
    ProductionDoItAutomaticallycheckBox = rightBox(ui::checkBox(ProductionSerialNumbergroupBox,
                                                                "ProductionDoItAutomaticallycheckBox",
                                                                QStringLiteral("Do it automatically"), false));
    // The serial field sits in the first row with the button beside it, and the two options go
    // beneath.
    auto *serialGrid = new QGridLayout(ProductionSerialNumbergroupBox);
    serialGrid->addWidget(ProductionSerialNumbertextBox, 0, 0);
    serialGrid->addWidget(ProductionWriteSerial_btn, 0, 1);
    serialGrid->addWidget(ProductionWriteSerialcheckBox, 1, 0);
    serialGrid->addWidget(ProductionDoItAutomaticallycheckBox, 1, 1);

    ProductiontabControl = new QTabWidget(this);
    ProductiontabControl->setObjectName(QStringLiteral("ProductiontabControl"));

    // Tab pages start without a parent; addTab reparents each one into the tab control.
    GPRSProductiontabPage = new QWidget;
    GPRSProductiontabPage->setObjectName(QStringLiteral("GPRSProductiontabPage"));
    SIMSerialNumbertextBox = ui::lineEdit(GPRSProductiontabPage, "SIMSerialNumbertextBox");
    SIMSerialNumbertextBox->setAutoFillBackground(true);
    CheckICCIDonlinecheckBox = rightBox(ui::checkBox(GPRSProductiontabPage, "CheckICCIDonlinecheckBox",
                                                     QStringLiteral("Check ICCID online"), true));
    GPRSPrintSerialNumbercheckBox = ui::checkBox(GPRSProductiontabPage, "GPRSPrintSerialNumbercheckBox",
                                                 QStringLiteral("Print serial number"), true);
    GPRSFormatFileSystemcheckBox = ui::checkBox(GPRSProductiontabPage, "GPRSFormatFileSystemcheckBox",
                                                QStringLiteral("Format File System"), true);
    auto *gprsLayout = new QVBoxLayout(GPRSProductiontabPage);
    auto *simRow = new QHBoxLayout;
    // Stretch 1 lets the SIM field take the row's spare width, so the check box keeps its natural
    // size.
    simRow->addWidget(SIMSerialNumbertextBox, 1);
    simRow->addWidget(CheckICCIDonlinecheckBox);
    gprsLayout->addLayout(simRow);
    gprsLayout->addWidget(GPRSPrintSerialNumbercheckBox);
    gprsLayout->addWidget(GPRSFormatFileSystemcheckBox);
    // The stretch keeps the check boxes at the top when the tab is taller than they are.
    gprsLayout->addStretch();
    ProductiontabControl->addTab(GPRSProductiontabPage, QStringLiteral("GPRS"));

    TarvoProductionStep1tabPage = new QWidget;
    TarvoProductionStep1tabPage->setObjectName(QStringLiteral("TarvoProductionStep1tabPage"));
    CheckEnableRelayBeforeStartcheckBox = ui::checkBox(TarvoProductionStep1tabPage, "CheckEnableRelayBeforeStartcheckBox",
                                                       QStringLiteral("Check Enable relay before start"), true);
    XinXoutcheckBox = ui::checkBox(TarvoProductionStep1tabPage, "XinXoutcheckBox",
                                   QStringLiteral("Set Xin to Xout automatically"), true);
    auto *step1 = new QVBoxLayout(TarvoProductionStep1tabPage);
    step1->addWidget(CheckEnableRelayBeforeStartcheckBox);
    step1->addWidget(XinXoutcheckBox);
    step1->addStretch();
    ProductiontabControl->addTab(TarvoProductionStep1tabPage, QStringLiteral("Tarvo 1"));

    TarvoProductionStep2tabPage = new QWidget;
    TarvoProductionStep2tabPage->setObjectName(QStringLiteral("TarvoProductionStep2tabPage"));
    TarvoPrintSerilaNumbercheckBox = ui::checkBox(TarvoProductionStep2tabPage, "TarvoPrintSerilaNumbercheckBox",
                                                  QStringLiteral("Print serial number"), true);
    TarvoFormatFileSystemcheckBox = ui::checkBox(TarvoProductionStep2tabPage, "TarvoFormatFileSystemcheckBox",
                                                 QStringLiteral("Format File System"), true);
    SetXinToNotSelectedcheckBox = ui::checkBox(TarvoProductionStep2tabPage, "SetXinToNotSelectedcheckBox",
                                               QStringLiteral("Set Xin to Not selected"), true);
    auto *step2 = new QVBoxLayout(TarvoProductionStep2tabPage);
    step2->addWidget(TarvoPrintSerilaNumbercheckBox);
    step2->addWidget(TarvoFormatFileSystemcheckBox);
    step2->addWidget(SetXinToNotSelectedcheckBox);
    step2->addStretch();
    ProductiontabControl->addTab(TarvoProductionStep2tabPage, QStringLiteral("Tarvo 2"));
    // The GPRS tab is shown first.
    ProductiontabControl->setCurrentIndex(0);

    ProductionDoItbutton = ui::button(this, "ProductionDoItbutton", QStringLiteral("Do it!"));
    QFont big = ProductionDoItbutton->font();
    big.setBold(true);
    // The caption is 48-point bold, and the Expanding policy lets the button fill the page's
    // width.
    big.setPointSizeF(48);
    ProductionDoItbutton->setFont(big);
    ProductionDoItbutton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProductionSerialNumbergroupBox);
    // Only the tab control stretches, so spare height goes to it rather than to the serial group
    // or the button.
    layout->addWidget(ProductiontabControl, 1);
    layout->addWidget(ProductionDoItbutton);

    ctx.onClick(ProductionWriteSerial_btn, [this] {
        // The server page is looked up at click time, so it may be created after this page, and
        // the click does nothing while it does not exist.
        if (ctx.pages.server)
            ctx.pages.server->WriteSerial_btn_Click(ProductionWriteSerial_btn);
    });
    ctx.onClick(ProductionDoItbutton, [this] { ProductionDoItbutton_Click(ProductionDoItbutton); });
}

bool ProductionPage::serialIsRed() const
{
    // Only exact Qt::red counts; any other colour, including a dark red, reads as not red.
    return ProductionSerialNumbertextBox->palette().color(QPalette::Text) == QColor(Qt::red);
}

void ProductionPage::setSerialRed(bool red)
{
    QPalette p = ProductionSerialNumbertextBox->palette();
    // Clearing takes the page's own text colour rather than a fixed black, so the field follows
    // the palette around it.
    p.setColor(QPalette::Text, red ? QColor(Qt::red) : palette().color(QPalette::Text));
    ProductionSerialNumbertextBox->setPalette(p);
}

void ProductionPage::ProductionDoItbutton_Click(QObject *) {}

} // namespace ct
