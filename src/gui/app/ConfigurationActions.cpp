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
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ct {

namespace {

const QString FileFilter = QStringLiteral("Configuration (*.json);;All files (*)");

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
    auto *table = new QTableWidget(static_cast<int>(differences.size()), 3, &dialog);
    table->setObjectName(QStringLiteral("DifferencesTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("File"), QStringLiteral("Terminal")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    QString text = QStringLiteral("Field\tFile\tTerminal\n");
    for (int row = 0; row < static_cast<int>(differences.size()); ++row) {
        const FieldDifference &d = differences[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(d.field));
        table->setItem(row, 1, new QTableWidgetItem(d.file));
        table->setItem(row, 2, new QTableWidgetItem(d.terminal));
        text += d.field + QLatin1Char('\t') + d.file + QLatin1Char('\t') + d.terminal + QLatin1Char('\n');
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy as text"), QDialogButtonBox::ActionRole);
    QObject::connect(copy, &QPushButton::clicked, &dialog, [text] { QApplication::clipboard()->setText(text); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 400);
    dialog.exec();
}

std::optional<std::pair<std::uint8_t, std::uint32_t>> modelDialog(QWidget *parent, std::uint8_t type,
                                                                  std::uint32_t version)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Save configuration"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(QStringLiteral("No terminal is attached: for which model and firmware are these pages?"),
                            &dialog));
    auto *model = new QComboBox(&dialog);
    for (const SimModelInfo &m : simModels())
        if (m.type != TypeBootloader)
            model->addItem(QString::fromLatin1(m.name), m.type);
    model->setCurrentIndex(std::max(0, model->findData(type)));
    auto *firmware = new QSpinBox(&dialog);
    firmware->setRange(0, 1'000'000);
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
    connect(saveAction, &QAction::triggered, this, [this] { ctx.run([this] { save(); }); });
    connect(loadAction, &QAction::triggered, this, [this] { ctx.run([this] { load(); }); });
    connect(compareAction, &QAction::triggered, this, [this] { ctx.run([this] { compare(); }); });
    connect(provisionAction, &QAction::triggered, this, [this] { ctx.run([this] { toggleProvisioning(); }); });

    chooseSaveFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Save configuration"), suggested, FileFilter);
    };
    chooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(&window_, QStringLiteral("Load configuration"), defaultFolder(), FileFilter);
    };
    chooseReportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Provisioning report"), suggested,
                                            QStringLiteral("CSV report (*.csv);;All files (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    askModel = [this](std::uint8_t type, std::uint32_t version) { return modelDialog(&window_, type, version); };
    showDifferences = [this](const QString &file, const std::vector<FieldDifference> &differences) {
        differencesDialog(&window_, file, differences);
    };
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

QString ConfigurationActions::defaultFolder() const { return QDir::currentPath(); }

void ConfigurationActions::updateActions()
{
    // The factory has its own procedure; provisioning would fight it.
    provisionAction->setVisible(!ctx.Production);
    provisionAction->setText(provisioning_ ? QStringLiteral("Stop &applying to terminals")
                                           : QStringLiteral("&Apply to every terminal plugged in…"));
}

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
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    if (attached) {
        // What the terminal holds, not what the pages happen to show.
        if (!ctx.model.readAll()) {
            ctx.AddStatus("Configuration not saved: the terminal could not be read completely.");
            return;
        }
        type = ctx.type;
        version = ctx.version;
    } else {
        const auto chosen = askModel(type, version);
        if (!chosen)
            return;
        std::tie(type, version) = *chosen;
        commitPages();
    }
    const QString serial = attached ? ctx.model.identity.serial.trimmed() : QString();
    const QString suggested =
        QDir(defaultFolder()).filePath(modelName(type) + (serial.isEmpty() ? QString() : QLatin1Char('-') + serial)
                                       + QStringLiteral(".json"));
    const QString path = chooseSaveFile(suggested);
    if (path.isEmpty())
        return;
    // From a terminal: what it sent, and nothing it did not.
    const ConfigDocument document =
        captureConfiguration(ctx.model.config, type, version,
                             ConfigIncludes{passwordsAction->isChecked(), errorFlagsAction->isChecked()},
                             QDateTime::currentDateTimeUtc(), attached ? &ctx.model.readings : nullptr);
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
    if (!parsed.unknown.isEmpty())
        ctx.AddStatus(QStringLiteral("Unknown fields ignored: %1").arg(parsed.unknown.join(QStringLiteral(", "))));
    return parsed.document;
}

} // namespace

void ConfigurationActions::load()
{
    const QString path = chooseOpenFile();
    if (path.isEmpty())
        return;
    const std::optional<ConfigDocument> document = readFile(ctx, path, QStringLiteral("Configuration not loaded"));
    if (!document)
        return;
    const bool attached = ctx.link.MyDeviceAttachedStatus == 1;
    const std::uint8_t type = attached ? ctx.type : document->type;
    const std::uint32_t version = attached ? ctx.version : document->version;
    // What the operator has typed and the file does not hold stays.
    commitPages();
    const AppliedConfiguration applied = applyConfiguration(*document, ctx.model.config, ctx.model.offered, type,
                                                            version, attached ? &ctx.model.readings : nullptr);
    // Texts the file keeps as a terminal sent them go back as they are.
    for (const QString &name : document->asRead)
        if (const FieldDef *f = findField(name.toStdString()))
            ctx.model.textsAsRead.set(*f, document->values.value(name));
    showConfiguration(ctx);
    if (!applied.skipped.empty())
        ctx.AddStatus(QStringLiteral("Not on this terminal: %1").arg(applied.skippedLines().join(QStringLiteral("; "))));
    ctx.AddStatus(QStringLiteral("Configuration loaded from %1 (%2 fields); nothing is written before \"Write all "
                                 "settings\".")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(applied.fields.size()));
}

void ConfigurationActions::compare()
{
    if (ctx.link.MyDeviceAttachedStatus != 1) {
        ctx.AddStatus("Compare: no terminal attached.");
        return;
    }
    const QString path = chooseOpenFile();
    if (path.isEmpty())
        return;
    const std::optional<ConfigDocument> document = readFile(ctx, path, QStringLiteral("Not compared"));
    if (!document)
        return;
    if (!ctx.model.readAll()) {
        ctx.AddStatus("Not compared: the terminal could not be read completely.");
        return;
    }
    const bool showPasswords = document->includes.passwords && passwordsAction->isChecked();
    const std::vector<FieldDifference> differences = compareConfiguration(
        *document, ctx.model.config, ctx.model.offered, ctx.type, ctx.version, showPasswords, &ctx.model.readings);
    const QString file = QFileInfo(path).fileName();
    ctx.AddStatus(differences.empty() ? QStringLiteral("The terminal holds every field of %1.").arg(file)
                                      : QStringLiteral("%1 field(s) of %2 differ on the terminal.")
                                            .arg(differences.size())
                                            .arg(file));
    showDifferences(file, differences);
}

void ConfigurationActions::toggleProvisioning()
{
    if (provisioning_) {
        ctx.AddStatus(QStringLiteral("Stopped applying %1: %2 unit(s), %3 passed.")
                          .arg(provisioning_->file)
                          .arg(provisioning_->units)
                          .arg(provisioning_->passed));
        provisioning_.reset();
        updateActions();
        return;
    }
    if (ctx.Production)
        return;
    const QString path = chooseOpenFile();
    if (path.isEmpty())
        return;
    std::optional<ConfigDocument> document = readFile(ctx, path, QStringLiteral("Not applied"));
    if (!document)
        return;
    const QString report = chooseReportFile(
        QDir(defaultFolder()).filePath(ProvisioningReport::defaultFileName(QDate::currentDate())));
    if (report.isEmpty())
        return;
    provisioning_ = Provisioning{std::move(*document), QFileInfo(path).fileName(), report, 0, 0};
    updateActions();
    ctx.AddStatus(QStringLiteral("Applying %1 to every terminal plugged in; the report goes to %2. Plug in the next "
                                 "terminal.")
                      .arg(provisioning_->file, QDir::toNativeSeparators(report)));
}

void ConfigurationActions::attached()
{
    if (!provisioning_ || ctx.Production)
        return;
    const UnitVerdict verdict = provisionUnit(ctx.model, provisioning_->document, QDateTime::currentDateTimeUtc());
    showConfiguration(ctx);
    ++provisioning_->units;
    if (verdict.passed)
        ++provisioning_->passed;
    if (const QString error = ProvisioningReport::append(provisioning_->report, verdict); !error.isEmpty())
        ctx.AddStatus(QStringLiteral("Report NOT written to %1: %2.")
                          .arg(QDir::toNativeSeparators(provisioning_->report), error));
}

} // namespace ct
