#include "model/Provisioning.h"

#include "model/TerminalModel.h"
#include "protocol/Version.h"

#include <QFile>

namespace ct {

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
    }
    return QString();
}

QString problemText(const Problem &p)
{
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
    case UnitStep::Write:
        return QStringLiteral("write");
    case UnitStep::ReadBack:
        return QStringLiteral("read_back");
    case UnitStep::Verify:
        return QStringLiteral("verify");
    }
    return QString();
}

QString UnitVerdict::line() const
{
    const QString unit = serial.isEmpty() ? QStringLiteral("(serial unknown)") : serial;
    if (passed)
        return QStringLiteral("Unit %1 passed.").arg(unit);
    QStringList texts;
    for (const Problem &p : problems)
        texts << (p.kind == Problem::Kind::Model ? QStringLiteral("the file is for %1, this unit is %2: %3")
                                                       .arg(p.expected.toString(), p.actual.toString(), p.reason)
                                                 : problemText(p));
    return QStringLiteral("Unit %1 FAILED at %2: %3").arg(unit, unitStepName(failedStep), texts.join(QStringLiteral("; ")));
}

namespace {

Problem skippedProblem(const SkippedField &s)
{
    const bool secret = isSecretField(s.field.toStdString());
    return {Problem::Kind::Skipped, s.field, secret ? QVariant() : s.value, QVariant(), s.reason};
}

} // namespace

UnitVerdict provisionUnit(TerminalModel &model, const ConfigDocument &document, const QDateTime &now)
{
    UnitVerdict v;
    v.time = now;
    // The window's controls must not slip their own values into the writes:
    // the file decides what goes out. The caller shows the result after.
    ConfigView *view = model.view();
    model.setView(nullptr);
    auto fail = [&v](UnitStep step, const QString &reason) {
        if (v.failedStep == UnitStep::None)
            v.failedStep = step;
        v.problems.push_back({Problem::Kind::Step, QString(), QVariant(), QVariant(), reason});
    };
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
    if (v.type == TypeBootloader) {
        v.failedStep = UnitStep::Model;
        v.problems.push_back({Problem::Kind::Model, QStringLiteral("model"), wantedModel, modelName(v.type),
                              QStringLiteral("it answers from its bootloader, nothing written")});
        return finish();
    }
    if (model.readSerial())
        v.serial = model.identity.serial;
    if (v.serial.isEmpty()) {
        fail(UnitStep::Serial, QStringLiteral("serial number not read, nothing written"));
        return finish();
    }
    // Read first what will be written, so that the fields the file does not
    // hold go back as the unit has them; then plan with what the unit said
    // (its offered lists, the fields its replies carried).
    TerminalConfig scratch = model.config;
    const std::set<FieldArea> toRead =
        applyConfiguration(document, scratch, model.offered, v.type, v.version).areas;
    if (!model.readAreas(toRead)) {
        fail(UnitStep::FirstRead, QStringLiteral("the first read failed (%1), nothing written")
                                      .arg(model.failedSteps.join(QStringLiteral(", "))));
        return finish();
    }
    const AppliedConfiguration plan =
        applyConfiguration(document, model.config, model.offered, v.type, v.version, &model.readings);
    for (const SkippedField &s : plan.skipped)
        v.skipped.push_back(skippedProblem(s));
    if (!v.skipped.empty()) {
        QStringList names;
        for (const SkippedField &s : plan.skipped)
            names << s.field;
        model.status().addStatus(QStringLiteral("Not on this unit (%1 field(s)): %2")
                                     .arg(names.size())
                                     .arg(names.join(QStringLiteral(", "))));
    }
    // Texts the file keeps as a terminal sent them go back byte for byte.
    for (const QString &name : document.asRead)
        if (const FieldDef *f = findField(name.toStdString()))
            model.textsAsRead.set(*f, document.values.value(name));
    const TerminalConfig wanted = model.config;

    if (!model.writeAreas(plan.areas))
        for (const QString &subject : model.failedSteps)
            fail(UnitStep::Write, QStringLiteral("the write of %1 failed").arg(subject));
    // The read-back is held to what the terminal sends now, never to a
    // value the program had before.
    model.readings.clear();
    if (!model.readAreas(plan.areas))
        for (const QString &subject : model.failedSteps)
            fail(UnitStep::ReadBack, QStringLiteral("the read-back of %1 failed").arg(subject));
    for (const FieldDef *f : plan.fields) {
        const QString name = fileNameOf(*f, v.type, v.version);
        const bool secret = isSecretField(f->name);
        const QVariant expected = secret ? QVariant() : fileValueOf(*f, f->get(wanted), v.type, v.version);
        if (!model.readings.has(*f)) {
            if (v.failedStep == UnitStep::None)
                v.failedStep = UnitStep::Verify;
            v.problems.push_back({Problem::Kind::NotVerified, name, expected, QVariant(),
                                  QStringLiteral("the read-back did not carry it")});
            continue;
        }
        const QVariant sent = model.readings.value(*f);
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

QString ProvisioningReport::defaultFileName(const QDate &day)
{
    return QStringLiteral("provisioning-%1.csv").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

QByteArray ProvisioningReport::csvLine(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (k)
            line += ',';
        QByteArray cell = cells[k].toUtf8();
        if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
            cell.replace("\"", "\"\"");
            cell = '"' + cell + '"';
        }
        line += cell;
    }
    return line + "\r\n";
}

QByteArray ProvisioningReport::header()
{
    return csvLine({QStringLiteral("time"), QStringLiteral("serial"), QStringLiteral("model"),
                    QStringLiteral("firmware version"), QStringLiteral("verdict"), QStringLiteral("differing fields")});
}

QByteArray ProvisioningReport::row(const UnitVerdict &v)
{
    QStringList problems;
    for (const Problem &p : v.problems)
        problems << problemText(p);
    return csvLine({v.time.toUTC().toString(Qt::ISODate), v.serial, modelName(v.type), QString::number(v.version),
                    v.passed ? QStringLiteral("passed") : QStringLiteral("FAILED"), problems.join(QStringLiteral("; "))});
}

QString ProvisioningReport::append(const QString &path, const UnitVerdict &verdict)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    QByteArray bytes = row(verdict);
    if (f.size() == 0)
        bytes.prepend(header());
    if (f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    return QString();
}

} // namespace ct
