/*
 * Drives DeviceLink through fakes for the HID list and the volumes, and checks what it opens,
 * which hooks it fires and what it logs. FakeHid serves a device list and an error code, refuses
 * the paths in `refuse` and records each successful open in `opened`; Recorder counts attach and
 * detach hooks and keeps the log lines. Cases cover hardware-ID matching, one search from several
 * starting states, hot-plug events that disagree with the list, the choice of terminal volume, and
 * mountinfo parsing.
 */
#include "DeviceFakes.h"

#include "device/DeviceLink.h"
#include "device/LinuxPlatform.h"

#include <QtTest>

#include <fstream>

using namespace ct;

class TestDevice : public QObject {
    Q_OBJECT
private slots:
    void hardwareIdMatch_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("terminal");
        // Only vendor 0x04D8 with product 0x0040 counts as the terminal; the next product or
        // another vendor must not match.
        QTest::newRow("terminal") << 0x04D8 << 0x0040 << true;
        QTest::newRow("next product") << 0x04D8 << 0x0041 << false;
        QTest::newRow("other vendor") << 0x046D << 0x0040 << false;
    }

    void hardwareIdMatch()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        HidDeviceInfo d{static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid), "p"};
        QTEST(isTerminalHardwareId(hardwareId(d)), "terminal");
        // The string form matches regardless of case and with or without the REV part.
        QCOMPARE(isTerminalHardwareId("HID\\VID_04D8&PID_0040&REV_0100"), true);
        QCOMPARE(isTerminalHardwareId("hid\\vid_04d8&pid_0040"), true);
        QCOMPARE(isTerminalHardwareId("HID\\VID_04D8&PID_0041&REV_0100"), false);
    }

    void searchOutcomes_data()
    {
        QTest::addColumn<QStringList>("devices"); // "vid:pid:path"
        QTest::addColumn<bool>("alreadyOpen");
        QTest::addColumn<QStringList>("refuse");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("attached");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("lastLine");

        QTest::newRow("no device") << QStringList{"046d:c077:mouse"} << false << QStringList{} << 0 << false
                                   << QString() << 0 << 0 << QStringLiteral("No device Found.");
        QTest::newRow("first match wins") << QStringList{"046d:c077:mouse", "04d8:0040:a", "04d8:0040:b"} << false
                                          << QStringList{} << 0 << true << QStringLiteral("a") << 1 << 0 << QString();
        QTest::newRow("PID 0041 refused") << QStringList{"04d8:0041:x"} << false << QStringList{} << 0 << false
                                          << QString() << 0 << 0 << QStringLiteral("No device Found.");
        // Marked open and still listed: the search returns true without a new open, a hook or a
        // log line.
        QTest::newRow("already open") << QStringList{"04d8:0040:a"} << true << QStringList{} << 0 << true << QString()
                                      << 0 << 0 << QString();
        // A refused open still returns true because a terminal was found, but records no open or
        // attach and logs the permission hint.
        QTest::newRow("open fails") << QStringList{"04d8:0040:a"} << false << QStringList{"a"} << 0 << true
                                    << QString() << 0 << 0
                                    << QStringLiteral("Terminal found but could not be opened (Permission denied). On "
                                                      "Linux install the udev rule 70-configtool.rules (see the user guide) and "
                                                      "plug the terminal in again.");
        // Marked open but no longer listed: the search returns false, detaches once and logs the
        // disconnect.
        QTest::newRow("unplugged") << QStringList{} << true << QStringList{} << 0 << false << QString() << 0 << 1
                                   << QStringLiteral("Device disconnected.");
        QTest::newRow("list failure") << QStringList{} << false << QStringList{} << 13 << false << QString() << 0 << 0
                                      << QStringLiteral("Error : 13");
    }

    void searchOutcomes()
    {
        QFETCH(QStringList, devices);
        QFETCH(bool, alreadyOpen);
        QFETCH(QStringList, refuse);
        QFETCH(int, errorCode);
        FakeHid hid;
        FakeVolumes volumes;
        for (const QString &d : devices) {
            const QStringList f = d.split(QLatin1Char(':'));
            hid.result.devices.push_back({static_cast<std::uint16_t>(f[0].toUInt(nullptr, 16)),
                                          static_cast<std::uint16_t>(f[1].toUInt(nullptr, 16)), f[2].toStdString()});
        }
        for (const QString &r : refuse)
            hid.refuse.push_back(r.toStdString());
        hid.result.errorCode = errorCode;
        DeviceLink link(hid, volumes);
        Recorder rec;
        rec.lines << QStringLiteral("earlier line");
        link.setHooks(rec.hooks(link));
        // Sets the open flag directly, so a row can start as if a terminal were already attached.
        link.MyDeviceAttachedStatus = alreadyOpen ? 1 : 0;

        QTEST(link.CheckConnectedDevice(), "result");
        QFETCH(QString, opened);
        QCOMPARE(hid.opened.empty() ? QString() : QString::fromStdString(hid.opened.front()), opened);
        // One search opens at most one device, even when several match.
        QCOMPARE(hid.opened.size() <= 1, true);
        QTEST(rec.attached, "attached");
        QTEST(rec.removed, "removed");
        QFETCH(QString, lastLine);
        // An empty lastLine means nothing was logged, so the earlier line must still be last.
        QCOMPARE(rec.lines.last(), lastLine.isEmpty() ? QStringLiteral("earlier line") : lastLine);
        if (lastLine == QLatin1String("No device Found."))
            QCOMPARE(rec.lines.size(), 1); // the list is cleared first
        // An attach must leave the exchange with a link, a detach with none.
        if (rec.attached)
            QVERIFY(link.exchange.link());
        if (rec.removed)
            QVERIFY(!link.exchange.link());
    }

    // Hot-plug events and the interface list can disagree for a while, in
    // either order; the open channel follows the events.
    void interfaceEvents_data()
    {
        // Steps: "list P..." sets the listed terminal interfaces, "-P" and
        // "+P" announce a removal or arrival, "search" runs the search.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("opened"); // every open, in order
        QTest::addColumn<int>("removed");        // detach steps run
        QTest::addColumn<bool>("attached");      // at the end
        // From a start with `a` listed and open, the rows show that a removal event detaches `a`
        // at the next search even while the list still shows it, and that an arrival event, or the
        // list dropping and then showing the path again, lets a later search open it anew.
        QTest::newRow("removal announced while still listed")
            << QStringList{"-a", "search"} << QStringList{"a"} << 1 << false;
        QTest::newRow("removal announced, then back")
            << QStringList{"-a", "search", "+a", "search"} << QStringList{"a", "a"} << 1 << true;
        QTest::newRow("removal after the list dropped it")
            << QStringList{"list", "-a", "search"} << QStringList{"a"} << 1 << false;
        QTest::newRow("unplug and plug again before one search")
            << QStringList{"-a", "+a", "search"} << QStringList{"a", "a"} << 1 << true;
        QTest::newRow("back under another node")
            << QStringList{"list b", "-a", "+b", "search"} << QStringList{"a", "b"} << 1 << true;
        QTest::newRow("another interface removed")
            << QStringList{"list a x", "-x", "search"} << QStringList{"a"} << 0 << true;
        QTest::newRow("arrival never announced")
            << QStringList{"-a", "search", "list", "search", "list a", "search"} << QStringList{"a", "a"} << 1 << true;
    }

    void interfaceEvents()
    {
        QFETCH(QStringList, steps);
        FakeHid hid;
        FakeVolumes volumes;
        auto list = [&hid](const QStringList &paths) {
            hid.result.devices.clear();
            for (const QString &p : paths)
                hid.result.devices.push_back({0x04D8, 0x0040, p.toStdString()});
        };
        list({"a"});
        DeviceLink link(hid, volumes);
        Recorder rec;
        link.setHooks(rec.hooks(link));
        QVERIFY(link.CheckConnectedDevice());
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("list")))
                list(step.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1));
            else if (step.startsWith(QLatin1Char('-')))
                link.interfaceRemoved(step.mid(1).toStdString());
            else if (step.startsWith(QLatin1Char('+')))
                link.interfaceAdded(step.mid(1).toStdString());
            else
                link.CheckConnectedDevice();
        }
        QStringList opened;
        for (const std::string &p : hid.opened)
            opened << QString::fromStdString(p);
        QTEST(opened, "opened");
        QTEST(rec.removed, "removed");
        QFETCH(bool, attached);
        QCOMPARE(link.MyDeviceAttachedStatus == 1, attached);
        QCOMPARE(link.exchange.link() != nullptr, attached);
    }

    void driveScan_data()
    {
        QTest::addColumn<QList<int>>("removable"); // per volume
        QTest::addColumn<QList<int>>("marker");    // per volume: holds Config.cfg
        QTest::addColumn<int>("expected");         // index of the chosen volume, -1 unchanged
        // The last removable volume holding Config.cfg is chosen; a fixed disk is skipped even
        // with the file, and with no candidate TerminalDrive keeps its old value.
        QTest::newRow("last removable with marker wins") << QList<int>{1, 1, 1} << QList<int>{1, 0, 1} << 2;
        QTest::newRow("fixed disk ignored") << QList<int>{1, 0} << QList<int>{1, 1} << 0;
        QTest::newRow("no marker keeps old value") << QList<int>{1, 1} << QList<int>{0, 0} << -1;
        QTest::newRow("no removable keeps old value") << QList<int>{0} << QList<int>{1} << -1;
    }

    void driveScan()
    {
        QFETCH(QList<int>, removable);
        QFETCH(QList<int>, marker);
        QFETCH(int, expected);
        QTemporaryDir root;
        FakeHid hid;
        FakeVolumes volumes;
        for (int k = 0; k < removable.size(); ++k) {
            const std::string dir = root.path().toStdString() + "/vol" + std::to_string(k) + "/";
            QDir().mkpath(QString::fromStdString(dir));
            if (marker[k])
                std::ofstream(dir + "Config.cfg") << "x";
            volumes.list.push_back({dir, removable[k] != 0});
        }
        DeviceLink link(hid, volumes);
        std::vector<std::string> shown;
        DeviceLink::Hooks hooks;
        hooks.driveFound = [&shown](const std::string &p) { shown.push_back(p); };
        link.setHooks(hooks);
        // A preset value shows whether ScanDrive changed the drive.
        link.TerminalDrive = "/previous/";
        link.ScanDrive();
        const std::string want = expected < 0 ? std::string("/previous/") : volumes.list[expected].rootPath;
        QCOMPARE(QString::fromStdString(link.TerminalDrive), QString::fromStdString(want));
        // The last path reported through driveFound, if any, must be the chosen drive.
        QCOMPARE(shown.empty() ? std::string("/previous/") : shown.back(), want);
        QCOMPARE(link.driveHasMarker(), expected >= 0);
    }

    void mountInfoParsing()
    {
        // Lines in the Linux mountinfo layout: the third field is major:minor, the fifth the mount
        // point with octal escapes, and the source follows the `-` separator and the file-system
        // type; optional fields such as shared:52 come before the separator.
        const std::string text =
            "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
            "98 29 8:17 / /media/tech/TERMINAL\\040A rw,nosuid shared:52 - vfat /dev/sdb1 rw\n"
            "bad line\n";
        // The line that does not fit the layout is dropped.
        std::vector<MountEntry> e = parseMountInfo(text);
        QCOMPARE(e.size(), std::size_t(2));
        QCOMPARE(e[1].major, 8u);
        QCOMPARE(e[1].minor, 17u);
        // The escape \040 is decoded to a space.
        QCOMPARE(QString::fromStdString(e[1].mountPoint), QStringLiteral("/media/tech/TERMINAL A"));
        QCOMPARE(QString::fromStdString(e[1].source), QStringLiteral("/dev/sdb1"));
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
