/*
 * Carries a terminal's configuration between the pages and the device through an Exchange. A read
 * sends one command, decodes the reply into `config`, records through show() what the terminal
 * sent in `readings`, and reports a status line. A write stops when commit() fails for its block,
 * checks lists and texts, encodes and transacts, and on success calls settled() to take the
 * block's fields out of `unwritten`. beginRead() first drops a block's readings, so a read that
 * fails or stops early leaves none behind. readAll(), writeAll() and runAreas() choose their steps
 * by the model type that readVersion() stores, so the version must be read first.
 */
#include "model/TerminalModel.h"

#include "device/Exchange.h"
#include "protocol/Clock.h"
#include "protocol/Commands.h"
#include "protocol/ErrorsRecord.h"
#include "protocol/MessageCodec.h"
#include "protocol/ParameterCodec.h"
#include "protocol/SettingsRecord.h"
#include "protocol/ValidStartRecord.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalText.h"
#include "terminal/TimeConversion.h"

#include <algorithm>
#include <chrono>

namespace ct {

namespace {
// The status helpers take the subject as a std::string, so a label is turned into the terminal's
// wire bytes first.
std::string subject(const QString &label) { return toWire(label).toStdString(); }

// Unix seconds from the system clock: the default source of `now`, which writeClock() sends.
std::int64_t systemSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// These labels serve as status subjects, and in runAreas() as the names collected in
// `failedSteps`.
const QString SimPinLabel = QStringLiteral("SIM PIN");
const QString ApnNameLabel = QStringLiteral("APN Name");
const QString ApnUsernameLabel = QStringLiteral("APN Username");
const QString ApnPasswordLabel = QStringLiteral("APN Password");
const QString PasswordLabel = QStringLiteral("Password");
const QString UserPhonesLabel = QStringLiteral("User Phone number");
const QString ServerPhonesLabel = QStringLiteral("Server Phone number");
const QString MeasurementPhoneLabel = QStringLiteral("Measurement phone number");

// Positions of the settings fields a read can stop at, in the order of
// configFields(): a read stopped at one has applied the fields before it.
enum SettingsField {
    OptionField = 11,
    D8TypeField = 13,
    D8SendDataField = 14,
    KeepAliveMinutesField = 17,
    // readSettings() still counts a stop here as a whole read when the reply carried no CAN
    // address at all.
    CanAddressField = 18,
};
} // namespace

// Slot 11 is named "Priority Message"; any other slot N is "Message N". The name is used in status
// lines and in refusal lines.
QString messageSubject(int slot)
{
    return slot == PriorityMessageSlot ? QStringLiteral("Priority Message") : QStringLiteral("Message %1").arg(slot);
}

namespace {
// The field-name prefix of a slot, for example "messages.3." or "messages.priority.", as used in
// configFields().
std::string messagePrefix(int slot)
{
    return "messages." + (slot == PriorityMessageSlot ? std::string("priority") : std::to_string(slot)) + ".";
}
} // namespace

std::string messageTextField(int slot) { return messagePrefix(slot) + "text"; }

// Lists a block's FieldDefs in the order show() applies them, so its `applied` count is taken from
// the front of this list. Area blocks take every field of the area in configFields() order. The
// named blocks look each name up with findField(). Serial, MobileData, Parameters and Measurement
// yield an empty list, so show(), settled() and beginRead() on them touch no field; their parts
// are settled through their own blocks.
std::vector<const FieldDef *> blockFields(Block block, int slot)
{
    std::vector<const FieldDef *> fields;
    auto area = [&fields](FieldArea a) {
        for (const FieldDef &f : configFields())
            if (f.area == a)
                fields.push_back(&f);
    };
    auto named = [&fields](std::initializer_list<std::string> names) {
        for (const std::string &n : names)
            fields.push_back(findField(n));
    };
    switch (block) {
    case Block::Settings:
        area(FieldArea::Settings);
        break;
    case Block::Errors:
        area(FieldArea::Errors);
        break;
    case Block::ValidStart:
        area(FieldArea::ValidStart);
        break;
    case Block::Debug:
        area(FieldArea::Debug);
        break;
    case Block::Server:
        area(FieldArea::Server);
        break;
    case Block::SimPin:
        named({"mobileData.simPin"});
        break;
    case Block::ApnName:
        named({"mobileData.apnName"});
        break;
    case Block::ApnUsername:
        named({"mobileData.apnUsername"});
        break;
    case Block::ApnPassword:
        named({"mobileData.apnPassword"});
        break;
    case Block::Password:
        named({"display.password"});
        break;
    case Block::UserPhones:
        named({"display.userPhone1", "display.userPhone2", "display.userPhone3"});
        break;
    case Block::ServerPhones:
        named({"display.serverPhone1", "display.serverPhone2", "display.serverPhone3"});
        break;
    case Block::P1:
        named({"display.p1"});
        break;
    case Block::P2:
        named({"display.p2"});
        break;
    case Block::P3:
        named({"display.p3"});
        break;
    case Block::MeasurementPhone:
        named({"display.measurementPhone"});
        break;
    case Block::Message: {
        const std::string prefix = messagePrefix(slot);
        // Enabled, from, to, text: readMessage() shows all four with show(Block::Message, 4,
        // slot).
        named({prefix + "enabled", prefix + "from", prefix + "to", prefix + "text"});
        break;
    }
    case Block::Serial:
    case Block::MobileData:
    case Block::Parameters:
    case Block::Measurement:
        break;
    }
    return fields;
}

// `now` starts as systemSeconds. Every status line goes to `status`.
TerminalModel::TerminalModel(Exchange &exchange, StatusSink &status) : now(systemSeconds), x_(exchange), status_(&status)
{}

// Bytes from the terminal become text before they reach the QString overload.
void TerminalModel::add(const std::string &bytes) { add(fromWire(bytes)); }

// The message validity times come from the current wall clock, converted to a Unix timestamp, not
// from `now`.
void TerminalModel::restoreDefaults(const AppSettings &settings)
{
    applyFactoryDefaults(config, offered, settings, ConvertToUnixTimestamp(currentWallClock()));
}

// Clears everything an earlier unit left behind. Resetting `offered` gives back list entries that
// a valid-start read or fitListsToTerminal() took away.
void TerminalModel::startAfresh()
{
    identity = TerminalIdentity{};
    config = TerminalConfig{};
    offered = OfferedEntries{};
    readings.clear();
    textsAsRead.clear();
    failedSteps.clear();
    settingsWithoutCanAddress_ = false;
}

// The model and firmware rule must allow a CAN address, and the last settings reply must not have
// come without one.
bool TerminalModel::hasCanAddress() const
{
    return ct::hasCanAddress(identity.type, identity.version) && !settingsWithoutCanAddress_;
}

// Records the first `applied` fields of the block as what the terminal sent, taking each value
// from `config`, so `config` must already hold the decoded reply. Those fields now match the
// terminal, so they leave `unwritten`. The view then learns the block, the slot and the count.
void TerminalModel::show(Block block, int applied, int slot)
{
    const std::vector<const FieldDef *> fields = blockFields(block, slot);
    for (std::size_t k = 0; k < fields.size() && k < static_cast<std::size_t>(applied); ++k) {
        readings.set(*fields[k], fields[k]->get(config));
        unwritten.erase(fields[k]);
    }
    if (view_)
        view_->show(block, slot, applied);
}

// Called only after a write succeeded: the block's fields no longer differ from the terminal.
void TerminalModel::settled(Block block, int slot)
{
    for (const FieldDef *f : blockFields(block, slot))
        unwritten.erase(f);
}

// Called before a read is sent. A read that fails, or stops at a field, then leaves no earlier
// reading for the fields it did not apply.
void TerminalModel::beginRead(Block block, int slot)
{
    for (const FieldDef *f : blockFields(block, slot))
        readings.remove(*f);
}

// Takes the last D8 type away on models and firmware without "Intellic EFAS". std::min keeps a
// list that is already shorter. The entry stays away until startAfresh().
void TerminalModel::fitListsToTerminal()
{
    if (lacksIntellicEfas(identity.type, identity.version))
        offered.d8Types = std::min(offered.d8Types, 3);
}

// --- Identity and clock ---

bool TerminalModel::readVersion()
{
    // A version read starts every attachment: what an earlier terminal
    // sent says nothing about this one.
    readings.clear();
    // The missing-CAN-address flag also describes the previous terminal's settings reply, so it
    // goes with the readings.
    settingsWithoutCanAddress_ = false;
    x_.begin(CmdReadVersion);
    x_.InputPacketBuffer.fill(0);
    std::optional<VersionInfo> v;
    if (x_.transact())
        v = decodeVersionReply(x_.InputPacketBuffer);
    // A failed transfer and an undecodable reply both end here.
    if (!v) {
        add(status::readError("Version"));
        // Type and version become 0 so that nothing of an earlier terminal's identity steers the
        // steps that follow.
        identity.type = 0;
        identity.version = 0;
        return false;
    }
    identity.version = v->version;
    identity.type = v->type;
    identity.description = v->description;
    // Two lines are reported on success: the version line, then the terminal's own description.
    add(versionStatusLine(*v));
    add(v->description);
    return true;
}

// deviceClock is emptied before the request, so it holds a value only when this read succeeded.
bool TerminalModel::readClock()
{
    x_.begin(CmdGetTime);
    deviceClock.reset();
    if (!x_.transact()) {
        add(QStringLiteral("Can't read device time."));
        return false;
    }
    // The device time is the long at offset 3 of the reply, kept as 32-bit seconds.
    const std::int64_t rawtime = readLong(x_.InputPacketBuffer, 3);
    deviceClock = static_cast<std::uint32_t>(rawtime);
    // The display keeps local time; every other model keeps UTC.
    const std::tm tm = identity.type == TypeVeyraDisplay ? utcCalendar(rawtime) : localCalendar(rawtime);
    add(QStringLiteral("Device time : ") + QString::fromLatin1(asctimeText(tm).c_str()));
    return true;
}

bool TerminalModel::writeClock()
{
    const std::int64_t rawtime = now();
    // This mirrors readClock(): the display is sent the local calendar fields of `now`, and every
    // other model the UTC fields.
    const std::tm tm = identity.type == TypeVeyraDisplay ? localCalendar(rawtime) : utcCalendar(rawtime);
    x_.begin(CmdWriteTime);
    encodeWriteTime(x_.OutputPacketBuffer, tm);
    const bool ok = x_.transact();
    add(ok ? status::written("Time") : status::writeError("Time"));
    return ok;
}

// The serial is the text at offset 3. Block::Serial has no field in blockFields(), so show()
// records no reading here and only tells the view.
bool TerminalModel::readSerial()
{
    x_.begin(CmdGetSerial);
    if (!x_.transact()) {
        add(status::readError("Serial"));
        return false;
    }
    identity.serial = fromWire(x_.textAt(3));
    show(Block::Serial, 1);
    add(QStringLiteral("Serial Read:") + identity.serial);
    return true;
}

bool TerminalModel::writeSerial(const QString &serial)
{
    // Two checks come before anything is sent: the serial's form first, then whether its
    // characters fit the terminal's 8-bit text.
    if (!serialIsWritable(serial)) {
        add(QStringLiteral("Serial number must be 17 characters long and start with T"));
        return false;
    }
    const TerminalText wire = toTerminalText(serial, TextKind::Line);
    if (!wire.ok) {
        add(refusedTextLine(QStringLiteral("Serial Number"), wire.refused));
        return false;
    }
    x_.begin(CmdWriteSerial);
    // Byte 2 carries the serial length and the text starts at byte 3.
    x_.OutputPacketBuffer[2] = SerialLength;
    ct::writeText(x_.OutputPacketBuffer, 3, wire.bytes.toStdString());
    const bool written = x_.transact();
    // identity.serial changes only once the terminal took the write.
    if (written)
        identity.serial = serial;
    add(written ? status::written("Serial") : status::writeError("Serial"));
    return written;
}

// --- Settings ---

bool TerminalModel::readSettings()
{
    // Old settings readings go first, so the fields after a stop keep no stale reading.
    beginRead(Block::Settings);
    x_.begin(CmdGetSettings);
    if (!x_.transact()) {
        add(status::readError("Settings"));
        return false;
    }
    const SettingsPayload p = decodeSettingsPayload(x_.InputPacketBuffer);
    // This flag is kept until the next version read. While it is set, hasCanAddress() is false and
    // writeSettings() sends no CAN address back to this terminal.
    settingsWithoutCanAddress_ = !p.canAddress;
    const int applied = applySettingsReply(p);
    // show() records the clamped front-download days from `config`; the override below replaces
    // that reading with the days as reported.
    show(Block::Settings, applied);
    // Days the field cannot hold are shown brought into its range; what
    // the terminal reported is what it holds.
    if (const FieldDef &days = *findField("settings.frontDownloadDays"); readings.has(days))
        readings.set(days, QVariant::fromValue<uint>(decodeSettingsWord(p.settings).frontDownloadDays));
    // Without a CAN address in the reply, the read is whole one field short.
    const bool whole = applied == fieldCount(FieldArea::Settings) || (applied == CanAddressField && !p.canAddress);
    add(whole ? status::read("Settings") : status::cannotRead("settings"));
    return whole;
}

// Returns how many settings fields it applied, counted as in SettingsField. Baud rates, frame and
// word are taken as they come. Example: a reply with D8 type 3 on a terminal whose D8 list was
// trimmed to 3 returns D8TypeField (13). The fields before it are set, while d8Type, d8SendData,
// roaming, keep-alive and the CAN address keep their earlier values.
int TerminalModel::applySettingsReply(const SettingsPayload &p)
{
    // Field by field in the order they are shown; a value that has no place
    // in its field stops there, the fields before it keep what they got.
    SettingsConfig &s = config.settings;
    s.uartBaudrate = p.uartBaudrate;
    s.uart = decodeUartFrame(p.uartFrame);
    s.can1Baudrate = p.can1Baudrate;
    s.can2Baudrate = p.can2Baudrate;
    // The whole word is kept, so that writeSettings() can send back the bits no field covers.
    s.word = p.settings;
    const SettingsFields f = decodeSettingsWord(p.settings);
    SettingsFields &to = s.fields;
    to.downloadButton = f.downloadButton;
    to.frontDownload = f.frontDownload;
    to.remoteDownloadOverFront = f.remoteDownloadOverFront;
    to.displayStartupText = f.displayStartupText;
    to.downloadDetailedSpeed = f.downloadDetailedSpeed;
    if (!valueFits(*findField("settings.frontDownloadOption"), f.frontDownloadOption))
        return OptionField;
    to.frontDownloadOption = f.frontDownloadOption;
    // Days out of range are brought into it rather than refused: a terminal
    // that reports 0 shows 1, and the next write sends 1.
    const FieldDef &days = *findField("settings.frontDownloadDays");
    to.frontDownloadDays =
        static_cast<std::uint16_t>(std::clamp<std::uint32_t>(f.frontDownloadDays, days.minimum, days.maximum));
    // The D8 list may have lost its last entry on this terminal.
    if (f.d8Type >= offered.d8Types)
        return D8TypeField;
    to.d8Type = f.d8Type;
    if (!valueFits(*findField("settings.d8SendData"), f.d8SendData))
        return D8SendDataField;
    to.d8SendData = f.d8SendData;
    to.roaming = f.roaming;
    to.keepAlive = f.keepAlive;
    if (!valueFits(*findField("settings.keepAliveMinutes"), f.keepAliveMinutes))
        return KeepAliveMinutesField;
    to.keepAliveMinutes = f.keepAliveMinutes;
    // A missing CAN address stops here just as one outside its field's range does, after every
    // other field has been applied.
    if (!p.canAddress || !valueFits(*findField("settings.canAddress"), *p.canAddress))
        return CanAddressField;
    s.canAddress = *p.canAddress;
    return fieldCount(FieldArea::Settings);
}

bool TerminalModel::writeSettings()
{
    // Nothing is sent when commit() fails for the block.
    if (!commit(Block::Settings))
        return false;
    SettingsConfig &s = config.settings;
    // Each list selection must be an index below its entry count; -1 means none is selected. Data
    // bits are stored as 5-8 and become the index 0-3, so 8 data bits give 3, which is below 4.
    // The D8 limit follows the trimmed list: with `offered.d8Types` 3, a d8Type of 3 refuses the
    // write.
    const struct {
        const char *field;
        int value;
        int entries;
        const char *name;
    } lists[] = {
        {"settings.uart.dataBits", s.uart.dataBits - 5, 4, "UART data bits"},
        {"settings.frontDownloadOption", s.fields.frontDownloadOption, 3, "front download option"},
        {"settings.d8Type", s.fields.d8Type, offered.d8Types, "D8 type"},
        {"settings.d8SendData", s.fields.d8SendData, 3, "D8 send data"},
    };
    for (const auto &l : lists)
        if (l.value < 0 || l.value >= l.entries) {
            add(QStringLiteral("Settings not written: no %1 selected.").arg(QLatin1String(l.name)));
            return false;
        }
    SettingsPayload p;
    p.uartBaudrate = s.uartBaudrate;
    p.uartFrame = encodeUartFrame(s.uart);
    p.can1Baudrate = s.can1Baudrate;
    p.can2Baudrate = s.can2Baudrate;
    // The fields are merged into the stored word, so bits without a field go out as they came. The
    // merged word is stored as last written before the transfer, whatever its outcome.
    s.word = applySettingsFields(s.word, s.fields);
    p.settings = s.word;
    // The CAN address goes out only when the firmware's settings carry one and this terminal's
    // last reply was not without one. Otherwise the optional stays empty and the payload has none.
    if (settingsCarryCanAddress(identity.version) && !settingsWithoutCanAddress_)
        p.canAddress = s.canAddress;
    x_.begin(CmdWriteSettings);
    encodeSettingsPayload(x_.OutputPacketBuffer, p);
    const bool ok = x_.transact();
    if (ok)
        settled(Block::Settings);
    add(ok ? status::written("Settings") : status::writeError("Settings"));
    return ok;
}

// --- Server and mobile data ---

bool TerminalModel::readServer()
{
    // A parameter read goes out unchecked; the decoder alone decides whether the reply is a
    // server-settings answer.
    beginRead(Block::Server);
    encodeParameterRead(x_.OutputPacketBuffer, CmdReadServerSettings);
    x_.transact(ReplyCheck::unchecked());
    const std::optional<ServerSettings> server = decodeServerSettingsReply(x_.InputPacketBuffer);
    if (!server) {
        add(status::readError("Server Settings"));
        return false;
    }
    config.server.address = fromWire(server->address);
    config.server.port = fromWire(server->port);
    // Both fields of the Server area are recorded as read.
    show(Block::Server, 2);
    add(status::read("Server Settings"));
    return true;
}

bool TerminalModel::writeServer()
{
    if (!commit(Block::Server))
        return false;
    // A refused or unconvertible text has already been reported here, and nothing is encoded.
    const auto t = wireTexts({"server.address", "server.port"});
    if (!t)
        return false;
    const ServerSettings server{(*t)[0], (*t)[1]};
    // Encoding fails when address and port together exceed MaxServerSettingsText.
    if (!encodeServerSettingsWrite(x_.OutputPacketBuffer, server)) {
        // Only a read from the terminal can bring this much into the fields.
        add(QStringLiteral("Server Settings not written: the address and port together are longer "
                           "than %1 characters.")
                .arg(MaxServerSettingsText));
        return false;
    }
    // A server-settings write counts as done only when the terminal acknowledges it.
    const bool ok = x_.transact(ReplyCheck::ack());
    if (ok)
        settled(Block::Server);
    add(ok ? status::written("Server Settings") : status::writeError("Server Settings"));
    return ok;
}

bool TerminalModel::readMobileData()
{
    // Each step reports for itself; a failed one does not stop the next.
    MobileDataConfig &m = config.mobileData;
    // Each call comes before `&& ok`, so every text is read even after one fails. The result is
    // true only when all of them succeed.
    bool ok = readText(CmdReadSimPin, Block::SimPin, m.simPin, SimPinLabel);
    ok = readText(CmdReadApnName, Block::ApnName, m.apnName, ApnNameLabel) && ok;
    ok = readText(CmdReadApnUsername, Block::ApnUsername, m.apnUsername, ApnUsernameLabel) && ok;
    ok = readText(CmdReadApnPassword, Block::ApnPassword, m.apnPassword, ApnPasswordLabel) && ok;
    // Roaming and keep-alive travel in the settings record.
    return readSettings() && ok;
}

bool TerminalModel::writeMobileData()
{
    // Block::MobileData has no fields in blockFields(). Each text is settled through its own block
    // as its write succeeds.
    if (!commit(Block::MobileData))
        return false;
    // Nothing of the write goes out when one of its texts cannot.
    const auto t = wireTexts(
        {"mobileData.simPin", "mobileData.apnName", "mobileData.apnUsername", "mobileData.apnPassword"});
    if (!t)
        return false;
    // Each text goes out on its own command. A failed one is reported and the rest still go, but
    // the result is false.
    bool ok = true;
    const std::pair<std::uint8_t, Block> parts[] = {{CmdWriteSimPin, Block::SimPin},
                                                    {CmdWriteApnName, Block::ApnName},
                                                    {CmdWriteApnUsername, Block::ApnUsername},
                                                    {CmdWriteApnPassword, Block::ApnPassword}};
    const QString labels[] = {SimPinLabel, ApnNameLabel, ApnUsernameLabel, ApnPasswordLabel};
    // `parts` and `labels` are parallel to the order of the four names given to wireTexts().
    for (std::size_t k = 0; k < 4; ++k) {
        const bool done = writeText(parts[k].first, (*t)[k], labels[k]);
        if (done)
            settled(parts[k].second);
        ok = done && ok;
    }
    // writeSettings() runs even when a text failed, because it stands before `&& ok`.
    return writeSettings() && ok;
}

// --- Errors, valid start, debug ---

bool TerminalModel::readErrors()
{
    // Old error readings go first; a failed read leaves none.
    beginRead(Block::Errors);
    x_.begin(CmdReadErrors);
    if (!x_.transact()) {
        add(status::readError("Errors"));
        return false;
    }
    const ErrorsReply reply = decodeErrorsReply(x_.InputPacketBuffer);
    ErrorsConfig &e = config.errors;
    e.word = reply.word;
    // Every bit has its flag, so nothing here can be refused.
    e.flags = reply.word & ErrorBoxBits;
    // A reply without a modem error keeps whatever value the field held before.
    if (reply.lastModemError)
        e.lastModemError = reply.lastModemError;
    // With a modem error the count is one more than the 17 flags, taking in the field after them.
    show(Block::Errors, reply.lastModemError ? ErrorFlagCount + 1 : ErrorFlagCount);
    add(status::read("Errors"));
    return true;
}

bool TerminalModel::writeErrors()
{
    if (!commit(Block::Errors))
        return false;
    ErrorsConfig &e = config.errors;
    // The flags are merged into the word kept from the last read, so bits 17-31 go back unchanged.
    // The result is stored before it is sent.
    e.word = applyErrorBoxes(e.word, e.flags);
    x_.begin(CmdWriteErrors);
    encodeWriteErrors(x_.OutputPacketBuffer, e.word);
    const bool ok = x_.transact();
    if (ok)
        settled(Block::Errors);
    add(ok ? status::written("Error settings") : status::writeError("Error settings"));
    return ok;
}

bool TerminalModel::readValidStart()
{
    // Old valid-start readings go first; a failed or stopped read leaves none for the fields it
    // did not set.
    beginRead(Block::ValidStart);
    x_.begin(CmdReadValidStart);
    if (!x_.transact()) {
        add(status::readError("Valid Start"));
        return false;
    }
    const ValidStartReply reply = decodeValidStartReply(x_.InputPacketBuffer);
    // The view hears of the read before `fit` trims the function lists below.
    if (view_)
        view_->beforeRead(Block::ValidStart, 0);
    ValidStartConfig &v = config.validStart;
    v.flags = reply.flags;
    const ValidStartSwitches s = decodeValidStartSwitches(reply.flags);
    v.validStart = s.validStart;
    v.soundAlert = s.soundAlert;
    v.lightAlert = s.lightAlert;
    v.relayBeforeStartInput = s.relayBeforeStartInput;
    // The terminal's function is selected when the list has it; then the
    // functions it does not offer go, for the rest of the run. A selection
    // they take with them leaves none, never another function.
    auto fit = [](int &selected, int &offered, std::uint8_t index, std::uint8_t count) {
        if (index < offered)
            selected = index;
        offered = std::min<int>(offered, count);
        if (selected >= offered)
            selected = -1;
    };
    fit(v.xout, offered.xoutFunctions, reply.xout, reply.xoutCount);
    fit(v.xin, offered.xinFunctions, reply.xin, reply.xinCount);
    // A short refresh rate must not pass for the shortest one allowed.
    if (!valueFits(*findField("validStart.refreshRate"), reply.refreshRate)) {
        // The switches and both functions set above are recorded; refresh rate and the two periods
        // keep their earlier values.
        show(Block::ValidStart, 6);
        add(status::cannotRead("Valid Start"));
        return false;
    }
    v.refreshRate = reply.refreshRate;
    v.soundPeriod = reply.soundPeriod;
    v.lightPeriod = reply.lightPeriod;
    // Every field of the block is now applied and recorded.
    show(Block::ValidStart, 9);
    add(status::read("Valid Start"));
    return true;
}

bool TerminalModel::writeValidStart()
{
    if (!commit(Block::ValidStart))
        return false;
    ValidStartConfig &v = config.validStart;
    // A selection of -1 (none) or one beyond a trimmed list keeps the whole record from going out.
    const bool xoutOk = v.xout >= 0 && v.xout < offered.xoutFunctions;
    const bool xinOk = v.xin >= 0 && v.xin < offered.xinFunctions;
    if (!xoutOk || !xinOk) {
        add(QStringLiteral("Valid Start not written: no %1 function selected.")
                .arg(!xoutOk ? QStringLiteral("XOUT") : QStringLiteral("XIN")));
        return false;
    }
    // The four switches are merged into the flags as last read, so the other bits go back
    // unchanged.
    v.flags = applyValidStartSwitches(v.flags, {v.validStart, v.soundAlert, v.lightAlert, v.relayBeforeStartInput});
    ValidStartRequest request;
    request.flags = v.flags;
    // Both indexes were checked above against lists of at most a few entries, so they fit a byte.
    request.xout = static_cast<std::uint8_t>(v.xout);
    request.xin = static_cast<std::uint8_t>(v.xin);
    request.refreshRate = v.refreshRate;
    request.soundPeriod = v.soundPeriod;
    request.lightPeriod = v.lightPeriod;
    x_.begin(CmdWriteValidStart);
    encodeWriteValidStart(x_.OutputPacketBuffer, request);
    const bool ok = x_.transact();
    if (ok)
        settled(Block::ValidStart);
    add(ok ? status::written("Valid Start") : status::writeError("Valid Start"));
    return ok;
}

bool TerminalModel::readDebug()
{
    // Old debug readings go first.
    beginRead(Block::Debug);
    x_.begin(CmdReadDebug);
    if (!x_.transact()) {
        add(QStringLiteral("Debug settings Read ERROR."));
        return false;
    }
    config.debug.word = decodeDebugWord(x_.InputPacketBuffer);
    // All eight switches come from the one word.
    show(Block::Debug, DebugSwitchCount);
    add(QStringLiteral("Debug settings read."));
    return true;
}

bool TerminalModel::writeDebug()
{
    if (!commit(Block::Debug))
        return false;
    // Only the eight switches: bits 8-15 go as 0.
    x_.begin(CmdWriteDebug);
    // The top byte is masked off only on the wire; config.debug.word keeps it.
    encodeDebugWord(x_.OutputPacketBuffer, static_cast<std::uint16_t>(config.debug.word & 0xFFu));
    const bool ok = x_.transact();
    if (ok)
        settled(Block::Debug);
    add(ok ? QStringLiteral("Debug settings written.") : QStringLiteral("Debug settings write error."));
    return ok;
}

// --- The display's parameters ---

bool TerminalModel::readPassword()
{
    // The display password is one text parameter, with an empty reply taken as an empty password.
    return readText(CmdReadPassword, Block::Password, config.display.password, PasswordLabel);
}

bool TerminalModel::writePassword()
{
    if (!commit(Block::Password))
        return false;
    const auto t = wireTexts({"display.password"});
    // writeText() runs only when wireTexts() gave bytes; each failing path has reported its own
    // line.
    const bool ok = t && writeText(CmdWritePassword, (*t)[0], PasswordLabel);
    if (ok)
        settled(Block::Password);
    return ok;
}

bool TerminalModel::readUserPhones()
{
    // The three user numbers arrive together in one reply and fill all three slots at once.
    return readTexts(CmdReadUserPhones, Block::UserPhones, config.display.userPhones, UserPhonesLabel);
}

bool TerminalModel::writeUserPhones()
{
    if (!commit(Block::UserPhones))
        return false;
    const auto t = wireTexts({"display.userPhone1", "display.userPhone2", "display.userPhone3"});
    // All three texts go out in one command, as one group.
    const bool ok = t && writeTexts(CmdWriteUserPhones, *t, UserPhonesLabel);
    if (ok)
        settled(Block::UserPhones);
    return ok;
}

bool TerminalModel::readServerPhones()
{
    return readTexts(CmdReadServerPhones, Block::ServerPhones, config.display.serverPhones, ServerPhonesLabel);
}

bool TerminalModel::writeServerPhones()
{
    if (!commit(Block::ServerPhones))
        return false;
    const auto t = wireTexts({"display.serverPhone1", "display.serverPhone2", "display.serverPhone3"});
    const bool ok = t && writeTexts(CmdWriteServerPhones, *t, ServerPhonesLabel);
    if (ok)
        settled(Block::ServerPhones);
    return ok;
}

bool TerminalModel::readParameters()
{
    // P1 is read first, and P2 is still read when P1 fails; the result needs both.
    const bool p1 = readNumber(CmdReadP1, Block::P1, config.display.p1, "display.p1", QStringLiteral("P1"));
    return readNumber(CmdReadP2, Block::P2, config.display.p2, "display.p2", QStringLiteral("P2")) && p1;
}

bool TerminalModel::writeParameters()
{
    // Block::Parameters has no fields in blockFields(); P1 and P2 are settled one by one.
    if (!commit(Block::Parameters))
        return false;
    const bool p1 = writeNumber(CmdWriteP1, config.display.p1, QStringLiteral("P1"));
    if (p1)
        settled(Block::P1);
    // P2 is sent even when P1 failed.
    const bool p2 = writeNumber(CmdWriteP2, config.display.p2, QStringLiteral("P2"));
    if (p2)
        settled(Block::P2);
    return p1 && p2;
}

bool TerminalModel::readMeasurement()
{
    // P3 is read first and the measurement number still follows; the result needs both.
    const bool p3 = readNumber(CmdReadP3, Block::P3, config.display.p3, "display.p3", QStringLiteral("P3"));
    return readText(CmdReadMeasurementPhone, Block::MeasurementPhone, config.display.measurementPhone,
                    MeasurementPhoneLabel)
           && p3;
}

bool TerminalModel::writeMeasurement()
{
    // P3 goes out only if the number can follow it.
    if (!commit(Block::Measurement))
        return false;
    // The number is converted before anything goes out, so a refused number keeps P3 back too. A
    // number that then fails to send does not undo P3.
    const auto t = wireTexts({"display.measurementPhone"});
    if (!t)
        return false;
    const bool p3 = writeNumber(CmdWriteP3, config.display.p3, QStringLiteral("P3"));
    if (p3)
        settled(Block::P3);
    const bool number = writeText(CmdWriteMeasurementPhone, (*t)[0], MeasurementPhoneLabel);
    if (number)
        settled(Block::MeasurementPhone);
    return number && p3;
}

// --- Messages ---

bool TerminalModel::readMessage(int slot)
{
    // The error line is built once and used by both the first reply and the continuations.
    const QString errorLine = slot == PriorityMessageSlot ? QStringLiteral("ERROR Reading Priority Message.")
                                                          : QStringLiteral("ERROR Reading Message %1").arg(slot);
    const std::uint8_t slotIndex = messageSlotIndex(slot);
    // The slot's four readings go before the read, so a failed read leaves none for this slot.
    beginRead(Block::Message, slot);
    // Part 0 asks for the header and the first piece of text.
    x_.OutputPacketBuffer = encodeMessageReadRequest(slotIndex, 0);
    x_.transact(ReplyCheck::unchecked());
    const std::optional<MessageFirstReply> first = decodeMessageFirstReply(x_.InputPacketBuffer, slotIndex);
    if (!first) {
        add(errorLine);
        return false;
    }
    // The slot changes only once its text is whole, so that a read that
    // breaks off leaves no half text behind to be written back.
    const std::size_t total = first->header.totalLength;
    // Example: a total of 100 with 40 bytes in the first reply asks for part 1, then part 2 and so
    // on, until at least 100 bytes are collected.
    std::string collected = first->text;
    // However small the parts a terminal sends, each adds text, so the
    // part number (one byte) cannot run out before the length (one byte)
    // is reached; only a part that adds nothing, or no answer, would keep
    // the read going for ever.
    std::uint8_t part = 1;
    while (collected.size() < total) {
        x_.OutputPacketBuffer = encodeMessageReadRequest(slotIndex, part++);
        const std::string more =
            x_.transact(ReplyCheck::unchecked()) ? decodeMessageContinuationReply(x_.InputPacketBuffer) : std::string();
        // An empty continuation ends the read with the slot unchanged, whether the transfer failed
        // or the reply carried no text.
        if (more.empty()) {
            add(errorLine);
            return false;
        }
        collected += more;
    }
    // An empty slot may still carry old bytes after its header.
    if (total == 0)
        collected.clear();
    // The whole slot is replaced at once: flag, both times and text.
    config.message(slot) =
        MessageConfig{first->header.enabled, first->header.from, first->header.to, fromWire(collected)};
    show(Block::Message, 4, slot);
    add(status::read(subject(messageSubject(slot))));
    return true;
}

bool TerminalModel::writeMessage(int slot)
{
    // The text is checked before any part is built.
    if (!commit(Block::Message, slot))
        return false;
    const MessageConfig &m = config.message(slot);
    MessageHeader header;
    header.slot = messageSlotIndex(slot);
    header.enabled = m.enabled;
    header.from = m.from;
    header.to = m.to;
    // Counted in bytes as sent, so no character can make the parts and the
    // total length disagree.
    const auto t = wireTexts({messageTextField(slot)});
    if (!t)
        return false;
    // The header and text are split into the reports to send. An empty list means the text is
    // longer than MaxMessageText.
    const std::vector<Report> reports = encodeMessageWrite(header, (*t)[0]);
    if (reports.empty()) {
        add(QStringLiteral("%1 not written: the text is longer than %2 characters.")
                .arg(messageSubject(slot))
                .arg(MaxMessageText));
        return false;
    }
    // Parts go in order, and the first one that fails ends the write. Parts already sent stay on
    // the terminal, but the slot is not settled.
    for (const Report &report : reports) {
        x_.OutputPacketBuffer = report;
        // The replies carry nothing to check, but a part that could not be
        // sent or was never answered did not reach the terminal.
        if (!x_.transact(ReplyCheck::unchecked())) {
            add(status::writeError(subject(messageSubject(slot))));
            return false;
        }
    }
    settled(Block::Message, slot);
    add(status::written(subject(messageSubject(slot))));
    return true;
}

bool TerminalModel::readAllMessages()
{
    bool ok = true;
    // All 11 slots are tried, the priority slot last, and any failure makes the result false.
    for (int slot = 1; slot <= MessageSlotCount; ++slot)
        ok = readMessage(slot) && ok;
    return ok;
}

bool TerminalModel::writeAllMessages()
{
    bool ok = true;
    // Every slot is written even after one fails.
    for (int slot = 1; slot <= MessageSlotCount; ++slot)
        ok = writeMessage(slot) && ok;
    return ok;
}

// --- The sequences ---

bool TerminalModel::runSteps(const std::vector<std::function<bool()>> &steps, int doneBefore)
{
    // Before each step, progress reports the steps done so far; at the end it reports `total` of
    // `total`. `doneBefore` counts steps run outside the list. For readAll() with five listed
    // steps, that gives 1/6 up to 5/6, then 6/6.
    bool ok = true;
    const int total = doneBefore + static_cast<int>(steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        status_->progress(doneBefore + static_cast<int>(k), total);
        ok = steps[k]() && ok;
    }
    status_->progress(total, total);
    return ok;
}

bool TerminalModel::readAll()
{
    // Every step reports for itself and none stops the sequence; the result
    // says whether the configuration read is whole (the clock and the serial
    // are not part of it). The version decides the rest, so the steps are
    // known after it.
    status_->progress(0, 1);
    // Every later step depends on the type this read stores, so it runs first and alone, with its
    // own progress of 0 of 1.
    const bool versionRead = readVersion();
    // The clock read always counts as success, so its failure never makes the configuration read
    // incomplete.
    std::vector<std::function<bool()>> steps{[this] {
        readClock();
        return true;
    }};
    const std::uint8_t type = identity.type;
    // A unit in the bootloader gets only the clock read.
    if (type != TypeBootloader) {
        // The serial read is reported but, like the clock, never fails the sequence.
        steps.push_back([this] {
            readSerial();
            return true;
        });
        // Type TypeRuvtechGPRS gets only the clock and the serial.
        if (type != TypeRuvtechGPRS) {
            steps.push_back([this] { return readServer(); });
            switch (type) {
            case TypeGPRS:
            case TypeLTE:
            case TypeRuvTemp:
                steps.push_back([this] { return readMobileData(); });
                break;
            case TypePelmo:
                steps.push_back([this] { return readSettings(); });
                steps.push_back([this] { return readValidStart(); });
                break;
            case TypeVeyraDisplay:
                steps.push_back([this] { return readMobileData(); });
                steps.push_back([this] { return readPassword(); });
                steps.push_back([this] { return readUserPhones(); });
                steps.push_back([this] { return readServerPhones(); });
                steps.push_back([this] { return readParameters(); });
                steps.push_back([this] { return readMeasurement(); });
                for (int slot = 1; slot <= MessageSlotCount; ++slot)
                    steps.push_back([this, slot] { return readMessage(slot); });
                break;
            default:
                break;
            }
            // An area the rules do not read on this type and firmware counts as done.
            steps.push_back([this, type] { return !areaRead(FieldArea::Errors, type, identity.version) || readErrors(); });
            steps.push_back([this, type] { return !areaRead(FieldArea::Debug, type, identity.version) || readDebug(); });
        }
    }
    // runSteps() comes before `&& versionRead`, so the steps run even after a failed version read.
    // The result is still false then.
    return runSteps(steps, 1) && versionRead;
}

bool TerminalModel::writeAll()
{
    // The write-all starts from an empty status list.
    status_->clearStatus();
    const std::uint8_t type = identity.type;
    // A text a person gave against its field's rule stops the whole write
    // before anything of it is sent, as it stops a page's own write.
    if (writeAllRefusesTexts(type))
        return false;
    // The clock and the server settings are written for every type.
    std::vector<std::function<bool()>> steps{[this] { return writeClock(); }, [this] { return writeServer(); }};
    switch (type) {
    case TypeGPRS:
    case TypeLTE:
    case TypeRuvTemp:
        steps.push_back([this] { return writeMobileData(); });
        break;
    case TypePelmo:
        // When the view has a serial step and it reports success, writeSerial() is skipped.
        // Otherwise `serialForWriteAll` is written.
        steps.push_back([this] { return (view_ && view_->writeSerialStep()) || writeSerial(serialForWriteAll); });
        steps.push_back([this] { return writeSettings(); });
        steps.push_back([this] { return writeValidStart(); });
        break;
    case TypeVeyraDisplay:
        steps.push_back([this] { return writeMobileData(); });
        steps.push_back([this] { return writePassword(); });
        steps.push_back([this] { return writeUserPhones(); });
        steps.push_back([this] { return writeServerPhones(); });
        steps.push_back([this] { return writeParameters(); });
        steps.push_back([this] { return writeMeasurement(); });
        for (int slot = 1; slot <= MessageSlotCount; ++slot)
            steps.push_back([this, slot] { return writeMessage(slot); });
        break;
    default:
        break;
    }
    // Unlike the read, the write leaves the Sarn v2 to the version rule.
    steps.push_back([this, type] { return !areaWritten(FieldArea::Errors, type, identity.version) || writeErrors(); });
    steps.push_back([this, type] { return !areaWritten(FieldArea::Debug, type, identity.version) || writeDebug(); });
    // No step ran before these, so progress counts from 0.
    return runSteps(steps, 0);
}

bool TerminalModel::change(Block block, const std::function<void(TerminalConfig &)> &edit)
{
    // Nothing is edited when commit() fails for the block.
    if (!commit(block))
        return false;
    // The edit goes straight into `config`; no reading is set, so the values are not recorded as
    // ones the terminal sent.
    edit(config);
    // Not a reading: the terminal has not sent this.
    if (view_)
        view_->show(block, 0, static_cast<int>(blockFields(block, 0).size()));
    return true;
}

bool TerminalModel::readAreas(const std::set<FieldArea> &areas)
{
    return runAreas(areas, /*write*/ false);
}

bool TerminalModel::writeAreas(const std::set<FieldArea> &areas)
{
    return runAreas(areas, /*write*/ true);
}

bool TerminalModel::runAreas(const std::set<FieldArea> &areas, bool write)
{
    // The order and the grouping of the read-all and the write-all: the
    // settings record travels with the mobile data on the models that have
    // both.
    const std::uint8_t type = identity.type;
    const std::uint32_t version = identity.version;
    // An area is wanted only when it is in the set and the rules for this type, firmware and
    // direction take it.
    auto wanted = [&](FieldArea a) {
        return areas.count(a) && (write ? areaWritten(a, type, version) : areaRead(a, type, version));
    };
    // Each run lists only its own failures.
    failedSteps.clear();
    auto step = [this](const QString &subject, bool done) {
        if (!done)
            failedSteps << subject;
    };
    if (wanted(FieldArea::Server))
        step(QStringLiteral("Server Settings"), write ? writeServer() : readServer());
    const bool mobileUnit =
        type == TypeGPRS || type == TypeLTE || type == TypeRuvTemp || type == TypeVeyraDisplay;
    // On models with mobile data, the settings travel with it. Asking for Settings alone on such a
    // unit still reads or writes the SIM PIN and APN texts.
    if (mobileUnit && (wanted(FieldArea::MobileData) || wanted(FieldArea::Settings)))
        step(QStringLiteral("GPRS Settings"), write ? writeMobileData() : readMobileData());
    else if (wanted(FieldArea::Settings))
        step(QStringLiteral("Settings"), write ? writeSettings() : readSettings());
    if (wanted(FieldArea::ValidStart))
        step(QStringLiteral("Valid Start"), write ? writeValidStart() : readValidStart());
    // Display means five steps, each listed on its own when it fails.
    if (wanted(FieldArea::Display)) {
        step(PasswordLabel, write ? writePassword() : readPassword());
        step(UserPhonesLabel, write ? writeUserPhones() : readUserPhones());
        step(ServerPhonesLabel, write ? writeServerPhones() : readServerPhones());
        step(QStringLiteral("Display Parameters"), write ? writeParameters() : readParameters());
        step(QStringLiteral("Send Measurements"), write ? writeMeasurement() : readMeasurement());
    }
    if (wanted(FieldArea::Messages))
        step(QStringLiteral("Messages"), write ? writeAllMessages() : readAllMessages());
    if (wanted(FieldArea::Errors))
        step(QStringLiteral("Errors"), write ? writeErrors() : readErrors());
    if (wanted(FieldArea::Debug))
        step(QStringLiteral("Debug settings"), write ? writeDebug() : readDebug());
    // The run succeeds only when no step was listed as failed.
    return failedSteps.isEmpty();
}

// --- Named parameters ---

bool TerminalModel::asSent(const FieldDef &field, const QString &text) const
{
    // A text exactly as a terminal sent it goes back as it came, whatever
    // it holds: one byte per character, so the same bytes. Only a text a
    // person typed or changed is held to the terminal's character set and
    // the field's rule.
    auto sentAsIs = [&](const FieldValues &values) {
        // A text counts as sent only when the field has a reading, or a text as read, that is
        // exactly this text.
        return values.has(field) && values.value(field).toString() == text;
    };
    // Example: a text holding U+20AC, or holding U+0000, never counts as sent.
    const bool oneBytePerCharacter =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; });
    return oneBytePerCharacter && (sentAsIs(readings) || sentAsIs(textsAsRead));
}

// A text as sent skips toTerminalText() and its checks, and reports nothing refused.
TerminalText TerminalModel::wireText(const FieldDef &field, const QString &text) const
{
    if (asSent(field, text))
        return TerminalText{true, toWire(text), 0};
    return toTerminalText(text, field.textKind);
}

// An empty result means the value may go. Only a Text field may skip the rule when it is exactly
// as sent; every other kind is always checked.
QString TerminalModel::refusal(const FieldDef &field, const QString &text) const
{
    return field.kind == FieldKind::Text && asSent(field, text) ? QString() : fieldRuleViolation(field, text);
}

bool TerminalModel::refuses(const FieldDef &field)
{
    // The value is read from `config` as text. A refusal is reported as "<caption> not written:
    // <why>.".
    const QString why = refusal(field, field.get(config).toString());
    if (!why.isEmpty())
        add(QStringLiteral("%1 not written: %2.").arg(field.caption, why));
    return !why.isEmpty();
}

// Mirrors the text-carrying steps of writeAll() for each type. commit() runs for each block before
// its texts are checked. Because refuses() is called before `|| refused`, every refused text gets
// its own line rather than only the first.
bool TerminalModel::writeAllRefusesTexts(std::uint8_t type)
{
    // The texts the write-all sends, with the blocks that hold them.
    struct Texts {
        Block block;
        int slot;
        std::vector<std::string> names;
    };
    std::vector<Texts> texts{{Block::Server, 0, {"server.address", "server.port"}}};
    if (type == TypeGPRS || type == TypeLTE || type == TypeRuvTemp || type == TypeVeyraDisplay)
        texts.push_back({Block::MobileData,
                         0,
                         {"mobileData.simPin", "mobileData.apnName", "mobileData.apnUsername", "mobileData.apnPassword"}});
    if (type == TypeVeyraDisplay) {
        texts.push_back({Block::Password, 0, {"display.password"}});
        texts.push_back({Block::UserPhones, 0, {"display.userPhone1", "display.userPhone2", "display.userPhone3"}});
        texts.push_back({Block::ServerPhones, 0, {"display.serverPhone1", "display.serverPhone2", "display.serverPhone3"}});
        texts.push_back({Block::Measurement, 0, {"display.measurementPhone"}});
        for (int slot = 1; slot <= MessageSlotCount; ++slot)
            texts.push_back({Block::Message, slot, {messageTextField(slot)}});
    }
    bool refused = false;
    for (const Texts &t : texts) {
        commit(t.block, t.slot);
        for (const std::string &name : t.names)
            refused = refuses(*findField(name)) || refused;
    }
    return refused;
}

// Returns the wire bytes in the order of `fields`. The first refused or unconvertible field is
// reported, and the bytes of the fields before it are dropped.
std::optional<std::vector<std::string>> TerminalModel::wireTexts(std::initializer_list<std::string_view> fields)
{
    std::vector<std::string> bytes;
    for (const std::string_view name : fields) {
        const FieldDef &field = *findField(name);
        if (refuses(field))
            return std::nullopt;
        const TerminalText wire = wireText(field, field.get(config).toString());
        if (!wire.ok) {
            add(refusedTextLine(field.caption, wire.refused));
            return std::nullopt;
        }
        bytes.push_back(wire.bytes.toStdString());
    }
    return bytes;
}

bool TerminalModel::finishWrite(const QString &label)
{
    // A parameter write counts only when the terminal acknowledges it. The status line follows
    // from that outcome.
    const bool ok = x_.transact(ReplyCheck::ack());
    add(ok ? status::written(subject(label)) : status::writeError(subject(label)));
    return ok;
}

bool TerminalModel::readText(std::uint8_t command, Block block, QString &into, const QString &label)
{
    // The field's reading goes before the request, so a rejected reply leaves none.
    beginRead(block);
    encodeParameterRead(x_.OutputPacketBuffer, command);
    // The decoder judges the reply; a failed transfer leaves a cleared
    // reply, which it never accepts.
    x_.transact(ReplyCheck::unchecked());
    const TextParameterReply reply = decodeTextParameterReply(x_.InputPacketBuffer, command);
    switch (reply.outcome) {
    case TextParameterReply::Rejected:
        add(status::readError(subject(label)));
        return false;
    // An empty reply counts as a successful read: the text becomes empty and is recorded as read.
    case TextParameterReply::Empty:
        into.clear();
        show(block, 1);
        add(status::empty(subject(label)));
        return true;
    case TextParameterReply::Value:
        into = fromWire(reply.text);
        show(block, 1);
        add(status::read(subject(label)));
        return true;
    }
    // Reached only for an outcome outside the three handled above.
    return false;
}

bool TerminalModel::writeText(std::uint8_t command, const std::string &bytes, const QString &label)
{
    // Encoding fails when the text is longer than MaxParameterText, and then nothing is sent.
    if (!encodeTextParameterWrite(x_.OutputPacketBuffer, command, bytes)) {
        add(QStringLiteral("%1 not written: the text is longer than %2 characters.").arg(label).arg(MaxParameterText));
        return false;
    }
    return finishWrite(label);
}

bool TerminalModel::readTexts(std::uint8_t command, Block block, std::array<QString, 3> &into, const QString &label)
{
    beginRead(block);
    encodeParameterRead(x_.OutputPacketBuffer, command);
    x_.transact(ReplyCheck::unchecked());
    // The decoder is told to expect three texts and gives all of them or none.
    const auto texts = decodeTextGroupReply(x_.InputPacketBuffer, command, into.size());
    if (!texts) {
        add(status::readError(subject(label)));
        return false;
    }
    // The three texts replace the old ones together, and then all three are recorded.
    for (std::size_t k = 0; k < into.size(); ++k)
        into[k] = fromWire((*texts)[k]);
    show(block, static_cast<int>(into.size()));
    add(status::read(subject(label)));
    return true;
}

bool TerminalModel::writeTexts(std::uint8_t command, const std::vector<std::string> &bytes, const QString &label)
{
    // Example of the limit: three texts of 10 characters take 33 bytes, counting one byte after
    // each.
    if (!encodeTextGroupWrite(x_.OutputPacketBuffer, command, bytes)) {
        add(QStringLiteral("%1 not written: the texts take more than %2 bytes together "
                           "(one per character and one after each text).")
                .arg(label)
                .arg(MaxParameterGroupBytes));
        return false;
    }
    return finishWrite(label);
}

bool TerminalModel::readNumber(std::uint8_t command, Block block, std::uint32_t &into, std::string_view field,
                               const QString &label)
{
    beginRead(block);
    encodeParameterRead(x_.OutputPacketBuffer, command);
    x_.transact(ReplyCheck::unchecked());
    // A failed transfer or a reply for another command gives no value.
    const std::optional<std::uint32_t> value = decodeNumberParameterReply(x_.InputPacketBuffer, command);
    // A value beyond the field's range is refused: brought into it, it
    // would go back as a different value on the next write.
    if (!value || !valueFits(*findField(field), QVariant::fromValue<uint>(*value))) {
        add(status::readError(subject(label)));
        return false;
    }
    // `into` changes only for a value within the field's range.
    into = *value;
    show(block, 1);
    add(status::read(subject(label)));
    return true;
}

bool TerminalModel::writeNumber(std::uint8_t command, std::uint32_t value, const QString &label)
{
    // The value is sent as it stands in `config`; an acknowledgment decides the outcome.
    encodeNumberParameterWrite(x_.OutputPacketBuffer, command, value);
    return finishWrite(label);
}

} // namespace ct
