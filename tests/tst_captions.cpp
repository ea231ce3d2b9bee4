/*
 * Checks the fixed texts of the main window against tables: captions of buttons, group boxes,
 * labels and text boxes by object name, the entries of combo boxes and list widgets, the label
 * attached as buddy to each input, and the tab captions. One window is built in initTestCase from
 * a SimFixture with TypeGPRS, version 29 and production on. Every test shares it, reads it without
 * changing it, and it is released in cleanupTestCase. Each data function has one row per object,
 * and its test finds the object with findChild, failing with the object's name when it is missing.
 */
#include "SimFixture.h"

#include "protocol/Version.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

using namespace ct;

// The captions, list entries and labels of the main window, exactly as the
// operators know them. An "&" marks a caption's Alt key and is not part of
// the text.
class TestCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Version 29 keeps the error captions as the window creates them.
        fixture = std::make_unique<SimFixture>(TypeGPRS, 29, true);
        window = &fixture->window();
    }

    // Releasing the fixture also ends the window the pointer below refers to, so nothing may use
    // it afterwards.
    void cleanupTestCase() { fixture.reset(); }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("groupBox6") << QStringLiteral("groupBox6") << QStringLiteral("Status Window");
        // This caption ends in a newline, which is part of the expected text.
        QTest::newRow("ReadSettingscheckBox") << QStringLiteral("ReadSettingscheckBox") << QStringLiteral("Read settings when device connected\n");
        QTest::newRow("ClearStatus") << QStringLiteral("ClearStatus") << QStringLiteral("Clear Status Window");
        QTest::newRow("ConnectWriteSettings_btn") << QStringLiteral("ConnectWriteSettings_btn") << QStringLiteral("Write all settings");
        QTest::newRow("groupBox4") << QStringLiteral("groupBox4") << QStringLiteral("CAN Settings");
        QTest::newRow("groupBox3") << QStringLiteral("groupBox3") << QStringLiteral("UART");
        QTest::newRow("groupBox1") << QStringLiteral("groupBox1") << QStringLiteral("Front Download");
        QTest::newRow("FrontDownloadcheckBox") << QStringLiteral("FrontDownloadcheckBox") << QStringLiteral("Front download:");
        QTest::newRow("DownloadDetailedSpeedcheckBox") << QStringLiteral("DownloadDetailedSpeedcheckBox") << QStringLiteral("Download detailed speed");
        QTest::newRow("RemoteDownloadOverFrontConnector") << QStringLiteral("RemoteDownloadOverFrontConnector") << QStringLiteral("Remote download over front connector");
        // groupBox5 and groupBox2 are expected to have no title at all.
        QTest::newRow("groupBox5") << QStringLiteral("groupBox5") << QStringLiteral("");
        QTest::newRow("DownloadButtoncheckBox") << QStringLiteral("DownloadButtoncheckBox") << QStringLiteral("Download button");
        QTest::newRow("DisplayStartupTextcheckBox") << QStringLiteral("DisplayStartupTextcheckBox") << QStringLiteral("Display startup text");
        QTest::newRow("GetSettings_btn") << QStringLiteral("GetSettings_btn") << QStringLiteral("Read Settings");
        QTest::newRow("WriteSettings_btn") << QStringLiteral("WriteSettings_btn") << QStringLiteral("Write Settings");
        QTest::newRow("groupBox2") << QStringLiteral("groupBox2") << QStringLiteral("");
        QTest::newRow("ReadPasswordbutton") << QStringLiteral("ReadPasswordbutton") << QStringLiteral("Read Password");
        QTest::newRow("WritePasswordbutton") << QStringLiteral("WritePasswordbutton") << QStringLiteral("Write Password");
        QTest::newRow("groupBox8") << QStringLiteral("groupBox8") << QStringLiteral("User Settings");
        QTest::newRow("ReadUserbutton") << QStringLiteral("ReadUserbutton") << QStringLiteral("Read");
        QTest::newRow("WriteUserbutton") << QStringLiteral("WriteUserbutton") << QStringLiteral("Write");
        QTest::newRow("groupBox9") << QStringLiteral("groupBox9") << QStringLiteral("Server Settings");
        QTest::newRow("ReadServerbutton") << QStringLiteral("ReadServerbutton") << QStringLiteral("Read");
        QTest::newRow("WriteServerbutton") << QStringLiteral("WriteServerbutton") << QStringLiteral("Write");
        QTest::newRow("Parameters") << QStringLiteral("Parameters") << QStringLiteral("Display Parameters");
        QTest::newRow("ReadParametersbutton") << QStringLiteral("ReadParametersbutton") << QStringLiteral("Read");
        QTest::newRow("WriteParametersbutton") << QStringLiteral("WriteParametersbutton") << QStringLiteral("Write");
        QTest::newRow("groupBox10") << QStringLiteral("groupBox10") << QStringLiteral("Send Measurements");
        QTest::newRow("ReadMeasurementbutton") << QStringLiteral("ReadMeasurementbutton") << QStringLiteral("Read");
        QTest::newRow("WriteMeasurementbutton") << QStringLiteral("WriteMeasurementbutton") << QStringLiteral("Write");
        QTest::newRow("ValidStartgroupBox") << QStringLiteral("ValidStartgroupBox") << QStringLiteral("Valid Start");
        QTest::newRow("ValidStartEnablecheckBox") << QStringLiteral("ValidStartEnablecheckBox") << QStringLiteral("Enable Valid Start");
        QTest::newRow("SoundAlertEnablegroupBox") << QStringLiteral("SoundAlertEnablegroupBox") << QStringLiteral("Sound Alert");
        QTest::newRow("SoundAlertEnablecheckBox") << QStringLiteral("SoundAlertEnablecheckBox") << QStringLiteral("Enable Sound Alert");
        QTest::newRow("LightAlertgroupBox") << QStringLiteral("LightAlertgroupBox") << QStringLiteral("Light Alert");
        QTest::newRow("LightAlertcheckBox") << QStringLiteral("LightAlertcheckBox") << QStringLiteral("Enable Light Alert");
        QTest::newRow("groupBox23") << QStringLiteral("groupBox23") << QStringLiteral("Xout / Xin");
        QTest::newRow("EnableRelayBeforeStartInputcheckBox") << QStringLiteral("EnableRelayBeforeStartInputcheckBox") << QStringLiteral("Enable Relay before Start Input");
        QTest::newRow("ReadValidStartSettingsbutton") << QStringLiteral("ReadValidStartSettingsbutton") << QStringLiteral("Read Valid Start Settings");
        QTest::newRow("WriteValidStartSettingsbutton") << QStringLiteral("WriteValidStartSettingsbutton") << QStringLiteral("Write Valid Start Settings");
        QTest::newRow("Message1EnablecheckBox") << QStringLiteral("Message1EnablecheckBox") << QStringLiteral("Enable");
        QTest::newRow("Message1Readbutton") << QStringLiteral("Message1Readbutton") << QStringLiteral("Read");
        QTest::newRow("Message1Writebutton") << QStringLiteral("Message1Writebutton") << QStringLiteral("Write");
        QTest::newRow("groupBox7") << QStringLiteral("groupBox7") << QStringLiteral("Server Settings");
        QTest::newRow("ReadServerSettingsbutton") << QStringLiteral("ReadServerSettingsbutton") << QStringLiteral("Read Server Settings");
        QTest::newRow("WriteServerSettingsbutton") << QStringLiteral("WriteServerSettingsbutton") << QStringLiteral("Write Server Settings");
        QTest::newRow("SerialNumbergroupBox") << QStringLiteral("SerialNumbergroupBox") << QStringLiteral("Serial Number");
        QTest::newRow("GetSerial_btn") << QStringLiteral("GetSerial_btn") << QStringLiteral("Read Serial");
        QTest::newRow("WriteSerial_btn") << QStringLiteral("WriteSerial_btn") << QStringLiteral("Write Serial");
        QTest::newRow("CopyToClipboardbutton") << QStringLiteral("CopyToClipboardbutton") << QStringLiteral("Copy to Clipboard");
        QTest::newRow("EnableRoamingcheckBox") << QStringLiteral("EnableRoamingcheckBox") << QStringLiteral("Enable Roaming");
        QTest::newRow("ConnectionKeepAlivecheckBox") << QStringLiteral("ConnectionKeepAlivecheckBox") << QStringLiteral("Send connection keep alive every:");
        QTest::newRow("LoadNetAPNbutton") << QStringLiteral("LoadNetAPNbutton") << QStringLiteral("Load net APN");
        QTest::newRow("LoadOrangeAPNbutton") << QStringLiteral("LoadOrangeAPNbutton") << QStringLiteral("Load RO Orange APN");
        QTest::newRow("LoadVodafoneAPNbutton") << QStringLiteral("LoadVodafoneAPNbutton") << QStringLiteral("Load RO Vodafone APN");
        QTest::newRow("Load1NCEAPNbutton") << QStringLiteral("Load1NCEAPNbutton") << QStringLiteral("Load 1nce APN");
        QTest::newRow("ReadGPRSSettingsbutton") << QStringLiteral("ReadGPRSSettingsbutton") << QStringLiteral("Read GPRS Settings");
        QTest::newRow("WriteGPRSSettingsbutton") << QStringLiteral("WriteGPRSSettingsbutton") << QStringLiteral("Write GPRS Settings");
        // The error captions are numbered 1 to 17 in box order. At version 29, boxes 5 and 17 keep
        // these built captions; tst_attach.cpp shows them swapped from version 30.
        QTest::newRow("ErrorSimcomcheckBox") << QStringLiteral("ErrorSimcomcheckBox") << QStringLiteral("1 - Simcom Error");
        QTest::newRow("ErrorSIMcheckBox") << QStringLiteral("ErrorSIMcheckBox") << QStringLiteral("2 - Sim Card Error");
        QTest::newRow("ErrorPINcheckBox") << QStringLiteral("ErrorPINcheckBox") << QStringLiteral("3 - PIN Error");
        QTest::newRow("ErrorPUKcheckBox") << QStringLiteral("ErrorPUKcheckBox") << QStringLiteral("4 - PUK Error");
        QTest::newRow("ErrorBTDonglecheckBox") << QStringLiteral("ErrorBTDonglecheckBox") << QStringLiteral("5 - BT Dongle not found");
        QTest::newRow("ErrorFlashcheckBox") << QStringLiteral("ErrorFlashcheckBox") << QStringLiteral("6 - External Flash Error");
        QTest::newRow("ErrorCANcheckBox") << QStringLiteral("ErrorCANcheckBox") << QStringLiteral("7 - CAN Error");
        QTest::newRow("ErrorRemotecheckBox") << QStringLiteral("ErrorRemotecheckBox") << QStringLiteral("8 - Remote Download Error");
        QTest::newRow("ErrorNotInDatabasecheckBox") << QStringLiteral("ErrorNotInDatabasecheckBox") << QStringLiteral("9 - RDU not in database");
        QTest::newRow("ErrorWrongServercheckBox") << QStringLiteral("ErrorWrongServercheckBox") << QStringLiteral("10 - Wrong Server Error");
        QTest::newRow("ErrorTimecheckBox") << QStringLiteral("ErrorTimecheckBox") << QStringLiteral("11 - Time not set");
        QTest::newRow("ErrorConnectioncheckBox") << QStringLiteral("ErrorConnectioncheckBox") << QStringLiteral("12 - Can't Connect to Server");
        QTest::newRow("ErrorRoamingConnectioncheckBox") << QStringLiteral("ErrorRoamingConnectioncheckBox") << QStringLiteral("13 - Can't connect in roaming");
        QTest::newRow("ErrorAPNcheckBox") << QStringLiteral("ErrorAPNcheckBox") << QStringLiteral("14 - APN Error");
        QTest::newRow("ErrorSimRegistrationDeniedcheckBox") << QStringLiteral("ErrorSimRegistrationDeniedcheckBox") << QStringLiteral("15 - SIM Registration denied");
        QTest::newRow("ErrorBTMissingFromFWcheckBox") << QStringLiteral("ErrorBTMissingFromFWcheckBox") << QStringLiteral("16 - BlueTooth FW missing");
        QTest::newRow("ErrorLowOrNoMobileSignal") << QStringLiteral("ErrorLowOrNoMobileSignal") << QStringLiteral("17 - Low or no mobile signal");
        QTest::newRow("ReadDebugbutton") << QStringLiteral("ReadDebugbutton") << QStringLiteral("Read debug settings");
        QTest::newRow("WriteDebugbutton") << QStringLiteral("WriteDebugbutton") << QStringLiteral("Write debug settings");
        QTest::newRow("ReadVersion_btn") << QStringLiteral("ReadVersion_btn") << QStringLiteral("Read Version");
        QTest::newRow("GetTime_btn") << QStringLiteral("GetTime_btn") << QStringLiteral("Read Time");
        QTest::newRow("WriteTime_btn") << QStringLiteral("WriteTime_btn") << QStringLiteral("Write Current Time");
        QTest::newRow("RestartTerminalbutton") << QStringLiteral("RestartTerminalbutton") << QStringLiteral("Restart Terminal");
        QTest::newRow("Format_FS_button") << QStringLiteral("Format_FS_button") << QStringLiteral("Format File System");
        QTest::newRow("RestoreDefaultSettings") << QStringLiteral("RestoreDefaultSettings") << QStringLiteral("Restore Default Settings");
        QTest::newRow("groupBox22") << QStringLiteral("groupBox22") << QStringLiteral("Write FW");
        QTest::newRow("Write_FW_button") << QStringLiteral("Write_FW_button") << QStringLiteral("Write new FW");
        QTest::newRow("Select_Drive_button") << QStringLiteral("Select_Drive_button") << QStringLiteral("Select Terminal Drive");
        QTest::newRow("Select_FW_button") << QStringLiteral("Select_FW_button") << QStringLiteral("Select FW");
        QTest::newRow("ProductionSerialNumbergroupBox") << QStringLiteral("ProductionSerialNumbergroupBox") << QStringLiteral("Serial Number");
        QTest::newRow("ProductionWriteSerialcheckBox") << QStringLiteral("ProductionWriteSerialcheckBox") << QStringLiteral("Write Serial Numbers to file");
        QTest::newRow("ProductionWriteSerial_btn") << QStringLiteral("ProductionWriteSerial_btn") << QStringLiteral("Write Serial");
        QTest::newRow("ProductionDoItAutomaticallycheckBox") << QStringLiteral("ProductionDoItAutomaticallycheckBox") << QStringLiteral("Do it automatically");
        QTest::newRow("CheckICCIDonlinecheckBox") << QStringLiteral("CheckICCIDonlinecheckBox") << QStringLiteral("Check ICCID online");
        QTest::newRow("GPRSPrintSerialNumbercheckBox") << QStringLiteral("GPRSPrintSerialNumbercheckBox") << QStringLiteral("Print serial number");
        QTest::newRow("GPRSFormatFileSystemcheckBox") << QStringLiteral("GPRSFormatFileSystemcheckBox") << QStringLiteral("Format File System");
        QTest::newRow("CheckEnableRelayBeforeStartcheckBox") << QStringLiteral("CheckEnableRelayBeforeStartcheckBox") << QStringLiteral("Check Enable relay before start");
        QTest::newRow("XinXoutcheckBox") << QStringLiteral("XinXoutcheckBox") << QStringLiteral("Set Xin to Xout automatically");
        QTest::newRow("TarvoPrintSerilaNumbercheckBox") << QStringLiteral("TarvoPrintSerilaNumbercheckBox") << QStringLiteral("Print serial number");
        QTest::newRow("TarvoFormatFileSystemcheckBox") << QStringLiteral("TarvoFormatFileSystemcheckBox") << QStringLiteral("Format File System");
        QTest::newRow("SetXinToNotSelectedcheckBox") << QStringLiteral("SetXinToNotSelectedcheckBox") << QStringLiteral("Set Xin to Not selected");
        QTest::newRow("ProductionDoItbutton") << QStringLiteral("ProductionDoItbutton") << QStringLiteral("Do it!");
        QTest::newRow("UpdateBootloaderbutton") << QStringLiteral("UpdateBootloaderbutton") << QStringLiteral("Update Bootloader");
        QTest::newRow("Select_Drive_button2") << QStringLiteral("Select_Drive_button2") << QStringLiteral("Select Terminal Drive");
        QTest::newRow("SelectBootloaderbutton") << QStringLiteral("SelectBootloaderbutton") << QStringLiteral("Select Bootloader");
        QTest::newRow("LastCMEErrorlabel") << QStringLiteral("LastCMEErrorlabel") << QStringLiteral("Last CME Error :");
        // textBox1 is read through its plainText property in captions().
        QTest::newRow("textBox1") << QStringLiteral("textBox1")
                                  << QStringLiteral("Connect the device to the computer with a microUSB cable.");
        // Each of the ten messages has an enable box and read and write buttons with the same
        // three captions.
        for (int n = 1; n <= 10; ++n) {
            QTest::addRow("Message%dEnablecheckBox", n) << QStringLiteral("Message%1EnablecheckBox").arg(n)
                                                        << QStringLiteral("Enable");
            QTest::addRow("Message%dReadbutton", n) << QStringLiteral("Message%1Readbutton").arg(n) << QStringLiteral("Read");
            QTest::addRow("Message%dWritebutton", n) << QStringLiteral("Message%1Writebutton").arg(n)
                                                     << QStringLiteral("Write");
        }
        // The priority message uses groupBox12 and message 1 uses groupBox11. Messages 2 to 10
        // follow at 11 + n, so n = 2 gives groupBox13 'Message 2' and n = 10 gives groupBox21.
        QTest::newRow("groupBox12") << QStringLiteral("groupBox12") << QStringLiteral("Priority Message");
        QTest::newRow("groupBox11") << QStringLiteral("groupBox11") << QStringLiteral("Message 1");
        for (int n = 2; n <= 10; ++n)
            QTest::addRow("groupBox%d", 11 + n) << QStringLiteral("groupBox%1").arg(11 + n) << QStringLiteral("Message %1").arg(n);
    }

    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // findChild searches every level below the window, so objects on hidden pages are found
        // too.
        QObject *o = window->findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        QString shown;
        // Buttons give text(), group boxes title() and labels text(). Anything else is read
        // through its plainText property, which becomes an empty string when the object has no
        // such property.
        if (auto *b = qobject_cast<QAbstractButton *>(o))
            shown = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(o))
            shown = g->title();
        else if (auto *l = qobject_cast<QLabel *>(o))
            shown = l->text();
        else
            shown = o->property("plainText").toString();
        QCOMPARE(withoutAltKey(shown), caption);
    }

    void listEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        // Entries are compared in order. The D8 list holds all four entries because version 29
        // keeps the fourth.
        QTest::newRow("CAN2Baudrate") << QStringLiteral("CAN2Baudrate") << QStringList{"250000", "500000", "1000000"};
        QTest::newRow("UartBaudrate") << QStringLiteral("UartBaudrate") << QStringList{"9600", "14400", "19200", "38400", "57600", "115200"};
        QTest::newRow("UartDataBits") << QStringLiteral("UartDataBits") << QStringList{"5", "6", "7", "8"};
        QTest::newRow("UartStopBits") << QStringLiteral("UartStopBits") << QStringList{"1", "2"};
        QTest::newRow("UartParity") << QStringLiteral("UartParity") << QStringList{"None", "Even", "Odd", "Mark", "Space"};
        QTest::newRow("FrontDownloadOption") << QStringLiteral("FrontDownloadOption") << QStringList{"Allways :", "From last download", "From last download or at least :"};
        QTest::newRow("D8TypecomboBox") << QStringLiteral("D8TypecomboBox") << QStringList{"None", "Siemens VDO", "Stoneridge", "Intellic EFAS"};
        QTest::newRow("D8SendDatacomboBox") << QStringLiteral("D8SendDatacomboBox") << QStringList{"Don't send any data", "Send driver card changed", "Send all event change"};
        QTest::newRow("CAN1Baudrate") << QStringLiteral("CAN1Baudrate") << QStringList{"250000", "500000", "1000000"};
        QTest::newRow("XOUTcomboBox") << QStringLiteral("XOUTcomboBox") << QStringList{"Not Used", "Driver Card Inserted", "Driver Card Removed", "Connected", "Not Connected", "Pulse When Driver Card Removed"};
        QTest::newRow("XINcomboBox") << QStringLiteral("XINcomboBox") << QStringList{"Not Used", "Xout", "Not Xout", "Alarm", "Not Alarm", "Indication", "Not Indication", "Warning", "Not Warning", "Start Output", "Not Start Output"};
        QTest::newRow("DebugcheckedListBox") << QStringLiteral("DebugcheckedListBox") << QStringList{"Enable debug", "Data debug", "Remote download debug", "Front download debug", "CAN debug", "Simcom debug", "RS232 debug", "D8 debug"};
    }

    void listEntries()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QStringList shown;
        // Combo boxes are tried first, then list widgets; an object of neither kind fails the row
        // with its name.
        if (auto *c = window->findChild<QComboBox *>(name)) {
            for (int k = 0; k < c->count(); ++k)
                shown << c->itemText(k);
        } else if (auto *l = window->findChild<QListWidget *>(name)) {
            for (int k = 0; k < l->count(); ++k)
                shown << l->item(k)->text();
        } else {
            QFAIL(qPrintable(name));
        }
        QCOMPARE(shown, entries);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // Several labels share a text, such as 'Period:' for both alert periods and 'Password:'
        // twice. So each label is tied to its input through buddy(), not through its text.
        QTest::newRow("CAN2Baudrate") << QStringLiteral("CAN2Baudrate") << QStringLiteral("CAN C remote baudrate :");
        QTest::newRow("CANAddressnumericUpDown") << QStringLiteral("CANAddressnumericUpDown") << QStringLiteral("CAN Address :");
        QTest::newRow("UartBaudrate") << QStringLiteral("UartBaudrate") << QStringLiteral("Baud:");
        QTest::newRow("UartDataBits") << QStringLiteral("UartDataBits") << QStringLiteral("Data:");
        QTest::newRow("UartStopBits") << QStringLiteral("UartStopBits") << QStringLiteral("Stop bits:");
        QTest::newRow("UartParity") << QStringLiteral("UartParity") << QStringLiteral("Parity:");
        QTest::newRow("FrontDownloadDays") << QStringLiteral("FrontDownloadDays") << QStringLiteral("day(s)");
        QTest::newRow("D8TypecomboBox") << QStringLiteral("D8TypecomboBox") << QStringLiteral("D8:");
        QTest::newRow("D8SendDatacomboBox") << QStringLiteral("D8SendDatacomboBox") << QStringLiteral("D8 send data:");
        QTest::newRow("CAN1Baudrate") << QStringLiteral("CAN1Baudrate") << QStringLiteral("CAN A baudrate:");
        QTest::newRow("VeyraPasswordtextBox") << QStringLiteral("VeyraPasswordtextBox") << QStringLiteral("Password:");
        QTest::newRow("User1textBox") << QStringLiteral("User1textBox") << QStringLiteral("User1:");
        QTest::newRow("User2textBox") << QStringLiteral("User2textBox") << QStringLiteral("User2:");
        QTest::newRow("User3textBox") << QStringLiteral("User3textBox") << QStringLiteral("User3:");
        QTest::newRow("Server1textBox") << QStringLiteral("Server1textBox") << QStringLiteral("Server1:");
        QTest::newRow("Server2textBox") << QStringLiteral("Server2textBox") << QStringLiteral("Server2:");
        QTest::newRow("Server3textBox") << QStringLiteral("Server3textBox") << QStringLiteral("Server3:");
        QTest::newRow("P1numericUpDown") << QStringLiteral("P1numericUpDown") << QStringLiteral("P1:");
        QTest::newRow("P2numericUpDown") << QStringLiteral("P2numericUpDown") << QStringLiteral("P2:");
        QTest::newRow("P3numericUpDown") << QStringLiteral("P3numericUpDown") << QStringLiteral("P3:");
        QTest::newRow("MeasurementtextBox") << QStringLiteral("MeasurementtextBox") << QStringLiteral("Number:");
        QTest::newRow("RefreshRatenumericUpDown") << QStringLiteral("RefreshRatenumericUpDown") << QStringLiteral("Refresh rate:");
        QTest::newRow("SoundAlertnumericUpDown") << QStringLiteral("SoundAlertnumericUpDown") << QStringLiteral("Period:");
        QTest::newRow("LightAlertnumericUpDown") << QStringLiteral("LightAlertnumericUpDown") << QStringLiteral("Period:");
        QTest::newRow("XOUTcomboBox") << QStringLiteral("XOUTcomboBox") << QStringLiteral("XOUT:");
        QTest::newRow("XINcomboBox") << QStringLiteral("XINcomboBox") << QStringLiteral("XIN:");
        QTest::newRow("Message1FromdateTimePicker") << QStringLiteral("Message1FromdateTimePicker") << QStringLiteral("From:");
        QTest::newRow("Message1TodateTimePicker") << QStringLiteral("Message1TodateTimePicker") << QStringLiteral("To:");
        QTest::newRow("ServerAddresstextBox") << QStringLiteral("ServerAddresstextBox") << QStringLiteral("Address:");
        QTest::newRow("ServerPorttextBox") << QStringLiteral("ServerPorttextBox") << QStringLiteral("Port:");
        QTest::newRow("PINtextBox") << QStringLiteral("PINtextBox") << QStringLiteral("PIN :");
        QTest::newRow("APNtextBox") << QStringLiteral("APNtextBox") << QStringLiteral("APN:");
        QTest::newRow("UsernametextBox") << QStringLiteral("UsernametextBox") << QStringLiteral("Username:");
        QTest::newRow("PasswordtextBox") << QStringLiteral("PasswordtextBox") << QStringLiteral("Password:");
        QTest::newRow("ConnectionKeepAlivenumericUpDown") << QStringLiteral("ConnectionKeepAlivenumericUpDown") << QStringLiteral("minutes");
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QWidget *control = window->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        // Every label in the window is scanned and those whose buddy is the control give their
        // text. The row passes if any of them matches, and on failure the texts found are printed
        // joined by '|'.
        QStringList found;
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->buddy() == control)
                found << l->text();
        QVERIFY2(found.contains(label), qPrintable(found.join(QLatin1Char('|'))));
    }

    void pageCaptions()
    {
        // The strip must hold exactly these nine pages. The map is keyed by object name, so a page
        // missing from it compares against an empty string, and the order of the tabs is not
        // checked.
        const QMap<QString, QString> expected = {
            {"SettingstabPage", "Settings"},      {"ServerSettingstabPage", "Server | Serial"},
            {"GPRSSettingstabPage", "GPRS"},      {"ErrorstabPage", "Errors"},
            {"DebugtabPage", "Debug"},            {"CommandstabPage", "Commands"},
            {"ProductiontabPage", "Production"},  {"BootloaderUpdatetabPage", "Update Bootloader"},
            {"LogtabPage", "Log"},
        };
        QTabWidget *strip = window->SettingstabControl;
        QCOMPARE(strip->count(), expected.size());
        for (int k = 0; k < strip->count(); ++k)
            QCOMPARE(withoutAltKey(strip->tabText(k)), expected.value(strip->widget(k)->objectName()));
        // The inner production tabs are checked by index, so their order matters there.
        QTabWidget *inner = window->findChild<QTabWidget *>(QStringLiteral("ProductiontabControl"));
        QCOMPARE(inner->tabText(0), QStringLiteral("GPRS"));
        QCOMPARE(inner->tabText(1), QStringLiteral("Tarvo 1"));
        QCOMPARE(inner->tabText(2), QStringLiteral("Tarvo 2"));
    }

private:
    // Takes the caption by value so remove() changes only the copy; every '&' is dropped, doubled
    // ones included.
    static QString withoutAltKey(QString caption) { return caption.remove(QLatin1Char('&')); }

    // Owns the shared fixture; window points into it and is valid only while the fixture lives.
    std::unique_ptr<SimFixture> fixture;
    Form1 *window = nullptr;
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
