#pragma once

#include "model/TerminalConfig.h"
#include "terminal/TerminalText.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace ct {

// One description per configuration field: its stable name (what files and
// the command line call it), its kind, its range or list entries, the
// caption of its control, and on which terminals it exists. Views, files
// and tests read the same table.

enum class FieldKind {
    Flag,   // on or off
    Number, // unsigned, within [minimum, maximum]
    Choice, // an index into `entries` (wire order)
    Text,   // at most maxLength characters as typed
};

// The operation that reads and writes a field.
enum class FieldArea { Settings, Errors, ValidStart, Debug, Server, MobileData, Display, Messages };

// What a text field holds beyond the characters the terminal takes. One
// rule per kind of field, the same for the window, files and the command
// line.
enum class TextRule {
    None,
    Port,          // 1-65535, digits only; never empty
    ServerAddress, // a host name (IDNA), a dotted-quad IPv4 or an IPv6 address; never empty
    PhoneNumber,   // an optional "+" and digits; empty: an unused slot
    Apn,           // dot-separated labels of letters, digits, "-" and "_"; empty: the network's own
};

struct FieldDef {
    std::string_view name; // e.g. "settings.uart.baud"
    FieldArea area = FieldArea::Settings;
    FieldKind kind = FieldKind::Flag;
    QString caption; // of its control as the window first shows it
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    QStringList entries;   // Choice: in wire order (index = value)
    int maxLength = 0;     // Text: typing limit of its field
    TextKind textKind = TextKind::Line; // Text: how it goes to the terminal
    TextRule rule = TextRule::None;     // Text: what it must hold
    bool readOnly = false; // read from the terminal, never written
    // A named parameter's read command (its write is the next byte); 0 for
    // the fields of the records. The command catalogue says which of them
    // hold a PIN or password.
    std::uint8_t parameter = 0;
    // The value in a configuration: bool for flags, unsigned for numbers and
    // choices (-1 as int for a choice with nothing selected), QString for texts.
    std::function<QVariant(const TerminalConfig &)> get;
    std::function<void(TerminalConfig &, const QVariant &)> set;
};

// Every field, area by area in the order the sequences read them.
const std::vector<FieldDef> &configFields();
const FieldDef *findField(std::string_view name);
// How many fields an area has: what a whole read of it applies.
int fieldCount(FieldArea area);
// The names of configFields(), in order.
QStringList fieldNames();

// Whether a terminal of this model and firmware has a field.
struct FieldAvailability {
    enum State {
        Editable, // read and written
        Fixed,    // read and written, but the model's window does not let the operator change it
        Hidden,   // read and written, not shown for this model
        Absent,   // the terminal does not carry it
    };
    State state = Editable;
    QString reason; // why, when not Editable
};
FieldAvailability fieldAvailability(const FieldDef &field, std::uint8_t type, std::uint32_t version);
// Why a field the model shows still never goes to the terminal in the
// write of its area (read but never written; the CAN address before
// firmware 30); empty when it does.
QString whyNeverWritten(const FieldDef &field, std::uint8_t type, std::uint32_t version);

// Where the window shows a field: the caption of its page ("Settings",
// "GPRS", "Server | Serial", ...) and of its control as this model and
// firmware label it, without a trailing colon.
QString fieldPage(const FieldDef &field);
QString fieldCaption(const FieldDef &field, std::uint8_t type, std::uint32_t version);

// How the model's window shows the field's control, whether or not the
// terminal carries the field: Editable, Fixed or Hidden. The window's
// profiles set the controls by it.
FieldAvailability controlAvailability(const FieldDef &field, std::uint8_t type, std::uint32_t version);
// Whether the model's window lets the operator change the field `name`.
bool fieldEditable(std::string_view name, std::uint8_t type, std::uint32_t version);

// Whether the model's sequences carry an area at all.
bool areaRead(FieldArea area, std::uint8_t type, std::uint32_t version);
bool areaWritten(FieldArea area, std::uint8_t type, std::uint32_t version);

// List entries as the model offers them: "Intellic EFAS" from firmware 8
// on the two models that check; other lists whole.
QStringList choiceEntries(const FieldDef &field, std::uint8_t type, std::uint32_t version);
// The CAN address is set from firmware 30 on, and on the 4G unit whatever
// its firmware (the settings write carries it from firmware 30 only).
bool hasCanAddress(std::uint8_t type, std::uint32_t version);
// Models whose firmware before 8 has no "Intellic EFAS" (the last D8 entry).
bool lacksIntellicEfas(std::uint8_t type, std::uint32_t version);

// Errors 5 and 17 exchanged their meanings between firmware generations:
// the flags keep their bits, only the captions follow the firmware. The
// newer captions for the GPRS unit from firmware 30 and always for the
// temperature logger and the 4G unit.
bool newerErrorCaptions(std::uint8_t type, std::uint32_t version);
QString errorCaption(int number, bool newer);
// Caption of debug switch `bit` (the temperature logger's last switch is
// its serial input's).
QString debugCaption(int bit, std::uint8_t type);

// A field's value within its kind's rules (range, list entries, length);
// false with the reason otherwise.
bool valueFits(const FieldDef &field, const QVariant &value, QString *why = nullptr);

// Why a value typed or edited by a person cannot go to the terminal as
// this field: out of its range or list, a character the terminal cannot
// store, or against the field's TextRule ("a port is a number from 1 to
// 65535"); empty when it can. Written to follow "<label> not written: ".
// Values a terminal sent are kept as they came even when this objects.
QString fieldRuleViolation(const FieldDef &field, const QVariant &value);

// Values by field: what a terminal sent in its reads, or the texts known
// to be exactly what a terminal sent.
class FieldValues {
public:
    void set(const FieldDef &field, const QVariant &value) { values_[&field] = value; }
    void remove(const FieldDef &field) { values_.erase(&field); }
    void clear() { values_.clear(); }
    bool has(const FieldDef &field) const { return values_.count(&field) != 0; }
    // Whether any field of the area is here: the area was read.
    bool hasArea(FieldArea area) const;
    QVariant value(const FieldDef &field) const;
    bool empty() const { return values_.empty(); }

private:
    std::map<const FieldDef *, QVariant> values_;
};

} // namespace ct
