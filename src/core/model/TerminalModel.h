#pragma once

#include "model/ConfigFields.h"
#include "model/StatusSink.h"
#include "model/TerminalConfig.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ct {

class AppSettings;
class Exchange;

// One step of the terminal operations, as a view sees it.
enum class Block {
    Serial,
    Settings,
    Server,
    MobileData, // the four texts of the mobile-data write
    SimPin,
    ApnName,
    ApnUsername,
    ApnPassword,
    Errors,
    ValidStart,
    Debug,
    Password,
    UserPhones,
    ServerPhones,
    Parameters, // P1 and P2 written together
    P1,
    P2,
    Measurement, // P3 and the measurement phone written together
    P3,
    MeasurementPhone,
    Message,
};

// A front end that shows the configuration and lets the operator edit it.
// Without one the operations work on the model alone (a command line, a
// test).
class ConfigView {
public:
    virtual ~ConfigView() = default;
    // Before a write: what the operator edited goes into the model. False
    // when it cannot be (the view has added the line saying why): the write
    // is skipped. `slot`: the message slot for Block::Message.
    virtual bool commit(Block block, int slot) { return (void)block, (void)slot, true; }
    // After a read: the first `applied` fields of the block (in the order
    // configFields() lists them) now hold what the terminal sent; the read's
    // status line follows. After a change() the model made itself: every
    // field of the block.
    virtual void show(Block block, int slot, int applied) { (void)block, (void)slot, (void)applied; }
    // Before a read: what the view shows where the read may leave the
    // model's value as it is (a selection the terminal's lists lack).
    virtual void beforeRead(Block block, int slot) { (void)block, (void)slot; }
    // The serial number step of "Write all settings"; true when the view
    // wrote the serial itself (the factory's numbering does).
    virtual bool writeSerialStep() { return false; }
};

// Who the attached terminal is, from its last version and serial reads.
struct TerminalIdentity {
    std::uint32_t version = 0;
    std::uint8_t type = 0; // 0: bootloader or failed version read
    std::string description;
    QString serial; // as last read
};

// The configuration of one terminal and every operation on it: each read
// and write of an area, and the read-all and write-all sequences, over the
// exchange of the attached terminal. Every operation reports one status
// line per step to the sink; none stops a sequence.
class TerminalModel {
public:
    TerminalModel(Exchange &exchange, StatusSink &status);

    TerminalIdentity identity;
    TerminalConfig config;
    OfferedEntries offered;
    // What the terminal sent, field by field, in the reads since its
    // version was read: what a file keeps and a read-back is held to. A
    // field a reply did not carry (the CAN address of a 20-byte settings
    // reply) or whose read failed is not here.
    FieldValues readings;
    // Texts known to be exactly what a terminal sent (a file's, kept as
    // read): like the terminal's own, they go back byte for byte without
    // the character check.
    FieldValues textsAsRead;
    // The steps of the last readAreas() or writeAreas() that failed, by
    // their status-line subject ("Server Settings").
    QStringList failedSteps;
    // Fields a loaded configuration changed that neither a write that went
    // through nor a read has settled since: they wait to be written.
    std::set<const FieldDef *> unwritten;

    // Why `text` cannot go to the terminal as `field`: against the field's
    // rule (fieldRuleViolation()), unless it is exactly what a terminal sent,
    // which goes back as it came. Empty when it can. A write refuses such a
    // text with "<caption> not written: <why>." and sends nothing of itself.
    QString refusal(const FieldDef &field, const QString &text) const;

    void setView(ConfigView *view) { view_ = view; }
    ConfigView *view() const { return view_; }
    StatusSink &status() { return *status_; }
    // Sends the status lines to `sink` from now on and returns where they
    // went before: a workflow that keeps a record of its own lines passes
    // them on from there (StatusTee), and puts the old sink back when done.
    StatusSink &useStatus(StatusSink &sink) { return *std::exchange(status_, &sink); }
    // The computer's clock for the clock write, seconds since 1970; tests
    // may replace it.
    std::function<std::int64_t()> now;
    // The terminal's clock as last read: its count of seconds since 1970.
    std::optional<std::uint32_t> deviceClock;
    // What the write-all sends as the valid-start unit's serial number when
    // no view takes that step over.
    QString serialForWriteAll;

    // "Restore Default Settings": the factory values, nothing sent.
    void restoreDefaults(const AppSettings &settings);
    // Nothing known of any terminal: the next unit of a batch starts from
    // here, so that no list one unit trimmed and no value it sent reaches
    // the next.
    void startAfresh();
    // Whether the attached terminal has a CAN address to show and write:
    // its model and firmware say so, and its settings reply, once one
    // came, carried it.
    bool hasCanAddress() const;
    // The lists the attached model offers for the rest of the run (its
    // firmware may lack "Intellic EFAS").
    void fitListsToTerminal();

    // Identity and clock.
    bool readVersion();
    bool readClock();
    bool writeClock();
    bool readSerial();
    bool writeSerial(const QString &serial);

    // The areas. A read shows what it got even when a later field stops it.
    bool readSettings();
    bool writeSettings();
    bool readServer();
    bool writeServer();
    bool readMobileData();
    bool writeMobileData();
    bool readErrors();
    bool writeErrors();
    bool readValidStart();
    bool writeValidStart();
    bool readDebug();
    bool writeDebug();
    bool readPassword();
    bool writePassword();
    bool readUserPhones();
    bool writeUserPhones();
    bool readServerPhones();
    bool writeServerPhones();
    bool readParameters();
    bool writeParameters();
    bool readMeasurement();
    bool writeMeasurement();
    bool readMessage(int slot);
    bool writeMessage(int slot);
    bool readAllMessages();
    bool writeAllMessages();

    // Everything the attached model has: the version first (it decides the
    // rest), then the clock, the serial and every area, in a fixed order.
    // True when the version and every area were read.
    bool readAll();
    // "Write all settings": the clock, then every area the model has. True
    // when every step succeeded.
    bool writeAll();

    // A change the model makes itself rather than the operator (a factory
    // step sets the Xin function): what the operator edited in the view
    // goes into the model first, `change` is made, and the view shows the
    // block as it is now. False, with nothing changed, when the view's edits
    // cannot be taken (the view has said why).
    bool change(Block block, const std::function<void(TerminalConfig &)> &change);

    // Only the areas given that the attached model has, in the order and
    // grouping of the read-all and write-all, without the version, clock or
    // serial steps. True when every step succeeded.
    bool readAreas(const std::set<FieldArea> &areas);
    bool writeAreas(const std::set<FieldArea> &areas);

private:
    // Runs the steps of a sequence in order, telling the sink how far it
    // got; true when every step succeeded.
    bool runSteps(const std::vector<std::function<bool()>> &steps, int doneBefore);
    bool runAreas(const std::set<FieldArea> &areas, bool write);
    void add(const QString &line) { status_->addStatus(line); }
    void add(const std::string &bytes);
    bool commit(Block block, int slot = 0) { return !view_ || view_->commit(block, slot); }
    // After a read: records what the terminal sent and tells the view.
    void show(Block block, int applied, int slot = 0);
    // A write of the block went through: its fields wait no longer.
    void settled(Block block, int slot = 0);
    // Whether the field's value is refused (refusal()), with its line added.
    bool refuses(const FieldDef &field);
    // Whether a text a write-all would send is refused (the lines added).
    bool writeAllRefusesTexts(std::uint8_t type);

    // Named parameters: one exchange and one status line built from `label`.
    bool readText(std::uint8_t command, Block block, QString &into, const QString &label);
    bool writeText(std::uint8_t command, const std::string &bytes, const QString &label);
    bool readTexts(std::uint8_t command, Block block, std::array<QString, 3> &into, const QString &label);
    bool writeTexts(std::uint8_t command, const std::vector<std::string> &bytes, const QString &label);
    bool readNumber(std::uint8_t command, Block block, std::uint32_t &into, std::string_view field,
                    const QString &label);
    bool writeNumber(std::uint8_t command, std::uint32_t value, const QString &label);
    bool finishWrite(const QString &label);
    // Puts a settings reply into the model; how many fields it applied.
    int applySettingsReply(const SettingsPayload &p);
    // A read of `block` starts: what the terminal sent for it before no
    // longer counts.
    void beginRead(Block block, int slot = 0);
    // Whether a text is exactly what a terminal sent for the field.
    bool asSent(const FieldDef &field, const QString &text) const;
    // The bytes of a field's text for the terminal.
    TerminalText wireText(const FieldDef &field, const QString &text) const;
    // The bytes of the named fields' texts, or nullopt after the refusal
    // line of the first that cannot be sent.
    std::optional<std::vector<std::string>> wireTexts(std::initializer_list<std::string_view> fields);

    Exchange &x_;
    StatusSink *status_;
    ConfigView *view_ = nullptr;
    // The last settings reply had no CAN address: the write leaves it out
    // rather than send a value the terminal never reported.
    bool settingsWithoutCanAddress_ = false;
};

// Status line of a message slot: "Message 3", "Priority Message".
QString messageSubject(int slot);
// The field of a message slot's text: "messages.3.text", "messages.priority.text".
std::string messageTextField(int slot);
// The fields a step shows (ConfigView::show), in the order configFields()
// lists them.
std::vector<const FieldDef *> blockFields(Block block, int slot);

} // namespace ct
