/*
 * Builds the Update Bootloader page: a bold update button, then drive and bootloader-file rows,
 * each a button beside a path field. The page keeps no state beyond its widgets. The update and
 * file buttons forward to the maintenance page, and the drive button forwards to the commands
 * page, both reached through ctx.pages.
 */
#include "firmware/BootloaderUpdatePage.h"

#include "firmware/Maintenance.h"
#include "terminal/CommandsPage.h"
#include "terminal/TerminalContext.h"
#include "terminal/Ui.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace ct {

BootloaderUpdatePage::BootloaderUpdatePage(TerminalContext &ctx_, QWidget *parent) : QWidget(parent), ctx(ctx_)
{
    setObjectName(QStringLiteral("BootloaderUpdatetabPage"));

    UpdateBootloaderbutton = ui::button(this, "UpdateBootloaderbutton", QStringLiteral("Update Boo&tloader"));
    // Bold is set on a copy of the button's own font, so its family and size stay.
    QFont bold = UpdateBootloaderbutton->font();
    bold.setBold(true);
    UpdateBootloaderbutton->setFont(bold);
    Select_Drive_button2 = ui::button(this, "Select_Drive_button2", QStringLiteral("Select Terminal &Drive"));
    Terminal_Drive_richTextBox2 = ui::pathField(this, "Terminal_Drive_richTextBox2");
    // The path fields have no label beside them, so accessible names say what each one holds.
    Terminal_Drive_richTextBox2->setAccessibleName(QStringLiteral("Terminal drive"));
    SelectBootloaderbutton = ui::button(this, "SelectBootloaderbutton", QStringLiteral("Select Bootloade&r"));
    BootloaderFilerichTextBox = ui::pathField(this, "BootloaderFilerichTextBox");
    BootloaderFilerichTextBox->setAccessibleName(QStringLiteral("Bootloader file"));

    auto *grid = new QGridLayout;
    grid->addWidget(UpdateBootloaderbutton, 0, 0, 1, 2);
    grid->addWidget(Select_Drive_button2, 1, 0);
    grid->addWidget(Terminal_Drive_richTextBox2, 1, 1);
    grid->addWidget(SelectBootloaderbutton, 2, 0);
    grid->addWidget(BootloaderFilerichTextBox, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(ui::scrollingPage(this));
    layout->addLayout(grid);
    layout->addStretch();

    ctx.onClick(UpdateBootloaderbutton, [this] { UpdateBootloaderbutton_Click(); });
    ctx.onClick(Select_Drive_button2, [this] {
        // The commands page may be absent, and the drive click then does nothing.
        if (ctx.pages.commands)
            ctx.pages.commands->Select_Drive_button_Click();
    });
    ctx.onClick(SelectBootloaderbutton, [this] { SelectBootloaderbutton_Click(); });
}

// Only forwards; the maintenance page does the update.
void BootloaderUpdatePage::UpdateBootloaderbutton_Click() { ctx.pages.maintenance->UpdateBootloaderbutton_Click(); }

void BootloaderUpdatePage::SelectBootloaderbutton_Click() { ctx.pages.maintenance->SelectBootloaderbutton_Click(); }

} // namespace ct
