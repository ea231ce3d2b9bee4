// The terminal configuration model on its own: linked to the core library
// only, with no window system. It must issue the same requests and report
// the same lines as the window does, and its field table must describe
// every field the way the window shows it.

#include "SequenceCases.h"

#include "device/Exchange.h"
#include "model/ConfigFields.h"
#include "model/TerminalModel.h"
#include "protocol/Version.h"
#include "sim/SimTerminal.h"
#include "terminal/AppSettings.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ct;

namespace {

// A simulated terminal with the model on its exchange.
struct ModelBench {
    ModelBench(std::uint8_t type, std::uint32_t version)
        : terminal(type, version, drive.path().toStdString() + "/"),
          settings(configDir.path() + QStringLiteral("/configtool.ini")),
          link(terminal.openLink()),
          model(exchange, lines)
    {
        exchange.setLink(link.get());
        model.restoreDefaults(settings);
    }

    QTemporaryDir drive;
    QTemporaryDir configDir;
    SimTerminal terminal;
    AppSettings settings;
    std::unique_ptr<ReportLink> link;
    Exchange exchange;
    StatusLines lines;
    TerminalModel model;
};

QStringList maskStatus(QStringList lines)
{
    for (QString &l : lines)
        if (l.startsWith(QStringLiteral("Device time : ")))
            l = QStringLiteral("Device time : ...");
    return lines;
}

} // namespace

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        recorded_ = readSequences(QStringLiteral(CONFIGTOOL_SOURCE_DIR "/tests/sequences.txt"));
        QVERIFY2(!recorded_.isEmpty(), "tests/sequences.txt is missing");
    }

    // Read-all then write-all of every simulated model, as the window runs
    // them on attach and on "Write all settings".
    void sequences_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<SequenceCase> cases = sequenceCases();
        for (std::size_t k = 0; k < cases.size(); ++k)
            QTest::newRow(cases[k].name) << int(k);
    }

    void sequences()
    {
        QFETCH(int, index);
        const SequenceCase c = sequenceCases()[static_cast<std::size_t>(index)];
        ModelBench b(c.type, c.version);
        if (c.used)
            useTerminal(b.terminal);

        b.model.readAll();
        b.model.fitListsToTerminal();
        const std::vector<Report> &requests = b.terminal.requests;
        const QString name = QString::fromLatin1(c.name);
        QCOMPARE(requestLines(requests, 0, requests.size()) + QStringList{"--"} + maskStatus(b.lines.lines),
                 recorded_.value(name + QStringLiteral(" read")));

        b.lines.addStatus(QStringLiteral("(cleared by the write)"));
        b.model.serialForWriteAll = QStringLiteral("TM000000000000009");
        const std::size_t before = requests.size();
        b.model.writeAll();
        QCOMPARE(requestLines(requests, before, requests.size()) + QStringList{"--"} + maskStatus(b.lines.lines),
                 recorded_.value(name + QStringLiteral(" write")));
    }

private:
    QMap<QString, QStringList> recorded_;
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
