/*
 * Builds one table of every terminal configuration field and answers questions about it for a
 * given terminal type and firmware version. Each entry has a name, area, kind, caption and limits,
 * plus get and set lambdas that reach into a TerminalConfig. configFields() builds the table on
 * first use, and findField, fieldCount and fieldNames look things up in it. areaRead and
 * areaWritten decide whether a whole area is exchanged with a model; fieldAvailability and
 * controlAvailability narrow that to single fields, and fieldCaption, choiceEntries and fieldPage
 * adapt what the window shows. valueFits and fieldRuleViolation check a value before its field's
 * set lambda stores it.
 */
#include "model/ConfigFields.h"

#include "protocol/Commands.h"
#include "protocol/SettingsRecord.h"
#include "protocol/Version.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <string>

namespace ct {

namespace {

// Upper bound for number fields whose only limit is their 32-bit storage; valueFits compares
// values against it.
constexpr std::uint32_t U32Max = 0xFFFFFFFFu;

// Fills the parts every field shares and leaves get and set empty for the caller. The default
// range of 0 to 0 matters only for Number and Choice fields, because valueFits ignores minimum and
// maximum for the other kinds.
FieldDef def(std::string_view name, FieldArea area, FieldKind kind, const QString &caption, std::uint32_t minimum = 0,
             std::uint32_t maximum = 0, const QStringList &entries = {})
{
    FieldDef f;
    f.name = name;
    f.area = area;
    f.kind = kind;
    f.caption = caption;
    f.minimum = minimum;
    f.maximum = maximum;
    f.entries = entries;
    return f;
}

// Wraps the value as uint so the QVariant holds an unsigned number. toNumber reads it back through
// toULongLong and keeps the low 32 bits, so 0x100000001 comes back as 1.
QVariant number(std::uint32_t v) { return QVariant::fromValue<uint>(v); }
std::uint32_t toNumber(const QVariant &v) { return static_cast<std::uint32_t>(v.toULongLong()); }

// The accessor returns a reference so that one lambda serves both reading and writing. get
// const_casts the config only to call that accessor, and it only reads through the reference.
FieldDef flag(std::string_view name, FieldArea area, const QString &caption, std::function<bool &(TerminalConfig &)> at)
{
    FieldDef f = def(name, area, FieldKind::Flag, caption);
    f.get = [at](const TerminalConfig &c) { return QVariant(at(const_cast<TerminalConfig &>(c))); };
    f.set = [at](TerminalConfig &c, const QVariant &v) { at(c) = v.toBool(); };
    return f;
}

// T can be narrower than 32 bits, and set truncates without any range check: a uint8_t field given
// 300 stores 44. Callers must pass the value through valueFits first.
template <typename T>
FieldDef numberField(std::string_view name, FieldArea area, const QString &caption, std::uint32_t min,
                     std::uint32_t max, std::function<T &(TerminalConfig &)> at)
{
    FieldDef f = def(name, area, FieldKind::Number, caption, min, max);
    f.get = [at](const TerminalConfig &c) { return number(at(const_cast<TerminalConfig &>(c))); };
    f.set = [at](TerminalConfig &c, const QVariant &v) { at(c) = static_cast<T>(toNumber(v)); };
    return f;
}

// The stored value is the entry's index, cast to T. The maximum is the last index, so a list of
// three entries allows 0 to 2.
template <typename T>
FieldDef choice(std::string_view name, FieldArea area, const QString &caption, const QStringList &entries,
                std::function<T &(TerminalConfig &)> at)
{
    FieldDef f =
        def(name, area, FieldKind::Choice, caption, 0, static_cast<std::uint32_t>(entries.size() - 1), entries);
    f.get = [at](const TerminalConfig &c) { return QVariant(static_cast<int>(at(const_cast<TerminalConfig &>(c)))); };
    f.set = [at](TerminalConfig &c, const QVariant &v) { at(c) = static_cast<T>(v.toInt()); };
    return f;
}

// set stores any string. maxLength is enforced only by valueFits, and rule and textKind only by
// fieldRuleViolation.
FieldDef text(std::string_view name, FieldArea area, const QString &caption, int maxLength,
              std::function<QString &(TerminalConfig &)> at, TextRule rule = TextRule::None,
              TextKind kind = TextKind::Line)
{
    FieldDef f = def(name, area, FieldKind::Text, caption);
    f.maxLength = maxLength;
    f.rule = rule;
    f.textKind = kind;
    f.get = [at](const TerminalConfig &c) { return QVariant(at(const_cast<TerminalConfig &>(c))); };
    f.set = [at](TerminalConfig &c, const QVariant &v) { at(c) = v.toString(); };
    return f;
}

// A field that is a named parameter of the terminal, read by `command`.
FieldDef named(std::uint8_t command, FieldDef f)
{
    // Only fields read by their own command carry a parameter; every other field keeps the default
    // from def().
    f.parameter = command;
    return f;
}

// The settings word's fields, by their mask.
FieldDef settingsFlag(std::string_view name, const QString &caption, bool SettingsFields::*member)
{
    // Goes through a member pointer into settings.fields, so each flag of that record needs just
    // its name, caption and member.
    return flag(name, FieldArea::Settings, caption,
                [member](TerminalConfig &c) -> bool & { return c.settings.fields.*member; });
}

// Names of the fields the generated ones point into.
std::string_view keep(std::string name)
{
    // push_back on a deque never moves the elements already stored. A vector could reallocate and
    // move short strings held inline, which would leave earlier string_views dangling.
    static std::deque<std::string> names; // a deque: the views into it never move
    names.push_back(std::move(name));
    return names.back();
}

// choiceEntries removes the last entry for older GPRS and Pelmo firmware, so any new type has to
// go before it.
const QStringList D8Types = {QStringLiteral("None"), QStringLiteral("Siemens VDO"), QStringLiteral("Stoneridge"),
                             QStringLiteral("Intellic EFAS")};

// The order of the entries matters. fieldNames lists them in this order, and fieldCaption finds a
// debug field's bit from its distance to "debug.enable", so the debug switches must stay together
// and in bit order.
std::vector<FieldDef> buildTable()
{
    using A = FieldArea;
    std::vector<FieldDef> t;
    // --- Settings, in the order a read shows them ---
    t.push_back(
        numberField<std::uint32_t>("settings.uart.baud", A::Settings, QStringLiteral("Baud:"), 0, U32Max,
                                   [](TerminalConfig &c) -> std::uint32_t & { return c.settings.uartBaudrate; }));
    {
        // The choice index is the bit count minus 5: 8 data bits is index 3, and setting index 3
        // stores 8.
        FieldDef f = def("settings.uart.dataBits", A::Settings, FieldKind::Choice, QStringLiteral("Data:"), 0, 3,
                         {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
        f.get = [](const TerminalConfig &c) { return QVariant(c.settings.uart.dataBits - 5); };
        f.set = [](TerminalConfig &c, const QVariant &v) { c.settings.uart.dataBits = v.toInt() + 5; };
        t.push_back(f);
    }
    {
        FieldDef f = def("settings.uart.stopBits", A::Settings, FieldKind::Choice, QStringLiteral("Stop bits:"), 0, 1,
                         {QStringLiteral("1"), QStringLiteral("2")});
        // Index 1 means two stop bits; every other index stores one stop bit.
        f.get = [](const TerminalConfig &c) { return QVariant(c.settings.uart.twoStopBits ? 1 : 0); };
        f.set = [](TerminalConfig &c, const QVariant &v) { c.settings.uart.twoStopBits = v.toInt() == 1; };
        t.push_back(f);
    }
    {
        // Wire order: no parity, then the four kinds of bits 4-5.
        FieldDef f = def("settings.uart.parity", A::Settings, FieldKind::Choice, QStringLiteral("Parity:"), 0, 4,
                         {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                          QStringLiteral("Space")});
        // The index is cast straight to UartParity, so the entry order has to match that enum.
        f.get = [](const TerminalConfig &c) { return QVariant(static_cast<int>(c.settings.uart.parity)); };
        f.set = [](TerminalConfig &c, const QVariant &v) {
            c.settings.uart.parity = static_cast<UartParity>(v.toInt());
        };
        t.push_back(f);
    }
    // controlAvailability hides this field on every model, but it is still read and written with
    // the settings record.
    t.push_back(
        numberField<std::uint32_t>("settings.can1.baud", A::Settings, QStringLiteral("CAN A baudrate:"), 0, U32Max,
                                   [](TerminalConfig &c) -> std::uint32_t & { return c.settings.can1Baudrate; }));
    // Second CAN bus baudrate, with no range beyond 32 bits.
    t.push_back(numberField<std::uint32_t>(
        "settings.can2.baud", A::Settings, QStringLiteral("CAN C remote baudrate :"), 0, U32Max,
        [](TerminalConfig &c) -> std::uint32_t & { return c.settings.can2Baudrate; }));
    t.push_back(
        settingsFlag("settings.downloadButton", QStringLiteral("Download button"), &SettingsFields::downloadButton));
    t.push_back(
        settingsFlag("settings.frontDownload", QStringLiteral("Front download:"), &SettingsFields::frontDownload));
    t.push_back(settingsFlag("settings.remoteDownloadOverFront", QStringLiteral("Remote download over front connector"),
                             &SettingsFields::remoteDownloadOverFront));
    t.push_back(settingsFlag("settings.displayStartupText", QStringLiteral("Display startup text"),
                             &SettingsFields::displayStartupText));
    t.push_back(settingsFlag("settings.downloadDetailedSpeed", QStringLiteral("Download detailed speed"),
                             &SettingsFields::downloadDetailedSpeed));
    // The index is stored in an 8-bit field of the settings record.
    t.push_back(choice<std::uint8_t>(
        "settings.frontDownloadOption", A::Settings, QStringLiteral("Front download:"),
        {QStringLiteral("Allways :"), QStringLiteral("From last download"),
         QStringLiteral("From last download or at least :")},
        [](TerminalConfig &c) -> std::uint8_t & { return c.settings.fields.frontDownloadOption; }));
    // valueFits accepts only 1 to 511 days, even though the storage is 16 bits wide.
    t.push_back(numberField<std::uint16_t>(
        "settings.frontDownloadDays", A::Settings, QStringLiteral("day(s)"), 1, 511,
        [](TerminalConfig &c) -> std::uint16_t & { return c.settings.fields.frontDownloadDays; }));
    t.push_back(choice<std::uint8_t>("settings.d8Type", A::Settings, QStringLiteral("D8:"), D8Types,
                                     [](TerminalConfig &c) -> std::uint8_t & { return c.settings.fields.d8Type; }));
    t.push_back(choice<std::uint8_t>("settings.d8SendData", A::Settings, QStringLiteral("D8 send data:"),
                                     {QStringLiteral("Don't send any data"), QStringLiteral("Send driver card changed"),
                                      QStringLiteral("Send all event change")},
                                     [](TerminalConfig &c) -> std::uint8_t & { return c.settings.fields.d8SendData; }));
    t.push_back(settingsFlag("settings.roaming", QStringLiteral("Enable Roaming"), &SettingsFields::roaming));
    t.push_back(settingsFlag("settings.keepAlive", QStringLiteral("Send connection keep alive every:"),
                             &SettingsFields::keepAlive));
    // Minutes from 1 to 63, used by the keep-alive flag above.
    t.push_back(numberField<std::uint8_t>(
        "settings.keepAliveMinutes", A::Settings, QStringLiteral("minutes"), 1, 63,
        [](TerminalConfig &c) -> std::uint8_t & { return c.settings.fields.keepAliveMinutes; }));
    // fieldAvailability makes this field Absent when hasCanAddress is false, and whyNeverWritten
    // reports firmware whose settings write has no CAN address.
    t.push_back(numberField<std::uint8_t>("settings.canAddress", A::Settings, QStringLiteral("CAN Address :"), 1, 254,
                                          [](TerminalConfig &c) -> std::uint8_t & { return c.settings.canAddress; }));

    // --- Errors: one flag per error number ---
    for (int n = 1; n <= ErrorFlagCount; ++n) {
        // Produces "errors.error1" onward. controlAvailability and fieldCaption parse the number
        // back from the text after "errors.error", so this name pattern must not change.
        FieldDef f = def(keep("errors.error" + std::to_string(n)), A::Errors, FieldKind::Flag, errorCaption(n, false));
        f.get = [n](const TerminalConfig &c) { return QVariant(c.errors.flag(n)); };
        f.set = [n](TerminalConfig &c, const QVariant &v) { c.errors.setFlag(n, v.toBool()); };
        t.push_back(f);
    }
    {
        // Optional value: get gives an invalid QVariant when no error was reported, and set resets
        // the optional when given one. readOnly marks it as coming from the terminal.
        FieldDef f =
            def("errors.lastModemError", A::Errors, FieldKind::Number, QStringLiteral("Last CME Error :"), 0, 0xFFFF);
        f.readOnly = true;
        f.get = [](const TerminalConfig &c) {
            return c.errors.lastModemError ? number(*c.errors.lastModemError) : QVariant();
        };
        f.set = [](TerminalConfig &c, const QVariant &v) {
            if (v.isValid())
                c.errors.lastModemError = static_cast<std::uint16_t>(toNumber(v));
            else
                c.errors.lastModemError.reset();
        };
        t.push_back(f);
    }

    // --- Valid start ---
    auto vsFlag = [](std::string_view name, const QString &caption, bool ValidStartConfig::*member) {
        // Same pattern as settingsFlag, but for members of validStart.
        return flag(name, A::ValidStart, caption,
                    [member](TerminalConfig &c) -> bool & { return c.validStart.*member; });
    };
    t.push_back(vsFlag("validStart.enabled", QStringLiteral("Enable Valid Start"), &ValidStartConfig::validStart));
    t.push_back(vsFlag("validStart.soundAlert", QStringLiteral("Enable Sound Alert"), &ValidStartConfig::soundAlert));
    t.push_back(vsFlag("validStart.lightAlert", QStringLiteral("Enable Light Alert"), &ValidStartConfig::lightAlert));
    t.push_back(vsFlag("validStart.relayBeforeStartInput", QStringLiteral("Enable Relay before Start Input"),
                       &ValidStartConfig::relayBeforeStartInput));
    // The index is stored as an int; xin below works the same way with eleven entries.
    t.push_back(choice<int>("validStart.xout", A::ValidStart, QStringLiteral("XOUT:"),
                            {QStringLiteral("Not Used"), QStringLiteral("Driver Card Inserted"),
                             QStringLiteral("Driver Card Removed"), QStringLiteral("Connected"),
                             QStringLiteral("Not Connected"), QStringLiteral("Pulse When Driver Card Removed")},
                            [](TerminalConfig &c) -> int & { return c.validStart.xout; }));
    t.push_back(choice<int>("validStart.xin", A::ValidStart, QStringLiteral("XIN:"),
                            {QStringLiteral("Not Used"), QStringLiteral("Xout"), QStringLiteral("Not Xout"),
                             QStringLiteral("Alarm"), QStringLiteral("Not Alarm"), QStringLiteral("Indication"),
                             QStringLiteral("Not Indication"), QStringLiteral("Warning"), QStringLiteral("Not Warning"),
                             QStringLiteral("Start Output"), QStringLiteral("Not Start Output")},
                            [](TerminalConfig &c) -> int & { return c.validStart.xin; }));
    // The refresh rate has a lower bound of 10; the two periods after it only have the 32-bit
    // limit.
    t.push_back(
        numberField<std::uint32_t>("validStart.refreshRate", A::ValidStart, QStringLiteral("Refresh rate:"), 10, U32Max,
                                   [](TerminalConfig &c) -> std::uint32_t & { return c.validStart.refreshRate; }));
    t.push_back(
        numberField<std::uint32_t>("validStart.soundPeriod", A::ValidStart, QStringLiteral("Period:"), 0, U32Max,
                                   [](TerminalConfig &c) -> std::uint32_t & { return c.validStart.soundPeriod; }));
    t.push_back(
        numberField<std::uint32_t>("validStart.lightPeriod", A::ValidStart, QStringLiteral("Period:"), 0, U32Max,
                                   [](TerminalConfig &c) -> std::uint32_t & { return c.validStart.lightPeriod; }));

    // --- Debug switches ---
    const char *debugNames[DebugSwitchCount] = {"enable", "data",   "remoteDownload", "frontDownload",
                                                "can",    "simcom", "rs232",          "d8"};
    // One flag per bit of debug.word, named after debugNames in the same order, which must hold
    // DebugSwitchCount names.
    for (int bit = 0; bit < DebugSwitchCount; ++bit) {
        FieldDef f =
            def(keep(std::string("debug.") + debugNames[bit]), A::Debug, FieldKind::Flag, debugCaption(bit, 0));
        // Tests a single bit: for bit 3, ((word >> 3) & 1) != 0.
        f.get = [bit](const TerminalConfig &c) { return QVariant(((c.debug.word >> bit) & 1u) != 0); };
        f.set = [bit](TerminalConfig &c, const QVariant &v) {
            // For bit 4 the mask is 0x0010. Clearing ANDs with ~mask, which promotes to int, so
            // the result is cast back to 16 bits.
            const auto mask = static_cast<std::uint16_t>(1u << bit);
            c.debug.word = v.toBool() ? (c.debug.word | mask) : static_cast<std::uint16_t>(c.debug.word & ~mask);
        };
        t.push_back(f);
    }

    // --- Server and mobile data ---
    t.push_back(text(
        "server.address", A::Server, QStringLiteral("Address"), 52,
        [](TerminalConfig &c) -> QString & { return c.server.address; }, TextRule::ServerAddress, TextKind::HostName));
    // The port is kept as text of up to 6 characters. The Port rule limits it to 1 to 65535.
    t.push_back(text(
        "server.port", A::Server, QStringLiteral("Port"), 6, [](TerminalConfig &c) -> QString & { return c.server.port; },
        TextRule::Port));
    // Each mobile data field is read by its own command.
    t.push_back(named(CmdReadSimPin, text("mobileData.simPin", A::MobileData, QStringLiteral("PIN"), 12,
                                          [](TerminalConfig &c) -> QString & { return c.mobileData.simPin; })));
    t.push_back(named(CmdReadApnName,
                      text(
                          "mobileData.apnName", A::MobileData, QStringLiteral("APN"), 50,
                          [](TerminalConfig &c) -> QString & { return c.mobileData.apnName; }, TextRule::Apn)));
    // Username and password have no rule beyond their length and the terminal's character set.
    t.push_back(
        named(CmdReadApnUsername, text("mobileData.apnUsername", A::MobileData, QStringLiteral("Username"), 50,
                                       [](TerminalConfig &c) -> QString & { return c.mobileData.apnUsername; })));
    t.push_back(
        named(CmdReadApnPassword, text("mobileData.apnPassword", A::MobileData, QStringLiteral("Password"), 50,
                                       [](TerminalConfig &c) -> QString & { return c.mobileData.apnPassword; })));

    // --- The display's named parameters ---
    t.push_back(named(CmdReadPassword, text("display.password", A::Display, QStringLiteral("Password"), 16,
                                            [](TerminalConfig &c) -> QString & { return c.display.password; })));
    // All three user phones share one read command and differ only in their index k into
    // userPhones. They are named display.userPhone1 to 3.
    for (int k = 0; k < 3; ++k)
        t.push_back(named(
            CmdReadUserPhones,
            text(keep("display.userPhone" + std::to_string(k + 1)), A::Display, QStringLiteral("User%1").arg(k + 1), 16,
                 [k](TerminalConfig &c) -> QString & { return c.display.userPhones[static_cast<std::size_t>(k)]; },
                 TextRule::PhoneNumber)));
    // Same as the user phones above, for serverPhones.
    for (int k = 0; k < 3; ++k)
        t.push_back(named(CmdReadServerPhones,
                          text(
                              keep("display.serverPhone" + std::to_string(k + 1)), A::Display,
                              QStringLiteral("Server%1").arg(k + 1), 16,
                              [k](TerminalConfig &c) -> QString & {
                                  return c.display.serverPhones[static_cast<std::size_t>(k)];
                              },
                              TextRule::PhoneNumber)));
    // Stored as 32 bits, but valueFits accepts only 0 to 255.
    t.push_back(named(CmdReadP1,
                      numberField<std::uint32_t>("display.p1", A::Display, QStringLiteral("P1"), 0, 255,
                                                 [](TerminalConfig &c) -> std::uint32_t & { return c.display.p1; })));
    t.push_back(named(CmdReadP2,
                      numberField<std::uint32_t>("display.p2", A::Display, QStringLiteral("P2"), 0, 255,
                                                 [](TerminalConfig &c) -> std::uint32_t & { return c.display.p2; })));
    t.push_back(named(CmdReadP3,
                      numberField<std::uint32_t>("display.p3", A::Display, QStringLiteral("P3"), 0, 255,
                                                 [](TerminalConfig &c) -> std::uint32_t & { return c.display.p3; })));
    // Single measurement phone number, checked like the other phone numbers.
    t.push_back(named(CmdReadMeasurementPhone,
                      text(
                          "display.measurementPhone", A::Display, QStringLiteral("Number"), 16,
                          [](TerminalConfig &c) -> QString & { return c.display.measurementPhone; },
                          TextRule::PhoneNumber)));

    // --- Messages 1-10, then the priority message ---
    for (int slot = 1; slot <= MessageSlotCount; ++slot) {
        // The slot equal to PriorityMessageSlot is named "priority", and the others use their
        // number, so slot 3 gives "messages.3.enabled" and so on.
        const std::string prefix =
            "messages." + (slot == PriorityMessageSlot ? std::string("priority") : std::to_string(slot)) + ".";
        const QString subject =
            slot == PriorityMessageSlot ? QStringLiteral("Priority Message") : QStringLiteral("Message %1").arg(slot);
        // Each slot gets four fields in this order: enabled, from, to and text.
        t.push_back(flag(keep(prefix + "enabled"), A::Messages, subject + QStringLiteral(" Enable"),
                         [slot](TerminalConfig &c) -> bool & { return c.message(slot).enabled; }));
        t.push_back(numberField<std::uint32_t>(
            keep(prefix + "from"), A::Messages, subject + QStringLiteral(" From:"), 0, U32Max,
            [slot](TerminalConfig &c) -> std::uint32_t & { return c.message(slot).from; }));
        t.push_back(
            numberField<std::uint32_t>(keep(prefix + "to"), A::Messages, subject + QStringLiteral(" To:"), 0, U32Max,
                                       [slot](TerminalConfig &c) -> std::uint32_t & { return c.message(slot).to; }));
        // A multi-line text of up to 160 characters, converted with TextKind::MultiLine in
        // fieldRuleViolation.
        t.push_back(text(
            keep(prefix + "text"), A::Messages, subject, 160,
            [slot](TerminalConfig &c) -> QString & { return c.message(slot).text; }, TextRule::None,
            TextKind::MultiLine));
    }
    return t;
}

// Linear search through a short braced list of types.
bool oneOf(std::uint8_t type, std::initializer_list<std::uint8_t> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Area wording used inside the reasons that fieldAvailability and whyNeverWritten return.
QString areaName(FieldArea area)
{
    switch (area) {
    case FieldArea::Settings:
        return QStringLiteral("settings record");
    case FieldArea::Errors:
        return QStringLiteral("error flags");
    case FieldArea::ValidStart:
        return QStringLiteral("valid start");
    case FieldArea::Debug:
        return QStringLiteral("debug switches");
    case FieldArea::Server:
        return QStringLiteral("server settings");
    case FieldArea::MobileData:
        return QStringLiteral("mobile data");
    case FieldArea::Display:
        return QStringLiteral("display parameters");
    case FieldArea::Messages:
        return QStringLiteral("messages");
    }
    return QString();
}

// Error flags the model's window shows but does not let the operator set.
bool errorFixed(int n, std::uint8_t type, std::uint32_t version)
{
    // Each case lists the error numbers that are fixed. In the default case numbers 1 to 4 and 12
    // and up are fixed, which leaves 5 to 11 editable. Pelmo and Sornv2 leave 6 to 11. For GPRS
    // only error 17 is fixed, and only while the older captions apply.
    switch (type) {
    case TypeGPRS:
        return n == 17 && !newerErrorCaptions(type, version);
    case TypeRuvTemp:
        return n == 7 || n == 8 || n == 17;
    case TypeLTE:
        return false;
    case TypeVeyraDisplay:
        return n >= 12 && n <= 14;
    case TypePelmo:
    case TypeSornv2:
        return n <= 5 || n >= 12;
    default: // no profile: errors 5 to 11 only
        return n <= 4 || n >= 12;
    }
}

} // namespace

// A function-local static is built once on first call, and C++ makes that first initialisation
// thread-safe. The table never changes afterwards, so the pointers from findField and the keys
// held by FieldValues stay valid.
const std::vector<FieldDef> &configFields()
{
    static const std::vector<FieldDef> table = buildTable();
    return table;
}

// Linear search by exact name; returns null for an unknown name.
const FieldDef *findField(std::string_view name)
{
    for (const FieldDef &f : configFields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// Counts the table entries that belong to one area.
int fieldCount(FieldArea area)
{
    return static_cast<int>(std::count_if(configFields().begin(), configFields().end(),
                                          [area](const FieldDef &f) { return f.area == area; }));
}

// Names in table order. They are converted as Latin-1, which is enough for the ASCII names built
// above.
QStringList fieldNames()
{
    QStringList names;
    for (const FieldDef &f : configFields())
        names << QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
    return names;
}

// Before the switch, two types get false for every area. After that, Errors depends on version > 1
// and Debug on version >= 25, unless the type is one of the listed ones.
bool areaRead(FieldArea area, std::uint8_t type, std::uint32_t version)
{
    // The read-all stops after the serial for the bootloader and the
    // RuvtechGPRS.
    if (type == TypeBootloader || type == TypeRuvtechGPRS)
        return false;
    // Most areas depend only on the type. Errors and Debug also depend on the firmware version.
    switch (area) {
    case FieldArea::Server:
        return true;
    case FieldArea::Settings:
        return oneOf(type, {TypeGPRS, TypePelmo, TypeVeyraDisplay, TypeLTE, TypeRuvTemp});
    case FieldArea::MobileData:
        return oneOf(type, {TypeGPRS, TypeVeyraDisplay, TypeLTE, TypeRuvTemp});
    case FieldArea::ValidStart:
        return type == TypePelmo;
    case FieldArea::Display:
    case FieldArea::Messages:
        return type == TypeVeyraDisplay;
    case FieldArea::Errors:
        return version > 1 || oneOf(type, {TypeLTE, TypeRuvTemp, TypeSornv2});
    case FieldArea::Debug:
        return version >= 25 || oneOf(type, {TypeLTE, TypeRuvTemp, TypeSornv2});
    }
    return false;
}

// This matches areaRead except for Errors and Debug. For those, Sornv2 is missing from the type
// lists, so below the version thresholds it reads them but never writes them. Server is written on
// every type, including the two that areaRead rejects.
bool areaWritten(FieldArea area, std::uint8_t type, std::uint32_t version)
{
    switch (area) {
    case FieldArea::Server:
        return true; // the write-all has no early stop
    case FieldArea::Settings:
    case FieldArea::MobileData:
    case FieldArea::ValidStart:
    case FieldArea::Display:
    case FieldArea::Messages:
        return areaRead(area, type, version);
    case FieldArea::Errors:
        return version > 1 || oneOf(type, {TypeLTE, TypeRuvTemp});
    case FieldArea::Debug:
        return version >= 25 || oneOf(type, {TypeLTE, TypeRuvTemp});
    }
    return false;
}

// Checks in this order: is the area read at all, then the window's own availability, then the CAN
// address. For example, an LTE unit at firmware 12 keeps its CAN address, because hasCanAddress is
// true for LTE.
FieldAvailability fieldAvailability(const FieldDef &field, std::uint8_t type, std::uint32_t version)
{
    using S = FieldAvailability;
    if (!areaRead(field.area, type, version))
        return {S::Absent, QStringLiteral("this model and firmware have no %1").arg(areaName(field.area))};
    // A control the window hides says so first, whatever the firmware.
    const FieldAvailability control = controlAvailability(field, type, version);
    // A hidden control keeps its Hidden reason. So the display's CAN address reports the missing
    // Settings page, not the firmware version.
    if (control.state != S::Hidden && field.name == "settings.canAddress" && !hasCanAddress(type, version))
        return {S::Absent, QStringLiteral("firmware before 30 has no CAN address")};
    return control;
}

// The first matching check decides, and a field that matches none gets a default-constructed
// FieldAvailability. The version and area checks made by fieldAvailability are not repeated here.
FieldAvailability controlAvailability(const FieldDef &field, std::uint8_t type, std::uint32_t version)
{
    using S = FieldAvailability;
    const std::string_view n = field.name;
    if (field.area == FieldArea::Settings) {
        // Roaming and the keep-alive sit on the GPRS page; the rest of the
        // record on the Settings page, which the display does not have.
        const bool onGprsPage = n == "settings.roaming" || n == "settings.keepAlive" || n == "settings.keepAliveMinutes";
        if (type == TypeVeyraDisplay && !onGprsPage)
            return {S::Hidden, QStringLiteral("the display's window has no Settings page")};
        if (onGprsPage && !oneOf(type, {TypeGPRS, TypeVeyraDisplay, TypeLTE, TypeRuvTemp}))
            return {S::Hidden, QStringLiteral("this model's window has no GPRS page")};
        if (n == "settings.can1.baud")
            return {S::Hidden, QStringLiteral("the terminal sets the first CAN bus itself")};
        // On GPRS and LTE units the UART settings and the startup text cannot be changed.
        const bool remoteUnit = type == TypeGPRS || type == TypeLTE;
        if (remoteUnit && (n.starts_with("settings.uart.") || n == "settings.displayStartupText"))
            return {S::Fixed, QStringLiteral("not changed on this model")};
        if (n == "settings.remoteDownloadOverFront" && version < 20)
            return {S::Fixed, QStringLiteral("firmware before 20 has no remote download over the front connector")};
    }
    if (field.area == FieldArea::Errors) {
        if (n == "errors.lastModemError")
            return oneOf(type, {TypeGPRS, TypeVeyraDisplay, TypeLTE, TypeRuvTemp})
                       ? S{S::Fixed, QStringLiteral("reported by the terminal")}
                       : S{S::Hidden, QStringLiteral("only models with a modem report it")};
        // Reads the error number from the name, so "errors.error12" gives 12. lastModemError is
        // handled above because its suffix is not a number.
        const int number = std::stoi(std::string(n.substr(std::string_view("errors.error").size())));
        // The cast lets oneOf compare the error number with its byte-sized list.
        if (type == TypeVeyraDisplay && oneOf(static_cast<std::uint8_t>(number), {5, 7, 8, 9, 10, 16, 17}))
            return {S::Hidden, QStringLiteral("the display does not report it")};
        if (errorFixed(number, type, version))
            return {S::Fixed, QStringLiteral("not changed on this model")};
    }
    // Applies to every model: version 25 is still Fixed, and 26 is the first that allows editing.
    if (n == "validStart.relayBeforeStartInput" && version <= 25)
        return {S::Fixed, QStringLiteral("firmware 25 and before have no relay before the start input")};
    return {};
}

// Returns an empty string when the field is written. Otherwise it gives the reason, checking the
// area first and then the CAN address.
QString whyNeverWritten(const FieldDef &field, std::uint8_t type, std::uint32_t version)
{
    if (!areaWritten(field.area, type, version))
        return QStringLiteral("this model and firmware read their %1 but never write them").arg(areaName(field.area));
    if (field.name == "settings.canAddress" && !settingsCarryCanAddress(version))
        return QStringLiteral("firmware before 30 takes no CAN address in its settings write");
    return QString();
}

// The window page that holds the control. Display fields use the display's own Settings page,
// which is a different page from the settings record's.
QString fieldPage(const FieldDef &field)
{
    const std::string_view n = field.name;
    switch (field.area) {
    case FieldArea::Settings:
        return n == "settings.roaming" || n == "settings.keepAlive" || n == "settings.keepAliveMinutes"
                   ? QStringLiteral("GPRS")
                   : QStringLiteral("Settings");
    case FieldArea::Errors:
        return QStringLiteral("Errors");
    case FieldArea::ValidStart:
        return QStringLiteral("Valid Start");
    case FieldArea::Debug:
        return QStringLiteral("Debug");
    case FieldArea::Server:
        return QStringLiteral("Server | Serial");
    case FieldArea::MobileData:
        return QStringLiteral("GPRS");
    case FieldArea::Display:
        return QStringLiteral("Settings"); // the display's own
    case FieldArea::Messages:
        return QStringLiteral("Messages");
    }
    return QString();
}

// Error and debug captions are looked up again for the model instead of using the stored ones. The
// trims and the chop drop one trailing colon and the spaces around it, so "CAN C remote baudrate
// :" becomes "CAN C remote baudrate".
QString fieldCaption(const FieldDef &field, std::uint8_t type, std::uint32_t version)
{
    QString caption = field.caption;
    if (field.area == FieldArea::Errors && field.name.starts_with("errors.error"))
        caption = errorCaption(std::stoi(std::string(field.name.substr(std::string_view("errors.error").size()))),
                               newerErrorCaptions(type, version));
    else if (field.area == FieldArea::Debug)
        caption = debugCaption(static_cast<int>(&field - findField("debug.enable")), type);
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

// Returns false for an unknown name. Only controlAvailability is consulted, so an area the model
// never reads can still count as editable here.
bool fieldEditable(std::string_view name, std::uint8_t type, std::uint32_t version)
{
    const FieldDef *field = findField(name);
    return field && controlAvailability(*field, type, version).state == FieldAvailability::Editable;
}

// LTE units have the CAN address at any version; every other type needs version 30 or later.
bool hasCanAddress(std::uint8_t type, std::uint32_t version) { return version >= 30 || type == TypeLTE; }

// True only for GPRS and Pelmo firmware before 8. choiceEntries then drops the last D8 type for
// them.
bool lacksIntellicEfas(std::uint8_t type, std::uint32_t version)
{
    return (type == TypeGPRS || type == TypePelmo) && version < 8;
}

// Returns a copy of the field's entries, so trimming it never changes the table. valueFits still
// checks against the full list.
QStringList choiceEntries(const FieldDef &field, std::uint8_t type, std::uint32_t version)
{
    QStringList entries = field.entries;
    if (field.name == "settings.d8Type" && lacksIntellicEfas(type, version))
        entries.removeLast();
    return entries;
}

// GPRS switches to the newer captions from version 30. RuvTemp and LTE always use them.
bool newerErrorCaptions(std::uint8_t type, std::uint32_t version)
{
    return (type == TypeGPRS && version > 29) || type == TypeRuvTemp || type == TypeLTE;
}

// number must be between 1 and ErrorFlagCount, because it indexes captions[number - 1]. The newer
// captions swap the texts of errors 5 and 17 and keep the rest.
QString errorCaption(int number, bool newer)
{
    static const char *const captions[ErrorFlagCount] = {"1 - Simcom Error",
                                                         "2 - Sim Card Error",
                                                         "3 - PIN Error",
                                                         "4 - PUK Error",
                                                         "5 - BT Dongle not found",
                                                         "6 - External Flash Error",
                                                         "7 - CAN Error",
                                                         "8 - Remote Download Error",
                                                         "9 - RDU not in database",
                                                         "10 - Wrong Server Error",
                                                         "11 - Time not set",
                                                         "12 - Can't Connect to Server",
                                                         "13 - Can't connect in roaming",
                                                         "14 - APN Error",
                                                         "15 - SIM Registration denied",
                                                         "16 - BlueTooth FW missing",
                                                         "17 - Low or no mobile signal"};
    if (newer && number == 5)
        return QStringLiteral("5 - Low or no mobile signal");
    if (newer && number == 17)
        return QStringLiteral("17 - BT Dongle not found");
    return QString::fromLatin1(captions[number - 1]);
}

// bit indexes the table directly, so it must be below DebugSwitchCount. RuvTemp gets a different
// caption for bit 7.
QString debugCaption(int bit, std::uint8_t type)
{
    static const char *const captions[DebugSwitchCount] = {
        "Enable debug", "Data debug",   "Remote download debug", "Front download debug",
        "CAN debug",    "Simcom debug", "RS232 debug",           "D8 debug"};
    if (bit == 7 && type == TypeRuvTemp)
        return QStringLiteral("Serial Input debug");
    return QString::fromLatin1(captions[bit]);
}

// why may be null, and it is written only when the value is refused. Numbers are compared as
// 64-bit values, so 300 for keepAliveMinutes fails against its maximum of 63. Choices are checked
// against the full entry list.
bool valueFits(const FieldDef &field, const QVariant &value, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    switch (field.kind) {
    case FieldKind::Flag:
        if (!value.canConvert<bool>())
            return refuse(QStringLiteral("not on or off"));
        return true;
    case FieldKind::Number: {
        bool ok = false;
        // Converts to 64 bits first, so values above the 32-bit range are refused by the
        // comparison and never truncated.
        const qulonglong v = value.toULongLong(&ok);
        if (!ok || v < field.minimum || v > field.maximum)
            return refuse(QStringLiteral("not a whole number from %1 to %2").arg(field.minimum).arg(field.maximum));
        return true;
    }
    case FieldKind::Choice: {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < 0 || v >= field.entries.size())
            return refuse(QStringLiteral("not one of its %1 entries").arg(field.entries.size()));
        return true;
    }
    case FieldKind::Text:
        // The length counts the QString's UTF-16 units.
        if (value.toString().size() > field.maxLength)
            return refuse(QStringLiteral("longer than %1 characters").arg(field.maxLength));
        return true;
    }
    return true;
}

namespace {

// Letters, digits and inner hyphens, 1 to 63 of them.
bool hostLabel(const QString &label)
{
    // The first and last characters must be letters or digits, with up to 61 letters, digits or
    // hyphens between them, which gives a label of 1 to 63 characters.
    static const QRegularExpression ldh(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return ldh.match(label).hasMatch();
}

QString serverAddressViolation(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("the server address is empty");
    const QString why = QStringLiteral("\"%1\" is neither a host name, an IPv4 address like 10.0.0.1 nor an IPv6 "
                                       "address")
                            .arg(text);
    QHostAddress address;
    if (text.contains(QLatin1Char(':')))
        return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol
                       && address.scopeId().isEmpty()
                   ? QString()
                   : why;
    // Anything that does not match this pattern is checked as a host name below.
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (dottedQuad.match(text).hasMatch())
        return address.setAddress(text) ? QString() : why;
    // A host name, in the form that goes on the wire. Its last label is
    // never a number: "4041" or "10.0.0" is a mistyped address.
    const QString ace = QString::fromLatin1(QUrl::toAce(text));
    // toAce returns an empty result when the name cannot be converted; the 253 limit applies to
    // the converted form.
    if (ace.isEmpty() || ace.size() > 253)
        return why;
    const QStringList labels = ace.split(QLatin1Char('.'));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Every label must pass hostLabel, and the last one must not be all digits. So "10.0.0" and
    // "4041" are refused.
    if (!std::all_of(labels.begin(), labels.end(), hostLabel) || digits.match(labels.last()).hasMatch())
        return why;
    return QString();
}

} // namespace

// Non-text fields go through valueFits. Text fields first need every character to fit the
// terminal's character set, and then must pass their rule. Returns an empty string when the value
// is accepted.
QString fieldRuleViolation(const FieldDef &field, const QVariant &value)
{
    if (field.kind != FieldKind::Text) {
        QString why;
        return valueFits(field, value, &why) ? QString() : why;
    }
    const QString text = value.toString();
    if (const TerminalText wire = toTerminalText(text, field.textKind); !wire.ok)
        return refusedCharacter(wire.refused);
    switch (field.rule) {
    case TextRule::None:
        return QString();
    case TextRule::Port: {
        static const QRegularExpression port(QStringLiteral("^[0-9]{1,5}$"));
        // toUInt gives 0 on failure, but the pattern has already required digits. "0" and "70000"
        // both fit the pattern and are refused by the range.
        const uint number = text.toUInt();
        return port.match(text).hasMatch() && number >= 1 && number <= 65535
                   ? QString()
                   : QStringLiteral("a port is a number from 1 to 65535, not \"%1\"").arg(text);
    }
    case TextRule::ServerAddress:
        return serverAddressViolation(text);
    case TextRule::PhoneNumber: {
        static const QRegularExpression phone(QStringLiteral("^\\+?[0-9]+$"));
        // An empty number is accepted. Otherwise the text must be digits with an optional leading
        // "+".
        return text.isEmpty() || phone.match(text).hasMatch()
                   ? QString()
                   : QStringLiteral("a phone number is digits with an optional + in front, not \"%1\"").arg(text);
    }
    case TextRule::Apn: {
        // An empty APN is accepted. Otherwise it needs one or more labels joined by single dots,
        // with no empty label.
        static const QRegularExpression apn(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
        return text.isEmpty() || apn.match(text).hasMatch()
                   ? QString()
                   : QStringLiteral("an APN is letters, digits, \"-\" and \"_\" in labels joined by dots, not \"%1\"")
                         .arg(text);
    }
    }
    return QString();
}

// True as soon as any stored value belongs to a field of this area.
bool FieldValues::hasArea(FieldArea area) const
{
    return std::any_of(values_.begin(), values_.end(), [area](const auto &v) { return v.first->area == area; });
}

// Values are keyed by the FieldDef's address, so field must be the table's own entry and not a
// copy. A field with no stored value gives an invalid QVariant.
QVariant FieldValues::value(const FieldDef &field) const
{
    const auto it = values_.find(&field);
    return it == values_.end() ? QVariant() : it->second;
}

} // namespace ct
