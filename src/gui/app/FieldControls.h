#pragma once

#include "model/ConfigFields.h"

#include <vector>

class QWidget;

namespace ct {

struct Pages;

// Where the window's pages show each field of the configuration: its
// control, and for a debug switch its entry in the debug list (-1 for the
// others).
struct FieldControl {
    const FieldDef *field = nullptr;
    QWidget *control = nullptr;
    int entry = -1;
};
std::vector<FieldControl> fieldControls(const Pages &pages);

} // namespace ct
