/*
 * Sets up a simulated terminal on a temporary drive folder, settings in another temporary folder,
 * and a TerminalModel that talks to the terminal through an Exchange over the terminal's own link,
 * with the model's defaults restored from those settings.
 */
#pragma once

#include "device/Exchange.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"

#include <QTemporaryDir>

#include <memory>

// A simulated terminal with the model on its exchange.
struct ModelBench {
    ModelBench(std::uint8_t type, std::uint32_t version)
        : terminal(type, version, drive.path().toStdString() + "/"),
          settings(configDir.path() + QStringLiteral("/configtool.ini")), link(terminal.openLink()),
          model(exchange, lines)
    {
        exchange.setLink(link.get());
        model.restoreDefaults(settings);
    }

    // Members are built in this order, so drive and configDir must stay above the members whose
    // initializers read their paths.
    QTemporaryDir drive;
    QTemporaryDir configDir;
    ct::SimTerminal terminal;
    ct::AppSettings settings;
    std::unique_ptr<ct::ReportLink> link;
    ct::Exchange exchange;
    ct::StatusLines lines;
    ct::TerminalModel model;
};
