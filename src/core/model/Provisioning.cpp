#include "model/Provisioning.h"

#include "model/TerminalModel.h"
#include "protocol/Version.h"

#include <QFile>

namespace ct {

QString UnitVerdict::line() const
{
    const QString unit = serial.isEmpty() ? QStringLiteral("(serial unknown)") : serial;
    return passed ? QStringLiteral("Unit %1 passed.").arg(unit)
                  : QStringLiteral("Unit %1 FAILED: %2").arg(unit, problems.join(QStringLiteral(", ")));
}

UnitVerdict provisionUnit(TerminalModel &model, const ConfigDocument &document, const QDateTime &now)
{
    UnitVerdict v;
    v.time = now;
    // The window's controls must not slip their own values into the writes:
    // the file decides what goes out. The caller shows the result after.
    ConfigView *view = model.view();
    model.setView(nullptr);
    auto finish = [&] {
        model.setView(view);
        model.status().addStatus(v.line());
        return v;
    };

    if (!model.readVersion()) {
        v.problems << QStringLiteral("version not read, nothing written");
        return finish();
    }
    v.type = model.identity.type;
    v.version = model.identity.version;
    if (v.type == TypeBootloader) {
        v.problems << QStringLiteral("the terminal is in its bootloader, nothing written");
        return finish();
    }
    if (model.readSerial())
        v.serial = model.identity.serial;
    if (v.serial.isEmpty()) {
        v.problems << QStringLiteral("serial number not read, nothing written");
        return finish();
    }

    // Read first what will be written, so that the fields the file does not
    // hold go back as the unit has them.
    TerminalConfig scratch = model.config;
    const AppliedConfiguration planned = applyConfiguration(document, scratch, model.offered, v.type, v.version);
    v.skipped = planned.skipped;
    if (!model.readAreas(planned.areas)) {
        v.problems << QStringLiteral("the first read failed, nothing written");
        return finish();
    }
    if (!v.skipped.isEmpty())
        model.status().addStatus(QStringLiteral("Not on this unit: %1").arg(v.skipped.join(QStringLiteral("; "))));
    applyConfiguration(document, model.config, model.offered, v.type, v.version);
    const bool written = model.writeAreas(planned.areas);
    const bool readBack = model.readAreas(planned.areas);
    if (!written)
        v.problems << QStringLiteral("a write failed");
    if (!readBack)
        v.problems << QStringLiteral("the read-back failed");
    for (const FieldDifference &d :
         compareConfiguration(document, model.config, model.offered, v.type, v.version, /*showPasswords*/ false))
        v.problems << d.field;
    v.passed = v.problems.isEmpty();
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
    return csvLine({v.time.toUTC().toString(Qt::ISODate), v.serial, modelName(v.type), QString::number(v.version),
                    v.passed ? QStringLiteral("passed") : QStringLiteral("FAILED"),
                    v.problems.join(QStringLiteral("; "))});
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
