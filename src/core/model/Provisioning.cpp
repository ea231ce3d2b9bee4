/*
 * Provisions one unit from a configuration file and turns the outcome into text and report rows.
 * provisionUnit() reads the unit's version and serial and checks its model against the file. It
 * then reads the areas the file touches, applies the file with applyConfiguration(), writes,
 * clears the readings, reads back and compares each planned field with what was written. Every
 * outcome lands in a UnitVerdict as Problems, which problemText(), UnitVerdict::line() and
 * ProvisioningReport::cells() render for the status line and a CSV row. fileProblems() turns a
 * parsed file's errors and unknown names into the same Problem form.
 */
#include "model/Provisioning.h"

#include "model/TerminalModel.h"
#include "protocol/Version.h"

#include <QFileInfo>

namespace ct {

// Gives stable machine names for the kinds, in lower case with underscores; the empty string after
// the switch is reached only for a value outside the enum.
QString problemKindName(Problem::Kind kind)
{
    switch (kind) {
    case Problem::Kind::Step:
        return QStringLiteral("step");
    case Problem::Kind::Model:
        return QStringLiteral("model");
    case Problem::Kind::Difference:
        return QStringLiteral("difference");
    case Problem::Kind::NotVerified:
        return QStringLiteral("not_verified");
    case Problem::Kind::Skipped:
        return QStringLiteral("skipped");
    case Problem::Kind::UnknownField:
        return QStringLiteral("unknown_field");
    case Problem::Kind::Rule:
        return QStringLiteral("rule");
    case Problem::Kind::File:
        return QStringLiteral("file");
    case Problem::Kind::Report:
        return QStringLiteral("report");
    }
    return QString();
}

// Model and Difference give "field: expected → actual" when both values are set, and NotVerified
// gives "field: expected → (not reported)". Anything else, including a password difference whose
// values are left invalid, falls back to "field: reason", or to the bare reason when there is no
// field.
QString problemText(const Problem &p)
{
    // Model problems carry model names as plain strings; all others carry file-form values, which
    // fileValueText() shows as JSON, with texts in quotes.
    auto value = [&p](const QVariant &v) {
        return p.kind == Problem::Kind::Model ? v.toString() : fileValueText(p.field, v);
    };
    switch (p.kind) {
    case Problem::Kind::Model:
    case Problem::Kind::Difference:
        if (p.expected.isValid() && p.actual.isValid())
            return QStringLiteral("%1: %2 → %3").arg(p.field, value(p.expected), value(p.actual));
        break;
    case Problem::Kind::NotVerified:
        if (p.expected.isValid())
            return QStringLiteral("%1: %2 → (not reported)").arg(p.field, value(p.expected));
        break;
    default:
        break;
    }
    return p.field.isEmpty() ? p.reason : p.field + QStringLiteral(": ") + p.reason;
}

// Names the step for the report's failed_step column; None gives an empty cell.
QString unitStepName(UnitStep step)
{
    switch (step) {
    case UnitStep::None:
        return QString();
    case UnitStep::Version:
        return QStringLiteral("version");
    case UnitStep::Serial:
        return QStringLiteral("serial");
    case UnitStep::Model:
        return QStringLiteral("model");
    case UnitStep::FirstRead:
        return QStringLiteral("first_read");
    case UnitStep::Fields:
        return QStringLiteral("fields");
    case UnitStep::Write:
        return QStringLiteral("write");
    case UnitStep::ReadBack:
        return QStringLiteral("read_back");
    case UnitStep::Verify:
        return QStringLiteral("verify");
    }
    return QString();
}

// Builds one status line per unit, e.g. "Unit (serial unknown) FAILED at serial: serial number not
// read, nothing written", with problems joined by "; ". Skipped fields are not part of it.
QString UnitVerdict::line() const
{
    const QString unit = serial.isEmpty() ? QStringLiteral("(serial unknown)") : serial;
    if (passed)
        return QStringLiteral("Unit %1 passed.").arg(unit);
    QStringList texts;
    // A model mismatch is spelled out in words instead of the arrow form that problemText() would
    // give it.
    for (const Problem &p : problems)
        texts << (p.kind == Problem::Kind::Model ? QStringLiteral("the file is for %1, this unit is %2: %3")
                                                       .arg(p.expected.toString(), p.actual.toString(), p.reason)
                                                 : problemText(p));
    return QStringLiteral("Unit %1 FAILED at %2: %3").arg(unit, unitStepName(failedStep), texts.join(QStringLiteral("; ")));
}

// Counts the document's fields that a unit of `type` and `version` would skip. It applies them to
// a throwaway config with no offered entries and no readings, so the model's own config stays
// untouched; provisionUnit() hands this count to allowOtherModel.
int fieldsNotOn(const ConfigDocument &document, std::uint8_t type, std::uint32_t version)
{
    TerminalConfig scratch;
    return static_cast<int>(applyConfiguration(document, scratch, OfferedEntries{}, type, version).skipped.size());
}

namespace {

// This is the one file field that fileProblems() never counts as writable.
const char *const LastModemError = "errors.lastModemError";

// Secret fields lose their value, so a Problem for a password or PIN never carries it.
Problem skippedProblem(const SkippedField &s)
{
    const bool secret = isSecretField(s.field.toStdString());
    return {Problem::Kind::Skipped, s.field, secret ? QVariant() : s.value, QVariant(), s.reason};
}

} // namespace

// Every return goes through finish(), so on each path the view is restored and one status line is
// written. Up to the first read, the first failure ends the run. From the write on, failures are
// collected and the read-back and verification still run.
UnitVerdict provisionUnit(TerminalModel &model, const ConfigDocument &document, const QDateTime &now,
                          const ProvisionOptions &options)
{
    UnitVerdict v;
    v.time = now;
    // The window's controls must not slip their own values into the writes:
    // the file decides what goes out. The caller shows the result after.
    ConfigView *view = model.view();
    // The view is detached for the whole run and put back in finish(); a return that bypassed
    // finish() would leave the model without its view.
    model.setView(nullptr);
    // Keeps only the first failed step, so a later read-back failure does not hide that the write
    // failed first. Each call adds a Step problem with no field.
    auto fail = [&v](UnitStep step, const QString &reason) {
        if (v.failedStep == UnitStep::None)
            v.failedStep = step;
        v.problems.push_back({Problem::Kind::Step, QString(), QVariant(), QVariant(), reason});
    };
    // A unit passes only when it has no problems; skipped fields sit in v.skipped and do not fail
    // it. A pass clears failedStep.
    auto finish = [&] {
        model.setView(view);
        v.passed = v.problems.empty();
        if (v.passed)
            v.failedStep = UnitStep::None;
        model.status().addStatus(v.line());
        return v;
    };

    model.startAfresh();
    if (!model.readVersion()) {
        fail(UnitStep::Version, QStringLiteral("version not read, nothing written"));
        return finish();
    }
    model.fitListsToTerminal();
    v.type = model.identity.type;
    v.version = model.identity.version;
    const QString wantedModel = modelName(document.type);
    // A unit in its bootloader fails as a model mismatch before its serial is asked for, with the
    // file's model as the expected value and the bootloader's name as the actual one.
    if (v.type == TypeBootloader) {
        v.failedStep = UnitStep::Model;
        v.problems.push_back({Problem::Kind::Model, QStringLiteral("model"), wantedModel, modelName(v.type),
                              QStringLiteral("it answers from its bootloader, nothing written")});
        return finish();
    }
    if (model.readSerial())
        v.serial = model.identity.serial;
    // The unit is refused also when readSerial() succeeds but leaves the serial empty, so nothing
    // is written to a unit that cannot be named.
    if (v.serial.isEmpty()) {
        fail(UnitStep::Serial, QStringLiteral("serial number not read, nothing written"));
        return finish();
    }
    // Another model goes ahead only if the caller supplied allowOtherModel and it agrees, given
    // the unit's type, its firmware and the count of file fields that unit would skip. Without the
    // callback, any mismatch fails.
    if (v.type != document.type
        && !(options.allowOtherModel
             && options.allowOtherModel(v.type, v.version, fieldsNotOn(document, v.type, v.version)))) {
        v.failedStep = UnitStep::Model;
        v.problems.push_back({Problem::Kind::Model, QStringLiteral("model"), wantedModel, modelName(v.type),
                              QStringLiteral("nothing written")});
        return finish();
    }

    // Read first what will be written, so that the fields the file does not
    // hold go back as the unit has them; then plan with what the unit said
    // (its offered lists, the fields its replies carried).
    TerminalConfig scratch = model.config;
    // Planning on a copy shows which areas the file touches without changing model.config before
    // the read. No readings are passed yet, so this plan skips no field for what the unit did not
    // report.
    const std::set<FieldArea> toRead =
        applyConfiguration(document, scratch, model.offered, v.type, v.version).areas;
    if (!model.readAreas(toRead)) {
        fail(UnitStep::FirstRead, QStringLiteral("the first read failed (%1), nothing written")
                                      .arg(model.failedSteps.join(QStringLiteral(", "))));
        return finish();
    }
    // This is the real plan, made on model.config with the readings just taken, so fields the
    // unit's replies did not carry are skipped instead of written.
    const AppliedConfiguration plan =
        applyConfiguration(document, model.config, model.offered, v.type, v.version, &model.readings);
    for (const SkippedField &s : plan.skipped)
        v.skipped.push_back(skippedProblem(s));
    // Names every skipped field in one status line, e.g. "Not on this unit (2 field(s)): a, b".
    if (!v.skipped.empty()) {
        QStringList names;
        for (const SkippedField &s : plan.skipped)
            names << s.field;
        model.status().addStatus(QStringLiteral("Not on this unit (%1 field(s)): %2")
                                     .arg(names.size())
                                     .arg(names.join(QStringLiteral(", "))));
    }
    // A unit that can take none of the file fails here, before any write.
    if (plan.fields.empty()) {
        fail(UnitStep::Fields, QStringLiteral("nothing of the file can be written to this unit"));
        return finish();
    }
    // What the file does not set goes back as the unit reported it, also
    // where the window would show it brought into range (front download
    // days of 0).
    for (const FieldDef &f : configFields())
        if (f.kind == FieldKind::Number && model.readings.has(f)
            && std::find(plan.fields.begin(), plan.fields.end(), &f) == plan.fields.end()
            && f.get(model.config) != model.readings.value(f))
            f.set(model.config, model.readings.value(f));
    // Texts the file keeps as a terminal sent them go back byte for byte.
    for (const QString &name : document.asRead)
        if (const FieldDef *f = findField(name.toStdString()))
            model.textsAsRead.set(*f, document.values.value(name));
    // Snapshots what should be on the unit: the file's values, the restored numbers and the unit's
    // own values elsewhere. Verification compares the read-back against this snapshot.
    const TerminalConfig wanted = model.config;

    // A failed write does not stop the run: each failed subject becomes a problem, and the
    // read-back still follows.
    if (!model.writeAreas(plan.areas))
        for (const QString &subject : model.failedSteps)
            fail(UnitStep::Write, QStringLiteral("the write of %1 failed").arg(subject));
    // The read-back is held to what the terminal sends now, never to a
    // value the program had before.
    model.readings.clear();
    // Reads back exactly the areas that were written.
    if (!model.readAreas(plan.areas))
        for (const QString &subject : model.failedSteps)
            fail(UnitStep::ReadBack, QStringLiteral("the read-back of %1 failed").arg(subject));
    // Each planned field is checked. One the read-back lacks is NotVerified, and one that differs
    // is a Difference. Both set failedStep to Verify only when no earlier step failed.
    for (const FieldDef *f : plan.fields) {
        const QString name = fileNameOf(*f, v.type, v.version);
        const bool secret = isSecretField(f->name);
        // The expected value is in the file's form (an entry's text, seconds). It is left invalid
        // for secrets, which makes problemText() print the reason instead of a value.
        const QVariant expected = secret ? QVariant() : fileValueOf(*f, f->get(wanted), v.type, v.version);
        if (!model.readings.has(*f)) {
            if (v.failedStep == UnitStep::None)
                v.failedStep = UnitStep::Verify;
            v.problems.push_back({Problem::Kind::NotVerified, name, expected, QVariant(),
                                  QStringLiteral("the read-back did not carry it")});
            continue;
        }
        const QVariant sent = model.readings.value(*f);
        // The comparison uses the configuration's own form against the snapshot, not the file's
        // text.
        if (sent == f->get(wanted))
            continue;
        if (v.failedStep == UnitStep::None)
            v.failedStep = UnitStep::Verify;
        v.problems.push_back({Problem::Kind::Difference, name, expected,
                              secret ? QVariant() : fileValueOf(*f, sent, v.type, v.version),
                              secret ? QStringLiteral("differs (a password: not shown)")
                                     : QStringLiteral("differs after the write")});
    }
    return finish();
}

// An error such as "server.port: out of range" becomes a Rule problem on server.port when that
// path is a known field, since nearestFieldName() must give it back unchanged. Any other error
// becomes a File problem carrying its whole text.
std::vector<Problem> fileProblems(const ParsedConfiguration &parsed, bool ignoreUnknown)
{
    std::vector<Problem> problems;
    for (const QString &error : parsed.errors) {
        // The error is split at the first ": "; when there is none, or it starts the text, no path
        // is taken and the error stays whole.
        const qsizetype colon = error.indexOf(QStringLiteral(": "));
        const QString path = colon > 0 ? error.left(colon) : QString();
        const QString reason = colon > 0 ? error.mid(colon + 2) : error;
        // A value against its field's rule, or anything else that keeps the
        // file from being read.
        const bool field = !path.isEmpty() && nearestFieldName(path) == path;
        problems.push_back({field ? Problem::Kind::Rule : Problem::Kind::File, field ? path : QString(), QVariant(),
                            QVariant(), field ? reason : error});
    }
    // Unknown names are reported only when not ignored, each with a suggestion when a known name
    // is within two edits.
    if (!ignoreUnknown)
        for (const QString &name : parsed.unknown) {
            const QString nearest = nearestFieldName(name);
            problems.push_back({Problem::Kind::UnknownField, name, QVariant(), QVariant(),
                                nearest.isEmpty() ? QStringLiteral("no such field")
                                                  : QStringLiteral("no such field; did you mean %1?").arg(nearest)});
        }
    // A file whose only field is errors.lastModemError has nothing to write. Since any_of over an
    // empty map is false, a file with no values gets this problem too.
    if (parsed.document) {
        const QVariantMap &values = parsed.document->values;
        const bool writable = std::any_of(values.keyBegin(), values.keyEnd(),
                                          [](const QString &name) { return name != QLatin1String(LastModemError); });
        if (!writable)
            problems.push_back({Problem::Kind::File, QString(), QVariant(), QVariant(),
                                QStringLiteral("the file holds no field that could be written to a terminal")});
    }
    return problems;
}

// Builds "provisioning-yyyyMMdd.csv" from the given day.
QString ProvisioningReport::defaultFileName(const QDate &day)
{
    return QStringLiteral("provisioning-%1.csv").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

// The header row is the batch's leading columns followed by the nine columns below; cells() must
// return its values in this order.
QStringList ProvisioningReport::columns()
{
    return BatchRun::leadingColumns()
           + QStringList{QStringLiteral("serial"),      QStringLiteral("model"),   QStringLiteral("firmware"),
                         QStringLiteral("file"),        QStringLiteral("file_sha256"), QStringLiteral("verdict"),
                         QStringLiteral("failed_step"), QStringLiteral("differences"), QStringLiteral("skipped")};
}

// The differences column gathers Difference, NotVerified and Model problems through problemText(),
// e.g. "model: gprs → lte". Step problems show only through failed_step, and skipped fields are
// listed as "name: reason".
QStringList ProvisioningReport::cells(const BatchRun &run, int unit, const QString &file, const QString &sha256,
                                      const UnitVerdict &v)
{
    QStringList differences;
    for (const Problem &p : v.problems)
        if (p.kind == Problem::Kind::Difference || p.kind == Problem::Kind::NotVerified
            || p.kind == Problem::Kind::Model)
            differences << problemText(p);
    QStringList skipped;
    for (const Problem &p : v.skipped)
        skipped << p.field + QStringLiteral(": ") + p.reason;
    // A unit whose version could not be read has no model to name.
    const bool known = v.failedStep != UnitStep::Version;
    // Only the file's name goes in the row, without its directory; model and firmware stay empty
    // when the version read failed.
    return run.leadingCells(unit, v.time)
           + QStringList{v.serial,
                         known ? modelName(v.type) : QString(),
                         known ? QString::number(v.version) : QString(),
                         QFileInfo(file).fileName(),
                         sha256,
                         v.passed ? QStringLiteral("passed") : QStringLiteral("failed"),
                         unitStepName(v.failedStep),
                         differences.join(QStringLiteral("; ")),
                         skipped.join(QStringLiteral("; "))};
}

} // namespace ct
