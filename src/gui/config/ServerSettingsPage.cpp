/*
 * Builds the Server | Serial page: an address and port group with Read and Write buttons, and a
 * serial number group with Read, Write and Copy buttons. Every button is wired through
 * ctx.onClick. Reads and writes are passed to ctx.model, and the results come back through
 * showServer and showSerial. commitServer moves the two server fields into the model's config.
 * Writing a serial can go through the production page, depending on who asked and on
 * ctx.Production. A serial that is read is also passed to that page in production mode.
 */
#include "config/ServerSettingsPage.h"

#include "production/ProductionPage.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ct {

ServerSettingsPage::ServerSettingsPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("ServerSettingstabPage"));

    groupBox7 = ui::groupBox(this, "groupBox7", QStringLiteral("Server Settings"));
    ServerAddresstextBox = ui::lineEdit(groupBox7, "ServerAddresstextBox", 52, false);
    ServerPorttextBox = ui::lineEdit(groupBox7, "ServerPorttextBox", 6, false);
    ReadServerSettingsbutton = ui::button(groupBox7, "ReadServerSettingsbutton", QStringLiteral("&Read Server Settings"), false);
    WriteServerSettingsbutton = ui::button(groupBox7, "WriteServerSettingsbutton", QStringLiteral("&Write Server Settings"),
                                           false);
    auto *serverGrid = new QGridLayout(groupBox7);
    serverGrid->addWidget(ui::label(groupBox7, QStringLiteral("Address:"), ServerAddresstextBox), 0, 0);
    serverGrid->addWidget(ServerAddresstextBox, 0, 1);
    serverGrid->addWidget(ui::label(groupBox7, QStringLiteral("Port:"), ServerPorttextBox), 1, 0);
    serverGrid->addWidget(ServerPorttextBox, 1, 1);
    auto *serverButtons = new QHBoxLayout;
    serverButtons->addWidget(ReadServerSettingsbutton);
    serverButtons->addWidget(WriteServerSettingsbutton);
    serverGrid->addLayout(serverButtons, 2, 0, 1, 2);

    SerialNumbergroupBox = ui::groupBox(this, "SerialNumbergroupBox", QStringLiteral("Serial Number"));
    SerialNumber = ui::lineEdit(SerialNumbergroupBox, "SerialNumber", 17, false);
    SerialNumber->setAccessibleName(QStringLiteral("Serial Number"));
    GetSerial_btn = ui::button(SerialNumbergroupBox, "GetSerial_btn", QStringLiteral("Rea&d Serial"), false);
    WriteSerial_btn = ui::button(SerialNumbergroupBox, "WriteSerial_btn", QStringLiteral("Wri&te Serial"), false);
    CopyToClipboardbutton = ui::button(SerialNumbergroupBox, "CopyToClipboardbutton", QStringLiteral("Cop&y to Clipboard"),
                                       false);
    auto *serialLayout = new QVBoxLayout(SerialNumbergroupBox);
    serialLayout->addWidget(SerialNumber);
    auto *serialButtons = new QHBoxLayout;
    serialButtons->addWidget(GetSerial_btn);
    serialButtons->addWidget(WriteSerial_btn);
    serialButtons->addWidget(CopyToClipboardbutton);
    serialLayout->addLayout(serialButtons);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addWidget(groupBox7);
    layout->addWidget(SerialNumbergroupBox);
    layout->addStretch();

    ctx.onClick(ReadServerSettingsbutton, [this] { ReadServerSettingsbutton_Click(); });
    ctx.onClick(WriteServerSettingsbutton, [this] { WriteServerSettingsbutton_Click(); });
    ctx.onClick(GetSerial_btn, [this] { GetSerial_btn_Click(); });
    // The button passes itself as sender, which selects the SerialNumber path in
    // WriteSerial_btn_Click; other callers pass anything else to use the production field.
    ctx.onClick(WriteSerial_btn, [this] { WriteSerial_btn_Click(WriteSerial_btn); });
    ctx.onClick(CopyToClipboardbutton, [this] { CopyToClipboardbutton_Click(); });
}

void ServerSettingsPage::ReadServerSettingsbutton_Click() { ctx.model.readServer(); }

void ServerSettingsPage::WriteServerSettingsbutton_Click() { ctx.model.writeServer(); }

void ServerSettingsPage::showServer()
{
    // The port is held and shown as text, with no number conversion on this page.
    ServerAddresstextBox->setText(ctx.model.config.server.address);
    ServerPorttextBox->setText(ctx.model.config.server.port);
}

void ServerSettingsPage::commitServer()
{
    // Both fields are copied as typed, with no checks made here.
    ctx.model.config.server.address = ServerAddresstextBox->text();
    ctx.model.config.server.port = ServerPorttextBox->text();
}

void ServerSettingsPage::GetSerial_btn_Click() { ctx.model.readSerial(); }

void ServerSettingsPage::showSerial()
{
    // Takes the serial from the model's identity, not from the configuration.
    const QString serial = ctx.model.identity.serial;
    SerialNumber->setText(serial);
    // The production page hears about the serial only in production mode and only when that page
    // exists.
    if (ctx.Production && ctx.pages.production)
        ctx.pages.production->serialRead(serial);
}

// The branches go as follows. The own button, or no production page, takes the serial typed here.
// It is reserved through the production page when in production mode with that page present, and
// written directly otherwise. Any other sender with a production page present lets that page write
// its own serial in production mode. Outside production mode, the production field is copied here
// and then written.
void ServerSettingsPage::WriteSerial_btn_Click(QObject *sender)
{
    // The production page is checked again below, because ctx.Production can be set while no
    // production page exists.
    if (sender == WriteSerial_btn || !ctx.pages.production) {
        // In the factory a serial typed here is reserved too: it must not
        // be one that another unit carries or the next unit will be given.
        if (ctx.Production && ctx.pages.production)
            ctx.pages.production->writeReservedSerial(SerialNumber->text());
        else
            writeSerial(SerialNumber->text());
        return;
    }
    // In the factory every serial from the production field is reserved
    // first, or the next unit could be given the same one.
    if (ctx.Production) {
        ctx.pages.production->writeProductionSerial();
        return;
    }
    // This is reached only outside production mode with a production page present, so the page
    // pointer is valid here.
    const QString source = ctx.pages.production->ProductionSerialNumbertextBox->text();
    SerialNumber->setText(source);
    writeSerial(source);
}

// Returns whatever the model reports for the write.
bool ServerSettingsPage::writeSerial(const QString &serial) { return ctx.model.writeSerial(serial); }

void ServerSettingsPage::CopyToClipboardbutton_Click()
{
    // A line break is appended after the serial on the clipboard.
    QGuiApplication::clipboard()->setText(SerialNumber->text() + QLatin1Char('\n'));
}

} // namespace ct
