#pragma once

#include "production/IccidLookup.h"
#include "production/Label.h"
#include "production/SerialAllocator.h"
#include "production/StationCheck.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ct {

class AppSettings;
class OperationClock;
class TerminalModel;
struct TerminalConfig;
struct WorkflowParts;

// The factory's steps. "GPRS": a unit that came with its serial (GPRS, 4G)
// gets its SIM card checked, a label and a fresh file system. "Tarvo 1":
// a valid-start unit is numbered and readied for its production test.
// "Tarvo 2": the tested unit is readied for the customer, labelled and
// formatted.
enum class StepKind { Gprs, Tarvo1, Tarvo2 };
// "GPRS", "Tarvo 1", "Tarvo 2".
QString stepName(StepKind kind);

// What the operator chose (the Production page's check boxes, which all
// start ticked).
struct StepChoices {
    bool checkIccid = true;       // "Check ICCID online" ("GPRS")
    bool printLabel = true;       // "Print serial number" ("GPRS", "Tarvo 2")
    bool format = true;           // "Format File System" ("GPRS", "Tarvo 2")
    bool xinToXout = true;        // "Set Xin to Xout automatically" ("Tarvo 1")
    bool relayBeforeStart = true; // "Check Enable relay before start" ("Tarvo 1")
    bool xinNotUsed = true;       // "Set Xin to Not selected" ("Tarvo 2")
    bool writeLists = true;       // "Write Serial Numbers to file"
};

// What the lookup of a unit's SIM card found.
enum class SimVerdict {
    NotLookedUp, // no lookup made
    Customer,    // an ICCID that is not one of the factory's own SIM cards: recorded and printed
    Factory,     // one of the factory's own cards ("SIM numbers.txt"): not recorded, the label says "No SIM card"
    NoAnswer,    // no usable answer
};

// The SIM field: a label printed by a later step (on "Tarvo 2") still reads
// it, and the operator may edit its text.
struct SimCard {
    QString text;
    SimVerdict verdict = SimVerdict::NotLookedUp;
    friend bool operator==(const SimCard &, const SimCard &) = default;
};

// What a step starts from.
struct StepInputs {
    QString serial;          // the serial field as it stands (the operator may have typed in it)
    SimCard sim;             // the SIM field as it stands
    bool unattended = false; // run on attach, not by the operator: the format waits first
};

enum class StepVerdict {
    Done,       // every part the choices asked for went through
    NotRun,     // stopped before anything was done to the unit; the lines say why
    Incomplete, // the step went to its end, but parts of it failed (StepResult::failed)
};

// A finished step, as the page shows it and a station's log keeps it.
struct StepResult {
    StepKind step = StepKind::Gprs;
    StepVerdict verdict = StepVerdict::NotRun;
    // The parts that failed: "serial" (not written to the unit),
    // "valid start", "label", "format", "list", "record" (the store could
    // not record the unit).
    QStringList failed;
    std::uint8_t type = 0;     // the unit's model type
    QString model;             // its name, as a configuration file names it
    std::uint32_t version = 0; // and firmware version
    QString serial;            // the serial field after the step: another station may have taken the one previewed
    SimCard sim;               // the SIM field after the step
    QString iccid;             // the customer SIM's ICCID recorded with the unit; empty when none
    QStringList lines;         // the step's status lines, in order
    // The line that says why the unit's records (lists, ledger, production
    // log) are not complete; empty when they are.
    QString unrecorded;
};

// A step's result as "Production log.csv" keeps it: "passed", "not run",
// or "failed (label, format)" with the parts that failed.
QString stepResultText(const StepResult &r);

// The label a step prints now for the unit of `type`.
LabelInputs labelFor(std::uint8_t type, const QString &serial, const SimCard &sim, const QDate &date);

// The step a unit gets when it attaches: "GPRS" for a GPRS unit, "Tarvo 1"
// or "Tarvo 2" for a valid-start unit by whether it came without a serial
// or numbered (`serialAlert`, as ProductionStation::serialRead said);
// nullopt for other models, which keep the step chosen before.
std::optional<StepKind> stepForUnit(std::uint8_t type, bool serialAlert);
// Whether "Do it automatically" runs that step when the unit attaches: not
// for a unit whose serial could not be read (`serialKnown` false), nor for
// a GPRS or 4G unit without a serial.
bool runsOnAttach(std::uint8_t type, bool serialAlert, bool serialKnown);

// What lasts at a factory station from one step to the next: the unit at
// hand (the serial it held when it attached, one reserved for it since),
// the store that hands out serials and keeps the records, the ICCID
// service and the label printer. The window keeps one; a step runs over it
// (ProductionStep).
class ProductionStation {
public:
    ProductionStation(TerminalModel &model, OperationClock &clock, const AppSettings &settings);
    ~ProductionStation();
    ProductionStation(const ProductionStation &) = delete;
    ProductionStation &operator=(const ProductionStation &) = delete;

    TerminalModel &model() { return model_; }

    // The store that hands out serials; made from the settings when first
    // needed. A store set here waits on the station's clock, and asks and
    // stops as the station's callbacks below say.
    SerialAllocator &allocator();
    void setAllocator(std::unique_ptr<SerialAllocator> allocator);
    // Where the ICCIDs come from: the web service the settings name, unless
    // another source is set.
    IccidSource &iccidSource();
    void setIccidSource(std::unique_ptr<IccidSource> source);
    // Prints the labels; without one a label is "not printed".
    LabelPrinter *printer = nullptr;

    // Asks the operator whether the unit at hand is the unit finished
    // before with its serial, returned. Not set: no.
    std::function<bool(const QString &question)> confirmReturned;
    // Called at the points where a crash matters to numbering ("before
    // reservation", "after reservation", "after terminal write", and the
    // store's own); tests stop the program there.
    std::function<void(const char *point)> checkpoint;
    // The date a label carries; today unless set.
    std::function<QDate()> today;
    // Each step, once it is over, whatever its verdict: a station's log of
    // its units.
    std::function<void(const StepResult &)> stepFinished;
    // A serial the store has reserved for the attached unit, before it is
    // written to the unit (a reservation outlives a write that fails).
    std::function<void(const QString &serial)> serialReserved;

    // What the station shows of itself: its check, the last serial issued
    // and whether the last unit was recorded.
    const StationStatus &status() const { return status_; }
    // The station's check has run.
    void checked(StationReport report);
    // The status has changed.
    std::function<void()> statusChanged;

    // What the serial field shows for a unit whose serial read returned
    // `serial`: `alert` (red) for a GPRS or 4G unit without a serial, and
    // for a valid-start unit that has one (its "Tarvo 1" is done).
    struct SerialField {
        QString text;
        bool alert = false;
    };
    // The attached unit's serial read, with the lines that say what it
    // means. A blank valid-start unit is shown the next serial (a preview:
    // nothing is taken yet). Other models: nullopt, the field stays.
    std::optional<SerialField> serialRead(const QString &serial);
    // The unit left: nothing of it may be written into the next one.
    void unitLeft();
    // What the attached unit's serial read returned, or what was written
    // to it since.
    const QString &unitSerial() const { return attached_; }

    // How a serial write ended.
    enum class SerialWrite {
        Invalid, // not a serial the terminal takes: refused with its line, nothing reserved
        Refused, // the store refused it: nothing was written
        Written,
        Failed,  // reserved, but the terminal did not confirm it
    };
    struct SerialOutcome {
        SerialWrite outcome = SerialWrite::Invalid;
        QString serial;        // the serial asked for, or the one reserved instead of a taken preview
        bool recorded = true;  // the store recorded a confirmed write
        QString unrecorded;    // when it did not: the line that says why
    };
    // Writes `wanted` to the unit once the store has reserved it, with the
    // store's lines around the write's own. `fromField`: the serial field's
    // serial, which may be a preview another station took meanwhile (the
    // next free one is reserved and written instead). `listsKept`: "Write
    // Serial Numbers to file" is ticked (the record names the list).
    SerialOutcome writeSerial(const QString &wanted, bool fromField, bool listsKept);

private:
    friend class ProductionStep;
    UnitAtHand unitAtHand() const;
    SerialAllocator::UnitRecord unitRecord(const QString &serial, bool listsKept) const;
    void reached(const char *point) const
    {
        if (checkpoint)
            checkpoint(point);
    }
    void add(const QString &line);
    // Appends the finished step's line to "Production log.csv" in the
    // working folder (a line that says so when it cannot) and tells the
    // status of the unit.
    void logStep(StepResult &r);
    void changed()
    {
        if (statusChanged)
            statusChanged();
    }

    TerminalModel &model_;
    OperationClock &clock_;
    const AppSettings &settings_;
    std::unique_ptr<SerialAllocator> allocator_;
    std::unique_ptr<IccidSource> iccid_;
    QString previewed_;  // the serial the preview put into the field
    QString attached_;   // what the attached unit holds, as last read or written
    QString reserved_;   // reserved for the attached unit since it attached
    QString recordedIccid_; // the customer SIM the last step on this unit found
    StationStatus status_;
};

// One production step on the attached unit, in its order: the unit's
// record is checked (or its serial reserved and written), the step's work
// on the unit (SIM lookup, label, format; serial and valid-start inputs),
// then the list lines and the unit's record. Status lines go to the
// model's sink as they come; the result says how it ended.
class ProductionStep {
public:
    // `parts`: the attached unit's model (the station's), its link and the
    // clock, for the format; the step's progress goes to parts.onProgress.
    ProductionStep(ProductionStation &station, WorkflowParts &parts);

    StepResult run(StepKind kind, const StepChoices &choices, const StepInputs &inputs);

private:
    StepResult steps(StepKind kind, const StepChoices &choices, const StepInputs &inputs);
    SimCard lookUpSim(const QString &serial);
    void printLabel(StepResult &r);
    void format(StepResult &r, bool unattended);
    void writeValidStart(StepResult &r, const std::function<void(TerminalConfig &)> &change);
    // Selects `item` for the Xin input and says so with `done`; a terminal
    // whose list lacks it keeps its selection, with a line saying so.
    void selectXin(TerminalConfig &config, const QString &item, const QString &done);
    void add(const QString &line);

    ProductionStation &station_;
    WorkflowParts &parts_;
    TerminalModel &model_;
};

} // namespace ct
