#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/StatusLog.h"
#include "device/TerminalSource.h"
#include "sim/SimTerminal.h"
#include "sim/SimulatorPanel.h"
#include "terminal/AppSettings.h"
#include "terminal/StateColours.h"
#include "terminal/TerminalContext.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QSaveFile>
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
    ct::AppSettings settings;
    ct::TerminalSource source;
    if (QString error; !source.checkFiles(cl.source, error)) {
        std::fprintf(stderr, "configtool: %s\n", qPrintable(error));
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("configtool"));
    QApplication::setOrganizationName(QStringLiteral("configtool"));
    Q_INIT_RESOURCE(configtool); // the icon, from the window's library
    // An icon this system cannot draw (a Qt without SVG support) would
    // blank the one Windows takes from the program file.
    if (const QIcon icon(QStringLiteral(":/configtool/configtool.svg")); !icon.pixmap(32).isNull())
        QApplication::setWindowIcon(icon);

    const QString palette = settings.text(QStringLiteral("Window/Palette"));
    if (!ct::applyPaletteChoice(palette))
        std::fprintf(stderr, "configtool: [Window] Palette=%s in %s is not one of system, light, dark: the desktop's "
                             "palette stays\n",
                     qPrintable(palette), qPrintable(settings.fileName()));

    // Hot-plug and the mount-table watch listen through the application's
    // event loop: they are made only now that it exists.
    source.start(settings);
    ct::DeviceLink link(source.hid(), source.volumes());
    ct::TerminalContext ctx(link, settings);
    ctx.Production = cl.production;
    ctx.EnableBootloader = cl.enableBootloader;

    ct::Form1 window(ctx, source.hotplug());
    // Ctrl+Q closes the window as on any desktop; scripts use it too.
    auto *quit = new QShortcut(QKeySequence::Quit, &window);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, &window, &QWidget::close);
    window.show();

    // For scripts that follow the installed program from outside: what the
    // status list, the page strip and the Log page show, as it changes.
    std::unique_ptr<ct::StatusLog> statusLog;
    if (const QString file = qEnvironmentVariable("CONFIGTOOL_STATUS_LOG"); !file.isEmpty()) {
        QString error;
        statusLog = ct::StatusLog::attach(window, file, error);
        if (!statusLog)
            std::fprintf(stderr, "configtool: CONFIGTOOL_STATUS_LOG: %s\n", qPrintable(error));
    }

    std::unique_ptr<ct::SimulatorPanel> panel;
    if (ct::SimTerminal *sim = source.sim()) {
        panel = std::make_unique<ct::SimulatorPanel>(*sim, source.hotplug());
        // Closing the main window ends the program even with the panel open.
        panel->setAttribute(Qt::WA_QuitOnClose, false);
        panel->show();
    }

    // The layout check of the window tests: the rectangles the window has
    // once it is shown, and again once each operation is over (the verdict
    // in its banner), with a screenshot each time.
    const QString layoutReport = qEnvironmentVariable("CONFIGTOOL_LAYOUT_REPORT");
    if (!cl.screenshotFile.isEmpty() || !layoutReport.isEmpty()) {
        const auto report = [&window, file = cl.screenshotFile, layoutReport] {
            if (!file.isEmpty() && !window.grab().save(file, "PNG"))
                std::fprintf(stderr, "configtool: cannot save the screenshot to %s\n", qPrintable(file));
            if (!layoutReport.isEmpty()) {
                QSaveFile out(layoutReport);
                if (!out.open(QIODevice::WriteOnly) || out.write(window.layoutReport().toUtf8()) < 0 || !out.commit())
                    std::fprintf(stderr, "configtool: cannot write the layout report to %s\n", qPrintable(layoutReport));
            }
        };
        QTimer::singleShot(0, &window, report);
        // Once the layout has followed what the operation changed.
        QObject::connect(&ctx, &ct::TerminalContext::operationsFinished, &window,
                         [&window, report] { QTimer::singleShot(100, &window, report); });
    }

    const int rc = app.exec();

    if (const QString unused = source.unusedReplay(); !unused.isEmpty())
        std::fprintf(stderr, "configtool: %s\n", qPrintable(unused));
    return rc;
}
