#pragma once

#include "firmware/FirmwareUpdate.h"
#include "firmware/Workflow.h"
#include "model/OperationClock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ct {

class AppSettings;
class BatchRun;
class CliSession;
class SimTerminal;
class TerminalSource;
struct CliOptions;

namespace cli {

// The clock of the command line's workflows: real time, whose waits keep
// the hot-plug events and Ctrl+C handled; or, on the simulated terminal, a
// clock that the waits (the terminal's too) move on at once.
class CliClock : public OperationClock {
public:
    explicit CliClock(CliSession &session) : session_(session) {}
    ~CliClock() override;
    // From now on the simulated terminal and this clock keep one time.
    void simulate(SimTerminal &sim);
    std::int64_t now() const override;
    void wait(int ms) override;
    // What Ctrl+C does during a wait.
    std::function<void()> onInterrupt;

private:
    CliSession &session_;
    SimTerminal *sim_ = nullptr;
    std::int64_t simulatedMs_ = 0;
};

// What the maintenance commands run over in one session: the clock, the
// platform's view of the drives, and the workflow parts, whose status lines
// and steps go to standard error as they come.
class CliWorkflows {
public:
    CliWorkflows(CliSession &session, TerminalSource &source, const AppSettings &settings);
    ~CliWorkflows();
    CliWorkflows(const CliWorkflows &) = delete;
    CliWorkflows &operator=(const CliWorkflows &) = delete;

    CliSession &session;
    CliClock clock;
    WorkflowParts parts;

    // The terminal's drive: `given` (--drive), else the one found. False,
    // with a line on standard error, when there is none: a drive that is
    // not mounted is named with the command that mounts it.
    bool useDrive(const QString &given);
    // The same, with the line returned instead (empty: the drive is set).
    QString driveProblem(const QString &given);

private:
    std::unique_ptr<DriveDevices> drives_;
};

// One unit's firmware or bootloader update, with what a batch report keeps
// of it (the report's `serial`, `model`, `version_before`,
// `version_after`, `image`, `image_sha256` and `verdict`).
struct FirmwareUnit {
    QDateTime time;   // when the update started
    QString serial;   // as read before the update
    QString model;    // "gprs"; empty when the version could not be read
    std::uint32_t versionBefore = 0;
    // The application's version at the end of the watch; unknown after a
    // bootloader update, which does not watch it.
    std::optional<std::uint32_t> versionAfter;
    QString image;    // absolute path
    QString imageSha256;
    FirmwareVerdict verdict = FirmwareVerdict::NotDelivered; // a firmware update's
    QString verdictLine; // "FW Changed.", or the line that says why not
    bool ok = false;     // the unit runs what it was given
    QJsonObject more;    // a bootloader update's installation code and format line
};

// Why an image cannot be used for update-firmware (`bootloader` false) or
// update-bootloader, checked before any terminal is asked; empty when it
// can.
QString imageProblem(const QString &image, bool bootloader);
// The update of the attached terminal, its drive chosen (useDrive) and the
// image checked (imageProblem): reads its version and serial number, then
// runs the update with the terminal search held back, and has the terminal
// looked for afresh afterwards. It neither waits for a terminal nor prints
// the result: a batch calls it once per unit.
FirmwareUnit updateFirmwareUnit(CliWorkflows &workflows, const QString &image);
// The same for a bootloader image; `drive` as --drive gives it.
FirmwareUnit updateBootloaderUnit(CliWorkflows &workflows, const QString &image, const QString &drive);
QJsonObject firmwareUnitJson(const FirmwareUnit &unit);

// The report of update-firmware --each (firmware-YYYYMMDD.csv) and
// update-bootloader --each (bootloader-YYYYMMDD.csv), with the columns run,
// unit, time, serial, model, version_before, version_after, image,
// image_sha256 and verdict (the update's verdict line, "FW Changed." when
// the unit took the firmware).
struct FirmwareReport {
    static QString defaultFileName(const QDate &day, bool bootloader);
    static QStringList columns();
    static QStringList cells(const BatchRun &run, int unit, const FirmwareUnit &u);
};

// The commands; each returns the exit status.
int runUpdateFirmware(CliSession &session, const CliOptions &options, TerminalSource &source,
                      const AppSettings &settings);
int runUpdateBootloader(CliSession &session, const CliOptions &options, TerminalSource &source,
                        const AppSettings &settings);
int runFormat(CliSession &session, const CliOptions &options, TerminalSource &source, const AppSettings &settings);
int runLog(CliSession &session, const CliOptions &options, TerminalSource &source, const AppSettings &settings);
int runClock(CliSession &session, const CliOptions &options);
int runInfo(CliSession &session, const CliOptions &options, TerminalSource &source, const AppSettings &settings);

} // namespace cli
} // namespace ct
