// The firmware update, the bootloader update and the format as workflows
// of the core library, without a window: linked to the core alone, over
// the simulated terminal, its drive and a clock that only the waits move
// on. They must send the same requests and report the same lines as the
// window does (tst_firmware runs them through the window).

#include "ImageFiles.h"
#include "TestClock.h"

#include "device/DeviceLink.h"
#include "firmware/BootloaderUpdate.h"
#include "firmware/Delivery.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/FormatDrive.h"
#include "firmware/Workflow.h"
#include "model/OperationClock.h"
#include "model/StatusSink.h"
#include "model/TerminalModel.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <deque>

#include <sys/resource.h>
#include <unistd.h>

using namespace ct;
using namespace images;

namespace {

// A drive that names a block device for any terminal, as udev does for a
// terminal whose drive is not mounted.
class UnmountedDrive : public DriveDevices {
public:
    std::string driveOf(const std::string &hidPath) override { return hidPath.empty() ? std::string() : "/dev/sdz1"; }
};

// The simulated terminal on its drive, attached the way a front end
// attaches it (its version and serial read), with images in a folder of
// their own.
struct Rig {
    // Members are built in the order they are declared, not the order of this list, so drive
    // exists before terminal takes drive.path() as its root. Each later member takes references to
    // earlier ones, so moving a declaration in the struct below changes what is ready when each
    // part is built. The defaults give a GPRS terminal at version 31 that is plugged in.
    explicit Rig(std::uint8_t type = TypeGPRS, std::uint32_t version = 31, bool plugged = true)
        : terminal(type, version, drive.path().toStdString() + "/"),
          hid(terminal),
          volumes(terminal),
          link(hid, volumes),
          model(link.exchange, status),
          parts(model, link, clock)
    {
        // The simulated drive's contents are laid out before the link first looks for the terminal
        // and its drive.
        terminal.prepareDrive();
        terminal.plugged = plugged;
        // The terminal reads its time from the test clock, and its sleeps only move that clock. A
        // simulated 3 s read timeout therefore costs no real time and shows up only as clock
        // movement.
        terminal.clock = [this] { return clock.ms; };
        terminal.sleep = [this](std::chrono::milliseconds d) { clock.ms += d.count(); };
        // The attach mirrors a front end: mark the device attached, read its version, then its
        // serial. If the serial read fails, serial stays empty, and updateFirmware passes that
        // empty optional on.
        DeviceLink::Hooks hooks;
        hooks.attached = [this] {
            link.MyDeviceAttachedStatus = 1;
            model.readVersion();
            if (model.readSerial())
                serial = model.identity.serial.toStdString();
        };
        link.setHooks(std::move(hooks));
        // The hooks are installed first so that an attach found by this first look already reads
        // the version and serial.
        link.CheckConnectedDevice();
    }

    // running points at the local update only while run() executes, so a clock callback (see
    // stopWaiting) can call stop() on it. It is reset before returning because the object dies
    // with this scope.
    FirmwareResult updateFirmware(const QString &image)
    {
        FirmwareUpdate update(parts);
        running = &update;
        const FirmwareResult r = update.run(image, serial);
        running = nullptr;
        return r;
    }
    // A refused support check returns nullopt without calling run(), so a caller can tell "not
    // supported" from any run verdict.
    std::optional<BootloaderResult> updateBootloader(const QString &image)
    {
        BootloaderUpdate update(parts);
        if (!update.checkSupported())
            return std::nullopt;
        return update.run(image);
    }

    QString driveRoot() const { return QString::fromStdString(terminal.driveRoot()); }
    // The path goes through QFile::encodeName, so the link gets the file system's byte form of the
    // name.
    void setDrive(const QString &path) { link.setTerminalDrive(QFile::encodeName(path).toStdString()); }

    // Writes the image and its companion into the images folder and returns the image path; per
    // the data columns below, a null QByteArray leaves that file missing.
    QString image(const QString &name, const QByteArray &content, const QByteArray &companion)
    {
        return writeImage(images, name, content, companion);
    }

    // Hidden files are listed too, so a leftover copy with a dotted name would still be seen.
    QStringList driveFiles(const QString &pattern) const
    {
        return QDir(driveRoot()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    // The status lines from the restart onward, as picked out by the helper; the lines of the copy
    // and the check are left out.
    QStringList afterRestart() const { return images::afterRestart(status.lines); }
    int requestsFor(std::uint8_t command) const { return images::requestsFor(terminal, command); }

    QTemporaryDir drive;
    QTemporaryDir images;
    TestClock clock;
    SimTerminal terminal;
    SimHidEnumerator hid;
    SimVolumeLister volumes;
    DeviceLink link;
    StatusLines status;
    TerminalModel model;
    WorkflowParts parts;
    // Stays empty when the serial read at the attach fails.
    std::optional<std::string> serial; // as read at the attach
    // Non-null only during updateFirmware.
    FirmwareUpdate *running = nullptr;
};

} // namespace

class TestWorkflows : public QObject {
    Q_OBJECT
private slots:
    // Qt's test mode sends QStandardPaths lookups to test locations rather than the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The whole update: the lines, the waits, the verdict and the versions
    // before and after, and what it tells a front end as it goes.
    void firmwareUpdate()
    {
        // A default rig: a GPRS terminal at version 31, on its own drive, plugged in.
        Rig r;
        QList<WorkflowProgress> progress;
        r.parts.onProgress = [&progress](const WorkflowProgress &p) { progress << p; };
        // 70000 random bytes with a matching companion, so the check passes and both files are
        // copied.
        const QByteArray image = randomBytes(70000, 1);
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));

        // The trace runs as follows. The files are copied and version 31 is read. Then the
        // restart, then waiting(0), at which the terminal already answers as bootloader 8. Ten
        // more one-second waits follow until the tenth examination finds application version 32.
        QStringList expected{"FW copied.", "CRC file copied.", "Version : 31 Type : 4",
                             "Norvane RDU GPRS 2 FW v31 (simulated)", "Restart command sent.", waiting(0),
                             "Version : 8 Type : 0", "Bootloader v8"};
        for (int n = 1; n <= 10; ++n)
            expected << waiting(n);
        expected << "Version : 32 Type : 4" << "Norvane RDU GPRS 2 FW v32 (simulated)" << "FW Changed.";
        QCOMPARE(r.status.lines, expected);
        // One 3000 ms wait, then 11 waits of 1000 ms, one for each line waiting(0) through
        // waiting(10).
        QCOMPARE(r.clock.waits, QList<int>{3000} + QList<int>(11, 1000));
        QCOMPARE(result.verdict, FirmwareVerdict::Changed);
        QCOMPARE(result.line, QStringLiteral("FW Changed."));
        QCOMPARE(result.versionBefore, 31u);
        QCOMPARE(result.versionAfter, 32u);
        QCOMPARE(result.typeAfter, std::uint8_t(TypeGPRS));
        // The image name is gone from the drive because the simulated terminal consumed it on
        // restart.
        QVERIFY(r.driveFiles("NewFW*").isEmpty()); // taken by the terminal
        // No temporary copy with the .TMP ending is left behind.
        QVERIFY(r.driveFiles("*.TMP").isEmpty());

        // Copying without a limit, then a deadline from the restart on, and
        // the watch that may be stopped; nothing to stop at the end.
        QCOMPARE(progress.size(), 4);
        // The first report comes during the copy: no deadline, nothing to stop.
        QVERIFY(!progress[0].deadline && !progress[0].stoppable);
        // The deadline counts from the clock's start at least the 3000 ms pause plus a 60000 ms
        // minute.
        QVERIFY(progress[1].deadline && *progress[1].deadline >= 3000 + 60000);
        QVERIFY(progress[2].stoppable);
        QVERIFY(!progress[3].stoppable);
    }

    // Each bad image or companion stops before anything reaches the drive.
    void badImageOrCompanion_data()
    {
        // name is the image's file name; its case matters in the last row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("image");     // null: missing
        QTest::addColumn<QByteArray>("companion"); // null: missing
        QTest::addColumn<QStringList>("lines");    // %1: the image path
        // data is the image content the companion good is paired with: the corrupted row differs
        // only in the image's last byte and reports only the mismatch.
        const QByteArray data("123456789");
        const QByteArray good("CBF43926\r\n");
        // One changed byte: the CRC is computed but differs from the stated value, so only the
        // Mismatch line appears.
        QTest::newRow("corrupted image") << "fw.bin" << QByteArray("123456780") << good << QStringList{Mismatch};
        QTest::newRow("companion missing") << "fw.bin" << data << QByteArray()
                                           << QStringList{"ERROR: CRC file doesn't exist."};
        // With no image the CRC cannot be computed. The first line names the path and the mismatch
        // still follows; %1 is filled in by the test.
        QTest::newRow("image missing") << "fw.bin" << QByteArray() << good
                                       << QStringList{"ERROR CRC Calculation: File '%1' not found", Mismatch};
        // The next five rows each put a companion text that does not parse as a plain hexadecimal
        // value. Each gives the compare error before the mismatch.
        QTest::newRow("blank first line") << "fw.bin" << data << QByteArray("\r\nCBF43926")
                                          << QStringList{"ERROR CRC Compare: ...", Mismatch};
        QTest::newRow("blank before value") << "fw.bin" << data << QByteArray(" CBF43926")
                                            << QStringList{"ERROR CRC Compare: ...", Mismatch};
        QTest::newRow("0x alone") << "fw.bin" << data << QByteArray("0x")
                                  << QStringList{"ERROR CRC Compare: ...", Mismatch};
        QTest::newRow("nine digits") << "fw.bin" << data << QByteArray("0CBF439260")
                                     << QStringList{"ERROR CRC Compare: ...", Mismatch};
        QTest::newRow("non-hex") << "fw.bin" << data << QByteArray("CBF4392Z")
                                 << QStringList{"ERROR CRC Compare: ...", Mismatch};
        // An empty but present image gives a CRC other than the one good states.
        QTest::newRow("empty image, wrong value") << "fw.bin" << QByteArray("") << good << QStringList{Mismatch};
        // The companion path is the image itself, whose bytes are no number.
        QTest::newRow("upper-case BIN") << "fw.BIN" << QByteArray("\x7F" "ELF") << QByteArray()
                                        << QStringList{"ERROR CRC Compare: ...", Mismatch};
    }
    void badImageOrCompanion()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, companion);
        QFETCH(QStringList, lines);
        Rig r;
        // The image is written, or left missing, before the rig runs the update on it.
        const QString path = r.image(name, image, companion);
        const FirmwareResult result = r.updateFirmware(path);
        // Fills the %1 placeholder with the real path so the lines can be compared.
        for (QString &l : lines)
            l.replace(QStringLiteral("%1"), path);
        COMPARE_LINES(r.status.lines, lines);
        QCOMPARE(result.verdict, FirmwareVerdict::NotDelivered);
        QVERIFY(r.driveFiles("NewFW*").isEmpty());
        // No restart goes out when the check fails.
        QCOMPARE(r.terminal.restarts, 0);
        // The check alone says the same, for a front end that checks first.
        const ImageCheck check = checkImage(path);
        QVERIFY(!check.ok);
        QCOMPARE(check.lines, r.status.lines);
    }

    // An image that cannot be read never passes, not even against a
    // companion stating FFFFFFFF.
    void unreadableImageNeverPasses()
    {
        Rig r;
        // The image is written missing and the companion states FFFFFFFF.
        const QString path = r.image(QStringLiteral("fw.bin"), QByteArray(), QByteArray("FFFFFFFF"));
        // A directory then takes the image's name, so the path exists but cannot be read as a
        // file. The failed read must not yield a value that matches the companion.
        QVERIFY(QDir(r.images.path()).mkdir(QStringLiteral("fw.bin")));
        r.updateFirmware(path);
        COMPARE_LINES(r.status.lines, (QStringList{"ERROR CRC Calculation: ...", Mismatch}));
        QVERIFY(r.driveFiles("NewFW*").isEmpty());
    }

    void copyFailures_data()
    {
        // fault is either "read-only", or the drive file whose read-back copy is damaged.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("onDrive");
        QTest::newRow("drive folder read-only") << "read-only" << QStringList{"ERROR: FW copy failed: ..."}
                                                << QStringList{};
        QTest::newRow("image lost on the drive")
            << "NewFW.bin" << QStringList{"ERROR: FW copy failed: the copy read back from the drive is damaged..."}
            << QStringList{};
        QTest::newRow("companion lost on the drive")
            << "NewFW.crc" << QStringList{"FW copied.", "ERROR: CRC file creation failed: ..."}
            << QStringList{"NewFW.bin"};
    }
    void copyFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, onDrive);
        Rig r;
        const QByteArray image = randomBytes(5000, 2);
        const QString path = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        // The drive folder is made read and execute only, so no file can be created in it.
        if (fault == QLatin1String("read-only")) {
            // Permission bits do not stop root, so the row is skipped rather than giving a false
            // pass.
            if (::geteuid() == 0)
                QSKIP("file permissions do not bind root");
            QVERIFY(QFile::setPermissions(r.driveRoot(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            // The drive acknowledges the write but keeps only half of it.
            r.parts.delivery.inject = [fault, delivered = 0](FileDelivery::Point at, const std::string &temp) mutable {
                if (at == FileDelivery::Point::BeforeReadBack && ++delivered == (fault == "NewFW.bin" ? 1 : 2))
                    QFile(QString::fromStdString(temp)).resize(1);
                return 0;
            };
        }
        r.updateFirmware(path);
        // Write permission is restored for every row so that QTemporaryDir can remove the folder
        // afterwards.
        QFile::setPermissions(r.driveRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        COMPARE_LINES(r.status.lines, lines);
        // When the companion fails, the image already delivered stays on the drive under its final
        // name.
        QCOMPARE(r.driveFiles("NewFW*"), onDrive);
        // Any copy failure stops before the restart.
        QCOMPARE(r.terminal.restarts, 0);
    }

    // A drive path that no longer leads to the terminal's drive (a leftover
    // mount point, a folder gone) receives nothing; when the terminal's
    // drive is known to the system but not mounted, its device and the
    // command that mounts it are named too.
    void driveMustHoldConfig_data()
    {
        // drive selects the target: the terminal's drive, an empty folder, a path that does not
        // exist, or an empty folder while the platform reports the drive as unmounted.
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("drive"); // terminal, empty folder, gone, unmounted
        // Two workflows times four drives makes eight rows.
        for (const bool bootloader : {false, true}) {
            const char *what = bootloader ? "bootloader" : "firmware";
            for (const char *drive : {"terminal", "empty folder", "gone", "unmounted"})
                QTest::addRow("%s, %s", what, drive) << bootloader << QString::fromLatin1(drive);
        }
    }
    void driveMustHoldConfig()
    {
        QFETCH(bool, bootloader);
        QFETCH(QString, drive);
        // Version 33 is one at which the bootloader run goes ahead to its copy, as the terminal
        // row shows.
        Rig r(TypeGPRS, 33);
        const QByteArray image = randomBytes(3000, 5);
        const QString chosen = r.image(bootloader ? QStringLiteral("Bootloader.bin") : QStringLiteral("fw.bin"), image,
                                       crcText(image));
        QTemporaryDir elsewhere;
        QString path = r.driveRoot();
        // The unmounted case also points at the empty folder; its difference is the UnmountedDrive
        // installed below.
        if (drive == QLatin1String("empty folder") || drive == QLatin1String("unmounted"))
            path = elsewhere.path() + QLatin1Char('/');
        else if (drive == QLatin1String("gone"))
            path = elsewhere.path() + QStringLiteral("/gone/");
        r.setDrive(path);
        UnmountedDrive unmounted;
        if (drive == QLatin1String("unmounted"))
            r.parts.drives = &unmounted;
        // The command that follows a successful copy: a bootloader update, or a restart for
        // firmware.
        const std::uint8_t command = bootloader ? CmdUpdateBootloader : CmdRestart;
        if (bootloader)
            r.updateBootloader(chosen);
        else
            r.updateFirmware(chosen);

        const bool copied = drive == QLatin1String("terminal");
        // A refused drive gets one line naming the path and saying that Config.cfg is missing.
        QStringList lines{copied ? QString(bootloader ? "Bootloader copied." : "FW copied.")
                                 : QStringLiteral("The terminal drive %1 does not hold Config.cfg: nothing copied.")
                                       .arg(path)};
        // The unmounted case adds the device and the udisksctl command for it.
        if (drive == QLatin1String("unmounted"))
            lines << "The terminal's drive /dev/sdz1 is not mounted. Mount it with: udisksctl mount -b /dev/sdz1";
        // Only the opening lines are compared, because a successful copy goes on to report more.
        QCOMPARE(r.status.lines.mid(0, lines.size()), lines);
        if (!copied) {
            // A refused drive reports nothing after these lines.
            QCOMPARE(r.status.lines.size(), lines.size());
            // Nothing may be written into the other folder, not even a temporary file; the gone
            // folder is not created either.
            QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{});
        }
        // The command goes out exactly once after a copy and never without one.
        QCOMPARE(r.requestsFor(command), copied ? 1 : 0);
    }

    // The hint needs a terminal to ask about: without an open channel, or
    // without a platform that can tell, there is none.
    void unmountedDriveLine_data()
    {
        // plugged sets whether the terminal is attached; platform sets whether a DriveDevices is
        // installed.
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<QString>("line");
        QTest::newRow("attached") << true << true
                                  << "The terminal's drive /dev/sdz1 is not mounted. Mount it with: udisksctl mount "
                                     "-b /dev/sdz1";
        // The platform is present but no terminal is attached, so no line is produced.
        QTest::newRow("no terminal") << false << true << "";
        // A terminal is attached but parts.drives is left as the rig set it, so no line is
        // produced.
        QTest::newRow("no platform") << true << false << "";
    }
    void unmountedDriveLine()
    {
        QFETCH(bool, plugged);
        QFETCH(bool, platform);
        // The plugged flag reaches the terminal before the rig's first device check.
        Rig r(TypeGPRS, 31, plugged);
        UnmountedDrive unmounted;
        if (platform)
            r.parts.drives = &unmounted;
        // QTEST compares the returned line with the row's "line" column.
        QTEST(ct::unmountedDriveLine(r.parts), "line");
    }

    // The temporary copy takes an 8.3 upper-case name that no file holds yet.
    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("expected");
        // The stem is cut to at most five characters and upper-cased, then ~ and a two-digit
        // attempt follow, then .TMP. For example, "NewBTLD.bin" with attempt 99 gives NEWBT, ~99
        // and .TMP: eight characters before the dot.
        QTest::newRow("image") << "NewFW.bin" << 1 << "NEWFW~01.TMP";
        QTest::newRow("companion, retried") << "NewFW.crc" << 2 << "NEWFW~02.TMP";
        QTest::newRow("long name") << "NewBTLD.bin" << 99 << "NEWBT~99.TMP";
        // A name that leaves no letters falls back to FILE.
        QTest::newRow("no letters") << "-.bin" << 7 << "FILE~07.TMP";
        // With no dot the whole name is the stem; the ñ is dropped and u2 becomes U2.
        QTest::newRow("no dot, accents") << QString::fromUtf8("ñu2") << 10 << "U2~10.TMP";
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(int, attempt);
        QTEST(QString::fromStdString(temporaryName(name.toStdString(), attempt)), "expected");
    }

    // Names already taken, by other files or copies cut short, are left
    // alone; when every name is taken nothing is copied.
    void temporaryNameClash_data()
    {
        QTest::addColumn<int>("taken");
        // Only attempt 1 is taken, so attempt 2 must be used.
        QTest::newRow("first taken") << 1;
        // All 99 attempts are taken, so no temporary name is left.
        QTest::newRow("all taken") << 99;
    }
    void temporaryNameClash()
    {
        QFETCH(int, taken);
        QTemporaryDir source, drive;
        QVERIFY(writeFile(source.filePath("fw.bin"), "new image"));
        QStringList before;
        // Creates the first taken temporary names on the drive, each holding foreign content.
        for (int k = 1; k <= taken; ++k) {
            before << QString::fromStdString(temporaryName("NewFW.bin", k));
            QVERIFY(writeFile(drive.filePath(before.last()), "someone else's"));
        }
        FileDelivery delivery;
        QString usedName;
        // Records the temporary file's name at each point the delivery reports; all points of one
        // delivery share one file.
        delivery.inject = [&usedName](FileDelivery::Point, const std::string &temp) {
            usedName = QFileInfo(QString::fromStdString(temp)).fileName();
            return 0;
        };
        const DeliveryResult result = delivery.deliver(QFile::encodeName(source.filePath("fw.bin")).toStdString(),
                                                       QFile::encodeName(drive.path()).toStdString(), "NewFW.bin");
        // Delivery succeeds only while some attempt number up to 99 is free.
        QCOMPARE(result.ok, taken < 99);
        for (const QString &name : before)
            QCOMPARE(readFile(drive.filePath(name)), QByteArray("someone else's"));
        if (result.ok) {
            QCOMPARE(usedName, QStringLiteral("NEWFW~02.TMP"));
            QCOMPARE(readFile(drive.filePath("NewFW.bin")), QByteArray("new image"));
        } else {
            // With every name taken, the error says that no file can be created.
            QVERIFY2(QString::fromStdString(result.error).startsWith(QStringLiteral("cannot create a file in ")),
                     result.error.c_str());
            QVERIFY(!QFile::exists(drive.filePath("NewFW.bin")));
        }
        // count() includes . and .., hence the minus 2. What remains is the taken files plus
        // NewFW.bin on success; no temporary file stays.
        QCOMPARE(QDir(drive.path()).count() - 2, uint(taken + (result.ok ? 1 : 0)));
    }

    // Whatever goes wrong, the final name holds either the old file or the
    // whole new one, and no temporary file stays behind.
    void durableCopy_data()
    {
        // fault selects the failure: none, the file size limit, the drive keeping part of the
        // write, or a changed image.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("delivered") << "" << true;
        QTest::newRow("write fails midway") << "file size limit" << false;
        QTest::newRow("drive drops the write") << "drop" << false;
        QTest::newRow("image changed after its check") << "changed" << false;
    }
    void durableCopy()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QTemporaryDir source, drive;
        // 200000 bytes: far above the file size limit set below, so that write fails partway.
        const QByteArray image = randomBytes(200000, 3);
        QVERIFY(writeFile(source.filePath("fw.bin"), image));
        // The old content stands in for a previous image under the final name.
        QVERIFY(writeFile(drive.filePath("NewFW.bin"), "old image"));
        // The source file's CRC, used as the value the delivered copy must match.
        const CrcResult crc = crc32File(QFile::encodeName(source.filePath("fw.bin")).toStdString());

        FileDelivery delivery;
        std::uint32_t expected = crc.value;
        if (fault == QLatin1String("drop"))
            delivery.inject = [](FileDelivery::Point at, const std::string &temp) {
                if (at == FileDelivery::Point::BeforeReadBack)
                    QFile(QString::fromStdString(temp)).resize(4096);
                return 0;
            };
        if (fault == QLatin1String("changed"))
            expected ^= 1u;
        rlimit old{};
        const bool limit = fault == QLatin1String("file size limit");
        if (limit) {
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            // The limit of 65636 bytes lies well below the 200000-byte image, so the write to the
            // temporary file stops partway.
            small.rlim_cur = 65536 + 100;
            // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process.
            // Ignored, the write fails with an error instead.
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const DeliveryResult result = delivery.deliver(QFile::encodeName(source.filePath("fw.bin")).toStdString(),
                                                       QFile::encodeName(drive.path()).toStdString(), "NewFW.bin",
                                                       expected);
        // Limit and signal are restored before any QCOMPARE, since a failed comparison returns
        // early and would leave the whole test process limited.
        if (limit) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.error.empty(), ok);
        // The final name holds either the whole new image or the untouched old one.
        QCOMPARE(readFile(drive.filePath("NewFW.bin")), ok ? image : QByteArray("old image"));
        // Only NewFW.bin is left, so each failure removed its temporary copy.
        QCOMPARE(QDir(drive.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"NewFW.bin"});
    }

    // The minute after the restart, with scripted version answers: the
    // first one answers the read before the restart, the last one repeats.
    void waitVerdicts_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("verdict");
        // The two lines an answer "app 31 A" produces: the version line and its text.
        const QStringList a{"Version : 31 Type : 4", "A"};
        QStringList timeout;
        // Looks at seconds 0, 10, ..., 50 each show the unchanged answer. After the sixtieth
        // second the wait times out.
        for (int n = 0; n < 60; ++n) {
            timeout << waiting(n);
            if (n % 10 == 0)
                timeout << a;
        }
        timeout << "FW WRITE ERROR TIMEOUT.";
        QStringList counted;
        for (int n = 1; n <= 10; ++n)
            counted << waiting(n);
        const int changed = int(FirmwareVerdict::Changed);
        const int same = int(FirmwareVerdict::SameOrWriteError);
        const int timedOut = int(FirmwareVerdict::Timeout);

        // The terminal keeps answering as the same application and never shows the bootloader, so
        // the minute runs out.
        QTest::newRow("same version, never the bootloader") << QStringList{"app 31 A"} << timeout << timedOut;
        // The bootloader answering with the old number ends the wait at once with Same.
        QTest::newRow("bootloader with the same version")
            << QStringList{"app 31 A", "boot 31"}
            << QStringList{waiting(0), "Version : 31 Type : 0", "Bootloader v31", Same} << same;
        // After the bootloader at second 0, the application returns at the tenth-second look still
        // at 31.
        QTest::newRow("bootloader, then the same application")
            << QStringList{"app 31 A", "boot 8", "app 31 A"}
            << (QStringList{waiting(0), "Version : 8 Type : 0", "Bootloader v8"} + counted + a + QStringList{Same})
            << same;
        // Without a version from before the restart, any application answer counts as Changed.
        QTest::newRow("read failed before, application after")
            << QStringList{"none", "app 31 A"} << (QStringList{waiting(0)} + a + QStringList{"FW Changed."})
            << changed;
        // An equal number with a different text counts as Changed.
        QTest::newRow("same number, new text")
            << QStringList{"app 31 A", "app 31 B"}
            << QStringList{waiting(0), "Version : 31 Type : 4", "B", "FW Changed."} << changed;
        // A terminal still listed that stops answering is opened afresh and
        // examined every second; each read waits out its 3 s, which the
        // clock-driven cycles skip.
        QStringList mute;
        // Each silent look costs its 3 s read plus the 1 s wait, so looks fall at 0, 4, ..., 56.
        // That is 15 VersionError lines before the timeout.
        for (int n = 0; n < 60; n += 4)
            mute << waiting(n) << VersionError;
        mute << "FW WRITE ERROR TIMEOUT.";
        QTest::newRow("no answer after the restart") << QStringList{"app 31 A", "none"} << mute << timedOut;
        // Once it answers again, the examinations go back to every tenth.
        QStringList silentOnce;
        // Seconds 11 to 13 pass inside the failed read at second 10. The next look at 14 gets an
        // answer, and then looks return to 20, 30, 40 and 50.
        for (int n = 0; n < 60; ++n) {
            if (n > 10 && n < 14)
                continue;
            silentOnce << waiting(n);
            if (n == 10)
                silentOnce << VersionError;
            else if (n % 10 == 0 || n == 14)
                silentOnce << a;
        }
        silentOnce << "FW WRITE ERROR TIMEOUT.";
        QTest::newRow("silent once, then the same application")
            << QStringList{"app 31 A", "app 31 A", "none", "app 31 A"} << silentOnce << timedOut;
    }
    void waitVerdicts()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, lines);
        QFETCH(int, verdict);
        Rig r;
        // Shared so the handler, copied into the terminal, works on this one queue.
        auto answers = std::make_shared<std::deque<QString>>(script.begin(), script.end());
        // Words: "app N text", "boot N", or "none" for no reply. Each read takes the front entry;
        // the last entry is kept and repeated for every later read.
        r.terminal.setHandler(CmdReadVersion, [answers](const Report &) -> std::optional<Report> {
            const QStringList t = answers->front().split(QLatin1Char(' '));
            if (answers->size() > 1)
                answers->pop_front();
            if (t[0] == QLatin1String("none"))
                return std::nullopt;
            const bool boot = t[0] == QLatin1String("boot");
            return encodeVersionReply(t[1].toUInt(), boot ? TypeBootloader : TypeGPRS,
                                      boot ? "Bootloader v" + t[1].toStdString() : t[2].toStdString());
        });
        // The restart request is answered with no reply; only the scripted version answers shape
        // the wait.
        r.terminal.setHandler(CmdRestart, [](const Report &) -> std::optional<Report> { return std::nullopt; });
        const QByteArray image("123456789");
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));
        QCOMPARE(r.afterRestart(), lines);
        // Each "Waiting for FW Update" line matches exactly one 1000 ms wait.
        QCOMPARE(r.clock.waits.count(1000), int(lines.filter(QStringLiteral("Waiting for FW Update: ")).size()));
        QCOMPARE(int(result.verdict), verdict);
        // The verdict's line is the last line reported.
        QCOMPARE(result.line, lines.constLast());
    }

    // With no terminal at all the files still go out, and the wait ends at
    // its first look.
    void noTerminalAttached()
    {
        // Not plugged, so no channel is open and no version or serial is read at the attach.
        Rig r(TypeGPRS, 31, /*plugged*/ false);
        QTemporaryDir drive;
        // A separate folder holding Config.cfg passes the drive check, so the copy goes ahead
        // without a terminal.
        QVERIFY(writeFile(drive.filePath("Config.cfg"), "; terminal configuration\r\n"));
        r.setDrive(drive.path() + QLatin1Char('/'));
        const QByteArray image("123456789");
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));
        // With no channel, the version read fails and the restart is not sent. The first look
        // after waiting(0) finds no device and ends the wait.
        QCOMPARE(r.status.lines, (QStringList{"FW copied.", "CRC file copied.", VersionError,
                                              "Restart command NOT sent.", waiting(0), VersionError,
                                              "Device disconnected."}));
        QCOMPARE(result.verdict, FirmwareVerdict::Disconnected);
        // Both files sit on the drive under their final names beside Config.cfg.
        QCOMPARE(QDir(drive.path()).entryList(QDir::Files), (QStringList{"Config.cfg", "NewFW.bin", "NewFW.crc"}));
    }

    // A terminal that drops off USB for N seconds when it restarts, as real
    // hardware does, and comes back as a new device: the watch follows it
    // and opens it afresh; one still away after the minute is gone.
    void restartOffUsb_data()
    {
        QTest::addColumn<int>("seconds");
        // refusedOpens makes the first opens of the returned device fail.
        QTest::addColumn<int>("refusedOpens"); // access granted only after a few tries
        QTest::newRow("stays on USB") << 0 << 0;
        QTest::newRow("5 s off USB") << 5 << 0;
        QTest::newRow("5 s off USB, opened at the third try") << 5 << 2;
        QTest::newRow("30 s off USB") << 30 << 0;
        QTest::newRow("70 s off USB") << 70 << 0;
    }
    void restartOffUsb()
    {
        QFETCH(int, seconds);
        QFETCH(int, refusedOpens);
        Rig r;
        r.terminal.leaveUsbAtRestartS = seconds;
        r.terminal.faults.refuseOpens = refusedOpens;
        const QByteArray image = randomBytes(4000, 5);
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));

        QStringList expected{waiting(0)};
        // Away for the whole minute: one failed read, then waits 1 to 59, then Disconnected, with
        // the link marked detached.
        if (seconds >= 60) {
            expected << VersionError;
            for (int n = 1; n < 60; ++n)
                expected << waiting(n);
            expected << "Device disconnected.";
            QCOMPARE(r.afterRestart(), expected);
            QCOMPARE(result.verdict, FirmwareVerdict::Disconnected);
            QCOMPARE(r.link.MyDeviceAttachedStatus, 0);
            return;
        }
        // Back at the cycle whose second ends when the terminal returns.
        const int back = seconds == 0 ? 0 : seconds - 1;
        if (seconds > 0) {
            expected << VersionError;
            for (int n = 1; n <= back; ++n)
                expected << waiting(n);
        }
        expected << "Version : 8 Type : 0" << "Bootloader v8";
        // (back / 10 + 1) * 10 is the next multiple of ten above back. For seconds = 30, back is
        // 29, so a single waiting(30) precedes the application.
        for (int n = back + 1; n <= (back / 10 + 1) * 10; ++n)
            expected << waiting(n);
        expected << "Version : 32 Type : 4" << "Norvane RDU GPRS 2 FW v32 (simulated)" << "FW Changed.";
        QCOMPARE(r.afterRestart(), expected);
        QCOMPARE(result.verdict, FirmwareVerdict::Changed);
        // The firmware was installed exactly once, however long the terminal was away.
        QCOMPARE(r.terminal.maintenanceState.firmwareInstalls, 1);
        // No 250 ms pauses but those of the refused opens.
        QCOMPARE(r.clock.waits.count(250), refusedOpens);
        // The channel the watch opened afresh works.
        QVERIFY(r.model.readSerial());
    }

    // Stopping the watch ends it at its next look at the clock, with its
    // own line and no verdict about the firmware.
    void stopWaiting()
    {
        Rig r;
        // The terminal stays off USB long enough that only the stop can end the wait early.
        r.terminal.leaveUsbAtRestartS = 30;
        // On the third 1000 ms wait the running update is told to stop. The next look at the clock
        // ends the watch.
        r.clock.onWait = [&r, seen = 0](int ms) mutable {
            if (ms == 1000 && ++seen == 3 && r.running)
                r.running->stop();
        };
        const QByteArray image = randomBytes(4000, 9);
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));
        // After waiting(0) the read fails because the terminal is off USB. One more wait follows,
        // then the stop line.
        QCOMPARE(r.afterRestart(), (QStringList{waiting(0), VersionError, waiting(1), Stopped}));
        QCOMPARE(result.verdict, FirmwareVerdict::Stopped);
        // The stop is requested during the third one-second wait, and no further wait starts.
        QCOMPARE(r.clock.waits.count(1000), 3);
    }

    // The terminal that comes back is another one (its serial number
    // differs from the one read at the attach): no verdict about it. Without
    // a reopen nothing but the usual version reads goes out.
    void anotherTerminalAfterTheRestart_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("serialReads");
        // After 5 s off USB the device is reopened and its serial is read once. The serial no
        // longer matches, so the verdict is AnotherTerminal.
        QTest::newRow("came back as a new device") << 5 << int(FirmwareVerdict::AnotherTerminal) << 1;
        // Staying on USB means no reopen and no serial read, so the changed serial goes unnoticed
        // and the update reads as Changed.
        QTest::newRow("stayed on USB") << 0 << int(FirmwareVerdict::Changed) << 0;
    }
    void anotherTerminalAfterTheRestart()
    {
        QFETCH(int, seconds);
        QFETCH(int, verdict);
        QFETCH(int, serialReads);
        Rig r;
        r.terminal.leaveUsbAtRestartS = seconds;
        // Changed after the attach read, so only a later read sees the new value.
        r.terminal.serial = "TM000000000000777"; // read back only after a reopen
        // Counting starts after the requests made at the attach.
        const std::size_t before = r.terminal.requests.size();
        const QByteArray image("123456789");
        const FirmwareResult result = r.updateFirmware(r.image(QStringLiteral("fw.bin"), image, crcText(image)));
        QCOMPARE(int(result.verdict), verdict);
        QCOMPARE(r.status.lines.constLast(), result.line);
        int reads = 0;
        for (std::size_t k = before; k < r.terminal.requests.size(); ++k)
            reads += r.terminal.requests[k][1] == CmdGetSerial ? 1 : 0;
        QCOMPARE(reads, serialReads);
    }

    void bootloaderSupport_data()
    {
        addBootloaderSupportRows();
    }
    void bootloaderSupport()
    {
        QFETCH(int, type);
        QFETCH(uint, version);
        QFETCH(bool, supported);
        // Type and version come from the support table, so the terminal reports them at the
        // attach.
        Rig r(static_cast<std::uint8_t>(type), version);
        BootloaderUpdate update(r.parts);
        // Clears the attach's lines so the check's own line, if any, is last.
        r.status.lines.clear();
        QCOMPARE(update.checkSupported(), supported);
        QCOMPARE(r.status.lines.constLast() == QStringLiteral("ERROR: Bootloader update not supported."), !supported);
        // The support check never sends the update command itself.
        QCOMPARE(r.requestsFor(CmdUpdateBootloader), 0);
    }

    void bootloaderResult_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("verdict");
        // The second line reported for codes 3 and 5.
        const QString reprogram = QStringLiteral("UNIT NEEDS TO BE REPROGRAMED OVER PROGRAMER PORT!!!!!");
        using V = BootloaderVerdict;
        // A successful run copies the files and restarts. Bootloader 9 answers, and after a 7 s
        // pause the drive is formatted.
        const QStringList formatted{"BOOTLOADER UPDATED.", "Restart command sent.", "Version : 9 Type : 0",
                                    "Bootloader v9", "Waiting 7 seconds.", "Format successfull.",
                                    "Unplug and reconnect the USB cable."};
        QTest::newRow("0 updated, new bootloader formats") << 0 << "" << formatted << int(V::Updated);
        QTest::newRow("0 updated, terminal off USB for 5 s") << 0 << "off USB" << formatted << int(V::Updated);
        // The terminal stops answering after the restart, so the version read fails. The run ends
        // there, still Updated.
        QTest::newRow("0 updated, no answer after the restart")
            << 0 << "silent" << QStringList{"BOOTLOADER UPDATED.", "Restart command sent.", VersionError}
            << int(V::Updated);
        // The update command gets no reply, so no code is read.
        QTest::newRow("no answer to the installation")
            << 0 << "no answer" << QStringList{"Bootloader update: no answer from the terminal."} << int(V::NoAnswer);
        QTest::newRow("1") << 1 << "" << QStringList{"BOOTLOADER FILE NOT FOUND."} << int(V::FileNotFound);
        QTest::newRow("2") << 2 << "" << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT."}
                           << int(V::OldIntact);
        QTest::newRow("3") << 3 << ""
                           << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED!", reprogram}
                           << int(V::OldErased);
        QTest::newRow("4") << 4 << "" << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT."}
                           << int(V::OldIntact);
        QTest::newRow("5") << 5 << ""
                           << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED AND NOT FOUND.", reprogram}
                           << int(V::ErasedNotFound);
        // Codes beyond 5 give UnknownCode without a line.
        QTest::newRow("6") << 6 << "" << QStringList{} << int(V::UnknownCode);
        // A reply of the wrong length is not accepted, so no line follows the copy lines.
        QTest::newRow("reply not accepted") << 0 << "bad length" << QStringList{} << int(V::NotAccepted);
    }
    void bootloaderResult()
    {
        QFETCH(int, code);
        QFETCH(QString, variant);
        QFETCH(QStringList, lines);
        QFETCH(int, verdict);
        // Version 33 lets the bootloader update go ahead.
        Rig r(TypeGPRS, 33);
        const QByteArray image = randomBytes(3000, 4);
        const QString path = r.image(QStringLiteral("NewBootloader.bin"), image, crcText(image));
        // The code the terminal returns for the update command.
        r.terminal.faults.bootloaderResult = code;
        if (variant == QLatin1String("silent"))
            r.terminal.setHandler(CmdRestart, [&r](const Report &) -> std::optional<Report> {
                r.terminal.faults.noAnswer = true;
                return std::nullopt;
            });
        if (variant == QLatin1String("bad length"))
            r.terminal.faults.length = 2;
        if (variant == QLatin1String("off USB"))
            r.terminal.leaveUsbAtRestartS = 5;
        if (variant == QLatin1String("no answer"))
            r.terminal.setHandler(CmdUpdateBootloader, [](const Report &) -> std::optional<Report> {
                return std::nullopt;
            });
        const std::optional<BootloaderResult> result = r.updateBootloader(path);

        QVERIFY(result);
        QCOMPARE(int(result->verdict), verdict);
        QCOMPARE(r.status.lines, QStringList({"Bootloader copied.", "CRC file copied."}) + lines);
        QCOMPARE(r.requestsFor(CmdUpdateBootloader), 1);
        const bool formatted = lines.contains(QStringLiteral("Format successfull."));
        QCOMPARE(r.requestsFor(CmdFormatFS), formatted ? 1 : 0);
        QCOMPARE(result->format.has_value(), formatted);
        const bool restarted = lines.contains(QStringLiteral("Restart command sent."));
        QCOMPARE(r.requestsFor(CmdRestart), restarted ? 1 : 0);
        // Off USB, the terminal is looked for every second until it is back.
        const QList<int> back = variant == QLatin1String("off USB") ? QList<int>(4, 1000) : QList<int>();
        // A formatted run waits 1000 ms after the restart. Off USB for 5 s it looks every second
        // four more times. The 7000 ms pause comes last, before the format. A run that only
        // restarted waits 1000 ms; all others wait not at all.
        const QList<int> waits = formatted ? QList<int>{1000} + back + QList<int>{7000}
                                 : restarted ? QList<int>{1000}
                                             : QList<int>();
        QCOMPARE(r.clock.waits, waits);
        if (formatted) {
            // The terminal now reports the new bootloader, version 9.
            QCOMPARE(r.terminal.bootloaderVersion, 9u);
            // The format leaves no bootloader image or log file on the drive.
            QVERIFY(r.driveFiles("NewBTLD*").isEmpty());
            QVERIFY(r.driveFiles("Logfile*").isEmpty());
        }
    }

    void format_data()
    {
        QTest::addColumn<bool>("pauseFirst");
        QTest::addColumn<int>("result");
        // lostWrites is how many of the first writes the LosingLink drops.
        QTest::addColumn<int>("lostWrites");
        // badLength makes the terminal reply with length 2.
        QTest::addColumn<bool>("badLength");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("verdict");
        const QStringList done{"Format successfull.", "Unplug and reconnect the USB cable."};
        using V = FormatVerdict;
        QTest::newRow("at once") << false << 0 << 0 << false << done << int(V::Formatted);
        // The pause before the format adds one 7000 ms wait and its line.
        QTest::newRow("unattended") << true << 0 << 0 << false << QStringList{"Waiting 7 seconds."} + done
                                    << int(V::Formatted);
        QTest::newRow("error 200") << false << 200 << 0 << false << QStringList{"Format Error : 200"}
                                   << int(V::Failed);
        QTest::newRow("not supported") << false << 0 << 0 << true << QStringList{"Format NOT supported."}
                                       << int(V::NotSupported);
        // One dropped write is retried, and the second write gets through.
        QTest::newRow("first write lost") << false << 0 << 1 << false << done << int(V::Formatted);
        // With both writes dropped, the command never reaches the terminal and the run reports the
        // format as not supported.
        QTest::newRow("both writes lost") << false << 0 << 2 << false << QStringList{"Format NOT supported."}
                                          << int(V::NotSupported);
    }
    void format()
    {
        QFETCH(bool, pauseFirst);
        QFETCH(int, result);
        QFETCH(int, lostWrites);
        QFETCH(bool, badLength);
        QFETCH(QStringList, lines);
        QFETCH(int, verdict);
        Rig r;
        r.status.lines.clear();
        // The code the terminal returns for the format: 0 formats, 200 reports an error.
        r.terminal.maintenanceState.formatResult = static_cast<std::uint8_t>(result);
        if (badLength)
            r.terminal.faults.length = 2;
        // Wraps the terminal's own link so writes can be dropped before they reach it.
        LosingLink link(r.terminal.openLink(), lostWrites);
        r.link.exchange.setLink(&link);
        const FormatResult done = FormatDrive(r.parts).run(pauseFirst);
        // Detaches the exchange from the local link before the link goes out of scope.
        r.link.exchange.setLink(nullptr);

        QCOMPARE(r.status.lines, lines);
        QCOMPARE(int(done.verdict), verdict);
        // The code is passed through unchanged, zero when the format succeeded.
        QCOMPARE(done.code, std::uint8_t(result));
        QCOMPARE(r.clock.waits, pauseFirst ? QList<int>{7000} : QList<int>{});
        const bool sent = lostWrites < 2;
        QCOMPARE(r.requestsFor(CmdFormatFS), sent ? 1 : 0);
        // At most two writes are made: one when nothing is lost, two after a lost first write, and
        // still two when both are lost.
        QCOMPARE(link.writes, qMin(lostWrites + 1, 2));
        // The log files vanish only when the format command arrived and returned 0.
        QCOMPARE(r.driveFiles("Logfile*").isEmpty(), sent && result == 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestWorkflows)
#include "tst_workflows.moc"
