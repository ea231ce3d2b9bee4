// The Windows platform files' decisions over lists and messages made up
// here: what Wine cannot show (a terminal on USB, a drive arriving), and the
// real calls where Wine has them (the notice window, the drive list, files
// replaced in place).

#include "DeviceFakes.h"

#include "device/HidapiDevice.h"
#include "device/WindowsPlatform.h"
#include "firmware/Delivery.h"
#include "terminal/AppSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

#include <dbt.h>

#include <fstream>

using namespace ct;

namespace {

constexpr GUID HidClass{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID VolumeClass{0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
constexpr GUID UsbDeviceClass{0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The terminal's interface as a notice spells it and as the HID list does.
const wchar_t *const NoticePath = L"\\\\?\\HID#VID_04D8&PID_0040#7&2A6C1F3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const char *const ListPath = "\\\\?\\hid#vid_04d8&pid_0040#7&2a6c1f3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A DEV_BROADCAST_DEVICEINTERFACE_W with room for its name.
struct InterfaceBroadcast {
    explicit InterfaceBroadcast(const GUID &cls, const std::wstring &name = NoticePath)
        : bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * sizeof(wchar_t))
    {
        auto *b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(bytes.data());
        b->dbcc_size = static_cast<DWORD>(bytes.size());
        b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        b->dbcc_classguid = cls;
        std::copy(name.begin(), name.end(), b->dbcc_name);
    }
    const void *data() const { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

DEV_BROADCAST_VOLUME volumeBroadcast()
{
    DEV_BROADCAST_VOLUME v{};
    v.dbcv_size = sizeof v;
    v.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    v.dbcv_unitmask = 1u << ('E' - 'A');
    return v;
}

QString driveStrings(std::initializer_list<const char *> roots)
{
    QString list;
    for (const char *r : roots)
        list += QLatin1String(r) + QChar(0);
    return list + QChar(0);
}

// The terminal search over made-up lists, with the window's hooks recorded.
struct Search {
    FakeHid hid;
    FakeVolumes volumes;
    DeviceLink link{hid, volumes};
    Recorder rec;
    Search() { link.setHooks(rec.hooks(link)); }
};

} // namespace

Q_DECLARE_METATYPE(DeviceChange::Kind)

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void driveList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected"); // root:r (removable) or root:f, blank-separated
        QTest::newRow("fixed and removable") << driveStrings({"C:\\", "E:\\"}) << "C:\\:f E:\\:r";
        QTest::newRow("empty card reader slot left out") << driveStrings({"C:\\", "F:\\", "G:\\"})
                                                         << "C:\\:f G:\\:r";
        QTest::newRow("optical and network drives are not removable") << driveStrings({"D:\\", "N:\\"})
                                                                       << "D:\\:f N:\\:f";
        QTest::newRow("nothing after the empty string") << driveStrings({"C:\\", "", "X:\\"}) << "C:\\:f";
        QTest::newRow("no drives") << QString() << "";
    }
    void driveList()
    {
        QFETCH(QString, list);
        // F: is a removable drive without a medium; D: optical, N: network.
        DriveQueries q;
        q.type = [](const std::wstring &root) -> unsigned {
            switch (root[0]) {
            case L'C':
                return DRIVE_FIXED;
            case L'D':
                return DRIVE_CDROM;
            case L'N':
                return DRIVE_REMOTE;
            default:
                return DRIVE_REMOVABLE;
            }
        };
        q.ready = [](const std::wstring &root) { return root[0] != L'F'; };
        QStringList got;
        for (const VolumeInfo &v : volumesFromDriveStrings(list.toStdWString(), q))
            got << QString::fromStdString(v.rootPath) + (v.removable ? ":r" : ":f");
        QTEST(got.join(' '), "expected");
    }

    void deviceChange_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("what"); // 0 HID interface, 1 volume, 2 volume interface, 3 other class
        QTest::addColumn<DeviceChange::Kind>("kind");
        QTest::newRow("terminal arrives") << int(DBT_DEVICEARRIVAL) << 0 << DeviceChange::Kind::InterfaceAdded;
        QTest::newRow("terminal leaves") << int(DBT_DEVICEREMOVECOMPLETE) << 0 << DeviceChange::Kind::InterfaceRemoved;
        QTest::newRow("drive letter arrives") << int(DBT_DEVICEARRIVAL) << 1 << DeviceChange::Kind::Volumes;
        QTest::newRow("drive letter leaves") << int(DBT_DEVICEREMOVECOMPLETE) << 1 << DeviceChange::Kind::Volumes;
        QTest::newRow("volume interface") << int(DBT_DEVICEARRIVAL) << 2 << DeviceChange::Kind::Volumes;
        QTest::newRow("some other USB device") << int(DBT_DEVICEARRIVAL) << 3 << DeviceChange::Kind::None;
        QTest::newRow("removal only asked for") << int(DBT_DEVICEQUERYREMOVE) << 0 << DeviceChange::Kind::None;
    }
    void deviceChange()
    {
        QFETCH(int, event);
        QFETCH(int, what);
        const InterfaceBroadcast hid(HidClass), volumeInterface(VolumeClass), other(UsbDeviceClass);
        const DEV_BROADCAST_VOLUME volume = volumeBroadcast();
        const void *broadcast[] = {hid.data(), &volume, volumeInterface.data(), other.data()};
        const DeviceChange change = decodeDeviceChange(static_cast<std::uintptr_t>(event), broadcast[what]);
        QTEST(change.kind, "kind");
        if (what == 0 && change.kind != DeviceChange::Kind::None)
            QCOMPARE(QString::fromStdString(change.path), QString::fromLatin1(ListPath));
        // The list of devices changed as a whole: the search runs on the
        // interface notices, not on this.
        QCOMPARE(decodeDeviceChange(DBT_DEVNODES_CHANGED, nullptr).kind, DeviceChange::Kind::None);
    }

    // The notice names the terminal in capitals, hidapi's list in small
    // letters: the search must still see that the open terminal left.
    void unplugNoticeMatchesTheList()
    {
        Search s;
        s.hid.result.devices = {{0x04D8, 0x0040, canonicalInterfacePath(ListPath)}};
        QVERIFY(s.link.CheckConnectedDevice());
        QCOMPARE(s.rec.attached, 1);

        // The list still shows it when the notice comes; the notice wins.
        const InterfaceBroadcast notice(HidClass);
        s.link.interfaceRemoved(decodeDeviceChange(DBT_DEVICEREMOVECOMPLETE, notice.data()).path);
        QVERIFY(!s.link.CheckConnectedDevice());
        QCOMPARE(s.rec.removed, 1);
        s.link.interfaceAdded(decodeDeviceChange(DBT_DEVICEARRIVAL, notice.data()).path);
        QVERIFY(s.link.CheckConnectedDevice());
        QCOMPARE(s.rec.attached, 2);
    }

    // The hidden window turns a real WM_DEVICECHANGE into the signals.
    void noticeWindow()
    {
        WindowsHotplugMonitor monitor;
        QVERIFY(monitor.isActive());
        HWND window = FindWindowExW(nullptr, nullptr, L"configtool device notices", nullptr);
        QVERIFY(window);
        QSignalSpy added(&monitor, &HotplugMonitor::interfaceAdded);
        QSignalSpy devices(&monitor, &HotplugMonitor::devicesChanged);
        QSignalSpy drives(&monitor, &HotplugMonitor::volumesChanged);

        InterfaceBroadcast hid(HidClass);
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(hid.data()));
        DEV_BROADCAST_VOLUME volume = volumeBroadcast();
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
        InterfaceBroadcast other(UsbDeviceClass);
        SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(other.data()));
        // Delivered from the event loop, after the sender got its answer.
        QCOMPARE(added.count(), 0);
        QTRY_COMPARE(devices.count(), 1);
        QTRY_COMPARE(drives.count(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().toByteArray(), QByteArray(ListPath));
    }

    // test.sh maps a folder holding Config.cfg as a removable drive; the
    // search must take its letter root.
    void removableDriveFound()
    {
        const QByteArray letter = qgetenv("CONFIGTOOL_TEST_REMOVABLE_DRIVE");
        if (letter.isEmpty())
            QSKIP("no removable test drive (scripts/windows/test.sh maps one under Wine)");
        Search s;
        WindowsVolumeLister volumes;
        s.link.setEnumerators(s.hid, volumes);
        s.link.ScanDrive();
        QCOMPARE(QString::fromStdString(s.link.TerminalDrive), QString::fromLatin1(letter + ":\\"));
    }

    // Without the HID services hidapi needs (Wine has not all of them), the
    // search finds no terminal and says why.
    void hidStartFailure()
    {
        Search s;
        HidapiEnumerator hid;
        s.link.setEnumerators(hid, s.volumes);
        const std::string why = hid.enumerate().unavailable;
        if (why.empty())
            QSKIP("hidapi started: this system has the HID services");
        QVERIFY(!s.link.CheckConnectedDevice());
        QCOMPARE(s.rec.lines, QStringList({"No device Found.",
                                         QString::fromStdString("USB HID devices cannot be listed: " + why)}));
    }

    // A delivery over a file of the same name replaces it (a plain rename
    // would fail on Windows), and the room check reads the drive's space.
    void deliveryReplacesInPlace()
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string image = folder + "/image.bin";
        for (const char *content : {"first image", "second, longer image"}) {
            std::ofstream(image, std::ios::binary) << content;
            FileDelivery delivery;
            const FileDelivery::Room room = delivery.makeRoom(folder, {{image, "NewFW.bin"}});
            QVERIFY2(room.ok, room.error.c_str());
            const DeliveryResult r = delivery.deliver(image, folder, "NewFW.bin");
            QVERIFY2(r.ok, r.error.c_str());
            std::ifstream in(folder + "/NewFW.bin", std::ios::binary);
            QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), std::string(content));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
                 QStringList({"image.bin", "NewFW.bin"}));
    }

    void settingsInRoamingProfile()
    {
        const QString roaming = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
        QVERIFY(!roaming.isEmpty());
        QCOMPARE(AppSettings::defaultUserFile().toLower(), (roaming + "/configtool/configtool.ini").toLower());
    }
};

QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
