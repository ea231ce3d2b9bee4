#include "app/CommandLine.h"
#include "app/Form1.h"
#include "device/HidapiDevice.h"
#include "device/LinuxPlatform.h"
#include "sim/SimHotplug.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"
#include "terminal/TerminalContext.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QStringList args;
    for (int k = 0; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    const ct::CommandLine cl = ct::parseCommandLine(args);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "configtool: %s\nTry 'configtool --help'.\n", qPrintable(cl.error));
        return 2;
    }
    if (cl.help) {
        std::fputs(qPrintable(ct::usageText()), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("configtool"));
    QApplication::setOrganizationName(QStringLiteral("configtool"));

    ct::AppSettings settings;

    std::unique_ptr<ct::HidEnumerator> hid;
    std::unique_ptr<ct::VolumeLister> volumes;
    std::unique_ptr<ct::HotplugMonitor> hotplug;
    std::unique_ptr<QTemporaryDir> simDrive;
    std::unique_ptr<ct::SimTerminal> sim;
    if (cl.simulateType) {
        const ct::SimModelInfo *model = ct::findSimModel(cl.simulateName.toStdString());
        simDrive = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<ct::SimTerminal>(model->type, cl.simVersion.value_or(model->defaultVersion),
                                                simDrive->path().toStdString() + "/");
        sim->prepareDrive();
        sim->realTimeouts = true;
        hid = std::make_unique<ct::SimHidEnumerator>(*sim);
        volumes = std::make_unique<ct::SimVolumeLister>(*sim);
        hotplug = std::make_unique<ct::SimHotplug>(*sim);
    } else {
        hid = std::make_unique<ct::HidapiEnumerator>();
        volumes = std::make_unique<ct::LinuxVolumeLister>();
        hotplug = std::make_unique<ct::UdevHotplugMonitor>();
    }

    ct::DeviceLink link(*hid, *volumes);
    ct::TerminalContext ctx(link, settings);
    ctx.Production = cl.production;
    ctx.EnableBootloader = cl.enableBootloader;

    ct::Form1 window(ctx, hotplug.get());
    window.show();
    return app.exec();
}
