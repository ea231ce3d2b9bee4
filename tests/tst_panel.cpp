#include "SimFixture.h"

#include "protocol/Version.h"
#include "sim/SimulatorPanel.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace ct;

class TestPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unplugAndPlugDetachAndAttach()
    {
        SimFixture f(TypeLTE, 31);
        Form1 &w = f.window();
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QCOMPARE(panel.windowTitle(), QStringLiteral("Simulated terminal"));
        QCOMPARE(panel.DriveFolderEdit->text().toStdString(), f.terminal.driveRoot());
        const QStringList ltePages = SimFixture::pageNames(w);
        QCOMPARE(ltePages.value(0), QStringLiteral("SettingstabPage"));
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Unplug"));

        panel.PlugButton->click();
        SimFixture::settle();
        QCOMPARE(f.status().last(), QStringLiteral("Device disconnected."));
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuration Tool"));
        QCOMPARE(panel.PlugButton->text(), QStringLiteral("Plug"));

        panel.PlugButton->click();
        SimFixture::settle();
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
        panel.StopAnsweringCheckBox->click();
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
        panel.FromBootloaderCheckBox->click();
        panel.PlugButton->click();
        SimFixture::settle();
        panel.PlugButton->click();
        SimFixture::settle();
        QCOMPARE(w.windowTitle(), QStringLiteral("Bootloader Configuration Tool"));
        QCOMPARE(f.status().value(1), QStringLiteral("Version : 8 Type : 0"));
    }

    void keepsTheBootloaderModelInItsBootloader()
    {
        // The bootloader model answers from its bootloader from the start;
        // opening the panel must not switch that off.
        SimFixture f(TypeBootloader, 8);
        SimulatorPanel panel(f.terminal, &f.hotplug);
        QVERIFY(panel.FromBootloaderCheckBox->isChecked());
        QVERIFY(f.terminal.faults.fromBootloader);
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
