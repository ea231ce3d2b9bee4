// The program's Linux device code (hidapi on hidraw, the libudev monitor)
// against devices in a umockdev test bed. Runs under umockdev-wrapper.

#include "SimFixture.h"
#include "UmockdevBed.h"

#include "app/Form1.h"
#include "device/HidapiDevice.h"
#include "device/LinuxPlatform.h"
#include "firmware/Maintenance.h"
#include "terminal/CommandsPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"

#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ct;

namespace {

// The window on the real platform parts, with the terminal's devices in a
// test bed made before the hot-plug monitor starts listening.
struct HidrawRig {
    explicit HidrawRig(std::uint8_t type = TypeGPRS, std::uint32_t version = 31)
        : terminal(type, version, std::string()),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          link(hid, volumes),
          ctx(link, settings)
    {
        ctx.waitHook = [](int) {};
    }

    // The terminal's interface as /dev/hidraw<number>, answered by the
    // simulated terminal when it has a device file.
    void plugTerminal(int number, bool node = true)
    {
        terminalPath = bed.addHid(0x04D8, 0x0040, number, node);
        if (node)
            peer = std::make_unique<TerminalPeer>(bed, "/dev/hidraw" + std::to_string(number), terminal);
    }

    Form1 &window()
    {
        if (!form)
            form = std::make_unique<Form1>(ctx, &hotplug);
        return *form;
    }

    QStringList status() const { return ctx.statusLines(); }

    UmockdevBed bed;
    QTemporaryDir configDir;
    SimTerminal terminal;
    std::string terminalPath; // sysfs path of the terminal's hidraw device
    std::unique_ptr<TerminalPeer> peer;
    HidapiEnumerator hid;
    LinuxVolumeLister volumes;
    UdevHotplugMonitor hotplug;
    AppSettings settings;
    DeviceLink link;
    TerminalContext ctx;
    std::unique_ptr<Form1> form;
};

QList<int> commandBytes(const std::vector<Report> &requests)
{
    QList<int> bytes;
    for (const Report &r : requests)
        bytes << r[1];
    return bytes;
}

// Status lines with the clock reading, which differs from run to run, cut.
QStringList withoutClock(QStringList lines)
{
    for (QString &l : lines)
        if (l.startsWith(QStringLiteral("Device time : ")))
            l = QStringLiteral("Device time : ...");
    return lines;
}

const QString PermissionHint = QStringLiteral(
    "). On Linux install the udev rule 70-configtool.rules (see the user guide) and plug the terminal in again.");

} // namespace

class TestHidraw : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString reason = UmockdevBed::unavailable();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    // What hidapi lists, and what the search makes of it.
    void search_data()
    {
        QTest::addColumn<QStringList>("decoys"); // "vid:pid", on hidraw0, hidraw1, ...
        QTest::addColumn<bool>("terminal");      // the terminal after them
        QTest::addColumn<bool>("node");          // with a device file
        QTest::addColumn<QString>("line");       // first status line; "...": the hint
        const QStringList decoys{"04d8:003f", "046d:c077"};
        QTest::newRow("terminal after two decoys") << decoys << true << true << "Connected to device.";
        QTest::newRow("decoys only") << decoys << false << false << "No device Found.";
        QTest::newRow("terminal without a device file") << decoys << true << false << "...";
    }
    void search()
    {
        QFETCH(QStringList, decoys);
        QFETCH(bool, terminal);
        QFETCH(bool, node);
        QFETCH(QString, line);
        HidrawRig r;
        QStringList expected;
        for (int k = 0; k < decoys.size(); ++k) {
            const QStringList id = decoys[k].split(QLatin1Char(':'));
            r.bed.addHid(static_cast<std::uint16_t>(id[0].toUInt(nullptr, 16)),
                         static_cast<std::uint16_t>(id[1].toUInt(nullptr, 16)), k);
            expected << decoys[k] + QStringLiteral(":/dev/hidraw%1").arg(k);
        }
        if (terminal) {
            r.plugTerminal(static_cast<int>(decoys.size()), node);
            expected << QStringLiteral("04d8:0040:/dev/hidraw%1").arg(decoys.size());
        }

        QStringList listed;
        for (const HidDeviceInfo &d : r.hid.enumerate().devices)
            listed << QStringLiteral("%1:%2:%3")
                          .arg(d.vendorId, 4, 16, QLatin1Char('0'))
                          .arg(d.productId, 4, 16, QLatin1Char('0'))
                          .arg(QString::fromStdString(d.path));
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);

        r.window();
        if (line == QLatin1String("...")) {
            QCOMPARE(r.status().size(), 1);
            QVERIFY2(r.status().constFirst().startsWith(QStringLiteral("Terminal found but could not be opened (")),
                     qPrintable(r.status().constFirst()));
            QVERIFY(r.status().constFirst().endsWith(PermissionHint));
        } else {
            QCOMPARE(r.status().value(0), line);
        }
        const bool attached = line == QLatin1String("Connected to device.");
        QCOMPARE(r.link.MyDeviceAttachedStatus, attached ? 1 : 0);
        if (attached) {
            // The version read went out through the terminal's node and came back.
            QCOMPARE(r.status().value(1), QStringLiteral("Version : 31 Type : 4"));
            QCOMPARE(commandBytes(r.peer->requests()).value(0), int(CmdReadVersion));
        }
    }

    // Reading everything from one model through hidraw gives what the
    // in-process link gives: same requests, same lines.
    void readAllAsThroughTheSimulatedLink()
    {
        SimFixture direct(TypeVeyraDisplay, 20);
        // No drive on the hidraw side, so no logs on this one.
        QFile::remove(direct.drive.filePath(QStringLiteral("Logfile.bak")));
        QFile::remove(direct.drive.filePath(QStringLiteral("Logfile.log")));
        direct.window();

        HidrawRig r(TypeVeyraDisplay, 20);
        r.plugTerminal(0);
        r.window();
        QCOMPARE(withoutClock(r.status()), withoutClock(direct.status()));
        QCOMPARE(commandBytes(r.peer->requests()), commandBytes(direct.terminal.requests));
        QCOMPARE(r.peer->requests(), direct.terminal.requests);
        QCOMPARE(SimFixture::pageNames(*r.form), SimFixture::pageNames(*direct.form));
        QVERIFY(r.status().size() > 10);
    }

    // The terminal's drive as udev knows it: on the same USB device as its
    // HID interface, its partition before the disk; another device's drive
    // is not the terminal's.
    void driveDevice_data()
    {
        QTest::addColumn<bool>("partitioned");
        QTest::addColumn<bool>("ownDrive");
        QTest::addColumn<QString>("device");
        QTest::newRow("partitioned drive") << true << true << "/dev/sdz1";
        QTest::newRow("whole disk") << false << true << "/dev/sdz";
        QTest::newRow("only another device has a drive") << true << false << "";
    }
    void driveDevice()
    {
        QFETCH(bool, partitioned);
        QFETCH(bool, ownDrive);
        QFETCH(QString, device);
        HidrawRig r;
        r.bed.addHid(0x046D, 0xC077, 0);
        r.plugTerminal(1);
        r.bed.addDrive(ownDrive ? 1 : 0, "sdz", partitioned);
        UdevDriveDevices drives;
        QCOMPARE(QString::fromStdString(drives.driveOf("/dev/hidraw1")), device);
        QCOMPARE(drives.driveOf("/dev/hidraw7"), std::string());
    }

    // A terminal whose drive is not mounted: the window and the command
    // line name its device and the command that mounts it, and nothing is
    // written.
    void unmountedDrive()
    {
        HidrawRig r;
        r.plugTerminal(0);
        r.bed.addDrive(0, "sdz", true);
        const QString line =
            QStringLiteral("The terminal's drive /dev/sdz1 is not mounted. Mount it with: udisksctl mount -b /dev/sdz1");
        r.window();
        QCOMPARE(r.link.MyDeviceAttachedStatus, 1);
        Maintenance &m = *r.ctx.pages.maintenance;
        QTemporaryDir images;
        QFile image(images.filePath(QStringLiteral("fw.bin")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("123456789");
        image.close();
        QFile companion(images.filePath(QStringLiteral("fw.crc")));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        companion.write("CBF43926\r\n"); // the CRC-32 of "123456789"
        companion.close();
        m.chooseImageFile = [&image] { return image.fileName(); };
        bool asked = false;
        m.chooseDriveFolder = [&asked] {
            asked = true;
            return QString();
        };
        r.ctx.pages.commands->Write_FW_button->click();
        QCOMPARE(r.status().constLast(), line);
        QVERIFY(!asked);
        QVERIFY(!commandBytes(r.peer->requests()).contains(CmdRestart));
        r.form.reset(); // the window lets go of the terminal

        // The command line, a child process in the same test bed.
        QProcess cli;
        cli.start(QStringLiteral(CONFIGTOOL_CLI), {"update-firmware", image.fileName(), "--wait", "5"});
        QVERIFY(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(cli.exitCode() == 4, qPrintable(QString::number(cli.exitCode()) + ' ' + err));
        QVERIFY2(err.contains(line), qPrintable(err));
        QVERIFY(!commandBytes(r.peer->requests()).contains(CmdRestart));
    }

    // udev announces the removal while the device is still listed (umockdev
    // keeps its entry); the program detaches all the same, and attaches
    // again when the device is back.
    void removeAndAddEvents()
    {
        HidrawRig r;
        r.plugTerminal(0);
        Form1 &w = r.window();
        QCOMPARE(r.status().value(0), QStringLiteral("Connected to device."));
        QVERIFY(SimFixture::pageNames(w).size() > 1);

        r.bed.uevent(r.terminalPath, "remove");
        QTRY_COMPARE(r.status().constLast(), QStringLiteral("Device disconnected."));
        QCOMPARE(r.hid.enumerate().devices.size(), std::size_t(1)); // still listed
        QCOMPARE(r.link.MyDeviceAttachedStatus, 0);
        QVERIFY(!r.link.exchange.link());
        QCOMPARE(SimFixture::pageNames(w), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Configuration Tool"));
        QCOMPARE(r.status().count(QStringLiteral("Device disconnected.")), 1);

        const std::size_t before = r.peer->requests().size();
        r.bed.uevent(r.terminalPath, "add");
        QTRY_COMPARE(r.link.MyDeviceAttachedStatus, 1);
        QCOMPARE(r.status().value(0), QStringLiteral("Connected to device."));
        QCOMPARE(r.status().value(1), QStringLiteral("Version : 31 Type : 4"));
        QVERIFY(r.peer->requests().size() > before);
        QCOMPARE(w.windowTitle(), QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
    }
};

QTEST_MAIN(TestHidraw)
#include "tst_hidraw.moc"
