#pragma once

#include <cstdint>
#include <optional>

namespace ct {

// What the simulated terminal stores for the settings, error, valid-start
// and debug commands. Starts as a terminal fresh from the factory.
struct SimSettingsState {
    // Settings record.
    std::uint32_t uartBaudrate = 115200;
    std::uint32_t uartFrame = 0x03; // 8 data bits, 1 stop bit, no parity
    std::uint32_t can1Baudrate = 250000;
    std::uint32_t can2Baudrate = 250000;
    std::uint32_t settingsWord = 0; // set by the handlers' installer
    std::uint8_t canAddress = 251;
    // Whether the settings reply carries the CAN address (byte 23) and the
    // write takes it; nullopt: from firmware 30 on, as most units do.
    std::optional<bool> canAddressInSettings;

    // Error flags; the installer sets the word by model.
    std::uint32_t errorWord = 0;
    std::uint16_t lastModemError = 0;

    // Valid start. The counts are how many XOUT and XIN functions this
    // terminal's firmware offers.
    std::uint16_t validStartFlags = 0x000F;
    std::uint8_t xout = 0;
    std::uint8_t xoutCount = 6;
    std::uint8_t xin = 0;
    std::uint8_t xinCount = 11;
    std::uint32_t refreshRate = 100;
    std::uint32_t soundPeriod = 10;
    std::uint32_t lightPeriod = 60;

    std::uint16_t debugWord = 0;
};

} // namespace ct
