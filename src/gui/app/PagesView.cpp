/*
 * Routes each configuration block between the model and the page that owns its controls: commit
 * pulls edits from a page into the model before a write, show pushes what a read brought into the
 * page, beforeRead prepares a page ahead of its read, and writeSerialStep writes the serial
 * through the server page. A block with no case here is passed over in either direction.
 */
#include "app/PagesView.h"

#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/MessagesPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "config/ValidStartPage.h"
#include "config/VeyraSettingsPage.h"
#include "terminal/Pages.h"

namespace ct {

bool PagesView::commit(Block block, int slot)
{
    Pages &p = pages_;
    // Only the Settings page can refuse its edits; every other block, including those with no
    // case, reports success, so the write goes on.
    switch (block) {
    case Block::Settings:
        return p.settings->commit();
    case Block::Server:
        p.server->commitServer();
        break;
    case Block::MobileData:
        p.gprs->commit();
        break;
    case Block::Errors:
        p.errors->commit();
        break;
    case Block::ValidStart:
        p.validStart->commit();
        break;
    case Block::Debug:
        p.debug->commit();
        break;
    // Commit sends Parameters and Measurement to the Veyra page, while show sends P1 to P3 and
    // MeasurementPhone, so that page receives different block values in each direction.
    case Block::Password:
    case Block::UserPhones:
    case Block::ServerPhones:
    case Block::Parameters:
    case Block::Measurement:
        p.veyraSettings->commit(block);
        break;
    case Block::Message:
        p.messages->commit(slot);
        break;
    default:
        break;
    }
    return true;
}

void PagesView::show(Block block, int slot, int applied)
{
    Pages &p = pages_;
    switch (block) {
    case Block::Serial:
        p.server->showSerial();
        break;
    case Block::Settings:
        p.settings->show(applied);
        break;
    case Block::Server:
        p.server->showServer();
        break;
    case Block::SimPin:
    case Block::ApnName:
    case Block::ApnUsername:
    case Block::ApnPassword:
        p.gprs->show(block);
        break;
    case Block::Errors:
        // The page is told true only when the count applied equals the Errors area's field count,
        // that is, when the read reached the last field.
        p.errors->show(applied == fieldCount(FieldArea::Errors)); // the last is the modem error
        break;
    case Block::ValidStart:
        p.validStart->show(applied);
        break;
    case Block::Debug:
        p.debug->show();
        break;
    case Block::Password:
    case Block::UserPhones:
    case Block::ServerPhones:
    case Block::P1:
    case Block::P2:
    case Block::P3:
    case Block::MeasurementPhone:
        p.veyraSettings->show(block);
        break;
    case Block::Message:
        p.messages->show(slot);
        break;
    default:
        break;
    }
}

void PagesView::beforeRead(Block block, int)
{
    // Only the valid-start block needs a step before its read; every other block passes through
    // unchanged.
    if (block == Block::ValidStart)
        pages_.validStart->keepSelections();
}

bool PagesView::writeSerialStep()
{
    // Not the page's own button: the production field's serial, through
    // the factory's numbering in production mode.
    pages_.server->WriteSerial_btn_Click(nullptr);
    // Success is reported whatever the button handler did.
    return true;
}

} // namespace ct
