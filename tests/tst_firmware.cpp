/*
 * Tests the firmware, bootloader and format maintenance actions of the configuration tool's window
 * against a simulated terminal. Each test builds a Rig around SimFixture that opens the window.
 * The Rig replaces the wait with a hook that only advances the fixture's clock and records each
 * wait's length. It also replaces the folder, image and format-confirmation dialogs with lambdas
 * that read the Rig's fields. Tests press buttons or call click handlers, then compare the status
 * list, recorded waits, terminal requests and drive files. SimFixture::settle() then runs the
 * device search that follows an operation, and tests check that the lines written before it stay
 * on top.
 */
#include "ImageFiles.h"
#include "SimFixture.h"

#include "config/ServerSettingsPage.h"
#include "firmware/BootloaderUpdatePage.h"
#include "firmware/Crc.h"
#include "firmware/Delivery.h"
#include "firmware/Maintenance.h"
#include "production/ProductionPage.h"
#include "protocol/Commands.h"
#include "protocol/Version.h"
#include "terminal/CommandsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <deque>

#include <sys/resource.h>
#include <unistd.h>

using namespace ct;
using namespace images;

namespace {

// A terminal with the window attached, images in a folder of their own and
// every wait and dialog under the test's control.
struct Rig {
    // The defaults give a plugged GPRS terminal at version 31; the third SimFixture argument is
    // production mode, left off here.
    explicit Rig(std::uint8_t type = TypeGPRS, std::uint32_t version = 31, bool plugged = true)
        : f(type, version, false, false, plugged)
    {
        // The window must exist before the hooks are set, because the wait hook reads widgets
        // through f.form.
        f.window();
        // No wait sleeps: its length is recorded and added to the fixture's clock, so a
        // minute-long watch runs at once while the simulated terminal still sees that time pass,
        // e.g. its leaveUsbAtRestartS seconds off USB.
        f.ctx.waitHook = [this](int ms) {
            waits << ms;
            f.clockMs += ms;
            // Only the watch's one-second steps are sampled; the 3000 ms wait after the restart
            // and the 7000 ms wait before a format are not. Each sample overwrites the previous
            // one, so duringWatch shows the last second watched.
            if (ms == 1000) {
                // How the window looks during the watch.
                Form1 &w = *f.form;
                // A hidden bar records an empty text, so a test's startsWith check fails if the
                // bar never showed.
                duringWatch.progress = w.WaitProgressBar->isHidden() ? QString() : w.WaitProgressBar->format();
                duringWatch.notice = !w.UnplugNoticelabel->isHidden();
                duringWatch.stopOffered = !w.StopWaitingbutton->isHidden() && w.StopWaitingbutton->isEnabled();
                duringWatch.pagesEnabled = w.SettingstabControl->isEnabled();
                duringWatch.busyCursor = QGuiApplication::overrideCursor()
                                         && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
                // Counts down once per 1 s wait and clicks "Stop waiting" when it reaches zero:
                // with 3 the third 1 s wait clicks. The positive-value guard means 0 never clicks.
                if (stopAtWait > 0 && --stopAtWait == 0)
                    w.StopWaitingbutton->click();
            }
        };
        // The drive chooser cancels unless a test replaces it.
        m().chooseDriveFolder = [] { return QString(); };
        // An empty chosen path stands for a cancelled image dialog.
        m().chooseImageFile = [this] { return chosen; };
        // Counts how often the format is confirmed, and answers with answerYes.
        m().confirmFormat = [this] {
            ++confirmations;
            return answerYes;
        };
    }

    Maintenance &m() { return *f.ctx.pages.maintenance; }
    CommandsPage &commands() { return *f.ctx.pages.commands; }
    // The simulated terminal's drive root; tests append file names to it directly.
    QString drive() const { return QString::fromStdString(f.terminal.driveRoot()); }

    // Writes the image and its companion file into the Rig's own temporary folder and returns the
    // image's path, which tests put in chosen.
    QString image(const QString &name, const QByteArray &content, const QByteArray &companion)
    {
        return writeImage(images, name, content, companion);
    }

    QStringList driveFiles(const QString &pattern) const
    {
        // Hidden files are listed too, so no leftover on the drive escapes the checks.
        return QDir(drive()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    // The status lines from the restart on, as images::afterRestart picks them out of the whole
    // list.
    QStringList afterRestart() const { return images::afterRestart(f.status()); }
    // How many requests carrying this command the simulated terminal has received.
    int requestsFor(std::uint8_t command) const { return images::requestsFor(f.terminal, command); }

    SimFixture f;
    // Removed with the Rig, so each test's images are gone when it ends.
    QTemporaryDir images;
    QString chosen;
    // Every wait's length in call order, checked against the workflow's expected sequence.
    QList<int> waits;
    struct {
        QString progress;
        bool notice = false;
        bool stopOffered = false;
        // True by default, so only a sample taken while the pages were disabled makes it false.
        bool pagesEnabled = true;
        bool busyCursor = false;
    } duringWatch;
    // Zero means the button is never clicked.
    int stopAtWait = 0; // "Stop waiting" is clicked during this 1 s wait

    int confirmations = 0;
    // Answer given to the format confirmation; format rows set it to test both replies.
    bool answerYes = true;
};

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestFirmware : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so saved settings do not mix with the
    // user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The whole update against the simulated terminal, from the button.
    void writeNewFirmware()
    {
        Rig r;
        // A 70000-byte image, the largest in this file.
        const QByteArray image = randomBytes(70000, 1);
        // The companion is the image's CRC text, so the pair matches and the simulated terminal
        // takes it at the restart.
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();

        // Copying and a version read, then the restart; after the first wait the terminal answers
        // as bootloader v8. Ten more waiting lines follow before version 32 and the verdict.
        QStringList expected{"FW copied.", "CRC file copied.", "Version : 31 Type : 4",
                             "Norvane RDU GPRS 2 FW v31 (simulated)", "Restart command sent.", waiting(0),
                             "Version : 8 Type : 0", "Bootloader v8"};
        for (int n = 1; n <= 10; ++n)
            expected << waiting(n);
        expected << "Version : 32 Type : 4" << "Norvane RDU GPRS 2 FW v32 (simulated)" << "FW Changed.";
        QCOMPARE(r.f.status(), expected);
        // One 3000 ms wait after the restart, then one 1000 ms wait for each of waiting(0) through
        // waiting(10): eleven in all.
        QCOMPARE(r.waits, QList<int>{3000} + QList<int>(11, 1000));
        // The window took no input and said why; it does again now.
        QVERIFY2(r.duringWatch.progress.startsWith(QStringLiteral("At most ")), qPrintable(r.duringWatch.progress));
        QVERIFY(r.duringWatch.notice);
        QVERIFY(r.duringWatch.stopOffered);
        QVERIFY(!r.duringWatch.pagesEnabled);
        QVERIFY(r.duringWatch.busyCursor);
        QVERIFY(r.f.form->WaitProgressBar->isHidden());
        QVERIFY(r.f.form->UnplugNoticelabel->isHidden());
        QVERIFY(r.f.form->StopWaitingbutton->isHidden());
        QVERIFY(r.f.form->SettingstabControl->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        // The verdict stands out from the lines of the steps.
        QListWidget *list = r.f.form->StatusWindow;
        // Only the last line, the verdict, is bold.
        for (int k = 0; k < list->count(); ++k)
            QCOMPARE(list->item(k)->font().bold(), k == list->count() - 1);
        QCOMPARE(r.commands().FW_file_richTextBox->toPlainText(), r.chosen);
        QCOMPARE(r.f.terminal.version, 32u);
        // The terminal removes the pair once it has installed it, and no temporary copy is left on
        // the drive.
        QVERIFY(r.driveFiles("NewFW*").isEmpty()); // taken by the terminal
        QVERIFY(r.driveFiles("*.TMP").isEmpty());

        // Then the terminal is attached afresh below the verdict: the window
        // fits the new version.
        SimFixture::settle();
        // The slice starts at the verdict, the last expected line, so it also shows that settle's
        // attach lines come below it after a separator.
        COMPARE_LINES(r.f.status().mid(expected.size() - 1, 5),
                      (QStringList{"FW Changed.", "--------", "Connected to device.", "Version : 32 Type : 4", "..."}));
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        QCOMPARE(r.f.ctx.version, 32u);

        // A second press repeats with the same image without asking, in a
        // list of its own.
        r.chosen.clear();
        r.commands().Write_FW_button->click();
        // The second run starts a fresh status list, so its first line is the copy.
        QCOMPARE(r.f.status().value(0), QStringLiteral("FW copied."));
        QCOMPARE(r.f.status().constLast(), QStringLiteral("FW Changed."));
        QCOMPARE(r.f.terminal.version, 33u);
    }

    // A terminal that drops off USB for N seconds when it restarts, as real
    // hardware does, and comes back as a new device: the verdict stays
    // above the attach that follows.
    void restartOffUsb_data()
    {
        QTest::addColumn<int>("seconds");
        // The terminal refuses this many opens before granting access.
        QTest::addColumn<int>("refusedOpens"); // access granted only after a few tries
        QTest::newRow("stays on USB") << 0 << 0;
        QTest::newRow("5 s off USB") << 5 << 0;
        QTest::newRow("5 s off USB, opened at the third try") << 5 << 2;
        QTest::newRow("30 s off USB") << 30 << 0;
    }
    void restartOffUsb()
    {
        QFETCH(int, seconds);
        QFETCH(int, refusedOpens);
        Rig r;
        // Seconds the terminal stays off USB after the restart; 0 keeps it attached throughout.
        r.f.terminal.leaveUsbAtRestartS = seconds;
        r.f.terminal.faults.refuseOpens = refusedOpens;
        const QByteArray image = randomBytes(4000, 5);
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();

        // The watch's lines are tst_workflows' business; here the window.
        QCOMPARE(r.f.status().constLast(), QStringLiteral("FW Changed."));
        // However long the terminal was away, the image was installed exactly once.
        QCOMPARE(r.f.terminal.maintenanceState.firmwareInstalls, 1);

        const QStringList verdict = r.f.status();
        SimFixture::settle();
        const QStringList after = r.f.status();
        // The attach adds lines only below the verdict; every earlier line is unchanged.
        QCOMPARE(after.mid(0, verdict.size()), verdict);
        COMPARE_LINES(after.mid(verdict.size(), 3),
                      (QStringList{"--------", "Connected to device.", "Version : 32 Type : 4"}));
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        QCOMPARE(r.f.form->windowTitle(), QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
        // The channel works: the attach read everything through it.
        QCOMPARE(after.mid(verdict.size()).filter(QStringLiteral("ERROR")), QStringList{});
        // The serial number field shows what the attach read from this terminal.
        QCOMPARE(r.f.ctx.pages.server->SerialNumber->text().toStdString(), r.f.terminal.serial);
    }

    // "Stop waiting" ends the watch only: the files are on the drive and
    // the terminal restarted. No verdict; the window then follows the
    // terminal as after one, attached if it is there (the watch may have
    // reopened it), at its first page if not.
    void stopWaiting_data()
    {
        QTest::addColumn<int>("offUsbS");
        QTest::addColumn<int>("stopAtWait");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<bool>("attachedAfter");
        // With 5 s off USB, the click comes at the seventh second, after the terminal is back, so
        // the watch has already reopened it. In the other rows the click comes at the third
        // second.
        QTest::newRow("stayed on USB") << 0 << 3 << false << true;
        QTest::newRow("back after 5 s, reopened by the watch") << 5 << 7 << true << true;
        QTest::newRow("still away") << 30 << 3 << false << false;
    }
    void stopWaiting()
    {
        QFETCH(int, offUsbS);
        QFETCH(int, stopAtWait);
        QFETCH(bool, reopened);
        QFETCH(bool, attachedAfter);
        Rig r;
        r.f.terminal.leaveUsbAtRestartS = offUsbS;
        r.stopAtWait = stopAtWait;
        const QByteArray image = randomBytes(4000, 9);
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();

        const QString stopped = QStringLiteral("Stopped waiting: the terminal may still be updating.");
        // The stop line is last and appears once, and none of the verdicts appears before it.
        const QStringList watch = r.afterRestart();
        QCOMPARE(watch.constLast(), stopped);
        QCOMPARE(watch.count(stopped), 1);
        for (const QString &verdict : {QStringLiteral("FW Changed."), Same, QStringLiteral("FW WRITE ERROR TIMEOUT."),
                                       QStringLiteral("Device disconnected.")})
            QVERIFY2(!watch.contains(verdict), qPrintable(verdict));
        // A version read fails only when the terminal actually left USB.
        QCOMPARE(watch.contains(VersionError), offUsbS > 0);
        // The reopened flag holds exactly when the terminal was away and the watch read the
        // bootloader after it returned.
        QCOMPARE(reopened, offUsbS > 0 && watch.contains(QStringLiteral("Bootloader v8")));
        // Nothing waited for after the click; the line stands out.
        QCOMPARE(r.waits.count(1000), stopAtWait);
        QListWidget *list = r.f.form->StatusWindow;
        QVERIFY(list->item(list->count() - 1)->font().bold());
        QVERIFY(r.f.form->StopWaitingbutton->isHidden());
        QVERIFY(r.f.form->SettingstabControl->isEnabled());

        const QStringList before = r.f.status();
        SimFixture::settle();
        const QStringList after = r.f.status();
        // Whatever settle finds, the lines of the stopped watch stay on top.
        QCOMPARE(after.mid(0, before.size()), before);
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, attachedAfter ? 1 : 0);
        if (attachedAfter) {
            COMPARE_LINES(after.mid(before.size(), 2), (QStringList{"--------", "Connected to device."}));
        } else {
            QCOMPARE(after.mid(before.size()), QStringList{"Device disconnected."});
            QCOMPARE(SimFixture::pageNames(r.f.window()), QStringList{"ConnectDevicetabPage"});
        }
    }

    // Still away when the minute is over.
    void terminalBackTooLate()
    {
        Rig r;
        // Away for 70 s, longer than the watch's sixty one-second waits, so the watch runs out.
        r.f.terminal.leaveUsbAtRestartS = 70;
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();
        // waiting(0), one failed version read, then waiting(1) through waiting(59); the disconnect
        // line is the verdict.
        QStringList expected{waiting(0), VersionError};
        for (int n = 1; n < 60; ++n)
            expected << waiting(n);
        expected << "Device disconnected.";
        QCOMPARE(r.afterRestart(), expected);

        // The search that follows finds nothing and takes the window down
        // to its first page (without saying "Device disconnected." twice);
        // the verdict stays on top...
        const QStringList verdict = r.f.status();
        SimFixture::settle();
        QCOMPARE(r.f.status().mid(0, verdict.size()), verdict);
        // The search after the watch does not repeat the disconnect line the watch already wrote.
        QCOMPARE(r.f.status().count(QStringLiteral("Device disconnected.")), 1);
        QCOMPARE(SimFixture::pageNames(r.f.window()), QStringList{"ConnectDevicetabPage"});
        QCOMPARE(r.f.window().windowTitle(), QStringLiteral("Configuration Tool"));
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 0);
        // ... and so does the attach when the terminal is back at last.
        r.f.clockMs += 10000;
        r.f.terminal.poll();
        SimFixture::settle();
        QCOMPARE(r.f.status().mid(0, verdict.size()), verdict);
        QCOMPARE(r.f.status().mid(verdict.size(), 2), (QStringList{"--------", "Connected to device."}));
        // The attach goes straight to "Connected to device." with no earlier failed-search line
        // between.
        QVERIFY(!r.f.status().contains(QStringLiteral("No device Found.")));
    }

    // The terminal that comes back is another one (its serial number
    // differs from the one read at the attach): no verdict about it. Without
    // a reopen nothing but the usual version reads goes out.
    void anotherTerminalAfterTheRestart_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("serialReads");
        QTest::newRow("came back as a new device") << 5 << "Another terminal was connected during the update." << 1;
        QTest::newRow("stayed on USB") << 0 << "FW Changed." << 0;
    }
    void anotherTerminalAfterTheRestart()
    {
        QFETCH(int, seconds);
        QFETCH(QString, last);
        QFETCH(int, serialReads);
        Rig r;
        r.f.terminal.leaveUsbAtRestartS = seconds;
        // Changed after the attach, so only a read made after a reopen sees the different number.
        r.f.terminal.serial = "TM000000000000777"; // read back only after a reopen
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        // Only requests sent from the update on are counted.
        const std::size_t before = r.f.terminal.requests.size();
        r.commands().Write_FW_button->click();
        const QStringList after = r.afterRestart();
        QCOMPARE(after.constLast(), last);
        int verdicts = 0;
        for (const QString &line : after)
            verdicts += QStringList{"FW Changed.", Same, "FW WRITE ERROR TIMEOUT.", "Device disconnected."}.count(line);
        // Exactly one verdict for the "FW" row, none for the other-terminal row.
        QCOMPARE(verdicts, last.startsWith(QStringLiteral("FW")) ? 1 : 0);
        int reads = 0;
        for (std::size_t k = before; k < r.f.terminal.requests.size(); ++k)
            reads += r.f.terminal.requests[k][1] == CmdGetSerial ? 1 : 0;
        // A serial read goes out only when the terminal came back as a new device and was
        // reopened.
        QCOMPARE(reads, serialReads);
        SimFixture::settle();
        // After settle the window shows the new terminal's serial number in either row.
        QCOMPARE(r.f.ctx.pages.server->SerialNumber->text(), QStringLiteral("TM000000000000777"));
        QVERIFY(r.f.status().contains(last));
    }

    // What keeps an update's verdict in view and what does not.
    void clearsAfterAVerdict_data()
    {
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QStringList>("lines"); // first lines afterwards
        // The verdict followed by the separator that the next status output starts with.
        const QStringList kept{"FW Changed.", "--------"};
        QTest::newRow("Clear Status Window") << "button" << QStringList{};
        QTest::newRow("production step by its button") << "production button" << QStringList{};
        QTest::newRow("production step on attach") << "production on attach" << kept;
        QTest::newRow("search that finds nothing") << "search" << kept + QStringList{"No device Found."};
        QTest::newRow("attach") << "attach" << kept + QStringList{"Connected to device."};
        QTest::newRow("attach after a search that found nothing")
            << "search, attach" << kept + QStringList{"Connected to device."};
    }
    void clearsAfterAVerdict()
    {
        QFETCH(QString, clear);
        QFETCH(QStringList, lines);
        SimFixture f(TypeGPRS, 31, /*production*/ true);
        f.window();
        ProductionPage &p = *f.ctx.pages.production;
        // Every production option is unchecked, so the rows test only what the production action
        // does to the status list.
        for (QCheckBox *box : {p.CheckICCIDonlinecheckBox, p.GPRSPrintSerialNumbercheckBox,
                               p.GPRSFormatFileSystemcheckBox, p.ProductionWriteSerialcheckBox})
            box->setChecked(false);
        // The starting state is a single verdict line, marked with keepStatusLines as after an
        // update.
        f.ctx.ClearStatus();
        f.ctx.AddStatus("FW Changed.");
        f.ctx.keepStatusLines();
        // Steps are separated by ", ", so "search, attach" runs a failed search and then an
        // attach.
        for (const QString &step : clear.split(QStringLiteral(", "))) {
            if (step == QLatin1String("button")) {
                f.form->ClearStatus->click();
            } else if (step == QLatin1String("production button")) {
                p.ProductionDoItbutton->click();
            } else if (step == QLatin1String("production on attach")) {
                // The handler called with a null sender, the row's case of the production step run
                // on attach; it keeps the verdict, while the button press clears it.
                p.ProductionDoItbutton_Click(nullptr);
            } else {
                // A "search" step leaves the terminal unplugged so the device check finds nothing;
                // "attach" plugs it in first.
                f.terminal.plugged = step == QLatin1String("attach");
                // Closing the link first makes the following check a fresh device search.
                f.link.Close();
                f.link.CheckConnectedDevice();
            }
        }
        QCOMPARE(f.status().mid(0, lines.size()), lines);
        // A search followed by an attach still adds only one separator under the verdict.
        QVERIFY(lines.isEmpty() || f.status().count(QStringLiteral("--------")) == 1);
        // The verdict survives exactly in the rows that expect leading lines.
        QCOMPARE(f.status().contains(QStringLiteral("FW Changed.")), !lines.isEmpty());
    }

    void choosers_data()
    {
        QTest::addColumn<bool>("bootloaderButton");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("taken");
        QTest::newRow("FW") << false << "/img/fw.bin" << "" << true;
        // A lower-case bootloader name passes as a firmware file; only the NewBootloader.bin row
        // is refused.
        QTest::newRow("FW, lower-case bootloader name") << false << "/img/bootloader.bin" << "" << true;
        QTest::newRow("FW, bootloader file") << false << "/img/NewBootloader.bin"
                                             << "ERROR: This is a Bootloader file not a FW file." << false;
        QTest::newRow("FW, cancelled") << false << "" << "" << false;
        QTest::newRow("bootloader") << true << "/img/NewBootloader.bin" << "" << true;
        QTest::newRow("bootloader, x.bin") << true << "/img/x.bin" << "ERROR: This is not a Bootloader file." << false;
        QTest::newRow("bootloader, cancelled") << true << "" << "" << false;
    }
    void choosers()
    {
        QFETCH(bool, bootloaderButton);
        QFETCH(QString, chosen);
        QFETCH(QString, line);
        QFETCH(bool, taken);
        Rig r;
        r.f.ctx.ClearStatus();
        const QString previous = QStringLiteral("/img/previous.bin");
        // Binds to whichever field the pressed button sets. Seeding it with a previous path shows
        // that a refused or cancelled choice leaves it untouched.
        QString &value = bootloaderButton ? r.m().bootloader : r.m().firmware;
        value = previous;
        r.chosen = chosen;
        if (bootloaderButton)
            r.f.ctx.pages.bootloader->SelectBootloaderbutton->click();
        else
            r.commands().Select_FW_button->click();
        // A refused or cancelled choice keeps the previous path.
        QCOMPARE(value, taken ? chosen : previous);
        QCOMPARE(r.f.status(), line.isEmpty() ? QStringList() : QStringList{line});
        QTextEdit *shown = bootloaderButton ? r.f.ctx.pages.bootloader->BootloaderFilerichTextBox
                                            : r.commands().FW_file_richTextBox;
        // The text box is empty unless the choice was taken, even though a previous path was set.
        QCOMPARE(shown->toPlainText(), taken ? chosen : QString());
    }

    void driveChooser()
    {
        Rig r;
        const QString before = r.f.ctx.TerminalDrive();
        // The default chooser returns an empty path, which leaves the drive as it was.
        r.commands().Select_Drive_button->click(); // cancelled
        QCOMPARE(r.f.ctx.TerminalDrive(), before);

        QTemporaryDir other;
        // A folder name with a non-ASCII letter, to check the path survives every conversion.
        const QString folder = other.path() + QStringLiteral("/Términal");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/Config.cfg"), "; terminal configuration\r\n"));
        r.m().chooseDriveFolder = [folder] { return folder; };
        r.f.ctx.pages.bootloader->Select_Drive_button2->click();
        // The chosen folder is stored with a trailing slash.
        QCOMPARE(r.f.ctx.TerminalDrive(), folder + QLatin1Char('/'));
        // The link gets the path in the file system's encoding from QFile::encodeName, not as
        // UTF-16.
        QCOMPARE(r.f.link.TerminalDrive, QFile::encodeName(folder + QLatin1Char('/')).toStdString());
        QCOMPARE(r.commands().Terminal_Drive_richTextBox->toPlainText(), folder + QLatin1Char('/'));
        QCOMPARE(r.f.ctx.pages.bootloader->Terminal_Drive_richTextBox2->toPlainText(), folder + QLatin1Char('/'));

        // The copies go where the chooser pointed, non-ASCII name included.
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        // Called directly, without a button press, to show that the copies land in the chosen
        // folder.
        r.m().Write_FW_button_Click();
        QCOMPARE(r.f.status().mid(0, 2), (QStringList{"FW copied.", "CRC file copied."}));
        // The image is copied under the fixed name NewFW.bin.
        QCOMPARE(readFile(folder + QStringLiteral("/NewFW.bin")), image);
    }

    // Nothing at all happens while the drive or image choice is cancelled.
    void cancelledChoiceDoesNothing()
    {
        // Unplugged, so no drive is known and the first click must ask for a folder.
        Rig r(TypeGPRS, 31, /*plugged*/ false);
        const QStringList before = r.f.status();
        r.m().Write_FW_button_Click(); // no drive known, chooser cancelled
        // From here on a drive is chosen, but the image chooser still cancels.
        r.m().chooseDriveFolder = [&r] { return r.images.path(); };
        r.m().Write_FW_button_Click(); // drive chosen, image cancelled
        QCOMPARE(r.f.status(), before);
        // Neither cancelled click stored an image path.
        QVERIFY(r.m().firmware.isEmpty());
    }

    void bootloaderSupport_data()
    {
        // The rows of types, versions and whether each supports a bootloader update come from a
        // helper shared with other tests.
        addBootloaderSupportRows();
    }
    void bootloaderSupport()
    {
        QFETCH(int, type);
        QFETCH(uint, version);
        QFETCH(bool, supported);
        // The terminal is created with the row's type and firmware version.
        Rig r(static_cast<std::uint8_t>(type), version);
        bool asked = false;
        // Records whether the image was asked for; returning an empty path then cancels the
        // update.
        r.m().chooseImageFile = [&asked] {
            asked = true;
            return QString();
        };
        r.m().UpdateBootloaderbutton_Click();
        // The image is asked for only on a supported terminal; an unsupported one gets the error
        // line instead.
        QCOMPARE(asked, supported);
        QCOMPARE(r.f.status().constLast() == QStringLiteral("ERROR: Bootloader update not supported."), !supported);
        // No update command goes out in either case, because the chooser always cancels.
        QCOMPARE(r.requestsFor(CmdUpdateBootloader), 0);
    }

    // The update from its page's button: the choices come from the
    // choosers, the lines and the waits from the workflow.
    void bootloaderThroughTheWindow()
    {
        // Version 33, which supports a bootloader update on this type.
        Rig r(TypeGPRS, 33);
        const QByteArray image = randomBytes(3000, 4);
        r.chosen = r.image(QStringLiteral("NewBootloader.bin"), image, crcText(image));
        r.f.ctx.pages.bootloader->UpdateBootloaderbutton->click();
        // After the copy and the update, the terminal restarts into bootloader v9. A 7 s wait and
        // a format follow, ending with the request to reconnect the cable.
        QCOMPARE(r.f.status(), (QStringList{"Bootloader copied.", "CRC file copied.", "BOOTLOADER UPDATED.",
                                            "Restart command sent.", "Version : 9 Type : 0", "Bootloader v9",
                                            "Waiting 7 seconds.", "Format successfull.",
                                            "Unplug and reconnect the USB cable."}));
        // A 1000 ms wait and the 7000 ms wait before the format, with no one-second watch after
        // the restart.
        QCOMPARE(r.waits, (QList<int>{1000, 7000}));
        QCOMPARE(r.f.ctx.pages.bootloader->BootloaderFilerichTextBox->toPlainText(), r.chosen);
        QVERIFY(r.f.form->SettingstabControl->isEnabled());
        QVERIFY(r.f.form->WaitProgressBar->isHidden());
    }

    // The terminal is attached but its drive is not mounted: no folder is
    // asked for (it could not be the drive); the line names the device.
    void unmountedDrive()
    {
        // Maps any drive path to the same device, whatever the argument.
        class Unmounted : public DriveDevices {
        public:
            std::string driveOf(const std::string &) override { return "/dev/sdz1"; }
        };
        Rig r;
        // With no drive known, the update must find the drive through the replaced DriveDevices.
        r.f.ctx.setTerminalDrive(QString());
        r.m().drives = std::make_unique<Unmounted>();
        bool asked = false;
        r.m().chooseDriveFolder = [&asked] {
            asked = true;
            return QString();
        };
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();
        // No folder is asked for, and the line names the device with a command to mount it.
        QVERIFY(!asked);
        QCOMPARE(r.f.status().constLast(),
                 QStringLiteral("The terminal's drive /dev/sdz1 is not mounted. Mount it with: udisksctl mount -b "
                                "/dev/sdz1"));
        // The update stops before the restart command.
        QCOMPARE(r.f.terminal.restarts, 0);
    }

    void format_data()
    {
        // "button" is the format button, "other" any other object, and "none" a null sender.
        QTest::addColumn<QString>("sender"); // button, other, none
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("result");
        // How many of the terminal's first writes the LosingLink drops.
        QTest::addColumn<int>("lostWrites");
        // Makes the simulated terminal answer with a bad length.
        QTest::addColumn<bool>("badLength");
        QTest::addColumn<QStringList>("lines");
        const QStringList done{"Format successfull.", "Unplug and reconnect the USB cable."};
        QTest::newRow("button, Yes") << "button" << true << 0 << 0 << false << done;
        QTest::newRow("button, No") << "button" << false << 0 << 0 << false << QStringList{};
        // A sender other than the button skips the confirmation.
        QTest::newRow("other sender") << "other" << false << 0 << 0 << false << done;
        // A null sender also skips the confirmation, but waits 7 s first.
        QTest::newRow("no sender") << "none" << false << 0 << 0 << false
                                   << QStringList{"Waiting 7 seconds."} + done;
        QTest::newRow("error 200") << "other" << false << 200 << 0 << false << QStringList{"Format Error : 200"};
        QTest::newRow("not supported") << "other" << false << 0 << 0 << true << QStringList{"Format NOT supported."};
        // One lost write is recovered by a second send.
        QTest::newRow("first write lost") << "other" << false << 0 << 1 << false << done;
        // With both writes lost, the outcome is the same as an unsupported format.
        QTest::newRow("both writes lost") << "other" << false << 0 << 2 << false
                                          << QStringList{"Format NOT supported."};
    }
    void format()
    {
        QFETCH(QString, sender);
        QFETCH(bool, yes);
        QFETCH(int, result);
        QFETCH(int, lostWrites);
        QFETCH(bool, badLength);
        QFETCH(QStringList, lines);
        Rig r;
        r.f.ctx.ClearStatus();
        r.answerYes = yes;
        r.f.terminal.maintenanceState.formatResult = static_cast<std::uint8_t>(result);
        if (badLength)
            r.f.terminal.faults.length = 2;
        // Wraps the terminal's link and drops its first lostWrites writes.
        LosingLink link(r.f.terminal.openLink(), lostWrites);
        // The exchange uses the losing link only for this call and is detached before the local
        // link goes out of scope.
        r.f.link.exchange.setLink(&link);
        QObject other;
        // Turns the row's sender text into the object passed to the handler.
        QObject *from = sender == QLatin1String("button") ? static_cast<QObject *>(r.commands().Format_FS_button)
                        : sender == QLatin1String("other") ? &other
                                                           : nullptr;
        r.m().Format_FS_button_Click(from);
        r.f.link.exchange.setLink(nullptr);

        QCOMPARE(r.f.status(), lines);
        // Only the format button asks for confirmation.
        QCOMPARE(r.confirmations, sender == QLatin1String("button") ? 1 : 0);
        QCOMPARE(r.waits, sender == QLatin1String("none") ? QList<int>{7000} : QList<int>{});
        // The command reaches the terminal only when the format was attempted and at most one
        // write was lost.
        const bool sent = !lines.isEmpty() && lostWrites < 2;
        QCOMPARE(r.requestsFor(CmdFormatFS), sent ? 1 : 0);
        // One write, plus one resend after a lost write, capped at two: 0 lost gives 1 write, 1
        // lost gives 2, 2 lost gives 2.
        QCOMPARE(link.writes, !lines.isEmpty() ? qMin(lostWrites + 1, 2) : 0);
        // The terminal's log files are gone only after a format that arrived and succeeded.
        QCOMPARE(r.driveFiles("Logfile*").isEmpty(), sent && result == 0);
    }

    // The simulated terminal takes an image pair only when it matches.
    void simulatedTerminalChecksThePair_data()
    {
        QTest::addColumn<bool>("intact");
        QTest::newRow("intact pair") << true;
        QTest::newRow("mismatching pair") << false;
    }
    void simulatedTerminalChecksThePair()
    {
        QFETCH(bool, intact);
        Rig r;
        // The pair is written to the drive directly, without the update action.
        QVERIFY(writeFile(r.drive() + "NewFW.bin", "123456789"));
        // The two CRC texts differ in the last character, so only the first matches the image.
        QVERIFY(writeFile(r.drive() + "NewFW.crc", intact ? "CBF43926" : "CBF43927"));
        r.f.ctx.ClearStatus();
        // After the restart, the first version read gets the bootloader's answer and the second
        // gets the firmware's answer.
        r.commands().RestartTerminalbutton_Click();
        r.commands().ReadVersion_Click();
        r.commands().ReadVersion_Click();
        QCOMPARE(r.f.status(), (QStringList{"Restart command sent.", "Version : 8 Type : 0", "Bootloader v8",
                                            intact ? "Version : 32 Type : 4" : "Version : 31 Type : 4",
                                            intact ? "Norvane RDU GPRS 2 FW v32 (simulated)"
                                                   : "Norvane RDU GPRS 2 FW v31 (simulated)"}));
        // The terminal removes the pair only when it took it.
        QCOMPARE(r.driveFiles("NewFW*").isEmpty(), intact);
    }

    // A real wait: time passes and timers run, a key press meant for a
    // button is dropped, and a device change waits for the operation's end.
    void waitTakesNoInput()
    {
        Rig r;
        // Without the hook, the wait is real and runs the event loop.
        r.f.ctx.waitHook = nullptr;
        QPushButton *button = r.commands().ReadVersion_btn;
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        // Posts a key press and release to the button; Space clicks a focused QPushButton.
        auto pressSpace = [button] {
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        };
        pressSpace();
        QCoreApplication::processEvents();
        QCOMPARE(clicks.count(), 1); // the same key press works outside a wait

        bool timerRan = false;
        // Fires during the wait: it posts a key press for the button and unplugs the terminal.
        QTimer::singleShot(10, [&] {
            timerRan = true;
            pressSpace();
            r.f.terminal.unplug();
        });
        QElapsedTimer clock;
        clock.start();
        r.f.ctx.wait(150);
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(timerRan);
        // The device change is held back while the wait's operation lasts.
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1); // not handled during the wait
        SimFixture::settle();
        // The key press posted during the wait never became a click.
        QCOMPARE(clicks.count(), 1);
        // The held-back disconnect is handled once settle runs after the operation.
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 0);
        QCOMPARE(r.f.status().constLast(), QStringLiteral("Device disconnected."));
    }

    // A format that takes its time: the read is made of short ones, between
    // which timers run (and the window paints) while operator input is
    // dropped; the settings' limit still holds.
    void slowFormat_data()
    {
        QTest::addColumn<int>("takesMs");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("answer after 20 s") << 20000
                                           << QStringList{"Format successfull.", "Unplug and reconnect the USB cable."};
        // An answer that would come after the 60 s limit is treated like an unsupported format.
        QTest::newRow("answer after the 60 s limit") << 61000 << QStringList{"Format NOT supported."};
    }
    void slowFormat()
    {
        QFETCH(int, takesMs);
        QFETCH(QStringList, lines);
        Rig r;
        r.f.ctx.ClearStatus();
        // How long the simulated terminal takes to answer the format.
        r.f.terminal.maintenanceState.formatMs = takesMs;
        QPushButton *button = r.commands().ReadVersion_btn;
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        int timerRuns = 0;
        QStringList linesMeanwhile{"not run"};
        QTimer timer;
        // On its first run the timer records the status list and posts a key press for the button;
        // later runs are only counted.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (timerRuns++ == 0) {
                linesMeanwhile = r.f.status();
                QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
                QCoreApplication::postEvent(button,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
            }
        });
        // With a zero interval the timer fires each time the event loop turns, showing that the
        // format's reads let it turn.
        timer.start(0);
        const std::int64_t start = r.f.clockMs;
        QObject other;
        r.m().Format_FS_button_Click(&other);
        timer.stop();
        // More than one run shows the event loop turned repeatedly during the format.
        QVERIFY(timerRuns > 1);
        // No status line is written while the format is in progress.
        QCOMPARE(linesMeanwhile, QStringList{});
        QCOMPARE(r.f.status(), lines);
        QCOMPARE(r.requestsFor(CmdFormatFS), 1);
        // The format read gives up within the 60 s limit on the fixture's clock, even for the 61 s
        // row.
        QVERIFY(r.f.clockMs - start <= 60000);
        SimFixture::settle();
        // The key press posted during the format was dropped, even after settle.
        QCOMPARE(clicks.count(), 0);
    }

    // A device change held back during an operation waits for the end of
    // any operation that starts before it is handled.
    void heldBackSearchWaitsForTheNextOperation()
    {
        Rig r;
        r.f.ctx.waitHook = nullptr; // a real wait runs the event loop
        // The unplug arrives inside an operation and is held back.
        r.f.ctx.run([&r] {
            r.f.terminal.unplug();
            QCoreApplication::processEvents(); // the device change arrives now
        });
        // Still attached after the first operation ends, since settle has not run.
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        int attachedDuringNext = -1;
        // A second operation starts before the held change is handled. Its real wait runs the
        // event loop but must not handle the change.
        r.f.ctx.run([&] {
            r.f.ctx.wait(30);
            attachedDuringNext = r.f.link.MyDeviceAttachedStatus;
        });
        QCOMPARE(attachedDuringNext, 1);
        // Only settle, after both operations, handles the disconnect.
        SimFixture::settle();
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 0);
        QCOMPARE(r.f.status().constLast(), QStringLiteral("Device disconnected."));
    }
};

// Generates main, which creates the application and runs every test slot of TestFirmware.
QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
