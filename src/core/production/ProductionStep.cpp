/*
 * Runs the production steps on an attached terminal and keeps the records of each unit.
 * ProductionStation holds the unit at hand's state across steps: the serial the terminal holds,
 * the previewed serial, the reserved serial and the recorded ICCID. It also builds its serial
 * allocator and ICCID source on first use. serialRead is called when a unit's serial is read,
 * unitLeft when the unit goes, and writeSerial reserves a serial before writing it.
 * ProductionStep::run captures the status lines while steps runs: first a check of the unit's held
 * serial, then the step's own work, then listing and recording. The result goes to logStep for the
 * station's log and status.
 */
#include "production/ProductionStep.h"

#include "firmware/FormatDrive.h"
#include "firmware/Workflow.h"
#include "model/ConfigFile.h"
#include "model/ConfigFields.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "production/ProductionFiles.h"
#include "production/ProductionLines.h"
#include "production/StationFiles.h"
#include "protocol/Version.h"
#include "terminal/SerialNumbers.h"
#include "terminal/TerminalText.h"

#include <cassert>

namespace ct {

QString stepName(StepKind kind)
{
    switch (kind) {
    case StepKind::Gprs:
        return QStringLiteral("GPRS");
    case StepKind::Tarvo1:
        return QStringLiteral("Tarvo 1");
    case StepKind::Tarvo2:
        return QStringLiteral("Tarvo 2");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

LabelInputs labelFor(std::uint8_t type, const QString &serial, const SimCard &sim, const QDate &date)
{
    // The customer flag is set only for SimVerdict::Customer: a factory card or no answer prints
    // as not a customer's.
    return LabelInputs{type, serial, sim.text, sim.verdict == SimVerdict::Customer, date};
}

// A Pelmo unit whose serial alert is raised, meaning its serial is already set, gets "Tarvo 2"; a
// blank one gets "Tarvo 1". LTE and any other type get no step.
std::optional<StepKind> stepForUnit(std::uint8_t type, bool serialAlert)
{
    if (type == TypeGPRS)
        return StepKind::Gprs;
    if (type == TypePelmo)
        return serialAlert ? StepKind::Tarvo2 : StepKind::Tarvo1;
    return std::nullopt;
}

bool runsOnAttach(std::uint8_t type, bool serialAlert, bool serialKnown)
{
    // A unit whose serial could not be read is left to the operator, like
    // one without a serial: the step would list or number it blind.
    return serialKnown && (!serialAlert || type == TypePelmo);
}

// --- The station

ProductionStation::ProductionStation(TerminalModel &model, OperationClock &clock, const AppSettings &settings)
    : model_(model), clock_(clock), settings_(settings)
{
}

ProductionStation::~ProductionStation() = default;

void ProductionStation::add(const QString &line) { model_.status().addStatus(line); }

SerialAllocator &ProductionStation::allocator()
{
    // Built from the settings on first use and passed through setAllocator, so its callbacks are
    // always wired.
    if (!allocator_)
        setAllocator(makeSerialAllocator(settings_));
    return *allocator_;
}

void ProductionStation::setAllocator(std::unique_ptr<SerialAllocator> allocator)
{
    allocator_ = std::move(allocator);
    // Waiting for another station's lock keeps the window painting.
    allocator_->pause = [this](int ms) { clock_.wait(ms); };
    allocator_->confirmReturned = [this](const QString &question) {
        // With no handler set, the returned-unit question is answered No.
        return confirmReturned && confirmReturned(question);
    };
    allocator_->checkpoint = [this](const char *point) { reached(point); };
}

IccidSource &ProductionStation::iccidSource()
{
    // Built on first use unless setIccidSource has supplied one.
    if (!iccid_)
        iccid_ = std::make_unique<SettingsIccidSource>(settings_);
    return *iccid_;
}

void ProductionStation::setIccidSource(std::unique_ptr<IccidSource> source) { iccid_ = std::move(source); }

UnitAtHand ProductionStation::unitAtHand() const
{
    // `attached_` is the serial the terminal holds, not the one shown in the field.
    return UnitAtHand{attached_, model_.identity.type, model_.identity.version, reserved_};
}

SerialAllocator::UnitRecord ProductionStation::unitRecord(const QString &serial, bool listsKept) const
{
    const std::uint8_t type = model_.identity.type;
    // The list file is named only when lists are kept; otherwise it is left empty.
    return SerialAllocator::UnitRecord{serial, type, model_.identity.version, recordedIccid_,
                                       listsKept ? listFileFor(type) : QString()};
}

std::optional<ProductionStation::SerialField> ProductionStation::serialRead(const QString &serial)
{
    // Each read starts a new unit: any preview or reservation of the previous read is dropped.
    attached_ = serial;
    previewed_.clear();
    reserved_.clear();
    const std::uint8_t type = model_.identity.type;
    // GPRS and LTE units keep the serial they hold, with the alert raised when none is set.
    if (type == TypeGPRS || type == TypeLTE) {
        const bool set = serialIsSet(serial);
        if (!set)
            add(QStringLiteral("Serial Number not set ERROR."));
        return SerialField{serial, !set};
    }
    if (type != TypePelmo)
        return std::nullopt;
    if (serialIsSet(serial)) {
        add(QStringLiteral("SERIAL NUMBER ALLREADY SET!"));
        return SerialField{serial, true};
    }
    // A blank Pelmo unit gets a preview only: no serial is reserved until writeSerial.
    const SerialAllocator::Preview next = allocator().preview();
    if (next.serial.isEmpty()) {
        add(line::noSerialDerived(next.problem));
        // An empty field with no preview, after the reason is shown.
        return SerialField{};
    }
    previewed_ = next.serial;
    add(QStringLiteral("Serial Number increased from previus one."));
    return SerialField{next.serial, false};
}

void ProductionStation::unitLeft()
{
    previewed_.clear();
    attached_.clear();
    reserved_.clear();
    // The next unit's records must not carry this one's SIM card.
    recordedIccid_.clear();
}

ProductionStation::SerialOutcome ProductionStation::writeSerial(const QString &wanted, bool fromField, bool listsKept)
{
    SerialOutcome out;
    out.serial = wanted;
    // Serials the terminal cannot take are handed to the model only so that it prints its refusal;
    // `out` keeps its default outcome.
    if (!serialIsWritable(wanted) || !toTerminalText(wanted, TextKind::Line).ok) {
        model_.writeSerial(wanted); // refuses it with its own line
        return out;
    }
    reached("before reservation");
    // The preview is passed only when the serial came from the field, so the allocator can compare
    // what was shown with what it reserves.
    const SerialAllocator::Reservation r = allocator().reserve(wanted, fromField ? previewed_ : QString(), unitAtHand());
    reached("after reservation");
    for (const QString &line : r.before)
        add(line);
    if (r.outcome == SerialAllocator::Outcome::Refused) {
        out.outcome = SerialWrite::Refused;
        return out;
    }
    // The reservation is stored and announced before the terminal write, so a failed write still
    // leaves the serial known as issued.
    reserved_ = r.serial;
    out.serial = r.serial;
    status_.issued(r.serial);
    changed();
    if (serialReserved)
        serialReserved(r.serial);
    const bool written = model_.writeSerial(r.serial);
    reached("after terminal write");
    // Only a confirmed write changes what the unit is taken to hold, and only then is the unit
    // recorded.
    if (written)
        attached_ = r.serial;
    for (const QString &line : r.after)
        add(line);
    out.outcome = written ? SerialWrite::Written : SerialWrite::Failed;
    if (written) {
        if (const QString why = allocator().recordWritten(unitRecord(r.serial, listsKept)); !why.isEmpty()) {
            out.unrecorded = line::unitNotRecorded(r.serial, why);
            add(out.unrecorded);
            out.recorded = false;
        }
    }
    return out;
}

void ProductionStation::checked(StationReport report)
{
    status_.checked(std::move(report));
    changed();
}

// Example: an incomplete step that failed "label" and "format" reads "failed (label, format)".
QString stepResultText(const StepResult &r)
{
    switch (r.verdict) {
    case StepVerdict::Done:
        return QStringLiteral("passed");
    case StepVerdict::NotRun:
        return QStringLiteral("not run");
    case StepVerdict::Incomplete:
        break;
    }
    return QStringLiteral("failed (%1)").arg(r.failed.join(QStringLiteral(", ")));
}

void ProductionStation::logStep(StepResult &r)
{
    StationFiles::StepLog log;
    // The allocator's clock, when set, keeps log times in step with its own records.
    log.time = allocator().clock ? allocator().clock().toUTC() : QDateTime::currentDateTimeUtc();
    log.step = stepName(r.step);
    log.model = r.model;
    log.firmware = QString::number(r.version);
    // A step that did not run has no serial of its own: the field may show
    // a preview or a typed text. The unit is the one it holds.
    log.serial = r.verdict == StepVerdict::NotRun ? attached_ : r.serial;
    log.iccid = r.iccid;
    log.result = stepResultText(r);
    log.lines = r.lines;
    if (const QString why = allocator().stationFiles().logStep(log, allocator().pause); !why.isEmpty()) {
        QString reason = why.trimmed();
        // Trailing periods are dropped so the line ends with exactly one.
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        const QString line = QStringLiteral("Step not written to %1: %2.").arg(line::quoted(ProductionLogFileName), reason);
        add(line);
        r.lines << line;
        r.failed << QStringLiteral("log");
        // A log failure turns Done into Incomplete; a step that did not run stays NotRun.
        if (r.verdict == StepVerdict::Done)
            r.verdict = StepVerdict::Incomplete;
        if (r.unrecorded.isEmpty())
            r.unrecorded = line;
    }
    status_.unitDone(log.serial.isEmpty() ? QStringLiteral("a unit without serial") : log.serial, r.unrecorded);
    changed();
}

// --- The step

ProductionStep::ProductionStep(ProductionStation &station, WorkflowParts &parts)
    : station_(station), parts_(parts), model_(station.model())
{
    // The step's parts must work on the station's own terminal model.
    assert(&parts.model == &station.model());
}

void ProductionStep::add(const QString &line) { model_.status().addStatus(line); }

StepResult ProductionStep::run(StepKind kind, const StepChoices &choices, const StepInputs &inputs)
{
    // The step keeps its own lines: a station's log records each unit's.
    StatusTee tee(model_.status());
    // The tee collects this step's lines while still passing them on; the previous sink is
    // restored before logStep adds its own lines.
    StatusSink &before = model_.useStatus(tee);
    StepResult r = steps(kind, choices, inputs);
    model_.useStatus(before);
    r.lines = tee.lines;
    // A step that did not run records nothing; its lines say why.
    if (r.verdict == StepVerdict::NotRun && r.unrecorded.isEmpty())
        r.unrecorded = r.lines.join(QLatin1Char(' '));
    station_.logStep(r);
    if (station_.stepFinished)
        station_.stepFinished(r);
    return r;
}

StepResult ProductionStep::steps(StepKind kind, const StepChoices &choices, const StepInputs &inputs)
{
    StepResult r;
    r.step = kind;
    r.type = model_.identity.type;
    r.model = modelName(r.type);
    r.version = model_.identity.version;
    r.serial = inputs.serial;
    r.sim = inputs.sim;
    // Cleared so that a step which looks up no SIM card records no ICCID left from an earlier
    // step.
    station_.recordedIccid_.clear();
    SerialAllocator &store = station_.allocator();

    // Every step but "Tarvo 1" works on the serial the unit holds, and
    // records the unit under it: a blank unit must not lend it the preview.
    const QString unitSerial = inputs.serial;
    bool recordUnit = false;
    if (kind != StepKind::Tarvo1) {
        // Only the GPRS step on a non-Pelmo unit may run on a unit without a serial.
        const bool blankAllowed = kind == StepKind::Gprs && r.type != TypePelmo;
        if (const QString why = heldSerialProblem(station_.attached_, unitSerial, blankAllowed); !why.isEmpty()) {
            add(line::stepNotRun(why));
            return r;
        }
        // The unit is checked and recorded only when the terminal holds a set serial and the
        // field's serial is writable.
        recordUnit = serialIsSet(station_.attached_) && serialIsWritable(unitSerial);
    }
    if (recordUnit) {
        const SerialAllocator::Check check = store.checkUnit(station_.unitAtHand());
        for (const QString &line : check.lines)
            add(line);
        if (!check.go)
            return r;
    }

    // The step's work on the unit.
    bool listSerial = true;
    switch (kind) {
    case StepKind::Gprs:
        // Without the ICCID check, the SIM card stays default, and only a customer's card gives an
        // ICCID to record.
        r.sim = choices.checkIccid ? lookUpSim(unitSerial) : SimCard{};
        if (r.sim.verdict == SimVerdict::Customer) {
            r.iccid = r.sim.text;
            station_.recordedIccid_ = r.iccid;
        }
        if (choices.printLabel)
            printLabel(r);
        if (choices.format)
            format(r, inputs.unattended);
        break;
    case StepKind::Tarvo1: {
        const ProductionStation::SerialOutcome written = station_.writeSerial(r.serial, true, choices.writeLists);
        r.serial = written.serial;
        switch (written.outcome) {
        case ProductionStation::SerialWrite::Invalid:
            // Recording it would lose the last number assigned.
            r.unrecorded = QStringLiteral("\"%1\" kept and nothing listed: the serial number is not valid.")
                               .arg(QString::fromLatin1(LastSerialFileName));
            add(r.unrecorded);
            listSerial = false;
            r.failed << QStringLiteral("serial");
            break;
        case ProductionStation::SerialWrite::Refused:
            // A refused reservation ends the step before any listing or recording, with the
            // verdict as first set.
            return r;
        case ProductionStation::SerialWrite::Failed:
            r.failed << QStringLiteral("serial");
            r.unrecorded = QStringLiteral("The terminal did not confirm the serial %1.").arg(written.serial);
            break;
        case ProductionStation::SerialWrite::Written:
            break;
        }
        if (!written.recorded) {
            r.failed << QStringLiteral("record");
            if (r.unrecorded.isEmpty())
                r.unrecorded = written.unrecorded;
        }
        // The valid-start changes follow the serial write, whatever its outcome.
        if (choices.xinToXout || choices.relayBeforeStart)
            writeValidStart(r, [&](TerminalConfig &config) {
                if (choices.xinToXout)
                    selectXin(config, QStringLiteral("Xout"), QStringLiteral("Xin set to Xout"));
                if (choices.relayBeforeStart) {
                    config.validStart.relayBeforeStartInput = true;
                    add(QStringLiteral("Enable relay before start checked."));
                }
            });
        break;
    }
    case StepKind::Tarvo2:
        if (choices.xinNotUsed)
            writeValidStart(r, [&](TerminalConfig &config) {
                selectXin(config, QStringLiteral("Not Used"), QStringLiteral("Xin set to Not Used"));
            });
        if (choices.printLabel)
            printLabel(r);
        if (choices.format)
            format(r, inputs.unattended);
        break;
    }

    // The unit's records.
    if (choices.writeLists) {
        SerialAllocator::ListRequest list;
        list.serial = r.serial;
        list.type = r.type;
        list.listSerial = listSerial;
        // Each step lists a unit once; "Tarvo 2" adds its own line to
        // step 1's. A blank serial names no unit: it is listed as it comes.
        list.linesWanted = serialIsSet(list.serial) ? (kind == StepKind::Tarvo2 ? 2 : 1) : 0;
        list.iccid = r.iccid;
        const SerialAllocator::ListOutcome listed = store.list(list);
        for (const QString &line : listed.lines)
            add(line);
        if (listed.failed) {
            r.failed << QStringLiteral("list");
            if (r.unrecorded.isEmpty())
                r.unrecorded = listed.lines.value(listed.lines.size() - 1);
        }
    }
    if (recordUnit) {
        // Recorded under the serial the unit held, not under r.serial.
        if (const QString why = store.recordFinished(station_.unitRecord(unitSerial, choices.writeLists));
            !why.isEmpty()) {
            const QString line = line::unitNotRecorded(unitSerial, why);
            add(line);
            r.failed << QStringLiteral("record");
            if (r.unrecorded.isEmpty())
                r.unrecorded = line;
        }
    }
    r.verdict = r.failed.isEmpty() ? StepVerdict::Done : StepVerdict::Incomplete;
    return r;
}

SimCard ProductionStep::lookUpSim(const QString &serial)
{
    parts_.progress(QStringLiteral("Looking up the SIM card's ICCID"), std::nullopt);
    const IccidAnswer answer = station_.iccidSource().iccidOf(serial);
    if (!answer.notAsked.isEmpty()) {
        add(QStringLiteral("ICCID not looked up: %1.").arg(answer.notAsked));
    } else if (!answer.error.isEmpty()) {
        QString why = answer.error.trimmed();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        add(QStringLiteral("ICCID lookup failed: %1.").arg(why));
    } else if (answer.text.size() < 19) {
        add(QStringLiteral("ICCID lookup: the answer (%1 characters) is not an ICCID.").arg(answer.text.size()));
    }
    const QString &iccid = answer.text;
    if (iccid.size() < 19)
        return SimCard{QString(), SimVerdict::NoAnswer};
    // Characters 7 to 19 of the ICCID (mid(6, 13)) are looked for in the SIM numbers file. A
    // listed card is a factory card, and any other is a customer's.
    return SimCard{iccid, isProductionSIM(iccid.mid(6, 13)) ? SimVerdict::Factory : SimVerdict::Customer};
}

void ProductionStep::printLabel(StepResult &r)
{
    // The station's date hook, when set, takes the place of the system date on the label.
    const QDate today = station_.today ? station_.today() : QDate::currentDate();
    const LabelInputs label = labelFor(r.type, r.serial, r.sim, today);
    // With no printer, the label counts as failed with a fixed reason.
    const QString error =
        station_.printer ? station_.printer->print(label) : QStringLiteral("this program has no label printer");
    if (error.isEmpty()) {
        add(QStringLiteral("Serial sent to printer."));
    } else {
        add(QStringLiteral("Label not printed: %1.").arg(error));
        r.failed << QStringLiteral("label");
    }
}

void ProductionStep::format(StepResult &r, bool unattended)
{
    // Any verdict other than Formatted counts as a failed format.
    if (FormatDrive(parts_).run(unattended).verdict != FormatVerdict::Formatted)
        r.failed << QStringLiteral("format");
}

void ProductionStep::writeValidStart(StepResult &r, const std::function<void(TerminalConfig &)> &change)
{
    // The block is written only when the model accepts the change.
    if (!model_.change(Block::ValidStart, change) || !model_.writeValidStart())
        r.failed << QStringLiteral("valid start");
}

void ProductionStep::selectXin(TerminalConfig &config, const QString &item, const QString &done)
{
    // The item's place in the field's entries must also be below the number of Xin functions the
    // terminal offers.
    const qsizetype at = findField("validStart.xin")->entries.indexOf(item);
    if (at < 0 || at >= model_.offered.xinFunctions) {
        // The terminal trimmed the list below this function.
        add(QStringLiteral("Xin NOT set to %1: the terminal does not offer it.").arg(item));
        return;
    }
    config.validStart.xin = static_cast<int>(at);
    add(done);
}

} // namespace ct
