/*
 * Starts the program. It parses the command line and exits early on an error, a help request or a
 * version request, then loads a replay script and opens a record file before any Qt application
 * exists, so a bad file ends with code 2 and no window. It then chooses one device source (the
 * simulated terminal, the replay, or the real USB classes), wraps the enumerator when recording,
 * and builds DeviceLink, TerminalContext and Form1 on top of it. After the event loop ends it
 * reports recorded exchanges the replay never used.
 */
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "device/HidapiDevice.h"
#include "device/LinuxPlatform.h"
#include "device/RecordingLink.h"
#include "device/ReplayLink.h"
#include "sim/SimHotplug.h"
#include "sim/SimTerminal.h"
#include "sim/SimulatorPanel.h"
#include "terminal/AppSettings.h"
#include "terminal/TerminalContext.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    // Errors exit with code 2, while warnings are printed and the program carries on; help is
    // checked before version, so giving both prints only the help.
    const ct::CommandLine cl = ct::parseCommandLine(args);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "configtool: %s\nTry 'configtool --help'.\n", qPrintable(cl.error));
        return 2;
    }
    if (!cl.warning.isEmpty())
        std::fprintf(stderr, "configtool: %s\n", qPrintable(cl.warning));
    if (cl.help) {
        std::fputs(qPrintable(ct::usageText()), stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(qPrintable(ct::versionText()), stdout);
        return 0;
    }

    // Files named on the command line are checked before any window opens.
    std::unique_ptr<ct::ReplayTerminal> replay;
    if (!cl.replayFile.isEmpty()) {
        ct::ReplayScript script;
        std::string error;
        if (!ct::ReplayScript::load(cl.replayFile.toStdString(), script, error)) {
            std::fprintf(stderr, "configtool: cannot replay %s\n", error.c_str());
            return 2;
        }
        replay = std::make_unique<ct::ReplayTerminal>(std::move(script));
        if (!cl.replayDrive.isEmpty()) {
            if (!QDir(cl.replayDrive).exists()) {
                std::fprintf(stderr, "configtool: --replay-drive %s: no such folder\n", qPrintable(cl.replayDrive));
                return 2;
            }
            // Stored as an absolute path with a trailing "/".
            replay->driveRoot = QDir(cl.replayDrive).absolutePath().toStdString() + "/";
        }
    }
    // Stays closed without --record, and then no recorder is made.
    ct::RecordFile record;
    if (!cl.recordFile.isEmpty()) {
        std::string error;
        if (!record.open(cl.recordFile.toStdString(), error)) {
            std::fprintf(stderr, "configtool: cannot create record file %s: %s\n", qPrintable(cl.recordFile),
                         error.c_str());
            return 2;
        }
    }

    // Gets the original argc and argv, so Qt's own options such as -platform, which
    // parseCommandLine skipped, take effect here.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("configtool"));
    QApplication::setOrganizationName(QStringLiteral("configtool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/configtool/configtool.svg")));

    ct::AppSettings settings;

    // The simulated terminal outlives everything that refers to it.
    std::unique_ptr<QTemporaryDir> simDrive;
    // The drive folder is declared first and so removed last, after the terminal that uses it.
    // Locals are destroyed in reverse order, so hid, volumes and hotplug go before sim.
    std::unique_ptr<ct::SimTerminal> sim;
    std::unique_ptr<ct::HidEnumerator> hid;
    std::unique_ptr<ct::VolumeLister> volumes;
    std::unique_ptr<ct::HotplugMonitor> hotplug;
    if (cl.simulateType) {
        const ct::SimModelInfo *model = ct::findSimModel(cl.simulateName.toStdString());
        simDrive = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<ct::SimTerminal>(model->type, cl.simVersion.value_or(model->defaultVersion),
                                                simDrive->path().toStdString() + "/");
        sim->prepareDrive();
        sim->realTimeouts = true;
        // A negative setting is raised to 0.
        sim->leaveUsbAtRestartS = std::max(0, settings.integer(QStringLiteral("Simulator/LeaveUsbAtRestartS")));
        hid = std::make_unique<ct::SimHidEnumerator>(*sim);
        volumes = std::make_unique<ct::SimVolumeLister>(*sim);
        // Only the simulated and the USB branches make a hotplug monitor; with a replay, Form1
        // gets a null pointer.
        hotplug = std::make_unique<ct::SimHotplug>(*sim);
    } else if (replay) {
        // A replayed terminal stays plugged in: no device changes to watch.
        hid = std::make_unique<ct::ReplayHidEnumerator>(*replay);
        volumes = std::make_unique<ct::ReplayVolumeLister>(*replay);
    } else {
        hid = std::make_unique<ct::HidapiEnumerator>();
        volumes = std::make_unique<ct::LinuxVolumeLister>();
        hotplug = std::make_unique<ct::UdevHotplugMonitor>();
    }
    std::unique_ptr<ct::RecordingEnumerator> recorder;
    if (record.isOpen())
        recorder = std::make_unique<ct::RecordingEnumerator>(*hid, record);

    // With a recorder, every exchange goes through it to the chosen enumerator.
    ct::DeviceLink link(recorder ? static_cast<ct::HidEnumerator &>(*recorder) : *hid, *volumes);
    ct::TerminalContext ctx(link, settings);
    ctx.Production = cl.production;
    ctx.EnableBootloader = cl.enableBootloader;

    ct::Form1 window(ctx, hotplug.get());
    // Ctrl+Q closes the window as on any desktop; scripts use it too.
    auto *quit = new QShortcut(QKeySequence::Quit, &window);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, &window, &QWidget::close);
    window.show();

    std::unique_ptr<ct::SimulatorPanel> panel;
    if (sim) {
        // Made only for the simulator, and given the same SimHotplug as the window.
        panel = std::make_unique<ct::SimulatorPanel>(*sim, hotplug.get());
        // Closing the main window ends the program even with the panel open.
        panel->setAttribute(Qt::WA_QuitOnClose, false);
        panel->show();
    }

    if (!cl.screenshotFile.isEmpty()) {
        // A zero-delay timer fires once the event loop runs, after show. The file name is captured
        // by value, and the window by reference, which stays valid because it lives until main
        // returns.
        QTimer::singleShot(0, &window, [&window, file = cl.screenshotFile] {
            if (!window.grab().save(file, "PNG"))
                std::fprintf(stderr, "configtool: cannot save the screenshot to %s\n", qPrintable(file));
        });
    }

    const int rc = app.exec();

    // Checked only after the event loop ends; the exit code from exec is returned unchanged.
    if (replay && replay->unused() > 0)
        std::fprintf(stderr, "configtool: %s: %zu recorded exchange(s) not used, from line %d on\n",
                     replay->script().name.c_str(), replay->unused(), replay->firstUnusedLine());
    return rc;
}
