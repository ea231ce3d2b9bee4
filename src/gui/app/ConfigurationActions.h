#pragma once

#include "model/ConfigFile.h"
#include "model/Provisioning.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace ct {

class Form1;
class TerminalContext;

// The window's configuration files: save a terminal's configuration, load
// one into the pages, compare a file with the terminal, and apply a file to
// every terminal plugged in with a report of each unit.
class ConfigurationActions : public QObject {
    Q_OBJECT
public:
    ConfigurationActions(TerminalContext &ctx, Form1 &window);

    // The "Configuration" menu, for the window's menu bar.
    void addMenu(QMenuBar *bar);

    QAction *saveAction = nullptr;     // "Save configuration…", Ctrl+S
    QAction *loadAction = nullptr;     // "Load configuration…", Ctrl+O
    QAction *compareAction = nullptr;  // "Compare with terminal…"
    QAction *provisionAction = nullptr; // "Apply to every terminal plugged in…" / "Stop applying to terminals"
    QAction *passwordsAction = nullptr; // "Include passwords"
    QAction *errorFlagsAction = nullptr; // "Include error flags"

    void save();
    void load();
    void compare();
    void toggleProvisioning();
    bool provisioning() const { return provisioning_.has_value(); }

    // What the operator answers; tests give the answers instead.
    std::function<QString(const QString &suggested)> chooseSaveFile;
    // `title`: what the file is for ("Compare with terminal").
    std::function<QString(const QString &title)> chooseOpenFile;
    std::function<QString(const QString &suggested)> chooseReportFile;
    // Model type and firmware version for a save with no terminal attached.
    std::function<std::optional<std::pair<std::uint8_t, std::uint32_t>>(std::uint8_t, std::uint32_t)> askModel;
    std::function<void(const QString &file, const std::vector<FieldDifference> &)> showDifferences;
    // A file with field names this program does not know: apply the rest?
    // `names`: each unknown name, with the nearest known one when there is.
    std::function<bool(const QStringList &names)> askIgnoreUnknown;
    // A unit of another model than the file's: set it up all the same?
    enum class OtherModel { No, Yes, YesToAll };
    std::function<OtherModel(const QString &fileModel, const QString &unitModel, int skipped)> askOtherModel;

public slots:
    // A terminal has attached and been read: the next unit to provision.
    void attached();

private:
    void commitPages();
    void updateActions();
    QString defaultFolder() const;

    TerminalContext &ctx;
    Form1 &window_;
    struct Provisioning {
        ConfigDocument document;
        QString path;   // the configuration file
        QString file;   // its name
        QString sha256; // of its bytes
        CsvReport report{ProvisioningReport::columns()};
        BatchRun run;
        bool anyModel = false; // "Yes to all" to a unit of another model
        int passed = 0;
    };
    std::optional<Provisioning> provisioning_;
};

} // namespace ct
