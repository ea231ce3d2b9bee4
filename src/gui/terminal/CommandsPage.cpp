/*
 * Builds the "Commands" page: six command buttons in a three-row grid above a "Write FW" group,
 * all on a scrolling page. The group holds the firmware writer's buttons and two path fields.
 * Every click goes through ctx.onClick to a handler that only forwards the work. Reads and clock
 * writes go to ctx.model, the restart goes to restartTerminal() and the defaults go to
 * ct::RestoreDefaultSettings(). Formatting and the firmware writer go to the maintenance page's
 * handlers of the same names.
 */
#include "terminal/CommandsPage.h"

#include "config/FactoryDefaults.h"
#include "firmware/Maintenance.h"
#include "firmware/Workflow.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QFont>
#include <QGridLayout>
#include <QVBoxLayout>


namespace ct {

CommandsPage::CommandsPage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("CommandstabPage"));

    // Without an Alt key, like "Restore Default Settings" below: V belongs
    // to "Read settings when device connected" (H went to the Help menu).
    ReadVersion_btn = ui::button(this, "ReadVersion_btn", QStringLiteral("Read Version"), false);
    GetTime_btn = ui::button(this, "GetTime_btn", QStringLiteral("Read &Time"), false);
    WriteTime_btn = ui::button(this, "WriteTime_btn", QStringLiteral("&Write Current Time"), false);
    RestartTerminalbutton = ui::button(this, "RestartTerminalbutton", QStringLiteral("&Restart Terminal"), false);
    Format_FS_button = ui::button(this, "Format_FS_button", QStringLiteral("Format File S&ystem"), false);
    // Without an Alt key: the letters of this page's captions are all taken
    // by its other buttons, the page captions, the status area and the menu.
    RestoreDefaultSettings = ui::button(this, "RestoreDefaultSettings", QStringLiteral("Restore Default Settings"), false);

    groupBox22 = ui::groupBox(this, "groupBox22", QStringLiteral("Write FW"));
    Write_FW_button = ui::button(groupBox22, "Write_FW_button", QStringLiteral("Write &new FW"));
    // Copies the button's own font, so only the weight changes and size and family stay.
    QFont bold = Write_FW_button->font();
    bold.setBold(true);
    Write_FW_button->setFont(bold);
    Select_Drive_button = ui::button(groupBox22, "Select_Drive_button", QStringLiteral("Select Terminal &Drive"));
    // The path fields get accessible names because no label widget describes them.
    Terminal_Drive_richTextBox = ui::pathField(groupBox22, "Terminal_Drive_richTextBox");
    Terminal_Drive_richTextBox->setAccessibleName(QStringLiteral("Terminal drive"));
    Select_FW_button = ui::button(groupBox22, "Select_FW_button", QStringLiteral("Select &FW"));
    FW_file_richTextBox = ui::pathField(groupBox22, "FW_file_richTextBox");
    FW_file_richTextBox->setAccessibleName(QStringLiteral("Firmware file"));
    // The write button spans both columns; column 1 stretches so the two path fields take the
    // spare width.
    auto *fwGrid = new QGridLayout(groupBox22);
    fwGrid->addWidget(Write_FW_button, 0, 0, 1, 2);
    fwGrid->addWidget(Select_Drive_button, 1, 0);
    fwGrid->addWidget(Terminal_Drive_richTextBox, 1, 1);
    fwGrid->addWidget(Select_FW_button, 2, 0);
    fwGrid->addWidget(FW_file_richTextBox, 2, 1);
    fwGrid->setColumnStretch(1, 1);

    // Row 0: Read Version, Read Time; row 1: Restart, Write Time; row 2: Format, Restore Defaults.
    auto *commands = new QGridLayout;
    commands->addWidget(ReadVersion_btn, 0, 0);
    commands->addWidget(GetTime_btn, 0, 1);
    commands->addWidget(WriteTime_btn, 1, 1);
    commands->addWidget(RestartTerminalbutton, 1, 0);
    commands->addWidget(Format_FS_button, 2, 0);
    commands->addWidget(RestoreDefaultSettings, 2, 1);

    // The stretch at the end keeps the commands and the group at the top of a tall page.
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addLayout(commands);
    layout->addWidget(groupBox22);
    layout->addStretch();

    ctx.onClick(ReadVersion_btn, [this] { ReadVersion_Click(); });
    ctx.onClick(GetTime_btn, [this] { GetTime_btn_Click(); });
    ctx.onClick(WriteTime_btn, [this] { WriteTime_btn_Click(); });
    ctx.onClick(RestartTerminalbutton, [this] { RestartTerminalbutton_Click(); });
    // Passes this page's own format button as the sender.
    ctx.onClick(Format_FS_button, [this] { Format_FS_button_Click(Format_FS_button); });
    ctx.onClick(RestoreDefaultSettings, [this] { RestoreDefaultSettings_Click(); });
    ctx.onClick(Write_FW_button, [this] { Write_FW_button_Click(); });
    ctx.onClick(Select_Drive_button, [this] { Select_Drive_button_Click(); });
    ctx.onClick(Select_FW_button, [this] { Select_FW_button_Click(); });
}

// Each of these handlers holds no state; it runs the shared action that ctx gives access to.
void CommandsPage::ReadVersion_Click() { ctx.model.readVersion(); }

void CommandsPage::GetTime_btn_Click() { ctx.model.readClock(); }

void CommandsPage::WriteTime_btn_Click() { ctx.model.writeClock(); }

// The restart uses the context's current exchange() together with the context itself.
void CommandsPage::RestartTerminalbutton_Click() { restartTerminal(ctx.exchange(), ctx); }

// The sender goes through unchanged, so the maintenance page decides whether to ask or wait.
void CommandsPage::Format_FS_button_Click(QObject *sender) { ctx.pages.maintenance->Format_FS_button_Click(sender); }

void CommandsPage::RestoreDefaultSettings_Click() { ct::RestoreDefaultSettings(ctx); }

void CommandsPage::Write_FW_button_Click() { ctx.pages.maintenance->Write_FW_button_Click(); }

void CommandsPage::Select_Drive_button_Click() { ctx.pages.maintenance->Select_Drive_button_Click(); }

void CommandsPage::Select_FW_button_Click() { ctx.pages.maintenance->Select_FW_button_Click(); }

} // namespace ct
