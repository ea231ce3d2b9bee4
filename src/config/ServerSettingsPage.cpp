/*
 * Builds the server page, which holds the server address and port and the terminal serial number.
 * Its buttons are wired to handlers that each run one exchange through the shared context. Reads
 * decode the reply and fill the fields; writes convert the field texts to the terminal's encoding
 * and refuse to send when that fails. A serial that is read is passed on to the production page in
 * production mode. The serial write can also take its value from that page.
 */
#include "config/ServerSettingsPage.h"

#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/ParameterCodec.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalContext.h"
#include "terminal/TerminalText.h"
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
    ReadServerSettingsbutton = ui::button(groupBox7, "ReadServerSettingsbutton", QStringLiteral("Read Server Settings"), false);
    WriteServerSettingsbutton = ui::button(groupBox7, "WriteServerSettingsbutton", QStringLiteral("Write Server Settings"),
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
    GetSerial_btn = ui::button(SerialNumbergroupBox, "GetSerial_btn", QStringLiteral("Read Serial"), false);
    WriteSerial_btn = ui::button(SerialNumbergroupBox, "WriteSerial_btn", QStringLiteral("Write Serial"), false);
    CopyToClipboardbutton = ui::button(SerialNumbergroupBox, "CopyToClipboardbutton", QStringLiteral("Copy to Clipboard"),
                                       false);
    auto *serialLayout = new QVBoxLayout(SerialNumbergroupBox);
    serialLayout->addWidget(SerialNumber);
    auto *serialButtons = new QHBoxLayout;
    serialButtons->addWidget(GetSerial_btn);
    serialButtons->addWidget(WriteSerial_btn);
    serialButtons->addWidget(CopyToClipboardbutton);
    serialLayout->addLayout(serialButtons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(groupBox7);
    layout->addWidget(SerialNumbergroupBox);
    layout->addStretch();

    ctx.onClick(ReadServerSettingsbutton, [this] { ReadServerSettingsbutton_Click(); });
    ctx.onClick(WriteServerSettingsbutton, [this] { WriteServerSettingsbutton_Click(); });
    ctx.onClick(GetSerial_btn, [this] { GetSerial_btn_Click(); });
    // The lambda passes the page's own button as sender, so a click here always takes the
    // direct-write branch of WriteSerial_btn_Click.
    ctx.onClick(WriteSerial_btn, [this] { WriteSerial_btn_Click(WriteSerial_btn); });
    ctx.onClick(CopyToClipboardbutton, [this] { CopyToClipboardbutton_Click(); });
}

void ServerSettingsPage::ReadServerSettingsbutton_Click()
{
    Exchange &x = ctx.exchange();
    encodeParameterRead(x.OutputPacketBuffer, CmdReadServerSettings);
    // No reply check here: decodeServerSettingsReply alone decides whether the reply holds usable
    // settings, and on refusal the fields keep their text.
    x.transact(ReplyCheck::unchecked());
    const std::optional<ServerSettings> server = decodeServerSettingsReply(x.InputPacketBuffer);
    if (!server) {
        ctx.AddStatus(status::readError("Server Settings"));
        return;
    }
    ServerAddresstextBox->setText(TerminalContext::fromWire(server->address));
    ServerPorttextBox->setText(TerminalContext::fromWire(server->port));
    ctx.AddStatus(status::read("Server Settings"));
}

void ServerSettingsPage::WriteServerSettingsbutton_Click()
{
    // The address is checked as a host name and the port as a plain line; when both are refused,
    // only the address is reported.
    const TerminalText address = toTerminalText(ServerAddresstextBox->text(), TextKind::HostName);
    const TerminalText port = toTerminalText(ServerPorttextBox->text(), TextKind::Line);
    if (!address.ok || !port.ok) {
        ctx.AddStatus(!address.ok ? refusedTextLine(QStringLiteral("Address"), address.refused)
                                  : refusedTextLine(QStringLiteral("Port"), port.refused));
        return;
    }
    // Both texts go into one request, whose combined length is bounded by MaxServerSettingsText.
    const ServerSettings server{address.bytes.toStdString(), port.bytes.toStdString()};
    Exchange &x = ctx.exchange();
    if (!encodeServerSettingsWrite(x.OutputPacketBuffer, server)) {
        // Only a read from the terminal can bring this much into the fields.
        ctx.AddStatus(QStringLiteral("Server Settings not written: the address and port together are longer "
                                     "than %1 characters.")
                          .arg(MaxServerSettingsText));
        return;
    }
    ctx.AddStatus(x.transact(ReplyCheck::ack()) ? status::written("Server Settings")
                                                : status::writeError("Server Settings"));
}

void ServerSettingsPage::GetSerial_btn_Click()
{
    Exchange &x = ctx.exchange();
    // transact with no argument uses its default reply check; on failure the serial field is left
    // unchanged.
    x.begin(CmdGetSerial);
    if (!x.transact()) {
        ctx.AddStatus(status::readError("Serial"));
        return;
    }
    // The serial text starts at byte 3 of the reply, the same offset at which writeSerial places
    // it in the request.
    const QString serial = TerminalContext::fromWire(x.textAt(3));
    SerialNumber->setText(serial);

    // The production page is told only in production mode, and only when that page exists.
    if (ctx.Production && ctx.pages.production)
        ctx.pages.production->serialRead(serial);
    ctx.AddStatus(QStringLiteral("Serial Read:") + serial);
}

void ServerSettingsPage::WriteSerial_btn_Click(QObject *sender)
{
    // A click from this page's own button, or any call made while there is no production page,
    // writes whatever the serial field holds.
    if (sender == WriteSerial_btn || !ctx.pages.production) {
        writeSerial(SerialNumber->text());
        return;
    }
    // In the factory every serial from the production field is reserved
    // first, or the next unit could be given the same one.
    if (ctx.Production) {
        // In production mode the production page performs the write itself, so this page neither
        // reads its own field nor sends anything.
        ctx.pages.production->writeProductionSerial();
        return;
    }
    // Outside production mode, the production page's serial is first copied into this field, so
    // the field shows what was written.
    const QString source = ctx.pages.production->ProductionSerialNumbertextBox->text();
    SerialNumber->setText(source);
    writeSerial(source);
}

bool ServerSettingsPage::writeSerial(const QString &serial)
{
    if (!serialIsWritable(serial)) {
        ctx.AddStatus("Serial number must be 17 characters long and start with T");
        return false;
    }
    const TerminalText wire = toTerminalText(serial, TextKind::Line);
    if (!wire.ok) {
        ctx.AddStatus(refusedTextLine(QStringLiteral("Serial Number"), wire.refused));
        return false;
    }
    Exchange &x = ctx.exchange();
    x.begin(CmdWriteSerial);
    // Byte 2 holds the fixed SerialLength rather than the converted text's length; the text
    // follows from byte 3.
    x.OutputPacketBuffer[2] = SerialLength;
    writeText(x.OutputPacketBuffer, 3, wire.bytes.toStdString());
    const bool written = x.transact();
    ctx.AddStatus(written ? status::written("Serial") : status::writeError("Serial"));
    // Returns whether the terminal accepted the write; every failure path also leaves a status
    // line.
    return written;
}

void ServerSettingsPage::CopyToClipboardbutton_Click()
{
    QGuiApplication::clipboard()->setText(SerialNumber->text() + QLatin1Char('\n'));
}

} // namespace ct
