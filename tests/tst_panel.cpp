/*
 * Drives the simulator's control panel against a terminal simulated by SimFixture and checks that
 * each control changes what the configuration window sees. Each test builds a fixture for one
 * terminal type and firmware version, usually opens the main window, and then constructs a
 * SimulatorPanel over the fixture's terminal and hot-plug source. Plug clicks are followed by
 * SimFixture::settle so that the device change reaches the window before its pages, title and
 * status lines are compared. The restart test works differently: it advances the fixture's clock
 * and polls the terminal by hand.
 */
#include "SimFixture.h"

#include "protocol/Version.h"
#include "sim/SimulatorPanel.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace ct;

class TestPanel : public QObject {
    Q_OBJECT
private slots:
    // Test mode keeps any settings or files written during the run out of the user's real standard
    // locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unplugAndPlugDetachAndAttach()
    {
        // An LTE terminal on firmware 31, attached from the start, which is why the plug button
        // first reads Unplug.
        SimFixture f(TypeLTE, 31);
        Form1 &w = f.window();
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QCOMPARE(panel.windowTitle(), QStringLiteral("Simulated terminal"));
        QCOMPARE(panel.DriveFolderEdit->text().toStdString(), f.terminal.driveRoot());
        // The attached page list is kept so the reattach step can check that exactly the same
        // pages come back.
        const QStringList ltePages = SimFixture::pageNames(w);
        QCOMPARE(ltePages.value(0), QStringLiteral("SettingstabPage"));
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Unplug"));

        panel.PlugButton->click();
        // Lets the queued hot-plug notification be handled; the page, title and status checks
        // below depend on the window having seen the detach.
        SimFixture::settle();
        QCOMPARE(f.status().last(), QStringLiteral("Device disconnected."));
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuration Tool"));
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Plug"));

        panel.PlugButton->click();
        SimFixture::settle();
        // Compared at index 0, so after a reattach the connect line must be the first one the
        // status list holds.
        QCOMPARE(f.status().value(0), QStringLiteral("Connected to device."));
        QCOMPARE(SimFixture::pageNames(w), ltePages);
        QCOMPARE(w.windowTitle(), QStringLiteral("Norvane RDU 4G Configuration Tool"));
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Unplug"));
    }

    void stopAnsweringFailsReads()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        SimulatorPanel panel(f.terminal, &f.hotplug);
        // While the terminal does not answer, the version read falls into the bootloader-mode
        // error; unchecking restores normal answers.
        panel.StopAnsweringCheckBox->click();
        // The read runs synchronously from the click, so the status can be compared at once, with
        // no settle.
        f.ctx.pages.commands->ReadVersion_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Version Read ERROR. Probably in bootloader mode."));
        panel.StopAnsweringCheckBox->click();
        f.ctx.pages.commands->ReadVersion_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Norvane RDU GPRS 2 FW v31 (simulated)"));
    }

    void answerFromBootloaderOnNextAttach()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QVERIFY(!panel.FromBootloaderCheckBox->isChecked());
        // The bootloader flag only shows on the next attach, so the test unplugs and plugs again
        // before looking.
        panel.FromBootloaderCheckBox->click();
        panel.PlugButton->click();
        SimFixture::settle();
        panel.PlugButton->click();
        SimFixture::settle();
        QCOMPARE(w.windowTitle(), QStringLiteral("Bootloader Configuration Tool"));
        // The second status line carries the bootloader's version and type.
        QCOMPARE(f.status().value(1), QStringLiteral("Version : 8 Type : 0"));
    }

    // The panel follows the terminal through a restart that installs new
    // firmware, off USB for the time the control says, without waiting for
    // a device change to show it.
    void followsTheTerminalThroughARestart()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QCOMPARE(panel.LeaveUsbSpinBox->value(), 0);
        // The spin box writes straight through to the terminal's leaveUsbAtRestartS.
        panel.LeaveUsbSpinBox->setValue(5);
        QCOMPARE(f.terminal.leaveUsbAtRestartS, 5);

        // An image and its companion file placed in the terminal's drive folder; the restart
        // installs them, and the version later rises from 31 to 32.
        QFile image(QString::fromStdString(f.terminal.driveRoot() + "NewFW.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("123456789");
        image.close();
        QFile companion(QString::fromStdString(f.terminal.driveRoot() + "NewFW.crc"));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        companion.write("CBF43926");
        companion.close();

        // The slot is called directly; the panel reflects the restart at once, without settling.
        f.ctx.pages.commands->RestartTerminalbutton_Click();
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Plug"));
        QCOMPARE(panel.ModelLabel->text(), QStringLiteral("gprs (type 4), in its bootloader v8, restarting off USB"));
        // 5000 ms matches the 5 s set above; after this, poll brings the terminal back on USB,
        // still reporting 31 because the new firmware has not run yet.
        f.clockMs += 5000;
        f.terminal.poll();
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Unplug"));
        QCOMPARE(panel.ModelLabel->text(), QStringLiteral("gprs (type 4), in its bootloader v8"));
        QCOMPARE(panel.VersionLabel->text(), QStringLiteral("31"));
        // The bootloader answers one version read, then the new firmware runs.
        QCOMPARE(f.link.reopen(), DeviceLink::Reopen::Opened);
        f.ctx.pages.commands->ReadVersion_Click();
        QCOMPARE(f.status().constLast(), QStringLiteral("Bootloader v8"));
        QCOMPARE(panel.ModelLabel->text(), QStringLiteral("gprs (type 4)"));
        QCOMPARE(panel.VersionLabel->text(), QStringLiteral("32"));
    }

    void keepsTheBootloaderModelInItsBootloader()
    {
        // The bootloader model answers from its bootloader from the start;
        // opening the panel must not switch that off.
        SimFixture f(TypeBootloader, 8);
        // No window is opened: only the panel's starting state against the terminal is under test.
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QVERIFY(panel.FromBootloaderCheckBox->isChecked());
        QVERIFY(f.terminal.faults.fromBootloader);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
