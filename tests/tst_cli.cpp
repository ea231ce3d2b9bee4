// configtool-cli driven as scripts drive it: a child process with no
// display, its output and its exit status.
#include "model/ConfigFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

using namespace ct;

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

Run cli(const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    p.setProcessEnvironment(noDisplay());
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(QStringLiteral(CONFIGTOOL_CLI), args);
    if (!p.waitForFinished(120000))
        return {-1, QString(), QStringLiteral("timed out")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setField(const QString &path, const QString &area, const QString &field, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(contentOf(path)).object();
    QJsonObject a = root[area].toObject();
    a[field] = value;
    root[area] = a;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(root).toJson());
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir.isValid()); }

    // Every model: the file read validates, writing it back changes
    // nothing, and one changed field is named by diff.
    void readWriteDiff_data()
    {
        QTest::addColumn<QString>("model");
        for (const char *m : {"gprs", "pelmo", "veyradisplay", "lte", "ruvtemp", "ruvtechgprs", "sornv2"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void readWriteDiff()
    {
        QFETCH(QString, model);
        const QString file = dir.filePath(model + ".json");
        Run r = cli({"read", "--out", file, "--simulate", model});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const ParsedConfiguration parsed = parseConfiguration(contentOf(file));
        QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join('\n')));
        QCOMPARE(parsed.unknown, QStringList());

        r = cli({"--simulate", model, "write", file});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out, QStringLiteral("Unit TM000000000000000 passed.\n"));
        r = cli({"diff", file, "--simulate", model});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("No difference.\n"));

        const bool hasServer = QJsonDocument::fromJson(contentOf(file)).object().contains("server");
        setField(file, "server", "address", QStringLiteral("fleet.example.org"));
        r = cli({"diff", file, "--simulate", model, "--json"});
        const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(result["command"].toString(), QStringLiteral("diff"));
        if (!hasServer) {
            // A model without server settings: the field is not compared.
            QCOMPARE(r.code, 0);
            QVERIFY(result["skipped"].toArray()[0].toString().startsWith("server.address: "));
            return;
        }
        QCOMPARE(r.code, 1);
        const QJsonArray differences = result["differences"].toArray();
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences[0].toObject()["field"].toString(), QStringLiteral("server.address"));
        QCOMPARE(differences[0].toObject()["file"].toString(), QStringLiteral("\"fleet.example.org\""));
    }

    // A file carried to a model or firmware lacking some of its fields:
    // those are listed with the reason, the rest is written.
    void writeToAnotherModel_data()
    {
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("skipped");
        QTest::newRow("4G file to GPRS 29") << QStringList{"--simulate", "lte"}
                                            << QStringList{"--simulate", "gprs", "--sim-version", "29"}
                                            << "settings.canAddress: firmware before 30 has no CAN address";
        QTest::newRow("GPRS file with error flags to the display")
            << QStringList{"--simulate", "gprs", "--include-errors"} << QStringList{"--simulate", "veyradisplay"}
            << "errors.can: the display does not report it";
    }
    void writeToAnotherModel()
    {
        QFETCH(QStringList, from);
        QFETCH(QStringList, to);
        QFETCH(QString, skipped);
        const QString file = dir.filePath("unit.json");
        QCOMPARE(cli(QStringList{"read", "--out", file} + from).code, 0);
        const Run r = cli(QStringList{"write", file} + to);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith("Not on this terminal: ") && r.out.contains(skipped), qPrintable(r.out));
        QVERIFY(r.out.endsWith("passed.\n"));
    }

    // A box of three units with the second refusing a write: three report
    // rows, three JSON lines and a summary, exit 4.
    void applyEach()
    {
        const QString file = dir.filePath("fleet.json");
        QCOMPARE(cli({"read", "--out", file, "--simulate", "gprs"}).code, 0);
        setField(file, "server", "address", QStringLiteral("fleet.example.org"));
        const Run r = cli({"apply", file, "--each", "--simulate", "gprs", "--sim-units", "3", "--sim-fail-unit", "2",
                           "--report", "units.csv", "--json"},
                          dir.path());
        QCOMPARE(r.code, 4);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QStringList verdicts;
        for (const QString &line : lines.mid(0, 3)) {
            const QJsonObject unit = QJsonDocument::fromJson(line.toUtf8()).object();
            verdicts << unit["serial"].toString() + ' ' + unit["verdict"].toString();
        }
        QCOMPARE(verdicts, (QStringList{"TM000000000000101 passed", "TM000000000000102 FAILED", "TM000000000000103 passed"}));
        const QJsonObject summary = QJsonDocument::fromJson(lines[3].toUtf8()).object();
        QCOMPARE(summary["units"].toInt(), 3);
        QCOMPARE(summary["failed"].toInt(), 1);
        const QList<QByteArray> rows = contentOf(dir.filePath("units.csv")).split('\n');
        QCOMPARE(rows.size(), 5); // header, three units, the last line end
        QVERIFY2(rows[2].contains(",TM000000000000102,gprs,31,FAILED,a write failed; server.address"), rows[2].constData());
    }

    // Ctrl+C while waiting for the next unit: the rows written stay, exit 130.
    void interrupted()
    {
        const QString file = dir.filePath("fleet.json");
        QCOMPARE(cli({"read", "--out", file, "--simulate", "gprs"}).code, 0);
        QProcess p;
        p.setProcessEnvironment(noDisplay());
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(CONFIGTOOL_CLI), {"apply", file, "--each", "--simulate", "gprs", "--report", "r.csv"});
        QVERIFY(p.waitForStarted());
        // The first unit is done once its verdict is out.
        QByteArray seen;
        QTRY_VERIFY2_WITH_TIMEOUT((seen += p.readAllStandardOutput()).contains("passed."), p.readAllStandardError().constData(), 30000);
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 130);
        QCOMPARE(contentOf(dir.filePath("r.csv")).count('\n'), 2);
    }

    // The recorded example plays as a terminal.
    void replay()
    {
        const Run r = cli({"read", "--replay", QStringLiteral(CONFIGTOOL_SOURCE_DIR "/docs/examples/gprs-attach.jsonl"),
                           "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(result["model"].toString(), QStringLiteral("gprs"));
        QVERIFY(result["configuration"].toObject().contains("server"));
        QVERIFY2(!r.err.contains("not used"), qPrintable(r.err));
    }

    // The SIM PIN and the passwords, written and read back by the program:
    // left out of the recording unless --record-secrets (then the file is
    // its owner's alone), and the recording plays to its end either way.
    void recordingSecrets_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("keep");
        const struct {
            const char *model, *area, *field, *secret;
        } secrets[] = {
            {"gprs", "mobileData", "simPin", "Zq7Vw3Xk9Jt2"},
            // As long as it may be: what a later, shorter command leaves of
            // it in the send report must not give it away either.
            {"gprs", "mobileData", "apnPassword", "Qj4Rx8Zw2Kv6Bn0Ty5Hm1Lp7Fs3Gd9Wc4Xq8Jz2Vk6Rb0Nt5Y"},
            {"veyradisplay", "display", "password", "Vk6Rb0Nt5YQj4Rx8"},
        };
        for (const auto &x : secrets)
            for (const bool keep : {false, true})
                QTest::addRow("%s.%s, %s", x.area, x.field, keep ? "--record-secrets" : "redacted")
                    << x.model << x.area << x.field << x.secret << keep;
    }
    void recordingSecrets()
    {
        QFETCH(QString, model);
        QFETCH(QString, area);
        QFETCH(QString, field);
        QFETCH(QString, secret);
        QFETCH(bool, keep);
        const QString file = dir.filePath(QStringLiteral("unit.json"));
        QCOMPARE(cli({"read", "--include-passwords", "--out", file, "--simulate", model}).code, 0);
        setField(file, area, field, secret);
        const QString recording = dir.filePath(QStringLiteral("session.jsonl"));
        QFile::remove(recording);
        QStringList args{"write", file, "--simulate", model, "--record", recording};
        if (keep)
            args << "--record-secrets";
        Run r = cli(args);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

        // Not a piece of it (four characters on) anywhere in the file.
        const QByteArray text = contentOf(recording);
        const QByteArray secretBytes = secret.toLatin1();
        QCOMPARE(text.contains(secretBytes.toHex()), keep);
        for (qsizetype k = 0; !keep && k + 4 <= secretBytes.size(); ++k)
            QVERIFY2(!text.contains(secretBytes.mid(k, 4).toHex()), secretBytes.mid(k, 4).constData());
        QCOMPARE(text.contains("\"redacted\":[2,64]"), !keep);
        struct stat st {};
        QCOMPARE(::stat(recording.toLocal8Bit().constData(), &st), 0);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(int(st.st_mode & 0777), keep ? 0600 : int(0666 & ~mask));

        // Played back: every request matches and every exchange is used.
        // Redacted, the secrets read back empty, so the unit's check names
        // those the file gives a value: this one and the SIM PIN it was read
        // with, and nothing else.
        r = cli({"write", file, "--replay", recording});
        QVERIFY2(!r.err.contains("does not match") && !r.err.contains("not used"), qPrintable(r.err));
        QCOMPARE(r.err.count("secrets were redacted"), keep ? 0 : 1);
        if (keep) {
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        } else {
            QCOMPARE(r.code, 4);
            const qsizetype failed = r.out.indexOf(QStringLiteral("FAILED: "));
            QVERIFY2(failed >= 0, qPrintable(r.out));
            const QStringList problems = r.out.mid(failed + 8).trimmed().split(QStringLiteral(", "));
            QVERIFY2(problems.contains(area + '.' + field), qPrintable(r.out));
            for (const QString &p : problems)
                QVERIFY2(isSecretField(p.toStdString()), qPrintable(r.out));
        }
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown option") << QStringList{"read", "--frobnicate"} << 2;
        QTest::newRow("no command") << QStringList{"--simulate", "gprs"} << 2;
        QTest::newRow("unknown command") << QStringList{"fetch"} << 2;
        QTest::newRow("write without a file") << QStringList{"write"} << 2;
        QTest::newRow("apply without --each") << QStringList{"apply", "x.json"} << 2;
        QTest::newRow("bad wait") << QStringList{"read", "--wait", "soon"} << 2;
        QTest::newRow("missing file") << QStringList{"diff", "/nonexistent/x.json", "--simulate", "gprs"} << 2;
        QTest::newRow("no terminal") << QStringList{"read", "--wait", "0"} << 3;
        QTest::newRow("secrets without --record") << QStringList{"read", "--record-secrets", "--simulate", "gprs"} << 2;
        QTest::newRow("secrets with a value") << QStringList{"read", "--record-secrets=yes", "--record", "r.jsonl"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run r = cli(args, dir.path());
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.err));
        if (code == 2 && !args.contains("--help"))
            QVERIFY(!r.err.isEmpty());
    }

    // The tool loads no window system library at all.
    void noWidgets()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(CONFIGTOOL_CLI)});
        if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
            QSKIP("ldd is not available");
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(!libraries.contains("Qt6Widgets") && !libraries.contains("Qt6Gui"), libraries.constData());
    }

private:
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
