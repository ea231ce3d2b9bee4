/*
 * Builds a small window that shows and changes a SimTerminal directly. The plug button calls
 * plug() or unplug(), the check boxes and spin boxes write into the terminal's faults and restart
 * setting as they change, and "Open" opens the terminal's drive folder. refresh() copies the
 * terminal's state back into every widget. It runs after construction, after each plug click,
 * whenever the terminal calls onStateChanged, and on each devicesChanged of the hotplug monitor
 * when one is given. The destructor clears onStateChanged so the terminal stops calling into the
 * panel.
 */
#include "sim/SimulatorPanel.h"

#include "device/Hotplug.h"
#include "sim/SimTerminal.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace ct {

namespace {
// Example: a listed type 3 gives "<its model name> (type 3)"; a type missing from simModels()
// gives just "type 3".
QString modelName(std::uint8_t type)
{
    for (const SimModelInfo &m : simModels())
        if (m.type == type)
            return QStringLiteral("%1 (type %2)").arg(QString::fromLatin1(m.name)).arg(type);
    return QStringLiteral("type %1").arg(type);
}

// What the terminal runs now: its application, or its bootloader on the
// way through a restart.
QString modelText(const SimTerminal &t)
{
    QString text = modelName(t.type);
    // The bootloader note is added only while that fault is set and the type is not 0.
    if (t.faults.fromBootloader && t.type != 0)
        text += QStringLiteral(", in its bootloader v%1").arg(t.bootloaderVersion);
    // Shown only while unplugged and while awayUntilRestartEnds() holds.
    if (!t.plugged && t.awayUntilRestartEnds())
        text += QStringLiteral(", restarting off USB");
    return text;
}
} // namespace

SimulatorPanel::SimulatorPanel(SimTerminal &terminal, HotplugMonitor *hotplug, QWidget *parent)
    : QWidget(parent), terminal_(terminal)
{
    setObjectName(QStringLiteral("SimulatorPanel"));
    setWindowTitle(QStringLiteral("Simulated terminal"));

    ModelLabel = new QLabel(this);
    ModelLabel->setObjectName(QStringLiteral("ModelLabel"));
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));

    PlugButton = new QPushButton(this);
    PlugButton->setObjectName(QStringLiteral("PlugButton"));
    StopAnsweringCheckBox = new QCheckBox(QStringLiteral("Stop answering"), this);
    StopAnsweringCheckBox->setObjectName(QStringLiteral("StopAnsweringCheckBox"));
    FromBootloaderCheckBox = new QCheckBox(QStringLiteral("Answer from bootloader"), this);
    FromBootloaderCheckBox->setObjectName(QStringLiteral("FromBootloaderCheckBox"));
    BootloaderResultSpinBox = new QSpinBox(this);
    BootloaderResultSpinBox->setObjectName(QStringLiteral("BootloaderResultSpinBox"));
    // Bootloader result codes from 0 to 255.
    BootloaderResultSpinBox->setRange(0, 255);
    LeaveUsbSpinBox = new QSpinBox(this);
    LeaveUsbSpinBox->setObjectName(QStringLiteral("LeaveUsbSpinBox"));
    // From 0 to 600 seconds. At the minimum, 0, the special text replaces the number.
    LeaveUsbSpinBox->setRange(0, 600);
    LeaveUsbSpinBox->setSuffix(QStringLiteral(" s"));
    LeaveUsbSpinBox->setSpecialValueText(QStringLiteral("0 s (stays)"));

    DriveFolderEdit = new QLineEdit(this);
    DriveFolderEdit->setObjectName(QStringLiteral("DriveFolderEdit"));
    // Read-only: the folder comes from the terminal and changes only through refresh().
    DriveFolderEdit->setReadOnly(true);
    DriveFolderEdit->setMinimumWidth(260);
    OpenDriveButton = new QPushButton(QStringLiteral("Open"), this);
    OpenDriveButton->setObjectName(QStringLiteral("OpenDriveButton"));

    auto *identity = new QFormLayout;
    identity->addRow(QStringLiteral("Model:"), ModelLabel);
    identity->addRow(QStringLiteral("Firmware version:"), VersionLabel);
    auto *faults = new QFormLayout;
    faults->addRow(StopAnsweringCheckBox);
    faults->addRow(FromBootloaderCheckBox);
    faults->addRow(QStringLiteral("Bootloader install result:"), BootloaderResultSpinBox);
    faults->addRow(QStringLiteral("Leave USB at restart for"), LeaveUsbSpinBox);
    auto *drive = new QHBoxLayout;
    drive->addWidget(DriveFolderEdit, 1);
    drive->addWidget(OpenDriveButton);
    faults->addRow(QStringLiteral("Drive folder:"), drive);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(identity);
    layout->addWidget(PlugButton);
    layout->addLayout(faults);

    connect(PlugButton, &QPushButton::clicked, this, &SimulatorPanel::PlugButton_Click);
    // These handlers write straight into the terminal. When refresh() sets the widgets from the
    // terminal, any signal they emit writes the same value back, so the two stay equal.
    connect(StopAnsweringCheckBox, &QCheckBox::toggled, this, [this](bool on) { terminal_.faults.noAnswer = on; });
    connect(FromBootloaderCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { terminal_.faults.fromBootloader = on; });
    connect(BootloaderResultSpinBox, &QSpinBox::valueChanged, this,
            [this](int code) { terminal_.faults.bootloaderResult = code; });
    connect(LeaveUsbSpinBox, &QSpinBox::valueChanged, this,
            [this](int seconds) { terminal_.leaveUsbAtRestartS = seconds; });
    // driveRoot() is a std::string path, turned into a local-file URL for the desktop's file
    // browser.
    connect(OpenDriveButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(terminal_.driveRoot())));
    });
    // The terminal's own state changes under the panel (a firmware update
    // restarts it with a new version, with or without leaving USB).
    terminal_.onStateChanged = [this] { refresh(); };
    // Without a monitor, the panel updates only on its own clicks and the terminal's callback.
    if (hotplug)
        connect(hotplug, &HotplugMonitor::devicesChanged, this, &SimulatorPanel::refresh);

    refresh();
}

SimulatorPanel::~SimulatorPanel() { terminal_.onStateChanged = nullptr; }

// Toggles on the terminal's own plugged flag, not on the button caption.
void SimulatorPanel::PlugButton_Click()
{
    // The main window sees this as a device change, after the click returns.
    if (terminal_.plugged)
        terminal_.unplug();
    else
        terminal_.plug();
    // Flips the caption between "Plug" and "Unplug" and updates the model line.
    refresh();
}

void SimulatorPanel::refresh()
{
    // Each widget is set from the terminal, so the panel never keeps state of its own.
    ModelLabel->setText(modelText(terminal_));
    VersionLabel->setText(QString::number(terminal_.version));
    PlugButton->setText(terminal_.plugged ? QStringLiteral("Unplug") : QStringLiteral("Plug"));
    StopAnsweringCheckBox->setChecked(terminal_.faults.noAnswer);
    FromBootloaderCheckBox->setChecked(terminal_.faults.fromBootloader);
    BootloaderResultSpinBox->setValue(terminal_.faults.bootloaderResult);
    LeaveUsbSpinBox->setValue(terminal_.leaveUsbAtRestartS);
    DriveFolderEdit->setText(QString::fromStdString(terminal_.driveRoot()));
}

} // namespace ct
