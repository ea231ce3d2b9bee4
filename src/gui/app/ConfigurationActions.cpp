/*
 * Builds the Configuration menu and runs its flows: saving the terminal's or the pages' settings
 * to a JSON file, loading a file into the pages, comparing a file with the terminal, and applying
 * one file to each terminal plugged in. Each menu action runs its flow inside ctx.runForOperator.
 * Dialogs are reached only through function members the constructor fills in. Provisioning state
 * lives in provisioning_: toggleProvisioning starts or stops it, attached provisions one unit per
 * call while it is set, and updateActions follows every change of it.
 */
#include "app/ConfigurationActions.h"

#include "app/Form1.h"
#include "config/FactoryDefaults.h"
#include "model/TerminalModel.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/TerminalContext.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ct {

namespace {

const QString FileFilter = QStringLiteral("Configuration (*.json);;All files (*)");

// Modal dialog with the differences in a read-only table; the same rows plus a header line are
// built as tab-separated text for the copy button, so two differences copy as three lines. An
// empty list still opens it, with no rows.
void differencesDialog(QWidget *parent, const QString &file, const std::vector<FieldDifference> &differences)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CompareDialog"));
    dialog.setWindowTitle(QStringLiteral("Compare with terminal"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(differences.empty()
                                     ? QStringLiteral("The terminal holds every field of %1.").arg(file)
                                     : QStringLiteral("%1 field(s) of %2 differ on the terminal.")
                                           .arg(differences.size())
                                           .arg(file),
                                 &dialog));
    const QStringList headers{QStringLiteral("Page"), QStringLiteral("Field"), QStringLiteral("Name"),
                              QStringLiteral("File"), QStringLiteral("Terminal")};
    auto *table = new QTableWidget(static_cast<int>(differences.size()), static_cast<int>(headers.size()), &dialog);
    table->setObjectName(QStringLiteral("DifferencesTable"));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    QString text = headers.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 0; row < static_cast<int>(differences.size()); ++row) {
        const FieldDifference &d = differences[static_cast<std::size_t>(row)];
        // Where the operator finds the field, and the name files use.
        const QStringList cells{d.page, d.caption, d.field, d.file, d.terminal};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy as text"), QDialogButtonBox::ActionRole);
    // The text is captured by value and is complete before exec starts.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [text] { QApplication::clipboard()->setText(text); });
    // Close has the reject role, so it ends exec through rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 400);
    dialog.exec();
}

// Asks the model and firmware version for a file saved without a terminal; nullopt on Cancel.
std::optional<std::pair<std::uint8_t, std::uint32_t>> modelDialog(QWidget *parent, std::uint8_t type,
                                                                  std::uint32_t version)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Save configuration"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(QStringLiteral("No terminal is attached: for which model and firmware are these pages?"),
                            &dialog));
    auto *model = new QComboBox(&dialog);
    // Every simulated model except the bootloader type is offered, with its type stored as item
    // data.
    for (const SimModelInfo &m : simModels())
        if (m.type != TypeBootloader)
            model->addItem(QString::fromLatin1(m.name), m.type);
    // findData gives -1 when `type` is not offered, and max turns that into the first entry.
    model->setCurrentIndex(std::max(0, model->findData(type)));
    auto *firmware = new QSpinBox(&dialog);
    firmware->setRange(0, 1'000'000);
    // Clamped to the spin box range: a version of 2,000,000 shows as 1,000,000 and is returned
    // that way if accepted.
    firmware->setValue(static_cast<int>(std::min<std::uint32_t>(version, 1'000'000)));
    form->addRow(QStringLiteral("&Model:"), model);
    form->addRow(QStringLiteral("&Firmware version:"), firmware);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(static_cast<std::uint8_t>(model->currentData().toUInt()),
                          static_cast<std::uint32_t>(firmware->value()));
}

} // namespace

// Parented to the window, so it is deleted with it; ctx and the window must outlive it.
ConfigurationActions::ConfigurationActions(TerminalContext &ctx_, Form1 &window) : QObject(&window), ctx(ctx_), window_(window)
{
    saveAction = new QAction(QStringLiteral("&Save configuration…"), this);
    saveAction->setObjectName(QStringLiteral("SaveConfigurationAction"));
    saveAction->setShortcut(QKeySequence::Save);
    loadAction = new QAction(QStringLiteral("&Load configuration…"), this);
    loadAction->setObjectName(QStringLiteral("LoadConfigurationAction"));
    loadAction->setShortcut(QKeySequence::Open);
    compareAction = new QAction(QStringLiteral("&Compare with terminal…"), this);
    compareAction->setObjectName(QStringLiteral("CompareConfigurationAction"));
    provisionAction = new QAction(QStringLiteral("&Apply to every terminal plugged in…"), this);
    provisionAction->setObjectName(QStringLiteral("ProvisionAction"));
    passwordsAction = new QAction(QStringLiteral("Include &passwords"), this);
    passwordsAction->setObjectName(QStringLiteral("IncludePasswordsAction"));
    passwordsAction->setCheckable(true);
    errorFlagsAction = new QAction(QStringLiteral("Include &error flags"), this);
    errorFlagsAction->setObjectName(QStringLiteral("IncludeErrorFlagsAction"));
    errorFlagsAction->setCheckable(true);

    // Each runs as one operation: device changes wait until it is done.
    connect(saveAction, &QAction::triggered, this, [this] { ctx.runForOperator([this] { save(); }); });
    connect(loadAction, &QAction::triggered, this, [this] { ctx.runForOperator([this] { load(); }); });
    connect(compareAction, &QAction::triggered, this, [this] { ctx.runForOperator([this] { compare(); }); });
    connect(provisionAction, &QAction::triggered, this, [this] { ctx.runForOperator([this] { toggleProvisioning(); }); });

    // The default hooks: every flow below reaches a dialog only through these members.
    chooseSaveFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Save configuration"), suggested, FileFilter);
    };
    chooseOpenFile = [this](const QString &title) {
        return QFileDialog::getOpenFileName(&window_, title, defaultFolder(), FileFilter);
    };
    // DontConfirmOverwrite: choosing an existing report file raises no overwrite question.
    chooseReportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Provisioning report"), suggested,
                                            QStringLiteral("CSV report (*.csv);;All files (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    askModel = [this](std::uint8_t type, std::uint32_t version) { return modelDialog(&window_, type, version); };
    showDifferences = [this](const QString &file, const std::vector<FieldDifference> &differences) {
        differencesDialog(&window_, file, differences);
    };
    askIgnoreUnknown = [this](const QStringList &names) {
        return QMessageBox::question(&window_, QStringLiteral("Apply to every terminal plugged in"),
                                     QStringLiteral("The file has fields this program does not know:\n\n%1\n\nApply "
                                                    "the rest of the file and leave these out?")
                                         .arg(names.join(QLatin1Char('\n'))))
               == QMessageBox::Yes;
    };
    askOtherModel = [this](const QString &fileModel, const QString &unitModel, int skipped) {
        const auto answer = QMessageBox::question(
            &window_, QStringLiteral("Apply to every terminal plugged in"),
            QStringLiteral("The file is for %1; this unit is %2. %3 field(s) of the file would be skipped on it.\n\n"
                           "Set it up all the same?")
                .arg(fileModel, unitModel)
                .arg(skipped),
            QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, QMessageBox::No);
        // No is the default button; any answer other than Yes to All or Yes maps to No.
        return answer == QMessageBox::YesToAll ? OtherModel::YesToAll
               : answer == QMessageBox::Yes    ? OtherModel::Yes
                                               : OtherModel::No;
    };
    // Runs once every action exists, since it sets provisionAction's visibility and text.
    updateActions();
}

void ConfigurationActions::addMenu(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(QStringLiteral("&Configuration"));
    menu->setObjectName(QStringLiteral("ConfigurationMenu"));
    menu->addAction(saveAction);
    menu->addAction(loadAction);
    menu->addAction(compareAction);
    menu->addSeparator();
    menu->addAction(passwordsAction);
    menu->addAction(errorFlagsAction);
    menu->addSeparator();
    menu->addAction(provisionAction);
    updateActions();
}

// The working directory; the save suggestion, the report suggestion and the open dialogs start
// there.
QString ConfigurationActions::defaultFolder() const { return QDir::currentPath(); }

void ConfigurationActions::updateActions()
{
    // The factory has its own procedure; provisioning would fight it.
    provisionAction->setVisible(!ctx.Production);
    // The same action starts and stops a run, so its text follows provisioning_.
    provisionAction->setText(provisioning_ ? QStringLiteral("Stop &applying to terminals")
                                           : QStringLiteral("&Apply to every terminal plugged in…"));
}

// Pushes what is typed on the pages into ctx.model.config: each listed block at index 0 and each
// message slot from 1 to MessageSlotCount. Without a view nothing is committed and the config
// stays as it is.
void ConfigurationActions::commitPages()
{
    ConfigView *view = ctx.model.view();
    if (!view)
        return;
    for (Block b : {Block::Settings, Block::Server, Block::MobileData, Block::Errors, Block::ValidStart, Block::Debug,
                    Block::Password, Block::UserPhones, Block::ServerPhones, Block::Parameters, Block::Measurement})
        view->commit(b, 0);
    for (int slot = 1; slot <= MessageSlotCount; ++slot)
        view->commit(Block::Message, slot);
}

void ConfigurationActions::save()
{
    std::uint8_t type = ctx.type;
    std::uint32_t version = ctx.version;
    // Attached means MyDeviceAttachedStatus is exactly 1; any other value counts as no terminal.
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    if (attached) {
        // What the terminal holds, not what the pages happen to show.
        if (!ctx.model.readAll()) {
            ctx.AddStatus("Configuration not saved: the terminal could not be read completely.");
            return;
        }
        // Re-read after readAll, so the file records the type and version ctx holds after the
        // read.
        type = ctx.type;
        version = ctx.version;
    } else {
        const auto chosen = askModel(type, version);
        if (!chosen)
            return;
        std::tie(type, version) = *chosen;
        // The pages are committed only here: when attached, the capture uses what readAll put in
        // the model.
        commitPages();
    }
    // From a terminal: what it sent, and nothing it did not. From the
    // pages: what the operator typed, which must be sendable.
    const ConfigDocument document =
        captureConfiguration(ctx.model.config, type, version,
                             ConfigIncludes{passwordsAction->isChecked(), errorFlagsAction->isChecked()},
                             QDateTime::currentDateTimeUtc(), attached ? &ctx.model.readings : nullptr);
    // An empty capture is not written, so no file without values is produced.
    if (document.values.isEmpty()) {
        ctx.AddStatus(attached ? QStringLiteral("Configuration not saved: the terminal holds nothing a configuration file keeps.")
                               : QStringLiteral("Configuration not saved: this model has nothing a configuration file keeps."));
        return;
    }
    if (const QStringList problems = valueProblems(document); !problems.isEmpty()) {
        ctx.AddStatus(QStringLiteral("Configuration not saved: these fields cannot go to a terminal:"));
        for (const QString &problem : problems)
            ctx.AddStatus(QStringLiteral("  ") + problem);
        return;
    }
    // Detached saves carry no serial. With serial 1234 the suggestion is the model name plus
    // "-1234.json" in the working directory; without one, the model name plus ".json".
    const QString serial = attached ? ctx.model.identity.serial.trimmed() : QString();
    const QString suggested =
        QDir(defaultFolder()).filePath(modelName(type) + (serial.isEmpty() ? QString() : QLatin1Char('-') + serial)
                                       + QStringLiteral(".json"));
    // An empty path means the chooser was cancelled; nothing is written or reported.
    const QString path = chooseSaveFile(suggested);
    if (path.isEmpty())
        return;
    if (const QString error = writeConfigurationFile(path, document); !error.isEmpty())
        ctx.AddStatus(QStringLiteral("Configuration NOT saved to %1: %2.").arg(QDir::toNativeSeparators(path), error));
    else
        ctx.AddStatus(QStringLiteral("Configuration saved to %1 (%2 fields).")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(document.values.size()));
}

namespace {

// The file at `path`, or nullopt with its problems in the status list.
std::optional<ConfigDocument> readFile(TerminalContext &ctx, const QString &path, const QString &action)
{
    const ParsedConfiguration parsed = readConfigurationFile(path);
    if (!parsed.document) {
        ctx.AddStatus(QStringLiteral("%1: %2 is not a configuration file this program can use:")
                          .arg(action, QDir::toNativeSeparators(path)));
        for (const QString &error : parsed.errors)
            ctx.AddStatus(QStringLiteral("  ") + error);
        return std::nullopt;
    }
    // Unknown names do not stop a load or compare; they are listed once and the rest of the file
    // is used.
    if (!parsed.unknown.isEmpty())
        ctx.AddStatus(QStringLiteral("Unknown fields ignored: %1").arg(parsed.unknown.join(QStringLiteral(", "))));
    return parsed.document;
}

} // namespace

void ConfigurationActions::load()
{
    const QString path = chooseOpenFile(QStringLiteral("Load configuration"));
    if (path.isEmpty())
        return;
    const std::optional<ConfigDocument> document = readFile(ctx, path, QStringLiteral("Configuration not loaded"));
    if (!document)
        return;
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    // An attached terminal's type and version decide what applies; the file's are used only with
    // no terminal.
    const std::uint8_t type = attached ? ctx.type : document->type;
    const std::uint32_t version = attached ? ctx.version : document->version;
    // What the operator has typed and the file does not hold stays.
    commitPages();
    // Snapshot taken after the commit, so the comparison below sees only the file's changes, not
    // the operator's typing.
    const TerminalConfig before = ctx.model.config;
    // Readings are passed only when a terminal is attached, as in save.
    const AppliedConfiguration applied = applyConfiguration(*document, ctx.model.config, ctx.model.offered, type,
                                                            version, attached ? &ctx.model.readings : nullptr);
    // Texts the file keeps as a terminal sent them go back as they are.
    for (const QString &name : document->asRead)
        if (const FieldDef *f = findField(name.toStdString()))
            ctx.model.textsAsRead.set(*f, document->values.value(name));
    // What the file changed waits, marked, until it is written or read.
    for (const FieldDef *f : applied.fields)
        if (f->get(before) != f->get(ctx.model.config))
            ctx.model.unwritten.insert(f);
    // Refreshes the pages from the model before the summary goes out.
    showConfiguration(ctx);
    if (!applied.skipped.empty())
        ctx.AddStatus(QStringLiteral("Not on this terminal: %1").arg(applied.skippedLines().join(QStringLiteral("; "))));
    ctx.AddStatus(QStringLiteral("Configuration loaded from %1 (%2 fields); %3 field(s) wait to be written, marked on "
                                 "the pages; nothing is written before \"Write all settings\".")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(applied.fields.size())
                      .arg(ctx.model.unwritten.size()));
}

void ConfigurationActions::compare()
{
    // The attach check comes first, so no dialog opens without a terminal; the file is checked
    // before the terminal is read, so an unusable file costs no read.
    if (ctx.link.MyDeviceAttachedStatus != 1) {
        ctx.AddStatus("Compare: no terminal attached.");
        return;
    }
    const QString path = chooseOpenFile(QStringLiteral("Compare with terminal"));
    if (path.isEmpty())
        return;
    const std::optional<ConfigDocument> document = readFile(ctx, path, QStringLiteral("Not compared"));
    if (!document)
        return;
    if (!ctx.model.readAll()) {
        ctx.AddStatus("Not compared: the terminal could not be read completely.");
        return;
    }
    // Passwords appear in the differences only when the file holds them and Include passwords is
    // ticked.
    const bool showPasswords = document->includes.passwords && passwordsAction->isChecked();
    const std::vector<FieldDifference> differences = compareConfiguration(
        *document, ctx.model.config, ctx.model.offered, ctx.type, ctx.version, showPasswords, &ctx.model.readings);
    const QString file = QFileInfo(path).fileName();
    ctx.AddStatus(differences.empty() ? QStringLiteral("The terminal holds every field of %1.").arg(file)
                                      : QStringLiteral("%1 field(s) of %2 differ on the terminal.")
                                            .arg(differences.size())
                                            .arg(file));
    // The dialog opens even when nothing differs, after the same line has gone to the status list.
    showDifferences(file, differences);
}

void ConfigurationActions::toggleProvisioning()
{
    // A trigger during a run ends it and reports its totals; with provisioning_ reset, attached
    // stops acting.
    if (provisioning_) {
        ctx.AddStatus(QStringLiteral("Stopped applying %1: %2 unit(s), %3 passed.")
                          .arg(provisioning_->file)
                          .arg(provisioning_->run.units())
                          .arg(provisioning_->passed));
        provisioning_.reset();
        updateActions();
        return;
    }
    // The action is hidden in production mode; this also refuses a start reached any other way.
    if (ctx.Production)
        return;
    const QString path = chooseOpenFile(QStringLiteral("Apply to every terminal plugged in"));
    if (path.isEmpty())
        return;
    // The checks of the command line's apply, before any unit is touched.
    const ParsedConfiguration parsed = readConfigurationFile(path);
    // Unknown names are not counted as problems here; the question below handles them instead.
    const std::vector<Problem> problems = fileProblems(parsed, /*ignoreUnknown*/ true);
    if (!problems.empty()) {
        ctx.AddStatus(QStringLiteral("Not applied: %1 cannot be used:").arg(QDir::toNativeSeparators(path)));
        for (const Problem &p : problems)
            ctx.AddStatus(QStringLiteral("  ") + problemText(p));
        return;
    }
    if (!parsed.unknown.isEmpty()) {
        QStringList names;
        for (const QString &name : parsed.unknown) {
            const QString nearest = nearestFieldName(name);
            // Each unknown name is listed with the nearest known name when there is one, as "name
            // (did you mean other?)".
            names << (nearest.isEmpty() ? name : QStringLiteral("%1 (did you mean %2?)").arg(name, nearest));
        }
        // Declining cancels the run before any unit is touched.
        if (!askIgnoreUnknown(names)) {
            ctx.AddStatus(QStringLiteral("Not applied: %1 has fields this program does not know: %2")
                              .arg(QDir::toNativeSeparators(path), names.join(QStringLiteral(", "))));
            return;
        }
        ctx.AddStatus(QStringLiteral("Unknown fields left out: %1").arg(parsed.unknown.join(QStringLiteral(", "))));
    }
    const QString report = chooseReportFile(
        QDir(defaultFolder()).filePath(ProvisioningReport::defaultFileName(QDate::currentDate())));
    if (report.isEmpty())
        return;
    Provisioning p;
    p.document = *parsed.document;
    p.path = path;
    p.file = QFileInfo(path).fileName();
    p.sha256 = parsed.sha256;
    // The report is opened before provisioning_ is set, so a run never starts without an open
    // report.
    if (const QString error = p.report.open(report); !error.isEmpty()) {
        ctx.AddStatus(QStringLiteral("Not applied: the report %1 cannot be used: %2.")
                          .arg(QDir::toNativeSeparators(report), error));
        return;
    }
    // The whole state moves into provisioning_ at once; updateActions then switches the action to
    // its stop text.
    provisioning_ = std::move(p);
    updateActions();
    ctx.AddStatus(QStringLiteral("Applying %1 to every terminal plugged in; the report goes to %2. Plug in the next "
                                 "terminal.")
                      .arg(provisioning_->file, QDir::toNativeSeparators(report)));
}

void ConfigurationActions::attached()
{
    // Does nothing unless a run is active and production mode is off; each call provisions the
    // unit in ctx.model once.
    if (!provisioning_ || ctx.Production)
        return;
    Provisioning &p = *provisioning_;
    ProvisionOptions options;
    // Once the operator answers Yes to All, anyModel stays set for the run and later units of
    // another model pass without asking; Yes accepts only this unit, No refuses it.
    options.allowOtherModel = [this, &p](std::uint8_t type, std::uint32_t, int skipped) {
        if (p.anyModel)
            return true;
        const OtherModel answer = askOtherModel(modelName(p.document.type), modelName(type), skipped);
        p.anyModel = answer == OtherModel::YesToAll;
        return answer != OtherModel::No;
    };
    // The verdict goes to the window and to the report; a failed unit does not end the run.
    const UnitVerdict verdict = provisionUnit(ctx.model, p.document, QDateTime::currentDateTimeUtc(), options);
    showConfiguration(ctx);
    ctx.showVerdict({verdict.passed ? Verdict::Kind::Success : Verdict::Kind::Failure, verdict.line()});
    // A unit number is drawn on each call, passed or not, while passed counts only successes.
    const int unit = p.run.nextUnit();
    if (verdict.passed)
        ++p.passed;
    // A failed report write is only shown in the status list; the run stays active for the next
    // unit.
    if (const QString error = p.report.append(ProvisioningReport::cells(p.run, unit, p.path, p.sha256, verdict));
        !error.isEmpty())
        ctx.AddStatus(QStringLiteral("Report NOT written to %1: %2.")
                          .arg(QDir::toNativeSeparators(p.report.path()), error));
}

} // namespace ct
