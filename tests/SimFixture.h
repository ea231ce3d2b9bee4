#pragma once

#include "app/Form1.h"
#include "production/ProductionPage.h"
#include "device/DeviceLink.h"
#include "sim/SimHotplug.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"
#include "terminal/TerminalContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// A simulated terminal of one model on its virtual drive, seen through the
// same interfaces as a real one, and the main window attached to it.
struct SimFixture {
    explicit SimFixture(std::uint8_t type, std::uint32_t version = 31, bool production = false,
                        bool enableBootloader = false, bool plugged = true)
        : terminal(type, version, drive.path().toStdString() + "/"),
          hid(terminal),
          volumes(terminal),
          hotplug(terminal),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          link(hid, volumes),
          ctx(link, settings)
    {
        terminal.prepareDrive();
        terminal.plugged = plugged;
        ctx.Production = production;
        ctx.EnableBootloader = enableBootloader;
        // Program and terminal share a clock that only waits move on, so
        // that a minute's wait takes no time.
        ctx.clockHook = [this] { return clockMs; };
        ctx.waitHook = [this](int ms) { clockMs += ms; };
        terminal.clock = [this] { return clockMs; };
        terminal.sleep = [this](std::chrono::milliseconds d) { clockMs += d.count(); };
    }

    // Builds the window, which runs the start-up search.
    ct::Form1 &window()
    {
        if (!form) {
            form = std::make_unique<ct::Form1>(ctx, &hotplug);
            // A question box would wait for a click forever: a test that
            // expects "Returned unit?" answers it itself.
            if (ctx.pages.production)
                ctx.pages.production->askReturnedUnit = [](const QString &question) {
                    qWarning("\"Returned unit?\" asked and answered No: %s", qPrintable(question));
                    return false;
                };
        }
        return *form;
    }

    // Lets queued hot-plug events run.
    static void settle()
    {
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
    }

    QStringList status() const { return ctx.statusLines(); }

    // Object names of the pages in the strip, left to right.
    static QStringList pageNames(ct::Form1 &w)
    {
        QStringList names;
        for (QWidget *p : w.visiblePages())
            names << p->objectName();
        return names;
    }

    std::int64_t clockMs = 0; // the shared clock, milliseconds
    QTemporaryDir drive;
    QTemporaryDir configDir;
    ct::SimTerminal terminal;
    ct::SimHidEnumerator hid;
    ct::SimVolumeLister volumes;
    ct::SimHotplug hotplug;
    ct::AppSettings settings;
    ct::DeviceLink link;
    ct::TerminalContext ctx;
    std::unique_ptr<ct::Form1> form;
};
