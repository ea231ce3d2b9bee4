// The terminal's drive as a real mounted volume (an ext4 image on a loop
// device), found through the real mount table, with the removable decision
// taken from a block device in a umockdev test bed. Runs under
// umockdev-wrapper, as root.

#include "LoopVolume.h"
#include "SimFixture.h"
#include "UmockdevBed.h"

#include "app/Form1.h"
#include "device/LinuxPlatform.h"
#include "firmware/BootloaderUpdatePage.h"
#include "firmware/Crc.h"
#include "firmware/Maintenance.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"
#include "terminal/LogPage.h"

#include <QListWidget>
#include <QTextEdit>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <sys/statvfs.h>

using namespace ct;

namespace {

// Fills a buffer of `size` bytes from a generator seeded with `seed`, so the same seed always
// gives the same content; each test uses its own seed, so images differ from case to case.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    // Leaving the bytes uninitialised is enough because the loop below overwrites every one of
    // them.
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

// Succeeds only when the open, a write of the full length and the flush all succeed, so a short
// write returns false; any earlier content is truncated away.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size() && f.flush();
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the expected companion text for `data`: writes it to a scratch file, runs crc32File on it
// and formats the value as uppercase hex padded to eight digits plus CRLF; a value of 0x1A2B gives
// "00001A2B\r\n". The scratch folder is removed when `d` goes out of scope.
QByteArray crcLine(const QByteArray &data)
{
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("x"));
    writeFile(path, data);
    const CrcResult r = crc32File(QFile::encodeName(path).toStdString());
    return QByteArray::number(r.value, 16).toUpper().rightJustified(8, '0') + "\r\n";
}

// Free bytes of the file system holding `path`.
qint64 freeBytes(const QString &path)
{
    // Zero-initialised so the struct is defined even on the failure path.
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return -1;
    // Counts the blocks available to unprivileged users times the fragment size; -1 above means
    // statvfs itself failed.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

// Passes every report through and lets the test look at what goes out.
class TapLink : public ReportLink {
public:
    // The hook is held by reference, so a link sees any later assignment to the enumerator's
    // onWrite member, and that enumerator must outlive every link it opened.
    TapLink(std::unique_ptr<ReportLink> inner, std::function<void(const Report &)> &onWrite)
        : inner_(std::move(inner)), onWrite_(onWrite)
    {
    }
    int write(const Report &r) override
    {
        // The hook runs before the report is forwarded, so anything it records comes before the
        // inner link handles the request.
        if (onWrite_)
            onWrite_(r);
        return inner_->write(r);
    }
    ReadResult read(Report &r, std::chrono::milliseconds timeout) override { return inner_->read(r, timeout); }
    void discardPending() override { inner_->discardPending(); }
    std::string errorText() const override { return inner_->errorText(); }

private:
    std::unique_ptr<ReportLink> inner_;
    std::function<void(const Report &)> &onWrite_;
};

class TapEnumerator : public HidEnumerator {
public:
    explicit TapEnumerator(HidEnumerator &inner) : inner_(inner) {}
    Result enumerate() override { return inner_.enumerate(); }
    // Only a successfully opened link is wrapped; a failed open returns null with the inner
    // enumerator's error text left in `error`.
    std::unique_ptr<ReportLink> open(const std::string &path, std::string &error) override
    {
        std::unique_ptr<ReportLink> link = inner_.open(path, error);
        return link ? std::make_unique<TapLink>(std::move(link), onWrite) : nullptr;
    }
    // DriveRig assigns this after construction; links opened earlier still see it because they
    // refer to this member.
    std::function<void(const Report &)> onWrite;

private:
    // Not owned; in DriveRig it is the simHid member, declared just before the TapEnumerator.
    HidEnumerator &inner_;
};

// The window with the simulated terminal on the HID side and its drive on
// a mounted volume, which the program finds through the mount table.
struct DriveRig {
    // Members are built in their declaration order below (bed first), not in this list's order;
    // the simulated terminal keeps its drive under the mounted volume's root. The defaults give a
    // 4096 KiB volume that is removable and not on USB.
    explicit DriveRig(int sizeKiB = 4096, bool removable = true, bool onUsb = false)
        : volume(sizeKiB),
          terminal(TypeGPRS, 33, volume.root()),
          simHid(terminal),
          hid(simHid),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          link(hid, volumes),
          ctx(link, settings)
    {
        // Replaces the wait hook with one that does nothing.
        ctx.waitHook = [](int) {};
        // When the loop volume could not be mounted, the rig stays half-built; every test then
        // skips through REQUIRE_VOLUME.
        if (!volume.isMounted())
            return;
        // The drive files are written onto the volume and flushed to the device, and then the
        // block device is registered with the flags the drive scan decides on.
        terminal.prepareDrive();
        volume.flush();
        markBlockDevice(removable, onUsb);
        // What the drive holds when the terminal is told to take the images.
        hid.onWrite = [this](const Report &r) {
            // r[1] is the command byte; only the first restart or bootloader-update request takes
            // the snapshot, because `taken` is already set for any later one.
            if ((r[1] == CmdRestart || r[1] == CmdUpdateBootloader) && !taken)
                taken = driveFiles();
        };
    }

    // The device is named after the loop minor number, so minor 7 gives "loop7", and carries the
    // volume's major and minor numbers.
    void markBlockDevice(bool removable, bool onUsb = false)
    {
        bed.addBlock("loop" + std::to_string(volume.minor()), volume.major(), volume.minor(), removable, onUsb);
    }

    Form1 &window()
    {
        // The window is built on first use, so a test can unmount the volume before the window's
        // first drive scan. The folder chooser is then set to return empty, and the image chooser
        // returns whatever `chosen` holds at click time.
        if (!form) {
            form = std::make_unique<Form1>(ctx, &hotplug);
            m().chooseDriveFolder = [] { return QString(); };
            m().chooseImageFile = [this] { return chosen; };
        }
        return *form;
    }

    Maintenance &m() { return *ctx.pages.maintenance; }
    QStringList status() const { return ctx.statusLines(); }
    QString root() const { return QString::fromStdString(volume.root()); }

    // The files on the drive, by name, with their bytes.
    QMap<QString, QByteArray> driveFiles() const
    {
        QMap<QString, QByteArray> files;
        // Lists plain and hidden files but no folders; QMap keeps the names sorted, which the
        // keys() comparisons against sorted lists rely on.
        for (const QString &name : QDir(volume.mountPoint()).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, readFile(volume.filePath(name)));
        return files;
    }

    // An image with its companion; returns the image's path.
    QString image(const QString &name, const QByteArray &content)
    {
        // The companion goes to companionPath of the image; qFatal aborts the whole run if either
        // write fails.
        const QString path = images.filePath(name);
        if (!writeFile(path, content)
            || !writeFile(QString::fromStdString(companionPath(QFile::encodeName(path).toStdString())),
                          crcLine(content)))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Counts, among every request the simulated terminal has received, those whose command byte is
    // `command`.
    int requestsFor(std::uint8_t command) const
    {
        int n = 0;
        for (const Report &r : terminal.requests)
            n += r[1] == command ? 1 : 0;
        return n;
    }

    // Declared first, so it is built before any member that queries udev and destroyed after all
    // of them.
    UmockdevBed bed; // before anything that asks udev
    LoopVolume volume;
    QTemporaryDir configDir;
    QTemporaryDir images;
    SimTerminal terminal;
    SimHidEnumerator simHid;
    TapEnumerator hid;
    LinuxVolumeLister volumes;
    UdevHotplugMonitor hotplug;
    AppSettings settings;
    DeviceLink link;
    TerminalContext ctx;
    // Declared after ctx, so the window is destroyed before the context and link it was built on.
    std::unique_ptr<Form1> form;
    // Path the image chooser returns; set by a test before it clicks.
    QString chosen;
    // Stays empty until the first take request; it then holds the drive's files as they were at
    // that moment.
    std::optional<QMap<QString, QByteArray>> taken;
};

// Skips the current test with the volume's reason when the loop volume is not mounted; it expands
// to an unbraced if, so it must stand as a statement of its own.
#define REQUIRE_VOLUME(rig)                                                                                        \
    if (!(rig).volume.isMounted())                                                                                 \
    QSKIP(qPrintable((rig).volume.reason()))

// Names the tests expect the prepared drive to hold, in the sorted order that driveFiles().keys()
// yields.
const QStringList DriveContent{"Config.cfg", "Logfile.bak", "Logfile.log"};

} // namespace

class TestDriveVolume : public QObject {
    Q_OBJECT
private slots:
    // Skips the whole test case when umockdev is unavailable or a 1024 KiB probe volume cannot be
    // mounted, so no test runs unless both work.
    void initTestCase()
    {
        // Qt's test mode keeps QStandardPaths away from the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        const QString reason = UmockdevBed::unavailable();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        LoopVolume probe(1024);
        if (!probe.isMounted())
            QSKIP(qPrintable(probe.reason()));
    }

    // The drive scan reads the real mount table and asks udev whether the
    // volume's block device is removable; the Log page reads the logs.
    void driveScan_data()
    {
        // A removable device is accepted, a fixed one only when it sits on USB, and a fixed one
        // off USB is refused.
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("removable") << true << false << true;
        QTest::newRow("fixed, on USB") << false << true << true;
        QTest::newRow("fixed") << false << false << false;
    }
    void driveScan()
    {
        QFETCH(bool, removable);
        QFETCH(bool, onUsb);
        QFETCH(bool, accepted);
        DriveRig r(4096, removable, onUsb);
        REQUIRE_VOLUME(r);
        Form1 &w = r.window();
        // The HID connection succeeds in every row; only the drive depends on the block device's
        // flags.
        QCOMPARE(r.status().value(0), QStringLiteral("Connected to device."));
        // When the drive is accepted, both the context and the Commands page show the volume root;
        // otherwise both are empty.
        QCOMPARE(r.ctx.TerminalDrive(), accepted ? r.root() : QString());
        QCOMPARE(r.ctx.pages.commands->Terminal_Drive_richTextBox->toPlainText(), accepted ? r.root() : QString());
        QStringList entries;
        for (int k = 0; k < r.ctx.pages.log->LoglistBox->count(); ++k)
            entries << r.ctx.pages.log->LoglistBox->item(k)->text();
        // The entries the Log page is expected to show from the drive's logs, each as a timestamp,
        // a tab and the text.
        const QStringList logged{"2026-12-01 08:00:00\tBootloader v8",
                                 "2026-12-01 08:00:09\t+CNSMOD: 4 - WCDMA",
                                 "2026-12-01 08:00:10\t+CPSI: WCDMA,Online,226-01,0x0000,1234,5678",
                                 "2026-12-12 09:14:02\tBootloader v8",
                                 "2026-12-12 09:14:11\t+CNSMOD: 8 - LTE",
                                 "2026-12-12 09:14:12\t+CPSI: LTE,Online,226-10,0x1A2B,12345678,300",
                                 "2026-12-12 09:20:40\t+CNSMOD: 2 - GPRS"};
        QCOMPARE(entries, accepted ? logged : QStringList());
        // The log tab exists only when the drive was accepted.
        QCOMPARE(SimFixture::pageNames(w).contains(QStringLiteral("LogtabPage")), accepted);
    }

    // The desktop mounts the drive after the terminal appears: the change
    // of the mount table brings the drive in.
    void driveMountedLater()
    {
        DriveRig r;
        REQUIRE_VOLUME(r);
        // Unmounted before the window exists, so its first scan finds the terminal attached but no
        // drive.
        r.volume.unmount();
        r.window();
        QCOMPARE(r.link.MyDeviceAttachedStatus, 1);
        QVERIFY(r.ctx.TerminalDrive().isEmpty());
        QVERIFY(r.volume.mount());
        // After remounting, the device is registered again so udev can still report it as
        // removable under its current number.
        r.markBlockDevice(true); // the loop device may have a new number
        // QTRY_ keeps running the event loop until the mount-table change has been noticed or the
        // timeout passes.
        QTRY_COMPARE(r.ctx.TerminalDrive(), r.root());
        // ... and its log with it.
        QTRY_VERIFY(SimFixture::pageNames(r.window()).contains(QStringLiteral("LogtabPage")));
    }

    // The images reach the volume whole, under their final names and
    // nothing else, before the terminal is told to take them.
    void deliveryOntoTheVolume_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::newRow("firmware") << false;
        QTest::newRow("bootloader") << true;
    }
    void deliveryOntoTheVolume()
    {
        QFETCH(bool, bootloader);
        DriveRig r;
        REQUIRE_VOLUME(r);
        r.window();
        // A 300000-byte image, large enough that its copy spans several blocks.
        const QByteArray image = randomBytes(300000, 1);
        r.chosen = r.image(bootloader ? QStringLiteral("Bootloader.bin") : QStringLiteral("fw.bin"), image);
        if (bootloader)
            r.m().UpdateBootloaderbutton_Click();
        else
            r.m().Write_FW_button_Click();

        const QString name = bootloader ? QStringLiteral("NewBTLD") : QStringLiteral("NewFW");
        // The first two status lines report the image and then its CRC companion.
        QCOMPARE(r.status().mid(0, 2),
                 (QStringList{bootloader ? "Bootloader copied." : "FW copied.", "CRC file copied."}));
        QVERIFY(r.taken);
        // At take time the drive holds exactly the prepared files plus the new pair under its
        // final names, e.g. NewFW.bin and NewFW.crc for firmware.
        QCOMPARE(r.taken->keys(), (DriveContent + QStringList{name + ".bin", name + ".crc"}));
        QVERIFY(r.taken->value(name + ".bin") == image);
        QCOMPARE(r.taken->value(name + ".crc"), crcLine(image));
        QCOMPARE(r.requestsFor(bootloader ? CmdUpdateBootloader : CmdRestart), 1);
        // No leftover temporary copy with a .TMP name remains after delivery.
        QVERIFY(QDir(r.volume.mountPoint()).entryList({"*.TMP"}, QDir::Files).isEmpty());
    }

    // A copy that fails on the way leaves no image under its final name,
    // no temporary file, and never says "FW copied.".
    void failedCopy_data()
    {
        QTest::addColumn<int>("sizeKiB");         // of the volume
        QTest::addColumn<int>("imageKiB");
        QTest::addColumn<int>("point");           // of the delivery, -1: none
        QTest::addColumn<QString>("fault");       // what happens there
        QTest::addColumn<QString>("reason");      // after "ERROR: FW copy failed: "
        // Points are passed as ints so that -1 can mean no injection.
        const int afterFirst = int(FileDelivery::Point::AfterFirstBlock);
        const int beforeReadBack = int(FileDelivery::Point::BeforeReadBack);
        const int beforeRename = int(FileDelivery::Point::BeforeRename);
        // A 2048 KiB image cannot fit on a 1024 KiB volume, so the copy is refused before any
        // write and no injection point is needed.
        QTest::newRow("volume too small") << 1024 << 2048 << -1 << "" << "not enough room on the drive: ";
        // After the first block, a filler file takes the rest of the volume, so the next write
        // fails for lack of space.
        QTest::newRow("volume fills up meanwhile")
            << 4096 << 300 << afterFirst << "fill" << "writing to %1 failed: No space left on device";
        QTest::newRow("write error midway")
            << 4096 << 300 << afterFirst << "EIO" << "writing to %1 failed: Input/output error";
        QTest::newRow("error before the read-back")
            << 4096 << 300 << beforeReadBack << "EIO" << "cannot read the copy back from the drive: Input/output error";
        QTest::newRow("drive keeps only part")
            << 4096 << 300 << beforeReadBack << "truncate" << "the copy read back from the drive is damaged";
        QTest::newRow("rename refused")
            << 4096 << 300 << beforeRename << "EROFS" << "cannot rename the copy to %1NewFW.bin: Read-only file system";
    }
    void failedCopy()
    {
        QFETCH(int, sizeKiB);
        QFETCH(int, imageKiB);
        QFETCH(int, point);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        DriveRig r(sizeKiB);
        REQUIRE_VOLUME(r);
        r.window();
        // The filler lives on the volume and is removed before the drive listing is compared.
        const QString filler = r.volume.filePath(QStringLiteral("filler"));
        // Called at each delivery point with the temporary copy's path; a nonzero return is an
        // errno value that fails the copy there, as the expected reasons show. It captures locals
        // by reference, so it must not outlive this test.
        r.m().delivery.inject = [&](FileDelivery::Point at, const std::string &temp) -> int {
            if (int(at) != point)
                return 0;
            if (fault == QLatin1String("EIO"))
                return EIO;
            if (fault == QLatin1String("EROFS"))
                return EROFS;
            if (fault == QLatin1String("truncate"))
                QFile(QString::fromStdString(temp)).resize(1000);
            if (fault == QLatin1String("fill")) {
                QFile f(filler);
                if (f.open(QIODevice::WriteOnly)) {
                    const QByteArray block(65536, 'x');
                    // Writes 64 KiB blocks until one comes up short, which leaves the volume full.
                    while (f.write(block) == block.size()) {
                    }
                }
            }
            return 0;
        };
        r.chosen = r.image(QStringLiteral("fw.bin"), randomBytes(qint64(imageKiB) * 1024, 2));
        r.m().Write_FW_button_Click();

        const QString line = r.status().value(0);
        // Puts the drive root in place of %1, e.g. "writing to <root> failed: ...".
        reason.replace(QStringLiteral("%1"), r.root());
        // startsWith is used because more may follow the reason, such as the figures after "not
        // enough room on the drive: ".
        QVERIFY2(line.startsWith(QStringLiteral("ERROR: FW copy failed: ") + reason), qPrintable(line));
        QCOMPARE(r.status().size(), 1);
        QVERIFY(!r.status().contains(QStringLiteral("FW copied.")));
        QFile::remove(filler);
        // With the filler gone, the drive holds only the prepared files: no final image and no
        // temporary copy.
        QCOMPARE(r.driveFiles().keys(), DriveContent);
        QCOMPARE(r.terminal.restarts, 0);
    }

    // A drive that holds an earlier image pair: when the new pair fits only
    // once the old one is gone, the old one goes first.
    void oldPairMakesRoom_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("size"); // of the new image
        for (const bool bootloader : {false, true})
            for (const char *size : {"fits beside", "fits instead", "too big"})
                QTest::addRow("%s, %s", bootloader ? "bootloader" : "firmware", size)
                    << bootloader << QString::fromLatin1(size);
    }
    void oldPairMakesRoom()
    {
        QFETCH(bool, bootloader);
        QFETCH(QString, size);
        // A 2048 KiB volume, small enough that a new image can be made not to fit.
        DriveRig r(2048);
        REQUIRE_VOLUME(r);
        r.window();
        const QString name = bootloader ? QStringLiteral("NewBTLD") : QStringLiteral("NewFW");
        const qint64 before = freeBytes(r.volume.mountPoint());
        // The old image takes half of the space that was free.
        const QByteArray oldImage = randomBytes(before / 2, 3);
        QVERIFY(writeFile(r.volume.filePath(name + ".bin"), oldImage));
        QVERIFY(writeFile(r.volume.filePath(name + ".crc"), crcLine(oldImage)));
        // Flushed so that the next freeBytes call counts the old pair.
        r.volume.flush();
        const qint64 left = freeBytes(r.volume.mountPoint());
        // "fits beside" takes half of what is left; "fits instead" takes more than is left but
        // less than would be free without the old pair; "too big" exceeds even that by 64 KiB.
        // With 500000 left and a 400000-byte old image, that gives 250000, 700000 and 965536
        // bytes.
        const qint64 newSize = size == QLatin1String("fits beside")    ? left / 2
                               : size == QLatin1String("fits instead") ? left + oldImage.size() / 2
                                                                       : left + oldImage.size() + 65536;
        const QByteArray image = randomBytes(newSize, 4);
        r.chosen = r.image(bootloader ? QStringLiteral("Bootloader.bin") : QStringLiteral("fw.bin"), image);
        if (bootloader)
            r.m().UpdateBootloaderbutton_Click();
        else
            r.m().Write_FW_button_Click();

        const QString copied = bootloader ? QStringLiteral("Bootloader copied.") : QStringLiteral("FW copied.");
        const QString failed = (bootloader ? QStringLiteral("ERROR: Bootloader copy") : QStringLiteral("ERROR: FW copy"))
                               + QStringLiteral(" failed: not enough room on the drive: ");
        const std::uint8_t take = bootloader ? CmdUpdateBootloader : CmdRestart;
        // An image too big even in place of the old pair is refused without touching the old pair,
        // and nothing is taken.
        if (size == QLatin1String("too big")) {
            QCOMPARE(r.status().size(), 1);
            QVERIFY2(r.status().constFirst().startsWith(failed), qPrintable(r.status().constFirst()));
            // Nothing removed, nothing added.
            QVERIFY(readFile(r.volume.filePath(name + ".bin")) == oldImage);
            QCOMPARE(readFile(r.volume.filePath(name + ".crc")), crcLine(oldImage));
            // The prepared files plus the old pair.
            QCOMPARE(r.driveFiles().size(), DriveContent.size() + 2);
            QCOMPARE(r.requestsFor(take), 0);
            return;
        }
        QStringList lines;
        // Only when the new image needs the old pair's space do the removal lines come, .bin
        // before .crc and ahead of the copy lines.
        if (size == QLatin1String("fits instead"))
            lines << "Old " + name + ".bin removed to make room." << "Old " + name + ".crc removed to make room.";
        lines << copied << QStringLiteral("CRC file copied.");
        QCOMPARE(r.status().mid(0, lines.size()), lines);
        QVERIFY(r.taken);
        QCOMPARE(r.taken->keys(), (DriveContent + QStringList{name + ".bin", name + ".crc"}));
        QVERIFY(r.taken->value(name + ".bin") == image);
        QCOMPARE(r.taken->value(name + ".crc"), crcLine(image));
        QCOMPARE(r.requestsFor(take), 1);
    }

    // The drive is gone but its mount point stays as an empty folder under
    // the same path: nothing is copied into it.
    void leftoverMountPoint()
    {
        DriveRig r;
        REQUIRE_VOLUME(r);
        r.window();
        QCOMPARE(r.ctx.TerminalDrive(), r.root());
        // The mount point stays behind as an empty folder under the path the window still holds as
        // its drive.
        r.volume.unmount();
        // Lets pending events run once before the click.
        QTest::qWait(0);
        r.chosen = r.image(QStringLiteral("fw.bin"), randomBytes(5000, 5));
        r.m().Write_FW_button_Click();
        // Config.cfg is missing from the empty folder, so the copy is refused.
        const QString refused = QStringLiteral("The terminal drive %1 does not hold Config.cfg: nothing copied.");
        QCOMPARE(r.status(), QStringList{refused.arg(r.root())});
        // The leftover folder stays empty: not even a temporary copy is written into it.
        QCOMPARE(QDir(r.volume.mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{});
        QCOMPARE(r.terminal.restarts, 0);
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot.
QTEST_MAIN(TestDriveVolume)
#include "tst_drivevolume.moc"
