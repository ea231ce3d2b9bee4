/*
 * Registers the simulated terminal's handlers for named parameters, server settings and message
 * slots, all backed by parameterState. Three local helpers each register a read command and the
 * write command one above it, for a text, a three-text group or a number field chosen by member
 * pointer. Each write is checked against the request's length byte, stored only when accepted and
 * answered through encodeWriteAck. A message slot travels in several reports: messageReadParts
 * shapes the read parts, and messageWriteTotal limits how much text a write may build up.
 */
#include "protocol/Commands.h"
#include "protocol/MessageCodec.h"
#include "protocol/ParameterCodec.h"
#include "sim/SimTerminal.h"

#include <algorithm>

namespace ct {

// Handlers for the named parameters, server settings and messages commands.
void SimTerminal::installParameterHandlers()
{
    SimParameterState &s = parameterState;

    // readCmd and field are copied into each handler because the handlers outlive this call.
    auto textParameter = [this](std::uint8_t readCmd, std::string SimParameterState::*field) {
        setHandler(readCmd, [this, readCmd, field](const Report &) -> std::optional<Report> {
            return encodeTextParameterReply(readCmd, parameterState.*field);
        });
        const auto writeCmd = static_cast<std::uint8_t>(readCmd + 1); // a parameter's write follows its read
        setHandler(writeCmd, [this, writeCmd, field](const Report &req) -> std::optional<Report> {
            // For example, writing "1234" is accepted only with length byte 5; any other length
            // keeps the old text and sends a refusal.
            const std::string text = decodeTextParameterWrite(req);
            // The length byte counts the text and its 0 byte.
            const bool ok = req[2] == text.size() + 1;
            if (ok)
                parameterState.*field = text;
            return encodeWriteAck(writeCmd, ok);
        });
    };
    textParameter(CmdReadSimPin, &SimParameterState::simPin);
    textParameter(CmdReadApnName, &SimParameterState::apnName);
    textParameter(CmdReadApnUsername, &SimParameterState::apnUsername);
    textParameter(CmdReadApnPassword, &SimParameterState::apnPassword);
    textParameter(CmdReadPassword, &SimParameterState::password);
    textParameter(CmdReadMeasurementPhone, &SimParameterState::measurementPhone);

    auto groupParameter = [this](std::uint8_t readCmd, std::array<std::string, 3> SimParameterState::*field) {
        setHandler(readCmd, [this, readCmd, field](const Report &) -> std::optional<Report> {
            const auto &texts = parameterState.*field;
            return encodeTextGroupReply(readCmd, {texts.begin(), texts.end()});
        });
        const auto writeCmd = static_cast<std::uint8_t>(readCmd + 1);
        setHandler(writeCmd, [this, writeCmd, field](const Report &req) -> std::optional<Report> {
            const std::vector<std::string> texts = decodeTextGroupWrite(req, 3);
            // The write is accepted only when the length byte equals the group size that
            // textGroupBytes gives for the decoded texts.
            const bool ok = req[2] == textGroupBytes(texts);
            if (ok)
                std::copy(texts.begin(), texts.end(), (parameterState.*field).begin());
            return encodeWriteAck(writeCmd, ok);
        });
    };
    groupParameter(CmdReadUserPhones, &SimParameterState::userPhones);
    groupParameter(CmdReadServerPhones, &SimParameterState::serverPhones);

    auto numberParameter = [this](std::uint8_t readCmd, std::uint32_t SimParameterState::*field) {
        setHandler(readCmd, [this, readCmd, field](const Report &) -> std::optional<Report> {
            return encodeNumberParameterReply(readCmd, parameterState.*field);
        });
        const auto writeCmd = static_cast<std::uint8_t>(readCmd + 1);
        setHandler(writeCmd, [this, writeCmd, field](const Report &req) -> std::optional<Report> {
            // Numbers get no length check here: acceptance rests only on the decoder returning a
            // value.
            const std::optional<std::uint32_t> value = decodeNumberParameterWrite(req);
            if (value)
                parameterState.*field = *value;
            return encodeWriteAck(writeCmd, value.has_value());
        });
    };
    numberParameter(CmdReadP1, &SimParameterState::p1);
    numberParameter(CmdReadP2, &SimParameterState::p2);
    numberParameter(CmdReadP3, &SimParameterState::p3);

    setHandler(CmdReadServerSettings, [&s](const Report &) -> std::optional<Report> {
        return encodeServerSettingsReply({s.serverAddress, s.serverPort});
    });
    setHandler(CmdWriteServerSettings, [&s](const Report &req) -> std::optional<Report> {
        const ServerSettings server = decodeServerSettingsWrite(req);
        const bool ok = req[2] == server.address.size() + server.port.size() + 2;
        if (ok) {
            s.serverAddress = server.address;
            s.serverPort = server.port;
        }
        return encodeWriteAck(CmdWriteServerSettings, ok);
    });

    // Message slots: the first reply carries the header and up to 49 text
    // bytes, each continuation up to 59, as the write side sends them.
    setHandler(CmdReadMessage, [&s](const Report &req) -> std::optional<Report> {
        const MessageReadRequest r = decodeMessageReadRequest(req);
        // A slot past the 11 stored ones gets an empty echo rather than no reply.
        if (r.slot >= s.messages.size()) {
            Report unknown{};
            unknown[1] = CmdReadMessage; // length 0: no such slot
            return unknown;
        }
        const SimParameterState::MessageSlot &slot = s.messages[r.slot];
        const std::string_view text = std::string_view(slot.text).substr(0, MaxMessageText);
        // A part's size is the report's room capped by messageReadParts, whose last entry repeats;
        // e.g. {20, 30} gives 20, 30, 30 and so on.
        auto partSize = [&s](std::size_t part) {
            const std::size_t room = part == 0 ? MessageFirstChunk : MessageNextChunk;
            const std::vector<std::size_t> &sizes = s.messageReadParts;
            return sizes.empty() ? room : std::min(room, sizes[std::min(part, sizes.size() - 1)]);
        };
        // The requested part starts after the sizes of all earlier parts, so any part can be read
        // on its own; with {20, 30}, part 2 starts at 50.
        std::size_t at = 0;
        for (std::size_t part = 0; part < r.part; ++part)
            at += partSize(part);
        // A part that begins past the end of the text goes out empty.
        const std::string_view piece = at < text.size() ? text.substr(at, partSize(r.part)) : std::string_view();
        if (r.part == 0) {
            MessageHeader h;
            h.slot = r.slot;
            h.totalLength = static_cast<std::uint8_t>(text.size());
            h.enabled = slot.enabled;
            h.from = slot.from;
            h.to = slot.to;
            return encodeMessageFirstReply(h, piece);
        }
        return encodeMessageContinuationReply(piece);
    });
    setHandler(CmdWriteMessage, [&s](const Report &req) -> std::optional<Report> {
        const MessageWritePart p = decodeMessageWrite(req);
        // Unlike the read, an unknown slot gets a refusal here.
        if (p.slot >= s.messages.size())
            return encodeWriteAck(CmdWriteMessage, false);
        SimParameterState::MessageSlot &slot = s.messages[p.slot];
        // A header part starts the slot over: it replaces the text and records the announced
        // total.
        if (p.header) {
            slot.enabled = p.header->enabled;
            slot.from = p.header->from;
            slot.to = p.header->to;
            slot.text = p.text.substr(0, p.header->totalLength);
            s.messageWriteTotal[p.slot] = p.header->totalLength;
        } else {
            // Continuations fill only up to the recorded total; e.g. a total of 70 with 49 bytes
            // held takes at most 21 more, and any later part adds nothing but is still
            // acknowledged.
            const std::size_t room = s.messageWriteTotal[p.slot] > slot.text.size()
                                         ? s.messageWriteTotal[p.slot] - slot.text.size()
                                         : 0;
            slot.text += p.text.substr(0, room);
        }
        return encodeWriteAck(CmdWriteMessage, true);
    });
}

} // namespace ct
