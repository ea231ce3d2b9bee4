/*
 * Constructs the maintenance object around a reference to the shared terminal context, which must
 * therefore outlive it; its Qt parent decides when it is deleted.
 */
#include "firmware/Maintenance.h"

#include "terminal/TerminalContext.h"

namespace ct {

Maintenance::Maintenance(TerminalContext &ctx_, QObject *parent) : QObject(parent), ctx(ctx_) {}

void Maintenance::Select_Drive_button_Click() {}
void Maintenance::Select_FW_button_Click() {}
void Maintenance::Write_FW_button_Click() {}
void Maintenance::SelectBootloaderbutton_Click() {}
void Maintenance::UpdateBootloaderbutton_Click() {}
void Maintenance::Format_FS_button_Click(QObject *) {}

} // namespace ct
