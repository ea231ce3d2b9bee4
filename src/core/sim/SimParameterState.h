#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ct {

// What the simulated terminal stores for the named parameters, the server
// settings and the message slots. Texts are raw 8-bit bytes.
struct SimParameterState {
    std::string simPin = "0000";
    std::string apnName = "net";
    std::string apnUsername;
    std::string apnPassword;
    std::string password = "veyra";
    std::array<std::string, 3> userPhones{"+40700555666", "", ""};
    std::array<std::string, 3> serverPhones{"+43", "", ""};
    std::uint32_t p1 = 15;
    std::uint32_t p2 = 25;
    std::uint32_t p3 = 5;
    std::string measurementPhone = "+40700777888";

    std::string serverAddress = "10.0.0.1";
    std::string serverPort = "4040";

    struct MessageSlot {
        bool enabled = false;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::string text;
    };
    // Index = wire slot index: messages 1..10, then the priority message.
    std::array<MessageSlot, 11> messages{};
    // Total length announced by the first report of each slot's last write;
    // continuation reports add text up to it.
    std::array<std::size_t, 11> messageWriteTotal{};
    // Text bytes in the parts of a message read: the first part's, then the
    // later ones', the last size repeating (20, 30: 20, 30, 30, ...; a 0 is
    // a part that adds nothing). Empty: as much as each report holds.
    std::vector<std::size_t> messageReadParts;
};

} // namespace ct
