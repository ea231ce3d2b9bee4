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

namespace {

const QString Mismatch = QStringLiteral("ERROR: Calculated crc doesn't match with the provided crc file.");
const QString Same = QStringLiteral("FW WRITE ERROR OR SAME FW WRITTEN!");
const QString VersionError = QStringLiteral("Version Read ERROR. Probably in bootloader mode.");

QString waiting(int n) { return QStringLiteral("Waiting for FW Update: %1").arg(n); }

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

QByteArray crcText(const QByteArray &data)
{
    QTemporaryDir d;
    QFile f(d.filePath("x"));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    const CrcResult r = crc32File(QFile::encodeName(f.fileName()).toStdString());
    return QByteArray::number(r.value, 16).toUpper().rightJustified(8, '0') + "\r\n";
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Expected lines; one ending in "..." only has to start with the rest.
bool linesMatch(const QStringList &actual, const QStringList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int k = 0; k < actual.size(); ++k) {
        const QString &e = expected[k];
        if (e.endsWith(QStringLiteral("...")) ? !actual[k].startsWith(e.chopped(3)) : actual[k] != e)
            return false;
    }
    return true;
}

#define COMPARE_LINES(actual, expected)                                                                            \
    QVERIFY2(linesMatch(actual, expected),                                                                         \
             qPrintable(QStringLiteral("\n got: ") + (actual).join(QStringLiteral(" | "))                          \
                        + QStringLiteral("\nwant: ") + (expected).join(QStringLiteral(" | "))))

// A terminal with the window attached, images in a folder of their own and
// every wait and dialog under the test's control.
struct Rig {
    explicit Rig(std::uint8_t type = TypeGPRS, std::uint32_t version = 31, bool plugged = true)
        : f(type, version, false, false, plugged)
    {
        f.window();
        f.ctx.waitHook = [this](int ms) {
            waits << ms;
            f.clockMs += ms;
            if (ms == 1000) {
                // How the window looks during the watch.
                Form1 &w = *f.form;
                duringWatch.progress = w.WaitProgressBar->isHidden() ? QString() : w.WaitProgressBar->format();
                duringWatch.notice = !w.UnplugNoticelabel->isHidden();
                duringWatch.stopOffered = !w.StopWaitingbutton->isHidden() && w.StopWaitingbutton->isEnabled();
                duringWatch.pagesEnabled = w.SettingstabControl->isEnabled();
                duringWatch.busyCursor = QGuiApplication::overrideCursor()
                                         && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
                if (stopAtWait > 0 && --stopAtWait == 0)
                    w.StopWaitingbutton->click();
            }
        };
        m().chooseDriveFolder = [] { return QString(); };
        m().chooseImageFile = [this] { return chosen; };
        m().confirmFormat = [this] {
            ++confirmations;
            return answerYes;
        };
    }

    Maintenance &m() { return *f.ctx.pages.maintenance; }
    CommandsPage &commands() { return *f.ctx.pages.commands; }
    QString drive() const { return QString::fromStdString(f.terminal.driveRoot()); }

    // An image and, unless null, its companion; returns the image's path.
    QString image(const QString &name, const QByteArray &content, const QByteArray &companion)
    {
        const QString path = images.filePath(name);
        if (!content.isNull() && !writeFile(path, content))
            qFatal("cannot write %s", qPrintable(path));
        if (!companion.isNull()
            && !writeFile(QString::fromStdString(companionPath(QFile::encodeName(path).toStdString())), companion))
            qFatal("cannot write the companion of %s", qPrintable(path));
        return path;
    }

    QStringList driveFiles(const QString &pattern) const
    {
        return QDir(drive()).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    // Status lines after the restart command.
    QStringList afterRestart() const
    {
        const QStringList s = f.status();
        const int at = s.indexOf(QStringLiteral("Restart command sent."));
        return at < 0 ? QStringList() : s.mid(at + 1);
    }

    int requestsFor(std::uint8_t command) const
    {
        int n = 0;
        for (const Report &r : f.terminal.requests)
            n += r[1] == command ? 1 : 0;
        return n;
    }

    SimFixture f;
    QTemporaryDir images;
    QString chosen;
    QList<int> waits;
    struct {
        QString progress;
        bool notice = false;
        bool stopOffered = false;
        bool pagesEnabled = true;
        bool busyCursor = false;
    } duringWatch;
    int stopAtWait = 0; // "Stop waiting" is clicked during this 1 s wait

    int confirmations = 0;
    bool answerYes = true;
};

// A link that reports nothing written for its first `lose` writes.
class LosingLink : public ReportLink {
public:
    LosingLink(std::unique_ptr<ReportLink> inner, int lose) : inner_(std::move(inner)), lose_(lose) {}
    int write(const Report &r) override
    {
        ++writes;
        if (lose_ > 0) {
            --lose_;
            return 0;
        }
        return inner_->write(r);
    }
    ReadResult read(Report &r, std::chrono::milliseconds timeout) override { return inner_->read(r, timeout); }
    int writes = 0;

private:
    std::unique_ptr<ReportLink> inner_;
    int lose_;
};

} // namespace

class TestFirmware : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The whole update against the simulated terminal, from the button.
    void writeNewFirmware()
    {
        Rig r;
        const QByteArray image = randomBytes(70000, 1);
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();

        QStringList expected{"FW copied.", "CRC file copied.", "Version : 31 Type : 4",
                             "Norvane RDU GPRS 2 FW v31 (simulated)", "Restart command sent.", waiting(0),
                             "Version : 8 Type : 0", "Bootloader v8"};
        for (int n = 1; n <= 10; ++n)
            expected << waiting(n);
        expected << "Version : 32 Type : 4" << "Norvane RDU GPRS 2 FW v32 (simulated)" << "FW Changed.";
        QCOMPARE(r.f.status(), expected);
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
        for (int k = 0; k < list->count(); ++k)
            QCOMPARE(list->item(k)->font().bold(), k == list->count() - 1);
        QCOMPARE(r.commands().FW_file_richTextBox->toPlainText(), r.chosen);
        QCOMPARE(r.f.terminal.version, 32u);
        QVERIFY(r.driveFiles("NewFW*").isEmpty()); // taken by the terminal
        QVERIFY(r.driveFiles("*.TMP").isEmpty());

        // Then the terminal is attached afresh below the verdict: the window
        // fits the new version.
        SimFixture::settle();
        COMPARE_LINES(r.f.status().mid(expected.size() - 1, 5),
                      (QStringList{"FW Changed.", "--------", "Connected to device.", "Version : 32 Type : 4", "..."}));
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        QCOMPARE(r.f.ctx.version, 32u);

        // A second press repeats with the same image without asking, in a
        // list of its own.
        r.chosen.clear();
        r.commands().Write_FW_button->click();
        QCOMPARE(r.f.status().value(0), QStringLiteral("FW copied."));
        QCOMPARE(r.f.status().constLast(), QStringLiteral("FW Changed."));
        QCOMPARE(r.f.terminal.version, 33u);
    }

    // Each bad image or companion stops before anything reaches the drive.
    void badImageOrCompanion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("image");     // null: missing
        QTest::addColumn<QByteArray>("companion"); // null: missing
        QTest::addColumn<QStringList>("lines");    // %1: the image path
        const QByteArray data("123456789");
        const QByteArray good("CBF43926\r\n");
        QTest::newRow("corrupted image") << "fw.bin" << QByteArray("123456780") << good << QStringList{Mismatch};
        QTest::newRow("companion missing") << "fw.bin" << data << QByteArray()
                                           << QStringList{"ERROR: CRC file doesn't exist."};
        QTest::newRow("image missing") << "fw.bin" << QByteArray() << good
                                       << QStringList{"ERROR CRC Calculation: File '%1' not found", Mismatch};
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
        r.chosen = r.image(name, image, companion);
        r.m().Write_FW_button_Click();
        for (QString &l : lines)
            l.replace(QStringLiteral("%1"), r.chosen);
        COMPARE_LINES(r.f.status(), lines);
        QVERIFY(r.driveFiles("NewFW*").isEmpty());
        QCOMPARE(r.f.terminal.restarts, 0);
    }

    // An image that cannot be read never passes, not even against a
    // companion stating FFFFFFFF.
    void unreadableImageNeverPasses()
    {
        Rig r;
        r.chosen = r.image(QStringLiteral("fw.bin"), QByteArray(), QByteArray("FFFFFFFF"));
        QVERIFY(QDir(r.images.path()).mkdir(QStringLiteral("fw.bin")));
        r.m().Write_FW_button_Click();
        COMPARE_LINES(r.f.status(), (QStringList{"ERROR CRC Calculation: ...", Mismatch}));
        QVERIFY(r.driveFiles("NewFW*").isEmpty());
    }

    void copyFailures_data()
    {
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
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        if (fault == QLatin1String("read-only")) {
            if (::geteuid() == 0)
                QSKIP("file permissions do not bind root");
            QVERIFY(QFile::setPermissions(r.drive(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            // The drive acknowledges the write but keeps only half of it.
            r.m().delivery.inject = [fault, delivered = 0](FileDelivery::Point at, const std::string &temp) mutable {
                if (at == FileDelivery::Point::BeforeReadBack && ++delivered == (fault == "NewFW.bin" ? 1 : 2))
                    QFile(QString::fromStdString(temp)).resize(1);
                return 0;
            };
        }
        r.m().Write_FW_button_Click();
        QFile::setPermissions(r.drive(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        COMPARE_LINES(r.f.status(), lines);
        QCOMPARE(r.driveFiles("NewFW*"), onDrive);
        QCOMPARE(r.f.terminal.restarts, 0);
    }

    // A drive path that no longer leads to the terminal's drive (a leftover
    // mount point, a folder gone) receives nothing.
    void driveMustHoldConfig_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("drive"); // terminal, empty folder, gone
        for (const bool bootloader : {false, true}) {
            const char *what = bootloader ? "bootloader" : "firmware";
            for (const char *drive : {"terminal", "empty folder", "gone"})
                QTest::addRow("%s, %s", what, drive) << bootloader << QString::fromLatin1(drive);
        }
    }
    void driveMustHoldConfig()
    {
        QFETCH(bool, bootloader);
        QFETCH(QString, drive);
        Rig r(TypeGPRS, 33);
        const QByteArray image = randomBytes(3000, 5);
        r.chosen = r.image(bootloader ? QStringLiteral("Bootloader.bin") : QStringLiteral("fw.bin"), image,
                           crcText(image));
        QTemporaryDir elsewhere;
        QString path = r.drive();
        if (drive == QLatin1String("empty folder"))
            path = elsewhere.path() + QLatin1Char('/');
        else if (drive == QLatin1String("gone"))
            path = elsewhere.path() + QStringLiteral("/gone/");
        r.f.ctx.setTerminalDrive(path);
        const std::uint8_t command = bootloader ? CmdUpdateBootloader : CmdRestart;
        if (bootloader)
            r.m().UpdateBootloaderbutton_Click();
        else
            r.m().Write_FW_button_Click();

        const bool copied = drive == QLatin1String("terminal");
        const QString refused =
            QStringLiteral("The terminal drive %1 does not hold Config.cfg: nothing copied.").arg(path);
        QCOMPARE(r.f.status().value(0), copied ? QString(bootloader ? "Bootloader copied." : "FW copied.") : refused);
        if (!copied) {
            QCOMPARE(r.f.status().size(), 1);
            QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{});
        }
        QCOMPARE(r.requestsFor(command), copied ? 1 : 0);
    }

    // The temporary copy takes an 8.3 upper-case name that no file holds yet.
    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << "NewFW.bin" << 1 << "NEWFW~01.TMP";
        QTest::newRow("companion, retried") << "NewFW.crc" << 2 << "NEWFW~02.TMP";
        QTest::newRow("long name") << "NewBTLD.bin" << 99 << "NEWBT~99.TMP";
        QTest::newRow("no letters") << "-.bin" << 7 << "FILE~07.TMP";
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
        QTest::newRow("first taken") << 1;
        QTest::newRow("all taken") << 99;
    }
    void temporaryNameClash()
    {
        QFETCH(int, taken);
        QTemporaryDir source, drive;
        QVERIFY(writeFile(source.filePath("fw.bin"), "new image"));
        QStringList before;
        for (int k = 1; k <= taken; ++k) {
            before << QString::fromStdString(temporaryName("NewFW.bin", k));
            QVERIFY(writeFile(drive.filePath(before.last()), "someone else's"));
        }
        FileDelivery delivery;
        QString usedName;
        delivery.inject = [&usedName](FileDelivery::Point, const std::string &temp) {
            usedName = QFileInfo(QString::fromStdString(temp)).fileName();
            return 0;
        };
        const DeliveryResult result = delivery.deliver(QFile::encodeName(source.filePath("fw.bin")).toStdString(),
                                                       QFile::encodeName(drive.path()).toStdString(), "NewFW.bin");
        QCOMPARE(result.ok, taken < 99);
        for (const QString &name : before)
            QCOMPARE(readFile(drive.filePath(name)), QByteArray("someone else's"));
        if (result.ok) {
            QCOMPARE(usedName, QStringLiteral("NEWFW~02.TMP"));
            QCOMPARE(readFile(drive.filePath("NewFW.bin")), QByteArray("new image"));
        } else {
            QVERIFY2(QString::fromStdString(result.error).startsWith(QStringLiteral("cannot create a file in ")),
                     result.error.c_str());
            QVERIFY(!QFile::exists(drive.filePath("NewFW.bin")));
        }
        QCOMPARE(QDir(drive.path()).count() - 2, uint(taken + (result.ok ? 1 : 0)));
    }

    // Whatever goes wrong, the final name holds either the old file or the
    // whole new one, and no temporary file stays behind.
    void durableCopy_data()
    {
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
        const QByteArray image = randomBytes(200000, 3);
        QVERIFY(writeFile(source.filePath("fw.bin"), image));
        QVERIFY(writeFile(drive.filePath("NewFW.bin"), "old image"));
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
            small.rlim_cur = 65536 + 100;
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const DeliveryResult result = delivery.deliver(QFile::encodeName(source.filePath("fw.bin")).toStdString(),
                                                       QFile::encodeName(drive.path()).toStdString(), "NewFW.bin",
                                                       expected);
        if (limit) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.error.empty(), ok);
        QCOMPARE(readFile(drive.filePath("NewFW.bin")), ok ? image : QByteArray("old image"));
        QCOMPARE(QDir(drive.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"NewFW.bin"});
    }

    // The minute after the restart, with scripted version answers: the
    // first one answers the read before the restart, the last one repeats.
    void waitVerdicts_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("lines");
        const QStringList a{"Version : 31 Type : 4", "A"};
        QStringList timeout;
        for (int n = 0; n < 60; ++n) {
            timeout << waiting(n);
            if (n % 10 == 0)
                timeout << a;
        }
        timeout << "FW WRITE ERROR TIMEOUT.";
        QStringList counted;
        for (int n = 1; n <= 10; ++n)
            counted << waiting(n);

        QTest::newRow("same version, never the bootloader") << QStringList{"app 31 A"} << timeout;
        QTest::newRow("bootloader with the same version")
            << QStringList{"app 31 A", "boot 31"}
            << QStringList{waiting(0), "Version : 31 Type : 0", "Bootloader v31", Same};
        QTest::newRow("bootloader, then the same application")
            << QStringList{"app 31 A", "boot 8", "app 31 A"}
            << (QStringList{waiting(0), "Version : 8 Type : 0", "Bootloader v8"} + counted + a + QStringList{Same});
        QTest::newRow("read failed before, application after")
            << QStringList{"none", "app 31 A"} << (QStringList{waiting(0)} + a + QStringList{"FW Changed."});
        QTest::newRow("same number, new text")
            << QStringList{"app 31 A", "app 31 B"}
            << QStringList{waiting(0), "Version : 31 Type : 4", "B", "FW Changed."};
        // A terminal still listed that stops answering is opened afresh and
        // examined every second; each read waits out its 3 s, which the
        // clock-driven cycles skip.
        QStringList mute;
        for (int n = 0; n < 60; n += 4)
            mute << waiting(n) << VersionError;
        mute << "FW WRITE ERROR TIMEOUT.";
        QTest::newRow("no answer after the restart") << QStringList{"app 31 A", "none"} << mute;
        // Once it answers again, the examinations go back to every tenth.
        QStringList silentOnce;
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
            << QStringList{"app 31 A", "app 31 A", "none", "app 31 A"} << silentOnce;
    }
    void waitVerdicts()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, lines);
        Rig r;
        auto answers = std::make_shared<std::deque<QString>>(script.begin(), script.end());
        r.f.terminal.setHandler(CmdReadVersion, [answers](const Report &) -> std::optional<Report> {
            const QStringList t = answers->front().split(QLatin1Char(' '));
            if (answers->size() > 1)
                answers->pop_front();
            if (t[0] == QLatin1String("none"))
                return std::nullopt;
            const bool boot = t[0] == QLatin1String("boot");
            return encodeVersionReply(t[1].toUInt(), boot ? TypeBootloader : TypeGPRS,
                                      boot ? "Bootloader v" + t[1].toStdString() : t[2].toStdString());
        });
        r.f.terminal.setHandler(CmdRestart, [](const Report &) -> std::optional<Report> { return std::nullopt; });
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.m().Write_FW_button_Click();
        QCOMPARE(r.afterRestart(), lines);
        QCOMPARE(r.waits.count(1000), int(lines.filter(QStringLiteral("Waiting for FW Update: ")).size()));
        QVERIFY(r.f.form->WaitProgressBar->isHidden());
    }

    // With no terminal at all the files still go out, and the wait ends at
    // its first look.
    void noTerminalAttached()
    {
        Rig r(TypeGPRS, 31, /*plugged*/ false);
        QTemporaryDir drive;
        QVERIFY(writeFile(drive.filePath("Config.cfg"), "; terminal configuration\r\n"));
        r.m().chooseDriveFolder = [&drive] { return drive.path(); };
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.m().Write_FW_button_Click();
        QCOMPARE(r.f.ctx.TerminalDrive(), drive.path() + QLatin1Char('/'));
        QCOMPARE(r.f.status(), (QStringList{"FW copied.", "CRC file copied.", VersionError, "Restart command NOT sent.",
                                            waiting(0), VersionError, "Device disconnected."}));
        QCOMPARE(QDir(drive.path()).entryList(QDir::Files), (QStringList{"Config.cfg", "NewFW.bin", "NewFW.crc"}));
    }

    // A terminal that drops off USB for N seconds when it restarts, as real
    // hardware does, and comes back as a new device: the wait follows it
    // and the verdict stays above the attach that follows.
    void restartOffUsb_data()
    {
        QTest::addColumn<int>("seconds");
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
        r.f.terminal.leaveUsbAtRestartS = seconds;
        r.f.terminal.faults.refuseOpens = refusedOpens;
        const QByteArray image = randomBytes(4000, 5);
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();

        // Back at the cycle whose second ends when the terminal returns.
        const int back = seconds == 0 ? 0 : seconds - 1;
        QStringList expected{waiting(0)};
        if (seconds > 0) {
            expected << VersionError;
            for (int n = 1; n <= back; ++n)
                expected << waiting(n);
        }
        expected << "Version : 8 Type : 0" << "Bootloader v8";
        for (int n = back + 1; n <= (back / 10 + 1) * 10; ++n)
            expected << waiting(n);
        expected << "Version : 32 Type : 4" << "Norvane RDU GPRS 2 FW v32 (simulated)" << "FW Changed.";
        QCOMPARE(r.afterRestart(), expected);
        QCOMPARE(r.f.terminal.maintenanceState.firmwareInstalls, 1);
        // No 250 ms pauses but those of the refused opens.
        QCOMPARE(r.waits.count(250), refusedOpens);

        const QStringList verdict = r.f.status();
        SimFixture::settle();
        const QStringList after = r.f.status();
        QCOMPARE(after.mid(0, verdict.size()), verdict);
        COMPARE_LINES(after.mid(verdict.size(), 3),
                      (QStringList{"--------", "Connected to device.", "Version : 32 Type : 4"}));
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        QCOMPARE(r.f.form->windowTitle(), QStringLiteral("Norvane RDU GPRS 2 Configuration Tool"));
        // The channel works: the attach read everything through it.
        QCOMPARE(after.mid(verdict.size()).filter(QStringLiteral("ERROR")), QStringList{});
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
        const QStringList watch = r.afterRestart();
        QCOMPARE(watch.constLast(), stopped);
        QCOMPARE(watch.count(stopped), 1);
        for (const QString &verdict : {QStringLiteral("FW Changed."), Same, QStringLiteral("FW WRITE ERROR TIMEOUT."),
                                       QStringLiteral("Device disconnected.")})
            QVERIFY2(!watch.contains(verdict), qPrintable(verdict));
        QCOMPARE(watch.contains(VersionError), offUsbS > 0);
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
        r.f.terminal.leaveUsbAtRestartS = 70;
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.commands().Write_FW_button->click();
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
        r.f.terminal.serial = "TM000000000000777"; // read back only after a reopen
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        const std::size_t before = r.f.terminal.requests.size();
        r.commands().Write_FW_button->click();
        const QStringList after = r.afterRestart();
        QCOMPARE(after.constLast(), last);
        int verdicts = 0;
        for (const QString &line : after)
            verdicts += QStringList{"FW Changed.", Same, "FW WRITE ERROR TIMEOUT.", "Device disconnected."}.count(line);
        QCOMPARE(verdicts, last.startsWith(QStringLiteral("FW")) ? 1 : 0);
        int reads = 0;
        for (std::size_t k = before; k < r.f.terminal.requests.size(); ++k)
            reads += r.f.terminal.requests[k][1] == CmdGetSerial ? 1 : 0;
        QCOMPARE(reads, serialReads);
        SimFixture::settle();
        QCOMPARE(r.f.ctx.pages.server->SerialNumber->text(), QStringLiteral("TM000000000000777"));
        QVERIFY(r.f.status().contains(last));
    }

    // What keeps an update's verdict in view and what does not.
    void clearsAfterAVerdict_data()
    {
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QStringList>("lines"); // first lines afterwards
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
        for (QCheckBox *box : {p.CheckICCIDonlinecheckBox, p.GPRSPrintSerialNumbercheckBox,
                               p.GPRSFormatFileSystemcheckBox, p.ProductionWriteSerialcheckBox})
            box->setChecked(false);
        f.ctx.ClearStatus();
        f.ctx.AddStatus("FW Changed.");
        f.ctx.keepStatusLines();
        for (const QString &step : clear.split(QStringLiteral(", "))) {
            if (step == QLatin1String("button")) {
                f.form->ClearStatus->click();
            } else if (step == QLatin1String("production button")) {
                p.ProductionDoItbutton->click();
            } else if (step == QLatin1String("production on attach")) {
                p.ProductionDoItbutton_Click(nullptr);
            } else {
                f.terminal.plugged = step == QLatin1String("attach");
                f.link.Close();
                f.link.CheckConnectedDevice();
            }
        }
        QCOMPARE(f.status().mid(0, lines.size()), lines);
        QVERIFY(lines.isEmpty() || f.status().count(QStringLiteral("--------")) == 1);
        QCOMPARE(f.status().contains(QStringLiteral("FW Changed.")), !lines.isEmpty());
    }

    void choosers_data()
    {
        QTest::addColumn<bool>("bootloaderButton");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("taken");
        QTest::newRow("FW") << false << "/img/fw.bin" << "" << true;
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
        QString &value = bootloaderButton ? r.m().bootloader : r.m().firmware;
        value = previous;
        r.chosen = chosen;
        if (bootloaderButton)
            r.f.ctx.pages.bootloader->SelectBootloaderbutton->click();
        else
            r.commands().Select_FW_button->click();
        QCOMPARE(value, taken ? chosen : previous);
        QCOMPARE(r.f.status(), line.isEmpty() ? QStringList() : QStringList{line});
        QTextEdit *shown = bootloaderButton ? r.f.ctx.pages.bootloader->BootloaderFilerichTextBox
                                            : r.commands().FW_file_richTextBox;
        QCOMPARE(shown->toPlainText(), taken ? chosen : QString());
    }

    void driveChooser()
    {
        Rig r;
        const QString before = r.f.ctx.TerminalDrive();
        r.commands().Select_Drive_button->click(); // cancelled
        QCOMPARE(r.f.ctx.TerminalDrive(), before);

        QTemporaryDir other;
        const QString folder = other.path() + QStringLiteral("/Términal");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/Config.cfg"), "; terminal configuration\r\n"));
        r.m().chooseDriveFolder = [folder] { return folder; };
        r.f.ctx.pages.bootloader->Select_Drive_button2->click();
        QCOMPARE(r.f.ctx.TerminalDrive(), folder + QLatin1Char('/'));
        QCOMPARE(r.f.link.TerminalDrive, QFile::encodeName(folder + QLatin1Char('/')).toStdString());
        QCOMPARE(r.commands().Terminal_Drive_richTextBox->toPlainText(), folder + QLatin1Char('/'));
        QCOMPARE(r.f.ctx.pages.bootloader->Terminal_Drive_richTextBox2->toPlainText(), folder + QLatin1Char('/'));

        // The copies go where the chooser pointed, non-ASCII name included.
        const QByteArray image("123456789");
        r.chosen = r.image(QStringLiteral("fw.bin"), image, crcText(image));
        r.m().Write_FW_button_Click();
        QCOMPARE(r.f.status().mid(0, 2), (QStringList{"FW copied.", "CRC file copied."}));
        QCOMPARE(readFile(folder + QStringLiteral("/NewFW.bin")), image);
    }

    // Nothing at all happens while the drive or image choice is cancelled.
    void cancelledChoiceDoesNothing()
    {
        Rig r(TypeGPRS, 31, /*plugged*/ false);
        const QStringList before = r.f.status();
        r.m().Write_FW_button_Click(); // no drive known, chooser cancelled
        r.m().chooseDriveFolder = [&r] { return r.images.path(); };
        r.m().Write_FW_button_Click(); // drive chosen, image cancelled
        QCOMPARE(r.f.status(), before);
        QVERIFY(r.m().firmware.isEmpty());
    }

    void bootloaderSupport_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("GPRS v32") << 4 << 32u << false;
        QTest::newRow("GPRS v33") << 4 << 33u << true;
        QTest::newRow("Pelmo v32") << 5 << 32u << false;
        QTest::newRow("Pelmo v40") << 5 << 40u << true;
        QTest::newRow("VeyraDisplay v99") << 6 << 99u << false;
        QTest::newRow("LTE v99") << 7 << 99u << false;
        QTest::newRow("RuvTemp v1") << 8 << 1u << true;
        QTest::newRow("RuvTemp v0") << 8 << 0u << false;
        QTest::newRow("Sornv2 v1") << 10 << 1u << true;
        QTest::newRow("letter T model v1") << 84 << 1u << true;
        QTest::newRow("bootloader") << 0 << 8u << false;
    }
    void bootloaderSupport()
    {
        QFETCH(int, type);
        QFETCH(uint, version);
        QFETCH(bool, supported);
        Rig r(static_cast<std::uint8_t>(type), version);
        bool asked = false;
        r.m().chooseImageFile = [&asked] {
            asked = true;
            return QString();
        };
        r.m().UpdateBootloaderbutton_Click();
        QCOMPARE(asked, supported);
        QCOMPARE(r.f.status().constLast() == QStringLiteral("ERROR: Bootloader update not supported."), !supported);
        QCOMPARE(r.requestsFor(CmdUpdateBootloader), 0);
    }

    void bootloaderResult_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("lines");
        const QString reprogram = QStringLiteral("UNIT NEEDS TO BE REPROGRAMED OVER PROGRAMER PORT!!!!!");
        QTest::newRow("0 updated, new bootloader formats")
            << 0 << ""
            << QStringList{"BOOTLOADER UPDATED.", "Restart command sent.", "Version : 9 Type : 0", "Bootloader v9",
                           "Waiting 7 seconds.", "Format successfull.", "Unplug and reconnect the USB cable."};
        QTest::newRow("0 updated, terminal off USB for 5 s")
            << 0 << "off USB"
            << QStringList{"BOOTLOADER UPDATED.", "Restart command sent.", "Version : 9 Type : 0", "Bootloader v9",
                           "Waiting 7 seconds.", "Format successfull.", "Unplug and reconnect the USB cable."};
        QTest::newRow("0 updated, no answer after the restart")
            << 0 << "silent"
            << QStringList{"BOOTLOADER UPDATED.", "Restart command sent.", VersionError};
        QTest::newRow("no answer to the installation")
            << 0 << "no answer" << QStringList{"Bootloader update: no answer from the terminal."};
        QTest::newRow("1") << 1 << "" << QStringList{"BOOTLOADER FILE NOT FOUND."};
        QTest::newRow("2") << 2 << "" << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT."};
        QTest::newRow("3") << 3 << ""
                           << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED!", reprogram};
        QTest::newRow("4") << 4 << "" << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER IS INTACT."};
        QTest::newRow("5") << 5 << ""
                           << QStringList{"BOOTLOADER WRITE ERROR, OLD BOOTLOADER WAS ERASED AND NOT FOUND.",
                                          reprogram};
        QTest::newRow("6") << 6 << "" << QStringList{};
        QTest::newRow("reply not accepted") << 0 << "bad length" << QStringList{};
    }
    void bootloaderResult()
    {
        QFETCH(int, code);
        QFETCH(QString, variant);
        QFETCH(QStringList, lines);
        Rig r(TypeGPRS, 33);
        const QByteArray image = randomBytes(3000, 4);
        r.chosen = r.image(QStringLiteral("NewBootloader.bin"), image, crcText(image));
        r.f.terminal.faults.bootloaderResult = code;
        if (variant == QLatin1String("silent"))
            r.f.terminal.setHandler(CmdRestart, [&r](const Report &) -> std::optional<Report> {
                r.f.terminal.faults.noAnswer = true;
                return std::nullopt;
            });
        if (variant == QLatin1String("bad length"))
            r.f.terminal.faults.length = 2;
        if (variant == QLatin1String("off USB"))
            r.f.terminal.leaveUsbAtRestartS = 5;
        if (variant == QLatin1String("no answer"))
            r.f.terminal.setHandler(CmdUpdateBootloader, [](const Report &) -> std::optional<Report> {
                return std::nullopt;
            });
        r.f.ctx.pages.bootloader->UpdateBootloaderbutton->click();

        QCOMPARE(r.f.status(), QStringList({"Bootloader copied.", "CRC file copied."}) + lines);
        QCOMPARE(r.requestsFor(CmdUpdateBootloader), 1);
        const bool formatted = lines.contains(QStringLiteral("Format successfull."));
        QCOMPARE(r.requestsFor(CmdFormatFS), formatted ? 1 : 0);
        const bool restarted = lines.contains(QStringLiteral("Restart command sent."));
        QCOMPARE(r.requestsFor(CmdRestart), restarted ? 1 : 0);
        // Off USB, the terminal is looked for every second until it is back.
        const QList<int> back = variant == QLatin1String("off USB") ? QList<int>(4, 1000) : QList<int>();
        const QList<int> waits = formatted ? QList<int>{1000} + back + QList<int>{7000}
                                 : restarted ? QList<int>{1000}
                                             : QList<int>();
        QCOMPARE(r.waits, waits);
        if (formatted) {
            QCOMPARE(r.f.terminal.bootloaderVersion, 9u);
            QVERIFY(r.driveFiles("NewBTLD*").isEmpty());
            QVERIFY(r.driveFiles("Logfile*").isEmpty());
        }
    }

    void format_data()
    {
        QTest::addColumn<QString>("sender"); // button, other, none
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("lostWrites");
        QTest::addColumn<bool>("badLength");
        QTest::addColumn<QStringList>("lines");
        const QStringList done{"Format successfull.", "Unplug and reconnect the USB cable."};
        QTest::newRow("button, Yes") << "button" << true << 0 << 0 << false << done;
        QTest::newRow("button, No") << "button" << false << 0 << 0 << false << QStringList{};
        QTest::newRow("other sender") << "other" << false << 0 << 0 << false << done;
        QTest::newRow("no sender") << "none" << false << 0 << 0 << false
                                   << QStringList{"Waiting 7 seconds."} + done;
        QTest::newRow("error 200") << "other" << false << 200 << 0 << false << QStringList{"Format Error : 200"};
        QTest::newRow("not supported") << "other" << false << 0 << 0 << true << QStringList{"Format NOT supported."};
        QTest::newRow("first write lost") << "other" << false << 0 << 1 << false << done;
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
        LosingLink link(r.f.terminal.openLink(), lostWrites);
        r.f.link.exchange.setLink(&link);
        QObject other;
        QObject *from = sender == QLatin1String("button") ? static_cast<QObject *>(r.commands().Format_FS_button)
                        : sender == QLatin1String("other") ? &other
                                                           : nullptr;
        r.m().Format_FS_button_Click(from);
        r.f.link.exchange.setLink(nullptr);

        QCOMPARE(r.f.status(), lines);
        QCOMPARE(r.confirmations, sender == QLatin1String("button") ? 1 : 0);
        QCOMPARE(r.waits, sender == QLatin1String("none") ? QList<int>{7000} : QList<int>{});
        const bool sent = !lines.isEmpty() && lostWrites < 2;
        QCOMPARE(r.requestsFor(CmdFormatFS), sent ? 1 : 0);
        QCOMPARE(link.writes, !lines.isEmpty() ? qMin(lostWrites + 1, 2) : 0);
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
        QVERIFY(writeFile(r.drive() + "NewFW.bin", "123456789"));
        QVERIFY(writeFile(r.drive() + "NewFW.crc", intact ? "CBF43926" : "CBF43927"));
        r.f.ctx.ClearStatus();
        r.commands().RestartTerminalbutton_Click();
        r.commands().ReadVersion_Click();
        r.commands().ReadVersion_Click();
        QCOMPARE(r.f.status(), (QStringList{"Restart command sent.", "Version : 8 Type : 0", "Bootloader v8",
                                            intact ? "Version : 32 Type : 4" : "Version : 31 Type : 4",
                                            intact ? "Norvane RDU GPRS 2 FW v32 (simulated)"
                                                   : "Norvane RDU GPRS 2 FW v31 (simulated)"}));
        QCOMPARE(r.driveFiles("NewFW*").isEmpty(), intact);
    }

    // A real wait: time passes and timers run, a key press meant for a
    // button is dropped, and a device change waits for the operation's end.
    void waitTakesNoInput()
    {
        Rig r;
        r.f.ctx.waitHook = nullptr;
        QPushButton *button = r.commands().ReadVersion_btn;
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        auto pressSpace = [button] {
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        };
        pressSpace();
        QCoreApplication::processEvents();
        QCOMPARE(clicks.count(), 1); // the same key press works outside a wait

        bool timerRan = false;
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
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1); // not handled during the wait
        SimFixture::settle();
        QCOMPARE(clicks.count(), 1);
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
        QTest::newRow("answer after the 60 s limit") << 61000 << QStringList{"Format NOT supported."};
    }
    void slowFormat()
    {
        QFETCH(int, takesMs);
        QFETCH(QStringList, lines);
        Rig r;
        r.f.ctx.ClearStatus();
        r.f.terminal.maintenanceState.formatMs = takesMs;
        QPushButton *button = r.commands().ReadVersion_btn;
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        int timerRuns = 0;
        QStringList linesMeanwhile{"not run"};
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (timerRuns++ == 0) {
                linesMeanwhile = r.f.status();
                QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
                QCoreApplication::postEvent(button,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
            }
        });
        timer.start(0);
        const std::int64_t start = r.f.clockMs;
        QObject other;
        r.m().Format_FS_button_Click(&other);
        timer.stop();
        QVERIFY(timerRuns > 1);
        QCOMPARE(linesMeanwhile, QStringList{});
        QCOMPARE(r.f.status(), lines);
        QCOMPARE(r.requestsFor(CmdFormatFS), 1);
        QVERIFY(r.f.clockMs - start <= 60000);
        SimFixture::settle();
        QCOMPARE(clicks.count(), 0);
    }

    // A device change held back during an operation waits for the end of
    // any operation that starts before it is handled.
    void heldBackSearchWaitsForTheNextOperation()
    {
        Rig r;
        r.f.ctx.waitHook = nullptr; // a real wait runs the event loop
        r.f.ctx.run([&r] {
            r.f.terminal.unplug();
            QCoreApplication::processEvents(); // the device change arrives now
        });
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 1);
        int attachedDuringNext = -1;
        r.f.ctx.run([&] {
            r.f.ctx.wait(30);
            attachedDuringNext = r.f.link.MyDeviceAttachedStatus;
        });
        QCOMPARE(attachedDuringNext, 1);
        SimFixture::settle();
        QCOMPARE(r.f.link.MyDeviceAttachedStatus, 0);
        QCOMPARE(r.f.status().constLast(), QStringLiteral("Device disconnected."));
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
