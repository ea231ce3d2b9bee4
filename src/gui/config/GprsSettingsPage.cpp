/*
 * Edits the mobile-data settings (SIM PIN, APN name, user name and password) with preset buttons
 * that fill the APN fields and read and write buttons that pass their work to the model.
 * show(Block) copies one model string into its text box, and commit copies all four back, so
 * commit has to come before a write. The PIN and password fields each get an embedded toggle that
 * switches between masked and plain echo. The roaming and keep-alive controls are built and laid
 * out here, but this page's show and commit never touch them.
 */
#include "config/GprsSettingsPage.h"

#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace ct {

QToolButton *addRevealToggle(QLineEdit *field)
{
    // Masked by default, matching the toggle's unchecked "Show" caption.
    field->setEchoMode(QLineEdit::Password);
    auto *toggle = new QToolButton(field);
    // objectName() returns a copy, so replace does not rename the field: "PINtextBox" gives
    // "PINRevealbutton" and "PasswordtextBox" gives "PasswordRevealbutton".
    toggle->setObjectName(field->objectName().replace(QStringLiteral("textBox"), QString()) +
                          QStringLiteral("Revealbutton"));
    toggle->setText(QStringLiteral("Show"));
    toggle->setCheckable(true);
    // The button sits over the line edit, which would otherwise lend it its text cursor.
    toggle->setCursor(Qt::ArrowCursor);
    // Reached with Tab right after its field, and toggled with Space.
    toggle->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(field, toggle);
    toggle->setAutoRaise(true);
    toggle->setToolTip(QStringLiteral("Show or hide the text"));
    // A layout on the field itself, holding a stretch and then the button, pins the toggle to the
    // right edge inside the frame, one pixel in.
    auto *inside = new QHBoxLayout(field);
    inside->setContentsMargins(0, 0, 1, 0);
    inside->addStretch();
    inside->addWidget(toggle);
    // Reserves the toggle's width on the right so typed text never runs underneath it.
    field->setTextMargins(0, 0, toggle->sizeHint().width(), 0);
    // The field is the connection's context, so the handler lives as long as the field does.
    // Checked means plain text, and the caption then offers the opposite action.
    QObject::connect(toggle, &QToolButton::toggled, field, [field, toggle](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    });
    return toggle;
}

GprsSettingsPage::GprsSettingsPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("GPRSSettingstabPage"));

    // Maximum lengths are 12 characters for the PIN and 50 for the other three.
    PINtextBox = ui::lineEdit(this, "PINtextBox", 12, false);
    APNtextBox = ui::lineEdit(this, "APNtextBox", 50, false);
    UsernametextBox = ui::lineEdit(this, "UsernametextBox", 50, false);
    PasswordtextBox = ui::lineEdit(this, "PasswordtextBox", 50, false);
    EnableRoamingcheckBox = ui::checkBox(this, "EnableRoamingcheckBox", QStringLiteral("Enable Roaming"), false, false);
    ConnectionKeepAlivecheckBox = ui::checkBox(this, "ConnectionKeepAlivecheckBox",
                                               QStringLiteral("Send connection keep alive every:"), false, false);
    ConnectionKeepAlivenumericUpDown = ui::spinBox(this, "ConnectionKeepAlivenumericUpDown", 1, 63, 1, false);
    LoadNetAPNbutton = ui::button(this, "LoadNetAPNbutton", QStringLiteral("Load &net APN"), false);
    LoadOrangeAPNbutton = ui::button(this, "LoadOrangeAPNbutton", QStringLiteral("Loa&d RO Orange APN"), false);
    LoadVodafoneAPNbutton = ui::button(this, "LoadVodafoneAPNbutton", QStringLiteral("Load RO Voda&fone APN"), false);
    Load1NCEAPNbutton = ui::button(this, "Load1NCEAPNbutton", QStringLiteral("Load &1nce APN"), false);
    ReadGPRSSettingsbutton = ui::button(this, "ReadGPRSSettingsbutton", QStringLiteral("&Read GPRS Settings"), false);
    WriteGPRSSettingsbutton = ui::button(this, "WriteGPRSSettingsbutton", QStringLiteral("&Write GPRS Settings"), false);
    PINRevealbutton = addRevealToggle(PINtextBox);
    PasswordRevealbutton = addRevealToggle(PasswordtextBox);

    auto *grid = new QGridLayout;
    grid->addWidget(ui::label(this, QStringLiteral("PIN :"), PINtextBox), 0, 0);
    grid->addWidget(PINtextBox, 0, 1);
    grid->addWidget(ui::label(this, QStringLiteral("APN:"), APNtextBox), 1, 0);
    grid->addWidget(APNtextBox, 1, 1);
    grid->addWidget(ui::label(this, QStringLiteral("Username:"), UsernametextBox), 2, 0);
    grid->addWidget(UsernametextBox, 2, 1);
    grid->addWidget(ui::label(this, QStringLiteral("Password:"), PasswordtextBox), 3, 0);
    grid->addWidget(PasswordtextBox, 3, 1);

    auto *keepAlive = new QHBoxLayout;
    keepAlive->addWidget(ConnectionKeepAlivecheckBox);
    keepAlive->addWidget(ConnectionKeepAlivenumericUpDown);
    keepAlive->addWidget(ui::label(this, QStringLiteral("minutes"), ConnectionKeepAlivenumericUpDown));
    keepAlive->addStretch();

    auto *presets = new QGridLayout;
    presets->addWidget(LoadNetAPNbutton, 0, 0);
    presets->addWidget(LoadOrangeAPNbutton, 0, 1);
    presets->addWidget(LoadVodafoneAPNbutton, 1, 0);
    presets->addWidget(Load1NCEAPNbutton, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReadGPRSSettingsbutton);
    buttons->addWidget(WriteGPRSSettingsbutton);

    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addLayout(grid);
    layout->addWidget(EnableRoamingcheckBox);
    layout->addLayout(keepAlive);
    layout->addLayout(presets);
    layout->addStretch();
    layout->addLayout(buttons);

    ctx.onClick(ReadGPRSSettingsbutton, [this] { ReadGPRSSettingsbutton_Click(); });
    ctx.onClick(WriteGPRSSettingsbutton, [this] { WriteGPRSSettingsbutton_Click(); });
    ctx.onClick(LoadNetAPNbutton, [this] { LoadNetAPNbutton_Click(); });
    ctx.onClick(LoadOrangeAPNbutton, [this] { LoadOrangeAPNbutton_Click(); });
    ctx.onClick(LoadVodafoneAPNbutton, [this] { LoadVodafoneAPNbutton_Click(); });
    ctx.onClick(Load1NCEAPNbutton, [this] { Load1NCEAPNbutton_Click(); });
}

void GprsSettingsPage::ReadGPRSSettingsbutton_Click() { ctx.model.readMobileData(); }

void GprsSettingsPage::WriteGPRSSettingsbutton_Click() { ctx.model.writeMobileData(); }

void GprsSettingsPage::show(Block block)
{
    const MobileDataConfig &m = ctx.model.config.mobileData;
    // Each entry pairs a block with its text box and the model string it shows. Only the matching
    // entry is applied, so any block outside these four changes nothing.
    for (const auto &[shown, field, text] : {std::tuple{Block::SimPin, PINtextBox, &m.simPin},
                                             std::tuple{Block::ApnName, APNtextBox, &m.apnName},
                                             std::tuple{Block::ApnUsername, UsernametextBox, &m.apnUsername},
                                             std::tuple{Block::ApnPassword, PasswordtextBox, &m.apnPassword}})
        if (shown == block)
            field->setText(*text);
}

void GprsSettingsPage::commit()
{
    MobileDataConfig &m = ctx.model.config.mobileData;
    // Text is taken as typed, whatever the echo mode.
    m.simPin = PINtextBox->text();
    m.apnName = APNtextBox->text();
    m.apnUsername = UsernametextBox->text();
    m.apnPassword = PasswordtextBox->text();
}

// All three fields are overwritten, and an empty argument clears its field; the PIN is left alone.
void GprsSettingsPage::fillApn(const QString &name, const QString &user, const QString &password)
{
    APNtextBox->setText(name);
    UsernametextBox->setText(user);
    PasswordtextBox->setText(password);
}

void GprsSettingsPage::LoadNetAPNbutton_Click() { fillApn(QStringLiteral("net"), QString(), QString()); }

void GprsSettingsPage::LoadOrangeAPNbutton_Click()
{
    // The password comes from the application settings, not from the code.
    fillApn(QStringLiteral("Internet"), QStringLiteral("Internet"),
            ctx.settings.text(QStringLiteral("ApnPresets/OrangePassword")));
}

void GprsSettingsPage::LoadVodafoneAPNbutton_Click()
{
    // The same string serves as both APN and user name.
    const QString apn = QStringLiteral("live.vodafone.com");
    fillApn(apn, apn, ctx.settings.text(QStringLiteral("ApnPresets/VodafonePassword")));
}

// Like the net preset, this one clears the user name and password.
void GprsSettingsPage::Load1NCEAPNbutton_Click() { fillApn(QStringLiteral("iot.1nce.net"), QString(), QString()); }

} // namespace ct
