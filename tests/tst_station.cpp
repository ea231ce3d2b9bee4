// Setting up and checking a factory station: the settings of every user of
// a PC under the user's own, "configtool-cli check" as the line lead runs
// it (a child process, its lines, its JSON and its exit code), the example
// roles of docs/examples/factory against a real PostgreSQL server (the
// throw-away cluster of tests/with_postgres.sh), and the production log.

#include "IccidTestService.h"
#include "PgAdmin.h"
#include "LoopVolume.h"

#include "production/PgSerialStore.h"
#include "production/PgSession.h"
#include "production/StationFiles.h"
#include "terminal/AppSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace ct;

namespace {

// Default-constructed, so it holds no callable; every logStep call in productionLog gets it as its
// pause argument.
const std::function<void(int)> NoPause;

// Makes any missing parent folders, then replaces the whole file. Its QVERIFY2 and QCOMPARE record
// a failure in the running test but return only from this helper, so the caller goes on after a
// failed write.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(content), content.size());
}

// Gives an empty array for a missing file, an unreadable one and an empty one alike, so callers
// cannot tell these cases apart.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a helper program to its end, with a two-minute limit. An empty environment lets the child
// inherit this process's environment. Success needs a normal exit with code 0; on anything else
// the command line and its standard error go to the test log.
bool runs(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    // A program that cannot start also makes waitForFinished return false, so it is reported and
    // counted like a timeout.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A station: its settings (the user's and the system's files), its working
// folder and the environment configtool-cli runs in.
struct Station {
    // All of a station's files sit in one fresh temporary folder: "home" takes the place of
    // XDG_CONFIG_HOME and "etc-xdg" of XDG_CONFIG_DIRS, so the child reads none of the machine's
    // own settings.
    Station()
    {
        // Every operator's account must be able to get at the files.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // The folder the check runs in, unless workDir names another.
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        env = QProcessEnvironment::systemEnvironment();
        // The host's display, platform-plugin and print-server variables are dropped so the child
        // sees none of them; the "cups server" row sets CUPS_SERVER again on its own.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CUPS_SERVER"})
            env.remove(QString::fromLatin1(name));
        // Both XDG variables point inside the temporary folder; systemSettings replaces
        // XDG_CONFIG_DIRS with a list of two folders.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("etc-xdg")));
    }
    // A non-empty workDir replaces the "work" folder made in the constructor; the read-only volume
    // row points it at a mount point.
    QString work() const { return workDir.isEmpty() ? dir.filePath(QStringLiteral("work")) : workDir; }
    // Each file is configtool/configtool.ini under its XDG root, the paths the check's details
    // lines are expected to name.
    QString userFile() const { return dir.filePath(QStringLiteral("home/configtool/configtool.ini")); }
    QString systemFile() const { return dir.filePath(QStringLiteral("etc-xdg/configtool/configtool.ini")); }
    // Each call rewrites the whole file, so a later call must repeat any settings an earlier call
    // wrote, as the ICCID rows do.
    void user(const QByteArray &ini) { writeFile(userFile(), ini); }
    void system(const QByteArray &ini) { writeFile(systemFile(), ini); }

    // What one run of the check gave back; code stays -1 when the run timed out or did not exit
    // normally.
    struct Result {
        int code = -1;
        QString out;
        QString err;
        QMap<QString, QJsonObject> items; // by item, with --json
        QJsonObject verdict;
        // Finds an output line by its title, skipping its first two characters, the mark and the
        // space after it: for "✗ Ledger: …" the title "Ledger" matches. Gives an empty string when
        // no line matches.
        QString line(const QString &title) const
        {
            for (const QString &l : out.split('\n'))
                if (l.mid(2).startsWith(title))
                    return l;
            return QString();
        }
    };
    // configtool-cli check, as `account` when given.
    Result check(const QStringList &extra = {}, bool json = false, const QString &account = QString())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work());
        // "check" comes first, then the caller's arguments, with --json last.
        QStringList args = QStringList{QStringLiteral("check")} + extra;
        if (json)
            args << QStringLiteral("--json");
        // With an account, runuser -u account -- starts the program as that account; runuser needs
        // root, hence the QSKIP in checkVerdicts.
        if (account.isEmpty())
            p.start(QStringLiteral(CONFIGTOOL_CLI), args);
        else
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), account, QStringLiteral("--"), QStringLiteral(CONFIGTOOL_CLI)} + args);
        Result r;
        // On a timeout the result keeps code -1 and holds no output.
        if (!p.waitForFinished(120000))
            return r;
        // A crash also gives -1, which no test expects as an exit code.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // In JSON mode each non-empty line is one object. Objects with an "item" key are filed
        // under it, a later object for the same item replacing the earlier one; any other object
        // becomes the verdict, the last such winning.
        if (json)
            for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.contains(QStringLiteral("item")))
                    r.items[o[QStringLiteral("item")].toString()] = o;
                else
                    r.verdict = o;
            }
        return r;
    }

    // Removed with its contents when the Station goes out of scope, taking the settings files and
    // the working folder with it.
    QTemporaryDir dir;
    // Empty means the "work" folder inside dir.
    QString workDir; // another working folder than dir's
    QProcessEnvironment env;
};

// What a check row expects: the item that fails (empty: none), and part of
// its line.
struct Expect {
    QString failing;
    QString text;
};

// Sums up the per-item verdicts for failure messages as "item=verdict" pairs joined by spaces, in
// the map's key order, e.g. "folder=failed ledger=ok".
QString verdicts(const Station::Result &r)
{
    QStringList v;
    for (auto k = r.items.cbegin(); k != r.items.cend(); ++k)
        v << k.key() + QLatin1Char('=') + k.value()[QStringLiteral("verdict")].toString();
    return v.join(' ');
}

using Admin = PgAdmin;

// A CA, and certificates it signs, made with the openssl command.
struct Pki {
    // Makes a self-signed CA whose key has no passphrase (-nodes) and which is valid for two days;
    // ok records whether openssl succeeded, so callers check it before signing anything.
    explicit Pki(const QString &folder) : dir(folder)
    {
        ok = runs(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                              "/CN=factory test CA", "-keyout", path("ca.key"), "-out", path("ca.crt")});
    }
    // Names a file inside the CA's folder, e.g. path("ca.crt") gives folder/ca.crt.
    QString path(const char *name) const { return QDir(dir).filePath(QString::fromLatin1(name)); }
    // NAME.crt and NAME.key, signed by the CA, for `cn`.
    bool sign(const char *name, const QString &cn, const QString &altNames = QString())
    {
        // Makes a key and a signing request, then has the CA sign it; -CAcreateserial creates the
        // CA's serial file on first use.
        const QString key = path(name) + ".key", csr = path(name) + ".csr", crt = path(name) + ".crt";
        QStringList req{"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + cn, "-keyout", key, "-out", csr};
        if (!runs(QStringLiteral("openssl"), req))
            return false;
        QStringList x509{"x509", "-req", "-in", csr, "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
                         "-CAcreateserial", "-days", "2", "-out", crt};
        // Subject alternative names go in through an extension file next to the request; without
        // them the certificate carries only its common name.
        if (!altNames.isEmpty()) {
            writeFile(csr + ".ext", ("subjectAltName=" + altNames).toLatin1());
            x509 << "-extfile" << csr + ".ext";
        }
        return runs(QStringLiteral("openssl"), x509);
    }
    QString dir;
    bool ok = false;
};

bool givePostgres(const QString &file)
{
    // Hands a file to the postgres account's user and group. Gives false when that account does
    // not exist or chown fails, which it does for anyone but root.
    const passwd *pw = ::getpwnam("postgres");
    return pw && ::chown(QFile::encodeName(file).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

} // namespace

// Each private slot is one test run by QtTest; checkVerdicts runs once for each row that
// checkVerdicts_data adds.
class TestStation : public QObject {
    Q_OBJECT
private slots:
    // A key in the system's file counts for every user; the user's own file
    // wins; the first of the XDG folders that has a key gives it.
    void systemSettings()
    {
        Station s;
        const QString second = s.dir.filePath(QStringLiteral("etc-second/configtool/configtool.ini"));
        // Two system folders with "etc-xdg" first, so a key set in both must come from "etc-xdg".
        s.env.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                     s.dir.filePath(QStringLiteral("etc-xdg")) + ':' + s.dir.filePath(QStringLiteral("etc-second")));
        // StationName is set in both system files and LockTimeoutS in a system file and in the
        // user's file, so each precedence rule has a key that shows it.
        s.system("[Production]\nStationName=line-2\nFirstSerial=TM000000000000101\nLockTimeoutS=3\n");
        writeFile(second, "[Production]\nStationName=elsewhere\nLabelPdfFile=/tmp/second.pdf\n");
        s.user("[Production]\nLockTimeoutS=7\n");

        // Runs with the simulated gprs terminal, as checkVerdicts does for every row that has a
        // set-up.
        const Station::Result r = s.check({QStringLiteral("--simulate"), QStringLiteral("gprs")}, true);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.verdict[QStringLiteral("station")].toString(), QStringLiteral("line-2"));
        const QJsonObject settings = r.items[QStringLiteral("settings")];
        QStringList details;
        for (const QJsonValue &d : settings[QStringLiteral("details")].toArray())
            details << d.toString();
        // One details line for each key that any file sets, in key order, naming the file that
        // gave the value and, in parentheses, the file it won over.
        QCOMPARE(details, (QStringList{"Production/FirstSerial from " + s.systemFile(),
                                       "Production/LabelPdfFile from " + second,
                                       "Production/LockTimeoutS from " + s.userFile() + " (over " + s.systemFile()
                                           + ")",
                                       "Production/StationName from " + s.systemFile() + " (over " + second + ")"}));
        // FirstSerial is set only in the first system file, and the numbering line names that file
        // as its source.
        QVERIFY2(r.items[QStringLiteral("last-number")][QStringLiteral("text")].toString().contains(
                     "numbering starts at TM000000000000101 (FirstSerial, from " + s.systemFile()),
                 qPrintable(r.out));
        // LabelPdfFile is set only in the second system folder, and the printer item still takes
        // it.
        QCOMPARE(r.items[QStringLiteral("printer")][QStringLiteral("text")].toString(),
                 QStringLiteral("labels go to /tmp/second.pdf (LabelPdfFile)"));

        // The same through the settings the program reads, in this process.
        qputenv("XDG_CONFIG_HOME", s.env.value(QStringLiteral("XDG_CONFIG_HOME")).toLocal8Bit());
        // AppSettings reads these variables when it is constructed, so both must be set in this
        // process before the next line.
        qputenv("XDG_CONFIG_DIRS", s.env.value(QStringLiteral("XDG_CONFIG_DIRS")).toLocal8Bit());
        const AppSettings app;
        QCOMPARE(app.integer(QStringLiteral("Production/LockTimeoutS")), 7);
        QCOMPARE(app.text(QStringLiteral("Production/StationName")), QStringLiteral("line-2"));
        QCOMPARE(app.source(QStringLiteral("Production/StationName")).file, s.systemFile());
        QCOMPARE(app.source(QStringLiteral("Production/LockTimeoutS")).kind, AppSettings::Source::Kind::User);
        // Timeouts/ReadMs is set in no file, so it comes from the shipped values; the value "3000"
        // is checked below.
        QCOMPARE(app.source(QStringLiteral("Timeouts/ReadMs")).kind, AppSettings::Source::Kind::Shipped);
        QVERIFY(app.isSet(QStringLiteral("Production/FirstSerial")));
        QCOMPARE(app.text(QStringLiteral("Timeouts/ReadMs")), QStringLiteral("3000"));
        // Unset so the tests that follow read no settings from this station's folder.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    // Each prerequisite that is missing has its line and fails the check;
    // a station with everything it needs passes.
    void checkVerdicts_data()
    {
        // Each row gives the user's settings, a set-up named by its text, the item expected to
        // fail (empty: none) and the start of that item's text line.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("line");
        const QByteArray pdf = "LabelPdfFile=/tmp/label.pdf\n";
        // A first serial and a label file, so neither the last-number item nor the printer item
        // can fail.
        const QByteArray ready = "[Production]\nFirstSerial=TM000000000000001\n" + pdf;
        // "terminal" only turns on the simulated terminal; an empty failing item means every item
        // must pass.
        QTest::newRow("ready") << ready << "terminal" << "" << "";
        // With no set-up no terminal is simulated: the terminal item fails, yet the exit code
        // stays 0, as checkVerdicts expects for "terminal".
        QTest::newRow("no terminal: not needed") << ready << "" << "terminal" << "✗ Terminal: none plugged in (not needed).";
        // With no FirstSerial and no "Last RDU number.txt" in the working folder, there is nothing
        // to start the numbering from.
        QTest::newRow("empty folder, no FirstSerial")
            << "[Production]\n" + pdf << "terminal" << "last-number"
            << "✗ Last serial: this folder holds no \"Last RDU number.txt\"";
        // The "damaged" set-up writes a serial with 14 digits after TM, where the serials in the
        // settings have 15.
        QTest::newRow("damaged last number") << ready << "damaged" << "last-number" << "✗ Last serial: ";
        QTest::newRow("folder not writable") << ready << "nobody" << "folder" << "✗ Working folder: ";
        QTest::newRow("folder on a read-only volume") << ready << "read-only volume" << "folder"
                                                      << "✗ Working folder: ";
        QTest::newRow("system file unreadable") << ready << "secret system file" << "settings"
                                                << "✗ Settings files: ";
        // Port 1 with connect_timeout=2 keeps the failed connection attempt short.
        QTest::newRow("ledger unreachable")
            << "[Production]\nLedger=host=127.0.0.1 port=1 dbname=factory connect_timeout=2\n" + pdf << "terminal"
            << "ledger" << "✗ Ledger: the ledger at 127.0.0.1:1/factory cannot be reached";
        QTest::newRow("ledger with a password")
            << "[Production]\nLedger=host=127.0.0.1 dbname=factory password=secret\n" + pdf << "terminal" << "ledger"
            << "✗ Ledger: the Ledger setting holds a password";
        QTest::newRow("ICCID service, its CA") << ready << "iccid right CA" << "" << "";
        QTest::newRow("ICCID service, wrong CA") << ready << "iccid wrong CA" << "iccid-service"
                                                 << "✗ ICCID service: https://127.0.0.1:";
        // This row has no LabelPdfFile, so the labels go to the CUPS scheduler that CUPS_SERVER
        // names.
        QTest::newRow("print server gone") << QByteArray("[Production]\nFirstSerial=TM000000000000001\n")
                                           << "cups server" << "printer"
                                           << "✗ Printer: the CUPS scheduler at 127.0.0.1:1 does not answer";
    }
    void checkVerdicts()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, setUp);
        QFETCH(QString, failing);
        QFETCH(QString, line);
        Station s;
        s.user(settings);
        QStringList args;
        QString account;
        // The service and the certificate folder are declared here so that they outlive both check
        // runs below.
        std::unique_ptr<IccidTestService> service;
        QTemporaryDir certs;
        // Every set-up, "terminal" included, adds the simulated gprs terminal; only the "no
        // terminal" row runs without one.
        if (!setUp.isEmpty())
            args << "--simulate" << "gprs";
        if (setUp == QLatin1String("damaged"))
            writeFile(QDir(s.work()).filePath("Last RDU number.txt"), "TM00000000000004\r\n");
        if (setUp == QLatin1String("nobody")) {
            // Root may write anywhere: an operator's account may not write
            // into a folder that is root's.
            account = QStringLiteral("nobody");
            // The working folder gets rwx for its owner and r-x for others, so "nobody" can enter
            // and read it but not write into it.
            QFile::setPermissions(s.work(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
            QFile::setPermissions(s.userFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
            // The user's file and the folders above it stay readable and enterable for others, so
            // "nobody" still reads the row's settings.
            for (const char *d : {"home", "home/configtool"})
                QFile::setPermissions(s.dir.filePath(d), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                             | QFileDevice::ExeOther);
        }
        std::unique_ptr<LoopVolume> volume;
        if (setUp == QLatin1String("read-only volume")) {
            // What a share mounted read-only looks like: the permission
            // bits say yes, only a write says no, to root too.
            volume = std::make_unique<LoopVolume>(1024);
            if (!volume->isMounted())
                QSKIP(qPrintable("no loop-mounted volume: " + volume->reason()));
            // mount is looked up in these folders, then the volume is remounted read-only in
            // place.
            QVERIFY(runs(QStandardPaths::findExecutable(QStringLiteral("mount"), {"/usr/bin", "/bin", "/usr/sbin"}),
                         {"-o", "remount,ro", volume->mountPoint()}));
            s.workDir = volume->mountPoint();
        }
        if (setUp == QLatin1String("secret system file")) {
            // Only root may read it: every other operator would run
            // without it.
            account = QStringLiteral("nobody");
            s.system("[Production]\nStationName=line-2\n");
            // Only the owner may read or write the system file, so "nobody" cannot read it.
            QFile::setPermissions(s.systemFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // These folders are opened to others, writing included, so the unreadable system file
            // is what the check trips over and not a folder.
            for (const char *d : {"home", "home/configtool", "etc-xdg", "etc-xdg/configtool", "work"})
                QFile::setPermissions(s.dir.filePath(d), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                             | QFileDevice::WriteOther | QFileDevice::ExeOther);
            QFile::setPermissions(s.userFile(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        }
        if (setUp.startsWith(QLatin1String("iccid"))) {
            const TestCertificate cert = TestCertificate::make(certs.path());
            QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
            // Every request gets 404 "no such serial", so the service answers without any serial
            // having to be known to it.
            service = std::make_unique<IccidTestService>(
                cert, [](const QByteArray &) { return IccidTestService::Reply{404, "no such serial", 0}; });
            // listen gives 0 when no port could be taken, which fails the row.
            const quint16 port = service->listen();
            QVERIFY(port);
            QString ca = cert.certFile;
            // For the wrong CA a second, unrelated certificate is named as the CA file, so the
            // service's own certificate cannot be verified against it.
            if (setUp.endsWith(QLatin1String("wrong CA"))) {
                QVERIFY(QDir().mkpath(certs.path() + QStringLiteral("/other")));
                const TestCertificate made = TestCertificate::make(certs.path() + QStringLiteral("/other"));
                QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
                ca = made.certFile;
            }
            // The two keys are appended to the row's settings, whose last section is [Production],
            // and the user's file is rewritten whole.
            s.user(settings + QStringLiteral("IccidServiceUrl=https://127.0.0.1:%1\nIccidCaFile=%2\n").arg(port).arg(ca).toUtf8());
        }
        if (setUp == QLatin1String("cups server"))
            s.env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:1"));

        // Rows that run as another account need root for runuser; every other row runs as the
        // test's own account.
        if (!account.isEmpty() && ::geteuid() != 0)
            QSKIP("the check runs as another operator's account (runuser), which needs root");
        const Station::Result r = s.check(args, true, account);
        const QString all = verdicts(r);
        // Exit code 4 when a needed item fails; no failure, or only the terminal item failing,
        // leaves it 0.
        QCOMPARE(r.code, failing.isEmpty() || failing == QLatin1String("terminal") ? 0 : 4);
        QCOMPARE(r.verdict[QStringLiteral("verdict")].toString(),
                 r.code == 0 ? QStringLiteral("passed") : QStringLiteral("failed"));
        // Each item's verdict must be "failed" exactly when it is the row's failing item, so no
        // other item may fail along with it.
        for (auto k = r.items.cbegin(); k != r.items.cend(); ++k)
            QVERIFY2((k.value()[QStringLiteral("verdict")].toString() == QLatin1String("failed")) == (k.key() == failing),
                     qPrintable(all + '\n' + r.out));
        // With the right CA the service is reached and answered; the one path it saw shows that no
        // unit's serial was asked for.
        if (setUp.startsWith(QLatin1String("iccid")) && failing.isEmpty()) {
            QCOMPARE(r.items[QStringLiteral("iccid-service")][QStringLiteral("verdict")].toString(), QStringLiteral("ok"));
            // No unit's serial went to the service.
            QCOMPARE(service->paths(), QByteArrayList{"/web/getICCID/"});
        }
        // Rows with no expected line stop after the JSON run.
        if (line.isEmpty())
            return;
        // The same check without --json: its line, and what to do.
        const Station::Result text = s.check(args, false, account);
        QCOMPARE(text.code, r.code);
        // The title is cut from the expected line between its mark and the first colon: for "✗
        // Working folder: " indexOf(':') is 16, so mid(2, 14) gives "Working folder".
        const QString shown = text.line(line.mid(2, line.indexOf(':') - 2));
        QVERIFY2(shown.startsWith(line), qPrintable(text.out));
        // An item that the JSON marks as needed must also show the advice on its text line.
        if (r.items[failing][QStringLiteral("needed")].toBool())
            QVERIFY2(shown.contains(QStringLiteral(" What to do: ")), qPrintable(shown));
        QVERIFY2(text.out.trimmed().endsWith(r.code ? QStringLiteral("is NOT ready: put right the lines marked ✗.")
                                                     : QStringLiteral("is ready.")),
                 qPrintable(text.out));
    }

    // The roles of docs/examples/factory: the owner makes the tables, the
    // stations' role only uses them, with its password in a file PGPASSFILE
    // names, and the program works with that role alone.
    void restrictedRole()
    {
        // tests/with_postgres.sh sets PGHOST and the other PG variables for its cluster; without
        // them this test is skipped.
        if (qEnvironmentVariableIsEmpty("PGHOST"))
            QSKIP("no PostgreSQL server: install postgresql (scripts/deps.sh does) so that tests/with_postgres.sh "
                  "can start a throw-away cluster");
        // psql takes its connection from the PG variables in this process's environment.
        QVERIFY(runs(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-f",
                                             CONFIGTOOL_SOURCE_DIR "/docs/examples/factory/ledger-roles.sql"}));
        Admin admin(QStringLiteral("dbname=factory"));
        QVERIFY(admin.exec("ALTER ROLE configtool_owner PASSWORD 'owner-pw'").ok);
        QVERIFY(admin.exec("ALTER ROLE configtool_station PASSWORD 'station-pw'").ok);
        // "f" is how the server writes false: the stations' role may not create anything in the
        // public schema.
        QCOMPARE(admin.value("SELECT has_schema_privilege('configtool_station', 'public', 'CREATE')"),
                 QStringLiteral("f"));

        // Kept so the guard below can put it back, since this process's own environment is changed
        // further down.
        const QByteArray superuserPassword = qgetenv("PGPASSWORD");
        // The guard runs on every way out of the test, failures included, so later tests connect
        // as before.
        auto restoreEnvironment = qScopeGuard([&] {
            qputenv("PGPASSWORD", superuserPassword);
            qunsetenv("PGPASSFILE");
        });
        Station s;
        const QString pgpass = s.dir.filePath(QStringLiteral("station.pgpass"));
        const QString port = qEnvironmentVariable("PGPORT");
        // Password-file lines read host:port:database:user:password, "*" matching any host; one
        // line for each role, so both the check and the migration find their passwords.
        writeFile(pgpass, ("*:" + port + ":factory:configtool_station:station-pw\n*:" + port
                           + ":factory:configtool_owner:owner-pw\n")
                              .toLatin1());
        // libpq ignores a password file that group or others can read.
        QFile::setPermissions(pgpass, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The child then has only the password file to log in with.
        s.env.remove(QStringLiteral("PGPASSWORD"));
        s.env.insert(QStringLiteral("PGPASSFILE"), pgpass);
        // The station's connection string holds no password; it comes from the password file.
        const QString station = QStringLiteral("host=localhost port=%1 dbname=factory user=configtool_station").arg(port);
        s.user(("[Production]\nStationName=line-2\nFirstSerial=TM000000000000001\nLabelPdfFile=/tmp/l.pdf\nLedger="
                + station + "\n")
                   .toUtf8());

        // The station's store as the program makes it, with the restricted role.
        auto stationOptions = [&] {
            PgSerialStore::Options o;
            o.conninfo = station;
            o.station = QStringLiteral("line-2");
            o.firstSerial = QStringLiteral("TM000000000000001");
            o.folder = s.work();
            return o;
        };

        // Before the owner made the tables: the station may not make them.
        Station::Result r = s.check({}, true);
        QCOMPARE(r.code, 4);
        QVERIFY2(r.items["ledger"]["text"].toString().contains("has no tables yet: run \"configtool-cli ledger "
                                                               "migrate\" as the ledger's owner"),
                 qPrintable(r.out));
        {
            // PgSerialStore runs in this process, so this process gets the station's password file
            // in place of the superuser's password.
            qunsetenv("PGPASSWORD");
            qputenv("PGPASSFILE", pgpass.toLocal8Bit());
            PgSerialStore store(stationOptions());
            // The block ends the store before the migration runs.
            const SerialAllocator::Reservation refused = store.reserve("TM000000000000001", "TM000000000000001", {});
            QCOMPARE(refused.outcome, SerialAllocator::Outcome::Refused);
            QVERIFY2(refused.before.join(' ').contains("this station's role may not make them"),
                     qPrintable(refused.before.join(' ')));
        }

        // The owner makes them.
        QProcess migrate;
        // The migration uses the station's environment, so the owner's password comes from the
        // second line of the password file.
        migrate.setProcessEnvironment(s.env);
        migrate.start(QStringLiteral(CONFIGTOOL_CLI),
                      {"ledger", "migrate", "--ledger",
                       QStringLiteral("host=localhost port=%1 dbname=factory user=configtool_owner").arg(port)});
        QVERIFY(migrate.waitForFinished(120000));
        QCOMPARE(migrate.exitCode(), 0);

        // Once the owner has made the tables, the restricted role alone passes the check.
        r = s.check({}, true);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.items["ledger"]["text"].toString(),
                 QStringLiteral("configtool_station@localhost:%1/factory, schema 2, role configtool_station; no TM "
                                "series yet; the first blank unit gets TM000000000000001")
                     .arg(port));

        // A station's whole work with the restricted role.
        PgSerialStore store(stationOptions());
        const SerialAllocator::Reservation taken = store.reserve("TM000000000000001", "TM000000000000001", {});
        QCOMPARE(taken.outcome, SerialAllocator::Outcome::Advanced);
        // An empty string means the write was recorded.
        QCOMPARE(store.recordWritten({"TM000000000000001", 5, 26, QString(), QString()}), QString());
        const SerialAllocator::ListOutcome listed = store.list({"TM000000000000001", 5, true, 1, QString()});
        QVERIFY(!listed.failed);
        QCOMPARE(store.recordFinished({"TM000000000000001", 5, 26, QString(), QStringLiteral("Tarvo list.txt")}),
                 QString());
        // Ordered by id, the events read in the order the store recorded them, each with its
        // station's name.
        QCOMPARE(admin.value("SELECT string_agg(event || ' ' || station, ', ' ORDER BY id) FROM unit_events"),
                 QStringLiteral("reserved line-2, written line-2, finished line-2"));
        // Nothing was made by the station, and nothing may be removed.
        QCOMPARE(admin.value("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> "
                             "'configtool_owner'"),
                 QStringLiteral("0"));
        // "f": the stations' role may not delete units.
        QCOMPARE(admin.value("SELECT has_table_privilege('configtool_station', 'units', 'DELETE')"), QStringLiteral("f"));

        // A role without the example's grants is told what it lacks.
        QVERIFY(admin.exec("REVOKE INSERT ON unit_events FROM configtool_station").ok);
        // Without INSERT on unit_events the ledger item fails, and its text names the missing
        // privilege.
        r = s.check({}, true);
        QCOMPARE(r.code, 4);
        QVERIFY2(r.items["ledger"]["text"].toString().endsWith("the role configtool_station lacks INSERT on unit_events"),
                 qPrintable(r.out));
        // Granted again so the database keeps the example's grants for the tests that follow.
        QVERIFY(admin.exec("GRANT INSERT ON unit_events TO configtool_station").ok);
    }

    // A station that logs in with a client certificate, over TLS with the
    // server's certificate checked (sslmode=verify-full); a CA that did not
    // sign the server's certificate is refused.
    void clientCertificate()
    {
        // Uses the same throw-away cluster as restrictedRole.
        if (qEnvironmentVariableIsEmpty("PGHOST"))
            QSKIP("no PostgreSQL server");
        if (::geteuid() != 0)
            QSKIP("the server's key must be handed to the postgres account, which needs root");
        Admin admin(QStringLiteral("dbname=postgres"));
        QVERIFY(admin.session.isOpen());
        // The role may already exist from restrictedRole in the same cluster; the script runs only
        // when it is missing.
        if (admin.value("SELECT count(*) FROM pg_roles WHERE rolname = 'configtool_station'") == QLatin1String("0"))
            QVERIFY(runs(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-f",
                                                 CONFIGTOOL_SOURCE_DIR "/docs/examples/factory/ledger-roles.sql"}));

        QTemporaryDir dir;
        // Others may enter the folder, so the postgres account can reach the server's certificate
        // and key.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        Pki pki(dir.path());
        QVERIFY(pki.ok);
        QVERIFY(pki.sign("server", QStringLiteral("localhost"), QStringLiteral("DNS:localhost,IP:127.0.0.1")));
        // The client certificate's common name is the role's name: cert authentication logs in the
        // role that the CN names.
        QVERIFY(pki.sign("line-2", QStringLiteral("configtool_station")));
        // PostgreSQL refuses a server key that group or others can read, hence the owner change
        // and mode 0600.
        QVERIFY(givePostgres(pki.path("server.key")));
        QFile::setPermissions(pki.path("server.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // libpq likewise refuses a client key that group or others can read.
        QFile::setPermissions(pki.path("line-2.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/other")));
        // A second, unrelated CA, whose certificate did not sign the server's.
        Pki other(dir.path() + QStringLiteral("/other"));
        QVERIFY(other.ok);

        // The server: TLS on, the stations' role by certificate only.
        const QString hba = admin.value("SHOW hba_file");
        const QByteArray hbaBefore = contentOf(hba);
        // The guard puts back the original hba file, turns ssl off again and reloads, even when
        // the test fails part way.
        auto restore = qScopeGuard([&] {
            writeFile(hba, hbaBefore);
            admin.exec("ALTER SYSTEM RESET ssl");
            admin.exec("SELECT pg_reload_conf()");
        });
        // Prepended because pg_hba.conf is matched top down, so these lines win for the stations'
        // role over IPv4 and IPv6 loopback.
        writeFile(hba, "hostssl factory configtool_station 127.0.0.1/32 cert\nhostssl factory configtool_station "
                       "::1/128 cert\n"
                           + hbaBefore);
        QVERIFY(admin.exec(("ALTER SYSTEM SET ssl_cert_file = '" + pki.path("server.crt") + "'").toUtf8()).ok);
        QVERIFY(admin.exec(("ALTER SYSTEM SET ssl_key_file = '" + pki.path("server.key") + "'").toUtf8()).ok);
        QVERIFY(admin.exec(("ALTER SYSTEM SET ssl_ca_file = '" + pki.path("ca.crt") + "'").toUtf8()).ok);
        QVERIFY(admin.exec("ALTER SYSTEM SET ssl = on").ok);
        QVERIFY(admin.exec("SELECT pg_reload_conf()").ok);
        // The reload takes effect after a delay, so the setting is polled until it shows "on".
        QTRY_COMPARE(admin.value("SHOW ssl"), QStringLiteral("on"));

        Station s;
        // Without a password the certificate is the only way for the station to log in.
        s.env.remove(QStringLiteral("PGPASSWORD"));
        const QString port = qEnvironmentVariable("PGPORT");
        // Builds the ledger setting for a given root CA, with the same client certificate and key
        // each time.
        auto ledger = [&](const QString &rootCert) {
            return QStringLiteral("host=localhost port=%1 dbname=factory user=configtool_station sslmode=verify-full "
                                  "sslrootcert=%2 sslcert=%3 sslkey=%4")
                .arg(port, rootCert, pki.path("line-2.crt"), pki.path("line-2.key"));
        };
        const QByteArray base = "[Production]\nStationName=line-2\nFirstSerial=TM000000000000001\nLabelPdfFile=/tmp/l.pdf\n";
        // With the CA that signed the server's certificate, the TLS connection and the certificate
        // login both succeed.
        s.user(base + "Ledger=" + ledger(pki.path("ca.crt")).toUtf8() + "\n");
        Station::Result r = s.check({}, true);
        QCOMPARE(r.items["ledger"]["verdict"].toString(), QStringLiteral("ok"));
        QVERIFY2(r.items["ledger"]["text"].toString().contains("role configtool_station"), qPrintable(r.out));
        QCOMPARE(r.code, 0);

        // With the other CA the server's certificate cannot be verified, so the ledger item fails
        // with the TLS error text.
        s.user(base + "Ledger=" + ledger(other.path("ca.crt")).toUtf8() + "\n");
        r = s.check({}, true);
        QCOMPARE(r.code, 4);
        QCOMPARE(r.items["ledger"]["verdict"].toString(), QStringLiteral("failed"));
        QVERIFY2(r.items["ledger"]["text"].toString().contains("certificate verify failed"), qPrintable(r.out));
    }

    // "Production log.csv": one line per step with the header once, RFC 4180
    // cells, the status lines joined with " | ".
    void productionLog()
    {
        QTemporaryDir dir;
        // Two stations share one folder and so one log file.
        const StationFiles line1(dir.path(), QStringLiteral("line-1"), std::chrono::seconds(2));
        // A comma in this station's name forces its cell into quotes.
        const StationFiles line2(dir.path(), QStringLiteral("line, 2"), std::chrono::seconds(2));
        StationFiles::StepLog step;
        // A fixed UTC time, written with a trailing "Z" in the log.
        step.time = QDateTime(QDate(2024, 5, 2), QTime(14, 3, 9), Qt::UTC);
        step.step = QStringLiteral("GPRS");
        step.model = QStringLiteral("GPRS");
        step.firmware = QStringLiteral("31");
        step.serial = QStringLiteral("TM000000000000042");
        step.iccid = QStringLiteral("89400112345678901234");
        step.result = QStringLiteral("passed");
        // One of these lines holds quotes, which the log doubles inside a quoted cell.
        step.lines = QStringList{"Serial sent to printer.", "File system \"formatted\".", "Serial saved to file."};
        QCOMPARE(line1.logStep(step, NoPause), QString());
        step.step = QStringLiteral("Tarvo 1");
        // An empty ICCID gives an empty cell between two commas.
        step.iccid.clear();
        step.result = QStringLiteral("failed");
        step.lines = QStringList{"Serial Write error."};
        // The second station appends its line below the first, with no second header.
        QCOMPARE(line2.logStep(step, NoPause), QString());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("Production log.csv"));
        // Cells without commas or quotes stay unquoted, and every line ends in CRLF.
        QCOMPARE(contentOf(file),
                 QByteArray("time,station,step,model,firmware,serial,iccid,result,status\r\n"
                            "2024-05-02T14:03:09Z,line-1,GPRS,GPRS,31,TM000000000000042,89400112345678901234,passed,"
                            "\"Serial sent to printer. | File system \"\"formatted\"\". | Serial saved to file.\"\r\n"
                            "2024-05-02T14:03:09Z,\"line, 2\",Tarvo 1,GPRS,31,TM000000000000042,,failed,Serial Write "
                            "error.\r\n"));

        // A log of other columns is left as it is.
        writeFile(file, "when,what\r\n");
        // A file whose header is not this one is refused with a message and is left untouched.
        QVERIFY(line1.logStep(step, NoPause).startsWith("its columns are not this version's"));
        QCOMPARE(contentOf(file), QByteArray("when,what\r\n"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
