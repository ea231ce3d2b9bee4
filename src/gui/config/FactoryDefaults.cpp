#include "config/FactoryDefaults.h"

#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "terminal/TerminalContext.h"

namespace ct {

void RestoreDefaultSettings(TerminalContext &ctx)
{
    ctx.model.restoreDefaults(ctx.settings);
    showConfiguration(ctx);
}

void showConfiguration(TerminalContext &ctx)
{
    // Page by page in a fixed order; every change handler runs as usual,
    // so the enable and colour rules follow the new values.
    Pages &p = ctx.pages;
    if (p.settings)
        p.settings->show(fieldCount(FieldArea::Settings)); // the keep-alive and roaming ones too
    if (p.veyraSettings)
        for (Block b : {Block::Password, Block::UserPhones, Block::ServerPhones, Block::P1, Block::P2, Block::P3,
                        Block::MeasurementPhone})
            p.veyraSettings->show(b);
    if (p.messages) {
        p.messages->show(PriorityMessageSlot);
        for (int number = 1; number < PriorityMessageSlot; ++number)
            p.messages->show(number);
    }
    if (p.server)
        p.server->showServer();
    if (p.gprs)
        for (Block b : {Block::SimPin, Block::ApnName, Block::ApnUsername, Block::ApnPassword})
            p.gprs->show(b);
    if (p.errors)
        p.errors->show(false);
    if (p.validStart)
        p.validStart->show(fieldCount(FieldArea::ValidStart));
    if (p.debug)
        p.debug->show();
}

} // namespace ct
