/*
 * Drives a simulated terminal through attach, detach, hotplug and failing commands, and checks
 * what the main window shows after each. Each test builds a SimFixture from a device type and
 * firmware version, optionally with production mode, the bootloader flag and whether the terminal
 * starts plugged. It gets the Form1 through window(), then reads the status list, the tab page
 * names, the title and the enabled or visible state of controls. Checks that follow a plug or
 * unplug come only after SimFixture::settle(). Faults set on the terminal (no answer, wrong echo,
 * wrong length, unplug at a given exchange) make single requests fail so the resulting status
 * lines can be checked.
 */
#include "SimFixture.h"

#include "config/DebugPage.h"
#include "config/ErrorsPage.h"
#include "config/GprsSettingsPage.h"
#include "config/ServerSettingsPage.h"
#include "config/SettingsPage.h"
#include "production/ProductionPage.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <filesystem>

using namespace ct;

namespace {

// The six pages shared by the type 4, 7 and 8 rows of pagesAndTitlePerType_data, in tab order;
// those rows append the log page after them.
const QStringList SixModemPages = {"SettingstabPage", "ServerSettingstabPage", "GPRSSettingstabPage",
                                   "ErrorstabPage",   "DebugtabPage",          "CommandstabPage"};
} // namespace

class TestAttach : public QObject {
    Q_OBJECT
private slots:
    // Test mode makes QStandardPaths return separate test locations, so settings the window stores
    // during these tests stay apart from a real user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void noTerminalAtStart()
    {
        // The arguments are type, version, production, bootloader flag and plugged; with plugged
        // false the window comes up with no device attached.
        SimFixture f(TypeGPRS, 31, false, false, /*plugged*/ false);
        Form1 &w = f.window();
        // With nothing attached, the status list holds exactly one line and the tab strip holds
        // only the connect page.
        QCOMPARE(f.status(), QStringList{"No device Found."});
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuration Tool"));
        QVERIFY(!w.ConnectWriteSettings_btn->isEnabled());
        QVERIFY(w.groupBox6->isVisibleTo(&w));
        // QVERIFY2 prints the object name of the control still enabled, so a failure points
        // straight at it.
        for (QWidget *c : w.commonControls())
            if (c != f.ctx.pages.settings->FrontDownloadDays && c != f.ctx.pages.settings->D8SendDatacomboBox)
                QVERIFY2(!c->isEnabled(), qPrintable(c->objectName())); // those two follow the days and D8 rules
    }

    void pagesAndTitlePerType_data()
    {
        // Each row gives a type, the full page list expected after attaching at version 31, the
        // window title and the page that should be current.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("current");
        // Every row but type 0 ends with the log page.
        const QString log = QStringLiteral("LogtabPage");
        QTest::newRow("0 bootloader") << 0 << QStringList{"CommandstabPage"} << "Bootloader Configuration Tool"
                                      << "CommandstabPage";
        // Types without a profile, 84 included, get only the connect and log pages and the generic
        // title.
        for (int t : {1, 2, 3, 11, 84})
            QTest::addRow("%d no profile", t) << t << QStringList{"ConnectDevicetabPage", log} << "Configuration Tool"
                                              << "ConnectDevicetabPage";
        QTest::newRow("4 GPRS") << 4 << (SixModemPages + QStringList{log}) << "Norvane RDU GPRS 2 Configuration Tool"
                                << "SettingstabPage";
        // Type 5 has no GPRS page and puts the valid-start page second, right after the settings
        // page.
        QTest::newRow("5 Pelmo") << 5
                                 << QStringList{"SettingstabPage", "ValidStartPage", "ServerSettingstabPage",
                                                "ErrorstabPage", "DebugtabPage", "CommandstabPage", log}
                                 << "Tarvo Valid Start Configuration Tool"
                                 << "SettingstabPage";
        // Type 6 opens on its own settings page, with a messages page second, instead of the
        // shared settings page.
        QTest::newRow("6 VeyraDisplay") << 6
                                        << QStringList{"VeyraSettingstabPage", "MessagestabPage", "ServerSettingstabPage",
                                                       "GPRSSettingstabPage", "ErrorstabPage", "DebugtabPage",
                                                       "CommandstabPage", log}
                                        << "Veyra Display Configuration Tool"
                                        << "VeyraSettingstabPage";
        QTest::newRow("7 LTE") << 7 << (SixModemPages + QStringList{log}) << "Norvane RDU 4G Configuration Tool"
                               << "SettingstabPage";
        QTest::newRow("8 RuvTemp") << 8 << (SixModemPages + QStringList{log}) << "RuvTemp Configuration Tool"
                                   << "SettingstabPage";
        // Type 9 gets only the commands and log pages, yet keeps a title of its own.
        QTest::newRow("9 RuvtechGPRS") << 9 << QStringList{"CommandstabPage", log} << "RuvtechGPRS Configuration Tool"
                                       << "CommandstabPage";
        // Type 10 has the modem pages minus GPRS.
        QTest::newRow("10 Sornv2") << 10
                                   << QStringList{"SettingstabPage", "ServerSettingstabPage", "ErrorstabPage",
                                                  "DebugtabPage", "CommandstabPage", log}
                                   << "Sarn v2 Configuration Tool"
                                   << "SettingstabPage";
    }

    void pagesAndTitlePerType()
    {
        QFETCH(int, type);
        // With only type and version given, the terminal is already attached when the window
        // appears, as the 'Connected to device.' line checked below shows.
        SimFixture f(static_cast<std::uint8_t>(type), 31);
        Form1 &w = f.window();
        QTEST(SimFixture::pageNames(w), "pages");
        QTEST(w.windowTitle(), "title");
        QTEST(w.SettingstabControl->currentWidget()->objectName(), "current");
        // Type 84 is stored and reported as 255, and every other type is kept as given; row '84 no
        // profile' expects ctx.type 255 and the line 'Version : 31 Type : 255'.
        QCOMPARE(f.ctx.type, std::uint8_t(type == 84 ? 255 : type));
        QCOMPARE(f.status().value(0), QStringLiteral("Connected to device."));
        QCOMPARE(f.status().value(1), QStringLiteral("Version : 31 Type : %1").arg(type == 84 ? 255 : type));
        // Write-all is offered to every model but the RuvtechGPRS.
        QCOMPARE(w.ConnectWriteSettings_btn->isEnabled(), type != 9);
        // Restore defaults is off for types 0 and 9. So for type 0 the two buttons differ:
        // write-all enabled, restore disabled.
        QCOMPARE(f.ctx.pages.commands->RestoreDefaultSettings->isEnabled(), type != 0 && type != 9);
    }

    void letterTVersionText()
    {
        // A version above one byte's range, 258, is printed in full on the version line.
        SimFixture f(84, 258);
        // The third status line is the description with a 'T' in front, so 'X-100' is shown as
        // 'TX-100'.
        f.terminal.description = "X-100";
        f.window();
        QCOMPARE(f.status().value(1), QStringLiteral("Version : 258 Type : 255"));
        QCOMPARE(f.status().value(2), QStringLiteral("TX-100"));
    }

    void attachReadsIdentityClockAndSerial()
    {
        SimFixture f(TypeGPRS, 31);
        f.terminal.serial = "TB123456789012345";
        f.window();
        const QStringList s = f.status();
        QCOMPARE(s.mid(0, 3), (QStringList{"Connected to device.", "Version : 31 Type : 4",
                                           "Norvane RDU GPRS 2 FW v31 (simulated)"}));
        // The time line is 'Device time : ' plus 25 characters. The last of these is the newline
        // checked below, so the time text itself is 24 characters.
        QVERIFY(s.value(3).startsWith(QStringLiteral("Device time : ")));
        QVERIFY(s.value(3).endsWith(QLatin1Char('\n')));
        QCOMPARE(s.value(3).size(), QStringLiteral("Device time : ").size() + 25);
        // The serial read at attach is logged with no space after the colon and also fills the
        // server page's serial field.
        QVERIFY(s.contains(QStringLiteral("Serial Read:TB123456789012345")));
        QCOMPARE(f.ctx.pages.server->SerialNumber->text(), QStringLiteral("TB123456789012345"));
        QCOMPARE(f.ctx.version, 31u);
    }

    void versionOnlyWhenReadSettingsUnticked()
    {
        SimFixture f(TypeGPRS, 31, false, false, false);
        Form1 &w = f.window();
        // Unticking read-settings before the plug limits the attach to the version exchange.
        w.ReadSettingscheckBox->setChecked(false);
        f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(f.status(), (QStringList{"Connected to device.", "Version : 31 Type : 4",
                                          "Norvane RDU GPRS 2 FW v31 (simulated)"}));
        // Exactly one request reached the terminal, so neither the clock nor the serial was read.
        QCOMPARE(f.terminal.requests.size(), std::size_t(1));
    }

    void commonControlsFollowAttachAndDetach()
    {
        SimFixture f(11, 31); // no profile touches the common controls
        Form1 &w = f.window();
        const std::vector<QWidget *> common = w.commonControls();
        // The common set has 43 controls, and changing that set means changing this count.
        QCOMPARE(common.size(), std::size_t(43));
        for (QWidget *c : common)
            if (c != f.ctx.pages.settings->FrontDownloadDays) // the days rule: off for the default option
                QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(!f.ctx.pages.server->SerialNumber->isReadOnly()); // as the window made it

        // Detach must undo everything the attach enabled, whatever the type.
        f.terminal.unplug();
        SimFixture::settle();
        QCOMPARE(f.status().last(), QStringLiteral("Device disconnected."));
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuration Tool"));
        for (QWidget *c : common)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        // After detach the serial field turns read-only, although this profile left it editable
        // while attached.
        QVERIFY(f.ctx.pages.server->SerialNumber->isReadOnly());
        QVERIFY(!f.ctx.pages.gprs->PINtextBox->isEnabled());
        QVERIFY(!f.ctx.pages.settings->CANAddressnumericUpDown->isEnabled());
        // The link records the detach too: attached status 0 and no open exchange link.
        QCOMPARE(f.link.MyDeviceAttachedStatus, 0);
        QVERIFY(!f.link.exchange.link());
        // The status list survives a detach and the next attach starts it afresh.
        f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(f.status().first(), QStringLiteral("Connected to device."));
    }

    void detachResetsErrorBoxesAndDebugCaption()
    {
        SimFixture f(TypeRuvTemp, 31);
        Form1 &w = f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        // While TypeRuvTemp is attached, the eighth debug entry has a caption other than the one
        // tst_captions.cpp expects. The detach below restores that built caption.
        QCOMPARE(f.ctx.pages.debug->DebugcheckedListBox->item(7)->text(), QStringLiteral("Serial Input debug"));
        QVERIFY(e.LastCMEErrortextBox->isVisibleTo(&e));
        // A box is ticked before the detach to show that detach clears checks as well as
        // disabling.
        e.ErrorSIMcheckBox->setChecked(true);
        f.terminal.unplug();
        SimFixture::settle();
        QCOMPARE(f.ctx.pages.debug->DebugcheckedListBox->item(7)->text(), QStringLiteral("D8 debug"));
        for (QCheckBox *box : e.boxes) {
            QVERIFY(!box->isEnabled());
            QVERIFY(!box->isChecked());
        }
        QVERIFY(!e.LastCMEErrortextBox->isVisibleTo(&e));
        // After detach, box 16 shows the caption the window is built with.
        QCOMPARE(e.ErrorBTMissingFromFWcheckBox->text(), QStringLiteral("16 - BlueTooth FW missing"));
        Q_UNUSED(w);
    }

    void veyraHidesSevenErrorBoxes()
    {
        SimFixture f(TypeVeyraDisplay, 20);
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        // isVisibleTo is asked against the page, so the count does not depend on which tab is
        // current or whether the window is shown.
        int hidden = 0;
        for (QCheckBox *box : e.boxes)
            hidden += box->isVisibleTo(&e) ? 0 : 1;
        QCOMPARE(hidden, 7);
        QVERIFY(e.ErrorSimRegistrationDeniedcheckBox->isEnabled());
        QVERIFY(!e.ErrorBTDonglecheckBox->isVisibleTo(&e));
        // Error 12 is not the display's to change, at the first attachment
        // of a run as at any later one.
        QVERIFY(!e.ErrorConnectioncheckBox->isEnabled());
    }

    // Type 4 swaps the captions of boxes 5 and 17 between versions 29 and 30. Box 17's enabled
    // state also depends on the type: type 8 at 31 has the swapped captions but box 17 disabled,
    // while types 4 and 7 enable it.
    void errorCaptionsByVersion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("box5");
        QTest::addColumn<QString>("box17");
        QTest::addColumn<bool>("box17Enabled");
        QTest::newRow("GPRS v29") << 4 << 29 << "5 - BT Dongle not found" << "17 - Low or no mobile signal" << false;
        QTest::newRow("GPRS v30") << 4 << 30 << "5 - Low or no mobile signal" << "17 - BT Dongle not found" << true;
        QTest::newRow("LTE v5") << 7 << 5 << "5 - Low or no mobile signal" << "17 - BT Dongle not found" << true;
        QTest::newRow("RuvTemp v31") << 8 << 31 << "5 - Low or no mobile signal" << "17 - BT Dongle not found"
                                     << false;
    }

    void errorCaptionsByVersion()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        SimFixture f(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        f.window();
        ErrorsPage &e = *f.ctx.pages.errors;
        QTEST(e.ErrorBTDonglecheckBox->text(), "box5");
        QTEST(e.ErrorLowOrNoMobileSignal->text(), "box17");
        QTEST(e.ErrorLowOrNoMobileSignal->isEnabled(), "box17Enabled");
        // Box 5 and the last-error label stay available in every row, whatever its caption says.
        QVERIFY(e.ErrorBTDonglecheckBox->isEnabled());
        QVERIFY(e.LastCMEErrorlabel->isVisibleTo(&e));
    }

    void modemProfilesLockUartAndSerial()
    {
        SimFixture f(TypeGPRS, 31);
        f.window();
        SettingsPage &s = *f.ctx.pages.settings;
        // For type 4 the UART settings and the startup-text box are locked, while the D8 type
        // stays editable.
        QVERIFY(!s.UartBaudrate->isEnabled());
        QVERIFY(!s.UartParity->isEnabled());
        QVERIFY(!s.DisplayStartupTextcheckBox->isEnabled());
        QVERIFY(s.D8TypecomboBox->isEnabled());
        // The serial can be neither edited nor written from the server page, though the GPRS
        // settings can still be read.
        QVERIFY(f.ctx.pages.server->SerialNumber->isReadOnly());
        QVERIFY(!f.ctx.pages.server->WriteSerial_btn->isEnabled());
        QVERIFY(f.ctx.pages.gprs->ReadGPRSSettingsbutton->isEnabled());
        QVERIFY(s.CANAddressnumericUpDown->isEnabled());
        // CAN1 baudrate is hidden on the settings page, not merely disabled.
        QVERIFY(!s.CAN1Baudrate->isVisibleTo(&s));
    }

    // The CAN address is offered where the model and firmware have one and
    // the terminal's settings reply carries it.
    void canAddressRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("inReply"); // -1: as the firmware has it
        QTest::addColumn<bool>("enabled");
        // Type 4 gets a CAN address from version 30 on; at 29 it stays disabled.
        QTest::newRow("GPRS v29") << 4 << 29 << -1 << false;
        QTest::newRow("GPRS v30") << 4 << 30 << -1 << true;
        // A reply without the address disables it even at version 30.
        QTest::newRow("GPRS v30 answering without one") << 4 << 30 << 0 << false;
        // For type 7 at version 5, the simulated terminal's own default leaves the address out of
        // its reply, and only setting the flag turns the control on.
        QTest::newRow("LTE v5 answering without one") << 7 << 5 << -1 << false;
        QTest::newRow("LTE v5 answering with one") << 7 << 5 << 1 << true;
        QTest::newRow("Pelmo v26") << 5 << 26 << -1 << false;
    }

    void canAddressRule()
    {
        QFETCH(int, type);
        QFETCH(int, version);
        QFETCH(int, inReply);
        SimFixture f(static_cast<std::uint8_t>(type), static_cast<std::uint32_t>(version));
        // Rows with inReply 0 or 1 override the simulated reply; -1 leaves canAddressInSettings as
        // the fixture sets it for that firmware.
        if (inReply >= 0)
            f.terminal.settingsState.canAddressInSettings = inReply == 1;
        f.window();
        QTEST(f.ctx.pages.settings->CANAddressnumericUpDown->isEnabled(), "enabled");
    }

    void intellicEfasLostForTheRun()
    {
        // At version 7 the D8 list keeps three of its four built entries, losing the fourth.
        SimFixture f(TypeGPRS, 7);
        f.window();
        QComboBox *d8 = f.ctx.pages.settings->D8TypecomboBox;
        QCOMPARE(d8->count(), 3);
        QCOMPARE(d8->findText(QStringLiteral("Intellic EFAS")), -1);
        // After reattaching with version 31 the list still has three entries, even though
        // ctx.version is now 31. A removed entry does not come back during the same run.
        f.terminal.unplug();
        SimFixture::settle();
        f.terminal.version = 31;
        f.terminal.plug();
        SimFixture::settle();
        QCOMPARE(f.ctx.version, 31u);
        QCOMPARE(d8->count(), 3);
    }

    void intellicEfasKeptFromVersion8()
    {
        // From version 8 on, all four D8 entries stay.
        SimFixture f(TypePelmo, 8);
        f.window();
        QCOMPARE(f.ctx.pages.settings->D8TypecomboBox->count(), 4);
    }

    void failedVersionReadMeansBootloader_data()
    {
        QTest::addColumn<bool>("silent"); // no answer at all, or a wrong echo
        QTest::newRow("wrong echo") << false;
        QTest::newRow("time-out") << true;
    }

    void failedVersionReadMeansBootloader()
    {
        QFETCH(bool, silent);
        // The bootloader flag is set and the terminal starts unplugged, so the fault below is in
        // place before the first exchange of the attach.
        SimFixture f(TypeGPRS, 31, false, /*bootloader flag*/ true, false);
        if (silent)
            f.terminal.faults.noAnswer = true;
        else
            f.terminal.faults.echo = 3;
        f.terminal.plug();
        Form1 &w = f.window();
        const QStringList s = f.status();
        // A failed version read sets type and version to 0 and gives the bootloader title. The
        // attach then fails its clock read and stops, leaving exactly three status lines.
        QCOMPARE(s.value(1), QStringLiteral("Version Read ERROR. Probably in bootloader mode."));
        QCOMPARE(s.value(2), QStringLiteral("Can't read device time."));
        QCOMPARE(s.size(), 3);
        QCOMPARE(f.ctx.type, std::uint8_t(0));
        QCOMPARE(f.ctx.version, 0u);
        QCOMPARE(w.windowTitle(), QStringLiteral("Bootloader Configuration Tool"));
        // Type 0: no bootloader page even with the bootloader flag.
        QCOMPARE(SimFixture::pageNames(w), (QStringList{"CommandstabPage", "LogtabPage"}));
    }

    void commandFailureLinesLeaveControls()
    {
        SimFixture f(TypeGPRS, 31);
        // Each failing command adds a status line but leaves the controls alone; the serial field
        // keeps the serial read at attach, not the one the terminal now holds.
        f.terminal.serial = "TB000000000000007";
        f.window();
        QLineEdit *serial = f.ctx.pages.server->SerialNumber;
        QCOMPARE(serial->text(), QStringLiteral("TB000000000000007"));
        f.terminal.serial = "TB000000000000008";
        // A length fault on the reply makes the serial read fail.
        f.terminal.faults.length = 16;
        f.ctx.pages.server->GetSerial_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Serial Read ERROR. Probably in bootloader mode."));
        QCOMPARE(serial->text(), QStringLiteral("TB000000000000007"));
        // reset() clears the length fault before no-answer is set, so each command below fails for
        // one reason only.
        f.terminal.faults.length.reset();
        f.terminal.faults.noAnswer = true;
        f.ctx.pages.commands->GetTime_btn->click();
        QCOMPARE(f.status().last(), QStringLiteral("Can't read device time."));
        // Restart is reported as sent even though the terminal is not answering.
        f.ctx.pages.commands->RestartTerminalbutton->click();
        QCOMPARE(f.status().last(), QStringLiteral("Restart command sent."));
        f.ctx.pages.commands->ReadVersion_btn->click();
        // A failed version read from the button sets ctx.type to 0, just as it does during attach.
        QCOMPARE(f.status().last(), QStringLiteral("Version Read ERROR. Probably in bootloader mode."));
        QCOMPARE(f.ctx.type, std::uint8_t(0));
    }

    void readVersionButtonDoesNotRebuildWindow()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        const QStringList before = SimFixture::pageNames(w);
        f.terminal.type = TypeLTE;
        // Reading the version from the button updates ctx.type to TypeLTE, but pages and title
        // stay as built for the type found at attach.
        f.ctx.pages.commands->ReadVersion_btn->click();
        QCOMPARE(f.ctx.type, std::uint8_t(TypeLTE));
        QCOMPARE(SimFixture::pageNames(w), before);
        QCOMPARE(w.windowTitle(), QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
    }

    void unplugDuringExchangeDetachesAfterwards()
    {
        SimFixture f(TypeGPRS, 31);
        f.terminal.faults.unplugAtExchange = 3; // the serial read
        Form1 &w = f.window();
        // The serial read fails, yet the window is still built. The unplug is only seen as a
        // detach once settle() runs.
        QVERIFY(f.status().contains(QStringLiteral("Serial Read ERROR. Probably in bootloader mode.")));
        SimFixture::settle();
        QCOMPARE(f.status().last(), QStringLiteral("Device disconnected."));
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
    }

    void deviceEventsWaitForTheRunningOperation()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        // While ctx.run's callable is running, the unplug is held back: the attached status stays
        // 1 and the handler is not re-entered. The detach is handled at the settle() after it, so
        // 'Device disconnected.' follows 'still running'.
        f.ctx.run([&] {
            f.terminal.unplug();
            SimFixture::settle();
            QCOMPARE(f.link.MyDeviceAttachedStatus, 1); // not re-entered
            f.ctx.AddStatus("still running");
        });
        SimFixture::settle();
        QCOMPARE(f.status().last(), QStringLiteral("Device disconnected."));
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
    }

    void productionAndBootloaderPages_data()
    {
        QTest::addColumn<bool>("production");
        QTest::addColumn<bool>("bootloaderFlag");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<QString>("current");
        // tail is the expected end of the page list, and current is the page shown after attach.
        QTest::newRow("production GPRS") << true << false << 4
                                         << QStringList{"ProductiontabPage", "BootloaderUpdatetabPage", "LogtabPage"}
                                         << "ProductiontabPage";
        // Production on type 0 ends with the bootloader page and has no log page.
        QTest::newRow("production bootloader") << true << false << 0
                                               << QStringList{"ProductiontabPage", "BootloaderUpdatetabPage"}
                                               << "ProductiontabPage";
        // The bootloader flag alone puts the bootloader page before the log page, while the
        // settings page stays current.
        QTest::newRow("bootloader flag") << false << true << 7 << QStringList{"BootloaderUpdatetabPage", "LogtabPage"}
                                         << "SettingstabPage";
        // Without production or the flag, the list ends with the usual debug, commands and log
        // pages.
        QTest::newRow("neither") << false << false << 7 << QStringList{"DebugtabPage", "CommandstabPage", "LogtabPage"}
                                 << "SettingstabPage";
    }

    void productionAndBootloaderPages()
    {
        QFETCH(bool, production);
        QFETCH(bool, bootloaderFlag);
        QFETCH(int, type);
        QFETCH(QStringList, tail);
        SimFixture f(static_cast<std::uint8_t>(type), 31, production, bootloaderFlag);
        Form1 &w = f.window();
        const QStringList pages = SimFixture::pageNames(w);
        // Only the last tail.size() pages are compared, so each row checks just the end of the
        // strip.
        QCOMPARE(pages.mid(pages.size() - tail.size()), tail);
        QTEST(w.SettingstabControl->currentWidget()->objectName(), "current");
    }

    void productionInnerPageByTypeAndColour_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("productionSerial");
        // Type 4 always lands on its own inner page. Its serial field shows the terminal's serial,
        // red for the row named 'not set'.
        QTest::newRow("GPRS set") << 4 << "TB000000000000042" << "GPRSProductiontabPage" << false << "TB000000000000042";
        QTest::newRow("GPRS not set") << 4 << "TBFFFFFFFFFFFFFFF" << "GPRSProductiontabPage" << true
                                      << "TBFFFFFFFFFFFFFFF";
        // For type 5 the serial picks the step. The 'new' row opens step 1 and shows the
        // FirstSerial setting instead of the terminal's serial; the 'done' row opens step 2 in red
        // with the terminal's own serial.
        QTest::newRow("Tarvo new") << 5 << "TM000000000000000" << "TarvoProductionStep1tabPage" << false
                                   << "TM000000000000001";
        QTest::newRow("Tarvo done") << 5 << "TM000000000000005" << "TarvoProductionStep2tabPage" << true
                                    << "TM000000000000005";
    }

    void productionInnerPageByTypeAndColour()
    {
        QFETCH(int, type);
        QFETCH(QString, serial);
        // The test runs in a temporary working directory, so anything written relative to the
        // working directory ends up in a directory removed after the test; the previous one is
        // restored at the end.
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        SimFixture f(static_cast<std::uint8_t>(type), 31, true);
        f.terminal.serial = serial.toStdString();
        // FirstSerial is the value the type 5 'new' row expects in the production serial field.
        f.settings.setValue(QStringLiteral("Production/FirstSerial"), QStringLiteral("TM000000000000001"));
        f.window();
        ProductionPage &p = *f.ctx.pages.production;
        QTEST(p.ProductiontabControl->currentWidget()->objectName(), "inner");
        QTEST(p.serialIsRed(), "red");
        QTEST(p.ProductionSerialNumbertextBox->text(), "productionSerial");
        // In the factory a disconnect forgets the unit's serial and colour
        // for every model, so nothing of it reaches the next unit.
        f.terminal.unplug();
        SimFixture::settle();
        // Both the text and the red colour are cleared by the unplug.
        QVERIFY(p.ProductionSerialNumbertextBox->text().isEmpty());
        QVERIFY(!p.serialIsRed());
        QDir::setCurrent(old);
    }

    void errorsPageRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("frontDownload");
        QTest::addColumn<uint>("errors");
        QTest::addColumn<bool>("show");
        // Form1::wantsErrorsPage is checked directly, with no window. With mask 0x400, type 4
        // hides the page even with front download while type 6 shows it. With 0x8000, type 4 shows
        // it only with front download. Type 5 with 0x8400 hides it, and 0x2 or 0x20000 alone shows
        // it.
        QTest::newRow("nothing") << 4 << false << 0u << false;
        QTest::newRow("time only") << 4 << true << 0x400u << false;
        QTest::newRow("time only, display") << 6 << false << 0x400u << true;
        QTest::newRow("BT FW, no front download") << 4 << false << 0x8000u << false;
        QTest::newRow("BT FW, front download") << 4 << true << 0x8000u << true;
        QTest::newRow("BT FW, display") << 6 << false << 0x8000u << true;
        QTest::newRow("time and BT FW") << 5 << false << 0x8400u << false;
        QTest::newRow("SIM") << 4 << false << 0x2u << true;
        QTest::newRow("bit 17") << 7 << false << 0x20000u << true;
    }

    void errorsPageRule()
    {
        QFETCH(int, type);
        QFETCH(bool, frontDownload);
        QFETCH(uint, errors);
        QTEST(Form1::wantsErrorsPage(static_cast<std::uint8_t>(type), frontDownload, errors), "show");
    }

    void logPageOnlyWithLines_data()
    {
        // bak and log become the two log files on the terminal's drive; an empty array means that
        // file is not created.
        QTest::addColumn<QByteArray>("bak");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("no files") << QByteArray() << QByteArray() << QStringList{};
        // Lines like these are not listed, and with no entries the log page is left out.
        QTest::newRow("nothing picked") << QByteArray("boot\r\nmodem ok\r\n") << QByteArray("x\n") << QStringList{};
        // The .bak lines come before the .log lines, line endings are dropped, and '+CNSMOD: 8'
        // gains ' - LTE'.
        QTest::newRow("bak before log") << QByteArray("t1\tBootloader v7\r\n") << QByteArray("t2\t+CNSMOD: 8\r\n")
                                        << QStringList{"t1\tBootloader v7", "t2\t+CNSMOD: 8 - LTE"};
    }

    void logPageOnlyWithLines()
    {
        QFETCH(QByteArray, bak);
        QFETCH(QByteArray, log);
        SimFixture f(TypeGPRS, 31, false, false, false);
        const QString root = QString::fromStdString(f.terminal.driveRoot());
        // Both files are removed first so a file left by an earlier row cannot be read; they are
        // written before the plug so the attach finds them.
        QFile::remove(root + QStringLiteral("Logfile.bak"));
        QFile::remove(root + QStringLiteral("Logfile.log"));
        auto put = [&](const char *name, const QByteArray &content) {
            // An empty row value leaves that file absent instead of creating an empty one.
            if (content.isEmpty())
                return;
            QFile file(root + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        put("Logfile.bak", bak);
        put("Logfile.log", log);
        f.terminal.plug();
        Form1 &w = f.window();
        QFETCH(QStringList, entries);
        QCOMPARE(SimFixture::pageNames(w).contains(QStringLiteral("LogtabPage")), !entries.isEmpty());
        QListWidget *list = w.findChild<QListWidget *>(QStringLiteral("LoglistBox"));
        QStringList got;
        for (int k = 0; k < list->count(); ++k)
            got << list->item(k)->text();
        QCOMPARE(got, entries);
    }

    void driveFoundWhenMountedLater()
    {
        SimFixture f(TypeGPRS, 31, false, false, false);
        // The window recognises the terminal's drive by a Config.cfg at its root. The file is
        // removed before the plug, so the drive is not found at attach.
        const QString marker = QString::fromStdString(f.terminal.driveRoot()) + QStringLiteral("Config.cfg");
        QFile::remove(marker);
        f.terminal.plug();
        Form1 &w = f.window();
        QVERIFY(f.link.TerminalDrive.empty());
        QFile m(marker);
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.close();
        // Emitting volumesChanged stands for a volume being mounted, and only after it does the
        // window find the drive and show it on the commands page.
        emit f.hotplug.volumesChanged();
        SimFixture::settle();
        QCOMPARE(f.link.TerminalDrive, f.terminal.driveRoot());
        QCOMPARE(f.ctx.pages.commands->Terminal_Drive_richTextBox->toPlainText(),
                 QString::fromStdString(f.terminal.driveRoot()));
        Q_UNUSED(w);
    }

    // The window can be resized and maximised, down to the size it was
    // designed with.
    void windowIsResizable()
    {
        SimFixture f(TypeGPRS, 31);
        Form1 &w = f.window();
        QVERIFY(w.minimumSize() != w.maximumSize());
        // The minimum is the designed size, shrunk to the screen's available area when that is
        // smaller.
        QCOMPARE(w.minimumSize(), w.designedSize().boundedTo(w.screen()->availableGeometry().size()));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    }
};

// QTEST_MAIN creates the application object and runs every private slot; Q_OBJECT in a .cpp file
// needs the moc output included below.
QTEST_MAIN(TestAttach)
#include "tst_attach.moc"
