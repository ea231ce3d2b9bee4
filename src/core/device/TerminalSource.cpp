/*
 * Decides where terminals come from for a run: a simulated terminal, a replayed recording, or real
 * HID devices with the platform's volume lister and hot-plug monitor. checkFiles() must come
 * first: it stores the options, checks the replay file and opens the record file, so bad paths
 * fail before anything starts. start() then builds the enumerator, volume lister and hot-plug
 * monitor from those options, and when recording it wraps the chosen enumerator. hid() hands out
 * the recording wrapper when there is one.
 */
#include "device/TerminalSource.h"

#include "device/HidapiDevice.h"
#include "device/Platform.h"
#include "sim/SimHotplug.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

namespace ct {

TerminalSource::TerminalSource() = default;

TerminalSource::~TerminalSource()
{
    // The monitor refers to the simulated terminal: it goes first.
    hotplug_.reset();
}

bool TerminalSource::checkFiles(const TerminalSourceOptions &o, QString &error)
{
    // Stored before the checks, so start() uses these options even when a later check fails.
    options_ = o;
    if (!o.replayFile.isEmpty()) {
        ReplayScript script;
        std::string why;
        if (!ReplayScript::load(o.replayFile.toStdString(), script, why)) {
            error = QStringLiteral("cannot replay %1").arg(QString::fromStdString(why));
            return false;
        }
        replay_ = std::make_unique<ReplayTerminal>(std::move(script));
        if (!o.replayDrive.isEmpty()) {
            if (!QDir(o.replayDrive).exists()) {
                error = QStringLiteral("--replay-drive %1: no such folder").arg(o.replayDrive);
                return false;
            }
            // Stored as an absolute path ending in '/', which ReplayVolumeLister then leaves as it
            // is.
            replay_->driveRoot = QDir(o.replayDrive).absolutePath().toStdString() + "/";
        }
    }
    if (!o.recordFile.isEmpty()) {
        std::string why;
        // Secrets are kept in the recording only when asked for; otherwise they are redacted.
        if (!record_.open(o.recordFile.toStdString(), why,
                          o.recordSecrets ? RecordFile::Secrets::Keep : RecordFile::Secrets::Redact)) {
            error = QStringLiteral("cannot create record file %1: %2").arg(o.recordFile, QString::fromStdString(why));
            return false;
        }
    }

    return true;
}

void TerminalSource::start(const AppSettings &settings)
{
    // A notifier made before the application object never fires: hot-plug
    // would be dead for the whole run without a word. Fail loudly instead.
    if (!QCoreApplication::instance())
        qFatal("TerminalSource::start: the application object must exist first");
    const TerminalSourceOptions &o = options_;
    // Simulation takes precedence over a replay file that checkFiles() has already loaded.
    if (o.simulateType) {
        std::uint32_t version = 0;
        // The default version comes from the matching model, and the last match wins; with no
        // match it stays 0. An explicit simVersion overrides it.
        for (const SimModelInfo &m : simModels())
            if (m.type == *o.simulateType)
                version = m.defaultVersion;
        simDrive_ = std::make_unique<QTemporaryDir>();
        sim_ = std::make_unique<SimTerminal>(*o.simulateType, o.simVersion.value_or(version),
                                             simDrive_->path().toStdString() + "/");
        sim_->prepareDrive();
        sim_->realTimeouts = true;
        // A negative setting is clamped to 0.
        sim_->leaveUsbAtRestartS = std::max(0, settings.integer(QStringLiteral("Simulator/LeaveUsbAtRestartS")));
        hid_ = std::make_unique<SimHidEnumerator>(*sim_);
        volumes_ = std::make_unique<SimVolumeLister>(*sim_);
        hotplug_ = std::make_unique<SimHotplug>(*sim_);
    } else if (replay_) {
        // No hot-plug monitor is made for a replay, so `hotplug_` stays empty.
        hid_ = std::make_unique<ReplayHidEnumerator>(*replay_);
        volumes_ = std::make_unique<ReplayVolumeLister>(*replay_);
    } else {
        hid_ = std::make_unique<HidapiEnumerator>();
        volumes_ = makePlatformVolumeLister();
        hotplug_ = makePlatformHotplugMonitor();
    }
    // The recorder wraps whichever enumerator was chosen above.
    if (record_.isOpen())
        recorder_ = std::make_unique<RecordingEnumerator>(*hid_, record_);
}

HidEnumerator &TerminalSource::hid() { return recorder_ ? static_cast<HidEnumerator &>(*recorder_) : *hid_; }

VolumeLister &TerminalSource::volumes() { return *volumes_; }

QString TerminalSource::unusedReplay() const
{
    // Gives an empty text when there is no replay or every exchange was used.
    if (!replay_ || replay_->unused() == 0)
        return QString();
    return QStringLiteral("%1: %2 recorded exchange(s) not used, from line %3 on")
        .arg(QString::fromStdString(replay_->script().name))
        .arg(replay_->unused())
        .arg(replay_->firstUnusedLine());
}

} // namespace ct
