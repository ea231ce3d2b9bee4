#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ct {

class HotplugMonitor;
class SimTerminal;

// The "Simulated terminal" window shown beside the main window with
// --simulate: plugs and unplugs the simulated terminal (through the same
// device-change path as a real hot-plug) and sets its faults.
class SimulatorPanel : public QWidget {
    Q_OBJECT
public:
    // `hotplug` is the monitor the main window listens to; the panel follows
    // it to keep its own display current.
    SimulatorPanel(SimTerminal &terminal, HotplugMonitor *hotplug, QWidget *parent = nullptr);
    ~SimulatorPanel() override;

    QLabel *ModelLabel;
    QLabel *VersionLabel;
    QPushButton *PlugButton;          // "Unplug" while plugged, "Plug" otherwise
    QCheckBox *StopAnsweringCheckBox; // reads time out
    QCheckBox *FromBootloaderCheckBox;
    QSpinBox *BootloaderResultSpinBox; // result code of the bootloader installation
    QSpinBox *LeaveUsbSpinBox;         // seconds off USB at a restart, 0: stays
    QLineEdit *DriveFolderEdit;
    QPushButton *OpenDriveButton;

    void PlugButton_Click();
    // Shows the terminal's current state.
    void refresh();

private:
    SimTerminal &terminal_;
};

} // namespace ct
