#pragma once

#include "protocol/SettingsRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace ct {

class AppSettings;

// A terminal's configuration as plain values, one type per area. What a
// read brings and a write sends; the pages only show and edit it. The
// serial number and the clock are identity and time, kept apart.
//
// Texts are kept as the operator sees them; they become the terminal's
// 8-bit bytes (and are checked) only when they are written.

// The settings command: UART, CAN, D8, front download and three mobile-data
// switches.
struct SettingsConfig {
    std::uint32_t uartBaudrate = 0;
    UartFrame uart;
    std::uint32_t can1Baudrate = 0;
    std::uint32_t can2Baudrate = 0;
    std::uint8_t canAddress = 251;
    // One value per field of the packed settings word.
    SettingsFields fields;
    // The packed word as last read or written: a write replaces every field
    // and keeps any other bit as it came.
    std::uint32_t word = 0;

    bool operator==(const SettingsConfig &) const = default;
};

inline constexpr int ErrorFlagCount = 17;

// The error flags: error number N is bit N - 1 of `flags`.
struct ErrorsConfig {
    std::uint32_t flags = 0; // bits 0-16
    // The word as last read or written: bits 17-31 have no flag and go
    // back to the terminal as they came.
    std::uint32_t word = 0;
    // Last modem error, when a read carried one; never written.
    std::optional<std::uint16_t> lastModemError;

    bool flag(int number) const { return (flags >> (number - 1)) & 1u; }
    void setFlag(int number, bool on)
    {
        const std::uint32_t bit = 1u << (number - 1);
        flags = on ? (flags | bit) : (flags & ~bit);
    }
    bool operator==(const ErrorsConfig &) const = default;
};

// Valid start (the valid-start relay unit only).
struct ValidStartConfig {
    bool validStart = false;
    bool soundAlert = false;
    bool lightAlert = false;
    bool relayBeforeStartInput = false;
    // Function indexes; -1 when none is selected (a read selected one the
    // terminal then did not offer).
    int xout = 0;
    int xin = 0;
    std::uint32_t refreshRate = 500; // ms
    std::uint32_t soundPeriod = 30;  // s
    std::uint32_t lightPeriod = 30;  // s
    // The flags word as last read or written: bits 4-15 go back as they came.
    std::uint16_t flags = 0;

    bool operator==(const ValidStartConfig &) const = default;
};

inline constexpr int DebugSwitchCount = 8;

// Debug switches: bit k is switch k; bits 8-15 are always sent as 0.
struct DebugConfig {
    std::uint16_t word = 0;

    bool operator==(const DebugConfig &) const = default;
};

struct ServerConfig {
    QString address;
    QString port;

    bool operator==(const ServerConfig &) const = default;
};

// SIM PIN and access point; roaming and keep-alive travel in the settings.
struct MobileDataConfig {
    QString simPin;
    QString apnName;
    QString apnUsername;
    QString apnPassword;

    bool operator==(const MobileDataConfig &) const = default;
};

// The display terminal's named parameters.
struct DisplayConfig {
    QString password;
    std::array<QString, 3> userPhones;
    std::array<QString, 3> serverPhones;
    std::uint32_t p1 = 0;
    std::uint32_t p2 = 0;
    std::uint32_t p3 = 0;
    QString measurementPhone;

    bool operator==(const DisplayConfig &) const = default;
};

inline constexpr int MessageSlotCount = 11;
inline constexpr int PriorityMessageSlot = 11; // slots 1-10 are the messages

struct MessageConfig {
    bool enabled = false;
    std::uint32_t from = 0; // seconds since 1970-01-01 00:00:00, no time zone
    std::uint32_t to = 0;
    // The text as the terminal holds it: line breaks as CR LF.
    QString text;

    bool operator==(const MessageConfig &) const = default;
};

struct TerminalConfig {
    SettingsConfig settings;
    ErrorsConfig errors;
    ValidStartConfig validStart;
    DebugConfig debug;
    ServerConfig server;
    MobileDataConfig mobileData;
    DisplayConfig display;
    std::array<MessageConfig, MessageSlotCount> messages{};

    MessageConfig &message(int slot) { return messages[static_cast<std::size_t>(slot - 1)]; }
    const MessageConfig &message(int slot) const { return messages[static_cast<std::size_t>(slot - 1)]; }
    bool operator==(const TerminalConfig &) const = default;
};

// List entries a terminal offers. A valid-start read trims the function
// lists to what the terminal has, and older firmware of two models has no
// "Intellic EFAS"; entries taken away stay away for the run.
struct OfferedEntries {
    int d8Types = 4;
    int xoutFunctions = 6;
    int xinFunctions = 11;

    bool operator==(const OfferedEntries &) const = default;
};

// The factory values of "Restore Default Settings", put into `config`
// (the debug switches, the last modem error and the words as last read
// stay). A function list trimmed below its default entry keeps its value.
// `now`: the moment of the restore, for the message validity times.
void applyFactoryDefaults(TerminalConfig &config, const OfferedEntries &offered, const AppSettings &settings,
                          std::uint32_t now);

} // namespace ct
