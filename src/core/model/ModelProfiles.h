#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ct {

// The window's pages, as the profiles name them.
enum class PageId {
    Settings,
    VeyraSettings,
    ValidStart,
    Messages,
    Server,
    Gprs,
    Errors,
    Debug,
    Commands,
    ConnectDevice,
    Production,
    BootloaderUpdate,
    Log,
};

// What a model's window is beside its fields: its name, its pages in
// order, and the controls that are no field of the configuration. Which
// fields it shows, fixes, hides or lacks, and their captions and list
// entries, come from the field table (ConfigFields.h) for its model and
// firmware.
struct ModelProfile {
    QString name; // "Norvane RDU GPRS 2"
    std::vector<PageId> pages;
    bool restoreDefaults = true; // "Restore Default Settings" offered
    bool writeAll = true;        // "Write all settings" offered
    // Whether the serial number is typed on the "Server | Serial" page and
    // written from there; unset: left as the attach found it.
    std::optional<bool> serialEditable;
    // Sets the captions of errors 5 and 17 by its firmware (the others
    // leave them as the last model that did).
    bool setsErrorCaptions = false;

    QString title() const { return name + QStringLiteral(" Configuration Tool"); }
};

// The profile of a model type; null for the types without one (the
// window then keeps its first page and its title).
const ModelProfile *modelProfile(std::uint8_t type);

} // namespace ct
