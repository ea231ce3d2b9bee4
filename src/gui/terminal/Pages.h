#pragma once

namespace ct {

class SettingsPage;
class VeyraSettingsPage;
class ValidStartPage;
class MessagesPage;
class ServerSettingsPage;
class GprsSettingsPage;
class ErrorsPage;
class DebugPage;
class CommandsPage;
class ConnectDevicePage;
class ProductionPage;
class BootloaderUpdatePage;
class LogPage;
class Maintenance;

// Every page of the main window, so that a handler can reach the controls
// of another page (the mobile-data read fills the settings page, the
// production run writes the valid-start page, ...).
struct Pages {
    SettingsPage *settings = nullptr;
    VeyraSettingsPage *veyraSettings = nullptr;
    ValidStartPage *validStart = nullptr;
    MessagesPage *messages = nullptr;
    ServerSettingsPage *server = nullptr;
    GprsSettingsPage *gprs = nullptr;
    ErrorsPage *errors = nullptr;
    DebugPage *debug = nullptr;
    CommandsPage *commands = nullptr;
    ConnectDevicePage *connect = nullptr;
    ProductionPage *production = nullptr;
    BootloaderUpdatePage *bootloader = nullptr;
    LogPage *log = nullptr;
    Maintenance *maintenance = nullptr; // firmware, bootloader and format operations
};

} // namespace ct
